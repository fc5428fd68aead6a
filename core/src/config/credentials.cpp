#include "config/credentials.hpp"

#include <fmt/format.h>

#include "platform/credential_backend.hpp"
#include "util/utf8.hpp"

namespace ostrelin {

namespace {

using platform::CredentialResult;
using platform::CredentialStatus;

constexpr std::string_view kService = "ostrelin";
// The largest secret the credential store takes, in UTF-16 code units.
constexpr std::size_t kSecretLimit = 1280;

std::string description(const CredentialResult& result) {
    switch (result.status) {
        case CredentialStatus::NotFound: return "No matching entry found in secure storage";
        case CredentialStatus::NoBackend:
            return "Couldn't access platform secure storage: " + result.message;
        case CredentialStatus::Found:
        case CredentialStatus::Other: break;
    }
    return "Platform secure storage failure: " + result.message;
}

std::string_view hint(CredentialStatus status) {
    switch (status) {
        case CredentialStatus::NotFound:
            return "No credentials saved. Open Settings and enter your broker username/password.";
        case CredentialStatus::NoBackend:
            return "No keyring backend available. Make sure a Secret Service provider (such as "
                   "GNOME Keyring or KeePassXC) is running and that this build has credential "
                   "store support.";
        case CredentialStatus::Found:
        case CredentialStatus::Other: break;
    }
    return "Check that your OS keyring service is running.";
}

// Writes one entry; the description of the failure, if any.
std::optional<std::string> store(std::string_view entry, std::string_view secret) {
    // The store keeps secrets as C strings: a NUL would cut the secret short.
    if (secret.find('\0') != std::string_view::npos) {
        return fmt::format(
            "Attribute '{}' contains a NUL character, which secure storage cannot hold", entry);
    }
    const auto units = utf16_length(secret);
    if (units && *units > kSecretLimit) {
        return fmt::format("Attribute '{}' is longer than platform limit of {} chars", entry,
                           kSecretLimit);
    }
    const CredentialResult result = platform::credential_backend()->set(kService, entry, secret);
    if (result.status == CredentialStatus::Found) return std::nullopt;
    return description(result);
}

}  // namespace

Result<Credentials> load_credentials() {
    const auto backend = platform::credential_backend();
    CredentialResult username = backend->get(kService, "username");
    if (username.status != CredentialStatus::Found) {
        return fail(Error::config(fmt::format("Failed to load credentials: {} — {}",
                                              description(username), hint(username.status))));
    }
    CredentialResult password = backend->get(kService, "password");
    if (password.status != CredentialStatus::Found) {
        return fail(
            Error::config("Failed to load password from keyring: " + description(password)));
    }
    return Credentials{std::move(username.value), std::move(password.value)};
}

Result<void> save_credentials(std::string_view username, std::string_view password) {
    if (auto failure = store("username", username)) {
        return fail(Error::config("Failed to save username to keyring: " + *failure));
    }
    if (auto failure = store("password", password)) {
        return fail(Error::config("Failed to save password to keyring: " + *failure));
    }
    return {};
}

}  // namespace ostrelin
