#pragma once
// Replacing a file's whole content so that a failure at any point leaves the
// old file whole: a temporary file in the same folder, written, fsynced and
// renamed over the old one.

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

// Writes `text` as the new content of `path`. An existing file keeps its
// permission bits; a new one is created 0600. On failure the temporary file
// is removed and the error is the failing call's errno.
std::error_code replace_file(const std::filesystem::path& path, std::string_view text,
                             FileCalls& calls = system_file_calls());

}  // namespace ostrelin::platform
