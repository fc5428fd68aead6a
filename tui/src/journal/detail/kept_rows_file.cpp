#include "journal/detail/kept_rows_file.hpp"

#include <cerrno>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/private_file.hpp"

namespace ostrelin::tui {

namespace {

constexpr auto kLockRetry = std::chrono::milliseconds(10);

std::error_code last_error() { return {errno, std::generic_category()}; }

std::error_code write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return last_error();
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

// Whether the path still names the file the descriptor holds: a replay may
// have removed it between our open and our lock.
bool still_named(int fd, const std::filesystem::path& path) {
    struct stat held {};
    struct stat named {};
    if (::fstat(fd, &held) != 0 || ::stat(path.c_str(), &named) != 0) return false;
    return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

}  // namespace

std::filesystem::path kept_rows_path(const std::filesystem::path& database) {
    return database.parent_path() / "orders-pending.jsonl";
}

std::expected<KeptRowsFile, std::error_code> KeptRowsFile::open(const std::filesystem::path& path,
                                                                bool create,
                                                                std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        // Non-blocking: a FIFO in its place must not hold the journal up.
        const int flags =
            O_RDWR | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (create ? O_CREAT : 0);
        const int fd = ::open(path.c_str(), flags, 0600);
        if (fd < 0) return std::unexpected(last_error());
        KeptRowsFile file(fd, path);
        struct stat info {};
        if (::fstat(fd, &info) != 0) return std::unexpected(last_error());
        if (!S_ISREG(info.st_mode)) return std::unexpected(platform::not_a_regular_file());
        while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EINTR) continue;
            if (errno != EWOULDBLOCK) return std::unexpected(last_error());
            if (std::chrono::steady_clock::now() >= deadline) {
                return std::unexpected(
                    std::make_error_code(std::errc::resource_unavailable_try_again));
            }
            std::this_thread::sleep_for(kLockRetry);
        }
        if (still_named(fd, path)) return file;
        if (!create && !std::filesystem::exists(path)) {
            return std::unexpected(std::make_error_code(std::errc::no_such_file_or_directory));
        }
    }
}

KeptRowsFile::KeptRowsFile(KeptRowsFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

KeptRowsFile& KeptRowsFile::operator=(KeptRowsFile&& other) noexcept {
    std::swap(fd_, other.fd_);
    std::swap(path_, other.path_);
    return *this;
}

KeptRowsFile::~KeptRowsFile() {
    // Closing the last descriptor releases the lock.
    if (fd_ >= 0) ::close(fd_);
}

std::error_code KeptRowsFile::append(std::string_view lines) {
    struct stat info {};
    if (::fstat(fd_, &info) != 0) return last_error();
    if (info.st_size > 0) {
        char last = '\n';
        if (::pread(fd_, &last, 1, info.st_size - 1) < 0) return last_error();
        if (last != '\n') {
            if (auto ec = write_all(fd_, "\n")) return ec;
        }
    }
    if (auto ec = write_all(fd_, lines)) return ec;
    if (::fsync(fd_) != 0) return last_error();
    return {};
}

std::expected<std::string, std::error_code> KeptRowsFile::read_all() {
    std::string text;
    char buffer[65536];
    for (off_t offset = 0;;) {
        const ssize_t n = ::pread(fd_, buffer, sizeof buffer, offset);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(last_error());
        }
        if (n == 0) return text;
        text.append(buffer, static_cast<std::size_t>(n));
        offset += n;
    }
}

std::error_code KeptRowsFile::remove() {
    if (::unlink(path_.c_str()) != 0) return last_error();
    return {};
}

}  // namespace ostrelin::tui
