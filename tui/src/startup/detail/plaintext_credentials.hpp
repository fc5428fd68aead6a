#pragma once
// Moving credentials found in config.toml into the credential store.

#include <filesystem>
#include <optional>
#include <string>

#include "config/config.hpp"

namespace ostrelin::tui {

// Takes username and password out of `config` (both absent afterwards).
// When both were non-empty and the store write succeeds, the file at `path`
// is rewritten without them. A failed store write is ignored (the file keeps
// them); a failed rewrite gives the line to tell the user, since the
// plaintext password then stays in the file.
std::optional<std::string> move_plaintext_credentials(Config& config,
                                                      const std::filesystem::path& path);

}  // namespace ostrelin::tui
