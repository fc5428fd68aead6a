#pragma once
// Moving credentials found in config.toml into the credential store.

#include <string_view>

#include "config/config.hpp"

namespace ostrelin::tui {

// Takes username and password out of `config` (both absent afterwards).
// When both were non-empty and the store write succeeds, the file at
// `path` is rewritten without them. Every failure is ignored.
void move_plaintext_credentials(Config& config, std::string_view path);

}  // namespace ostrelin::tui
