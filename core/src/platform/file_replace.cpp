#include "platform/file_replace.hpp"

#include <cerrno>
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/private_file.hpp"

namespace ostrelin::platform {

namespace {

// As many links as the kernel follows in one lookup.
constexpr int kMaxLinks = 40;

std::error_code last_error() { return {errno, std::generic_category()}; }

// Closes and removes the temporary file unless it was renamed into place.
class TempFile {
public:
    explicit TempFile(std::string path) : path_(std::move(path)) { fd_ = ::mkstemp(path_.data()); }
    ~TempFile() {
        if (fd_ < 0) return;
        ::close(fd_);
        if (!renamed_) ::unlink(path_.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    int fd() const { return fd_; }
    const std::string& path() const { return path_; }
    void renamed() { renamed_ = true; }

private:
    std::string path_;
    int fd_ = -1;
    bool renamed_ = false;
};

std::error_code write_all(FileCalls& calls, int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = calls.write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return last_error();
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

// The rename is only durable once the folder's entry is on disk; a folder
// that cannot be synced does not undo the write.
void sync_folder(const std::filesystem::path& folder) {
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

std::error_code read_link(const std::filesystem::path& link, std::string& text) {
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t n = ::readlink(link.c_str(), buffer.data(), buffer.size());
        if (n < 0) return last_error();
        if (static_cast<std::size_t>(n) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(n));
            text = std::move(buffer);
            return {};
        }
        buffer.resize(buffer.size() * 2);
    }
}

// An existing file may only be replaced as the user could write it in place.
// Root passes access() on anything, so a file without any write bit counts
// as read-only for root as well.
std::error_code check_writable(const std::filesystem::path& target, const struct stat& info) {
    if (S_ISDIR(info.st_mode)) return {EISDIR, std::generic_category()};
    if (!S_ISREG(info.st_mode)) return not_a_regular_file();
    if (::access(target.c_str(), W_OK) != 0) return last_error();
    if ((info.st_mode & 0222) == 0) return {EACCES, std::generic_category()};
    return {};
}

// The temporary file takes the old file's owner and mode (owner first: a
// change of owner clears the set-id bits).
std::error_code copy_owner_and_mode(int fd, const struct stat& old) {
    struct stat temp {};
    if (::fstat(fd, &temp) != 0) return last_error();
    if ((temp.st_uid != old.st_uid || temp.st_gid != old.st_gid) &&
        ::fchown(fd, old.st_uid, old.st_gid) != 0) {
        return last_error();
    }
    if (::fchmod(fd, old.st_mode & 07777) != 0) return last_error();
    return {};
}

// The file a write to `path` lands on: its symbolic links followed, relative
// ones from the folder of the link, to a path that is not a link (and may
// not exist yet, as behind a dangling link). ELOOP after 40 links.
std::error_code follow_links(const std::filesystem::path& path, std::filesystem::path& target) {
    std::filesystem::path current = path;
    for (int links = 0;; ++links) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0) {
            if (errno != ENOENT) return last_error();
            break;
        }
        if (!S_ISLNK(info.st_mode)) break;
        if (links == kMaxLinks) return {ELOOP, std::generic_category()};
        std::string text;
        if (auto ec = read_link(current, text)) return ec;
        const std::filesystem::path next(text);
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    target = std::move(current);
    return {};
}

}  // namespace

ssize_t FileCalls::write(int fd, const void* data, std::size_t size) {
    return ::write(fd, data, size);
}
int FileCalls::fsync(int fd) { return ::fsync(fd); }
int FileCalls::rename(const char* from, const char* to) { return ::rename(from, to); }

FileCalls& system_file_calls() {
    static FileCalls calls;
    return calls;
}

std::error_code replace_file(const std::filesystem::path& path, std::string_view text,
                             FileCalls& calls) {
    std::filesystem::path target;
    if (auto ec = follow_links(path, target)) return ec;

    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (!exists && errno != ENOENT) return last_error();
    if (exists) {
        if (auto ec = check_writable(target, old)) return ec;
    }

    const std::filesystem::path folder = target.parent_path();
    TempFile temp((folder / ("." + target.filename().string() + ".XXXXXX")).string());
    if (temp.fd() < 0) return last_error();
    if (exists) {
        if (auto ec = copy_owner_and_mode(temp.fd(), old)) return ec;
    } else if (::fchmod(temp.fd(), 0600) != 0) {
        // mkstemp asks for 0600, which a umask such as 0277 would cut down.
        return last_error();
    }
    if (auto ec = write_all(calls, temp.fd(), text)) return ec;
    if (calls.fsync(temp.fd()) != 0) return last_error();
    if (calls.rename(temp.path().c_str(), target.c_str()) != 0) return last_error();
    temp.renamed();
    sync_folder(folder);
    return {};
}

}  // namespace ostrelin::platform
