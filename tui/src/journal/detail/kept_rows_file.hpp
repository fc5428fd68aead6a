#pragma once
// orders-pending.jsonl beside orders.db: the rows the journal could not
// write, one JSON line each, until a later start writes them. Every use
// holds the file's lock, so two programs never both replay it, and an
// append never lands in a copy a replay has just removed. The file is this
// user's own: a link, anything but a regular file, or another user's file
// is refused, and the rows then go to a numbered file beside it,
// orders-pending-{n}.jsonl, made new for them.

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <string_view>
#include <system_error>
#include <vector>

namespace ostrelin::tui {

// Why a kept-rows file is not used; the message completes "{path} is ...".
enum class KeptFileRefusal {
    SymbolicLink = 1,
    HardLinked,
    NotRegular,
    OtherOwner,
    Locked,
};
std::error_code make_error_code(KeptFileRefusal refusal);
// Whether the error is such a refusal, after which the rows go elsewhere.
bool is_refusal(const std::error_code& error);

std::filesystem::path kept_rows_path(const std::filesystem::path& database);
// orders-pending-{n}.jsonl beside the database.
std::filesystem::path numbered_kept_rows_path(const std::filesystem::path& database, std::size_t n);
// The kept-rows files beside the database: orders-pending.jsonl, then the
// numbered ones by their number. Whatever they are; opening them tells.
std::vector<std::filesystem::path> kept_rows_files(const std::filesystem::path& database);

class KeptRowsFile {
public:
    enum class Create {
        // A missing file is ENOENT.
        No,
        // A missing file is made (0600).
        IfMissing,
        // The file is made (0600); one that exists is EEXIST.
        New,
    };
    // Opens the file without following a link and takes its lock, trying for
    // at most `wait`. A file of this user's with another mode is made 0600.
    static std::expected<KeptRowsFile, std::error_code> open(const std::filesystem::path& path,
                                                             Create create,
                                                             std::chrono::milliseconds wait);

    KeptRowsFile(KeptRowsFile&& other) noexcept;
    KeptRowsFile& operator=(KeptRowsFile&& other) noexcept;
    KeptRowsFile(const KeptRowsFile&) = delete;
    KeptRowsFile& operator=(const KeptRowsFile&) = delete;
    ~KeptRowsFile();

    const std::filesystem::path& path() const { return path_; }
    // Appends whole lines and syncs them to disk. After a line cut short
    // (a program killed while appending) the new lines start on a line of
    // their own.
    std::error_code append(std::string_view lines);
    // Calls `line` with each line, without its line end, a last one cut
    // short included; stops early when it returns false.
    std::error_code read_lines(const std::function<bool(std::string_view)>& line);
    // Removes the file, still locked, once its rows are in the database.
    std::error_code remove();

private:
    KeptRowsFile(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}

    int fd_ = -1;
    std::filesystem::path path_;
};

}  // namespace ostrelin::tui

template <>
struct std::is_error_code_enum<ostrelin::tui::KeptFileRefusal> : std::true_type {};
