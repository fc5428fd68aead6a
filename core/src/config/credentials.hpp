#pragma once
// The broker login kept in the operating system's credential store (service
// "ostrelin", entries "username" and "password"). Every call goes to the store.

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
// or "Failed to load password from keyring: {}".
Result<Credentials> load_credentials();

// Writes the username, then the password. Error::Config "Failed to save
// username to keyring: {}" (password untouched) or "Failed to save password to
// keyring: {}" (the new username stays stored).
Result<void> save_credentials(std::string_view username, std::string_view password);

}  // namespace ostrelin
