#include "platform/private_file.hpp"

#include <cerrno>
#include <ranges>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrelin::platform {

namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

// The umask takes bits off the mode open(2) and mkdir(2) are given; one that
// takes the owner's own (0277) would leave a file or folder the user cannot
// write, so what was created gets its mode set outright.
constexpr mode_t kPrivateFile = 0600;
constexpr mode_t kPrivateFolder = 0700;

// open(2) with O_CREAT: a file this call creates is made 0600 whatever the
// umask; an existing one (or the target of a dangling link) as open makes it.
int open_creating_private(const std::filesystem::path& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL, kPrivateFile);
    if (fd >= 0) {
        ::fchmod(fd, kPrivateFile);
        return fd;
    }
    if (errno != EEXIST) return fd;
    return ::open(path.c_str(), flags | O_CREAT, kPrivateFile);
}

class FileErrorCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "ostrelin file"; }
    std::string message(int /*value*/) const override { return "not a regular file"; }
};

}  // namespace

std::error_code not_a_regular_file() {
    static const FileErrorCategory category;
    return {1, category};
}

std::error_code create_private_folders(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> missing;
    for (std::filesystem::path part = folder; !part.empty(); part = part.parent_path()) {
        struct stat info {};
        if (::stat(part.c_str(), &info) == 0) {
            if (!S_ISDIR(info.st_mode)) return {ENOTDIR, std::generic_category()};
            break;
        }
        if (errno != ENOENT) return last_error();
        missing.push_back(part);
        if (part == part.parent_path()) break;
    }
    for (const std::filesystem::path& part : std::ranges::reverse_view(missing)) {
        if (::mkdir(part.c_str(), kPrivateFolder) == 0) {
            if (::chmod(part.c_str(), kPrivateFolder) != 0) return last_error();
        } else if (errno != EEXIST) {
            // EEXIST: another program created the same folder at the same moment.
            return last_error();
        }
    }
    return {};
}

std::error_code create_private_file(const std::filesystem::path& path) {
    // Non-blocking: opening a FIFO would wait for a reader.
    const int fd = open_creating_private(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return last_error();
    struct stat info {};
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    ::close(fd);
    return regular ? std::error_code{} : not_a_regular_file();
}

std::FILE* open_private_for_append(const std::filesystem::path& path) {
    // Non-blocking also keeps a slow reader of a FIFO from holding up the
    // writer: a line that does not fit is dropped like any failed write.
    const int fd =
        open_creating_private(path, O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    std::FILE* file = ::fdopen(fd, "a");
    if (!file) ::close(fd);
    return file;
}

}  // namespace ostrelin::platform
