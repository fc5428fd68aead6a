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
        // Another program may create the same folder at the same moment.
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return last_error();
    }
    return {};
}

std::error_code create_private_file(const std::filesystem::path& path) {
    // Non-blocking: opening a FIFO would wait for a reader.
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0) return last_error();
    struct stat info {};
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    ::close(fd);
    return regular ? std::error_code{} : not_a_regular_file();
}

std::FILE* open_private_for_append(const std::filesystem::path& path) {
    // Non-blocking also keeps a slow reader of a FIFO from holding up the
    // writer: a line that does not fit is dropped like any failed write.
    const int fd = ::open(path.c_str(),
                          O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    std::FILE* file = ::fdopen(fd, "a");
    if (!file) ::close(fd);
    return file;
}

}  // namespace ostrelin::platform
