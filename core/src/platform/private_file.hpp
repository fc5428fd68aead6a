#pragma once
// Files and folders that hold the user's own data (settings, trading
// history, debug lines) are created readable by the user alone, whatever the
// umask.

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace ostrelin::platform {

// The error of a path that names something other than a regular file (a
// FIFO, a device, a socket): "not a regular file".
std::error_code not_a_regular_file();

// Creates every missing folder of `folder`, each with mode 0700; folders
// that exist keep their mode. The error is the failing call's errno (ENOTDIR
// when a part of the path is a file).
std::error_code create_private_folders(const std::filesystem::path& folder);

// Creates `path` empty with mode 0600 when it does not exist; an existing
// regular file is left as it is, anything else is refused.
std::error_code create_private_file(const std::filesystem::path& path);

// Like fopen(path, "a"), but a file it creates gets mode 0600, and a FIFO
// without a reader fails at once instead of blocking. Null on failure.
std::FILE* open_private_for_append(const std::filesystem::path& path);

}  // namespace ostrelin::platform
