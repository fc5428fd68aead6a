#pragma once
// The broker login kept in the operating system's credential store (service
// "ostrelin", entries "username" and "password"). Every call goes to the
// store, unless this process holds credentials the store refused.

#include <string>
#include <string_view>

#include "error.hpp"

namespace ostrelin {

struct Credentials {
    std::string username;
    std::string password;

    bool operator==(const Credentials&) const = default;
};

// Error::Config "Failed to load credentials: {} — {}" (description and hint)
// or "Failed to load password from keyring: {}". Credentials held for the
// session come back without asking the store.
Result<Credentials> load_credentials();

// Writes the username, then the password. Error::Config "Failed to save
// username to keyring: {}" (password untouched) or "Failed to save password to
// keyring: {}" (the new username stays stored).
Result<void> save_credentials(std::string_view username, std::string_view password);

// save_credentials, but both or neither: when the password is refused, the
// username entry is put back as it was (deleted when there was none).
Result<void> save_credentials_together(std::string_view username, std::string_view password);

// Keeps credentials the store refused for this process only, so that
// connects and the Configuration popup still have them; the next successful
// save replaces them with what the store holds.
void hold_session_credentials(Credentials credentials);

}  // namespace ostrelin
