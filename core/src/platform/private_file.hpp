#pragma once
// Files that hold the user's own data (trading history, debug lines) are
// created readable by the user alone.

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace ostrelin::platform {

// Creates `path` empty with mode 0600 when it does not exist; an existing
// file is left as it is.
std::error_code create_private_file(const std::filesystem::path& path);

// Like fopen(path, "a"), but a file it creates gets mode 0600. Null on failure.
std::FILE* open_private_for_append(const std::filesystem::path& path);

}  // namespace ostrelin::platform
