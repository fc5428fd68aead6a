#include "platform/private_file.hpp"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace ostrelin::platform {

std::error_code create_private_file(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return {errno, std::generic_category()};
    ::close(fd);
    return {};
}

std::FILE* open_private_for_append(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    std::FILE* file = ::fdopen(fd, "a");
    if (!file) ::close(fd);
    return file;
}

}  // namespace ostrelin::platform
