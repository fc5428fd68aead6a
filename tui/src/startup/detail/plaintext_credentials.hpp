#pragma once
// Moving credentials found in config.toml into the credential store.

#include <filesystem>
#include <optional>
#include <string>

#include "config/config.hpp"

namespace ostrelin::tui {

// Takes username and password out of `config` (both absent afterwards).
// When both were non-empty they are stored together and the file at `path`
// is rewritten without them. When the store refuses either, the store and
// the file stay as they were and this process keeps the pair for its
// connects. Either failure leaves the plaintext in the file and gives the
// line to tell the user; so does a password without a username, which is
// neither stored nor used.
std::optional<std::string> move_plaintext_credentials(Config& config,
                                                      const std::filesystem::path& path);

}  // namespace ostrelin::tui
