#include "platform/file_replace.hpp"

#include <cerrno>
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrelin::platform {

namespace {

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
    const std::filesystem::path folder = path.parent_path();
    TempFile temp((folder / ("." + path.filename().string() + ".XXXXXX")).string());
    if (temp.fd() < 0) return last_error();

    // mkstemp creates 0600, which is what a new file gets.
    struct stat old {};
    if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        if (::fchmod(temp.fd(), old.st_mode & 07777) != 0) return last_error();
    }
    if (auto ec = write_all(calls, temp.fd(), text)) return ec;
    if (calls.fsync(temp.fd()) != 0) return last_error();
    if (calls.rename(temp.path().c_str(), path.c_str()) != 0) return last_error();
    temp.renamed();
    sync_folder(folder);
    return {};
}

}  // namespace ostrelin::platform
