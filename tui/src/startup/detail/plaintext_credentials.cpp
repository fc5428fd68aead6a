/*
 * Moves credentials found in the config file into the store and returns the line to show the user,
 * or nothing when there is nothing to say. Both fields leave the config in memory first, so the
 * save at the end writes the file without them.
 */
#include "startup/detail/plaintext_credentials.hpp"

#include <utility>

#include <fmt/format.h>

#include "config/credentials.hpp"

namespace ostrelin::tui {

std::optional<std::string> move_plaintext_credentials(Config& config,
                                                      const std::filesystem::path& path) {
    std::optional<std::string> username = std::exchange(config.broker.username, std::nullopt);
    std::optional<std::string> password = std::exchange(config.broker.password, std::nullopt);
    const bool has_username = username && !username->empty();
    const bool has_password = password && !password->empty();
    // Connects take the pair from the store alone: a password by itself
    // would sit there unused, the user thinking it was.
    if (has_password && !has_username)
        return std::string("config.toml has a password but no username — it was not used\n");
    // A username alone, or neither field, stores nothing and says nothing.
    if (!has_username || !has_password) return std::nullopt;
    if (auto stored = save_credentials_together(*username, *password); !stored) {
        // The file is not saved here, so the plaintext stays there, while this process keeps the
        // pair in memory for its connects.
        hold_session_credentials({std::move(*username), std::move(*password)});
        return fmt::format("Credentials were not stored in the keyring: {} — they stay in {}\n",
                           stored.error().message(), path.string());
    }
    // The file is rewritten only after the store succeeded, so the credentials are never lost from
    // both places.
    if (auto saved = config.save(path); !saved) {
        return fmt::format("Credentials were stored but could not be removed from {}: {}\n",
                           path.string(), saved.error().message());
    }
    return std::nullopt;
}

}  // namespace ostrelin::tui
