#pragma once
// orders-pending.jsonl beside orders.db: the rows the journal could not
// write, one JSON line each, until a later start writes them. Every use
// holds the file's lock, so two programs never both replay it, and an
// append never lands in a copy a replay has just removed.

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace ostrelin::tui {

std::filesystem::path kept_rows_path(const std::filesystem::path& database);

class KeptRowsFile {
public:
    // Opens the file and takes its lock, trying for at most `wait`. With
    // `create` a missing file is made (0600); without, its absence is ENOENT.
    // Anything but a regular file is refused; a lock not had in time is
    // EWOULDBLOCK.
    static std::expected<KeptRowsFile, std::error_code> open(const std::filesystem::path& path,
                                                             bool create,
                                                             std::chrono::milliseconds wait);

    KeptRowsFile(KeptRowsFile&& other) noexcept;
    KeptRowsFile& operator=(KeptRowsFile&& other) noexcept;
    KeptRowsFile(const KeptRowsFile&) = delete;
    KeptRowsFile& operator=(const KeptRowsFile&) = delete;
    ~KeptRowsFile();

    // Appends whole lines and syncs them to disk. After a line cut short
    // (a program killed while appending) the new lines start on a line of
    // their own.
    std::error_code append(std::string_view lines);
    std::expected<std::string, std::error_code> read_all();
    // Removes the file, still locked, once its rows are in the database.
    std::error_code remove();

private:
    KeptRowsFile(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}

    int fd_ = -1;
    std::filesystem::path path_;
};

}  // namespace ostrelin::tui
