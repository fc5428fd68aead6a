#pragma once
// Replacing a file's whole content so that a failure at any point leaves the
// old file whole: a temporary file beside it, written, fsynced and renamed
// over the old one.

#include <cstddef>
#include <filesystem>
#include <string_view>
#include <system_error>

#include <sys/types.h>

namespace ostrelin::platform {

// The system calls a replace goes through; tests make one of them fail.
class FileCalls {
public:
    virtual ~FileCalls() = default;
    virtual ssize_t write(int fd, const void* data, std::size_t size);
    virtual int fsync(int fd);
    virtual int rename(const char* from, const char* to);
};

FileCalls& system_file_calls();

// Writes `text` as the new content of the file `path` names. A symbolic link
// stays and its final target is replaced. An existing file keeps its mode
// and owner, and is refused (EACCES) when it may not be written, so a
// read-only file stays as it is; a new one is created 0600. Anything but a
// regular file is refused. On failure the temporary file is removed and the
// error is the failing call's errno.
std::error_code replace_file(const std::filesystem::path& path, std::string_view text,
                             FileCalls& calls = system_file_calls());

}  // namespace ostrelin::platform
