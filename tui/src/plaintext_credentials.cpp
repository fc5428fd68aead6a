/*
 * Takes username and password out of the config in memory first, so they are gone whatever happens
 * next; the file is rewritten only when both were non-empty and the store took them.
 */
#include "plaintext_credentials.hpp"

#include <optional>
#include <string>
#include <utility>

#include "config/credentials.hpp"

namespace ostrelin::tui {

void move_plaintext_credentials(Config& config, std::string_view path) {
    std::optional<std::string> username = std::exchange(config.broker.username, std::nullopt);
    std::optional<std::string> password = std::exchange(config.broker.password, std::nullopt);
    if (!username || !password || username->empty() || password->empty()) return;
    if (!save_credentials(*username, *password)) return;
    (void)config.save(path);
}

}  // namespace ostrelin::tui
