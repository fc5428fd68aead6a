/*
 * Keeps the broker username and password in the platform credential store under the service
 * "ostrelin", beside a process-wide session copy guarded by a mutex. load_credentials returns the
 * session copy when hold_session_credentials has set one, and otherwise reads the username and
 * then the password from the store. Saving writes the username before the password, checking each
 * for a NUL and for the length limit first. A save that completes drops the session copy, so the
 * next load reads the store. save_credentials_together also puts the username entry back when the
 * password write fails.
 */
#include "config/credentials.hpp"

#include <mutex>
#include <optional>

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

// One instance for the whole process, built on first use; each access takes the mutex.
struct SessionCredentials {
    std::mutex mutex;
    std::optional<Credentials> held;
};

SessionCredentials& session() {
    static SessionCredentials instance;
    return instance;
}

// Returns a copy taken under the lock, so callers never hold the mutex.
std::optional<Credentials> held_credentials() {
    const std::lock_guard lock(session().mutex);
    return session().held;
}

void forget_session_credentials() {
    const std::lock_guard lock(session().mutex);
    session().held.reset();
}

// Turns a failed store result into message text; Found and Other share the generic failure line.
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

// Advice added only to the username-load failure, chosen by status.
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
    // The length is checked only when utf16_length yields a value, so 1281 units is refused and
    // 1280 is accepted.
    const auto units = utf16_length(secret);
    if (units && *units > kSecretLimit) {
        return fmt::format("Attribute '{}' is longer than platform limit of {} chars", entry,
                           kSecretLimit);
    }
    const CredentialResult result = platform::credential_backend()->set(kService, entry, secret);
    // The backend reports a successful write with the status Found.
    if (result.status == CredentialStatus::Found) return std::nullopt;
    return description(result);
}

// Undoes a username write: the earlier entry back, or none.
void put_back_username(const CredentialResult& before) {
    const auto backend = platform::credential_backend();
    // Any status other than Found removes the entry; the results of both calls are dropped, so a
    // failed undo goes unreported.
    if (before.status == CredentialStatus::Found) {
        (void)backend->set(kService, "username", before.value);
    } else {
        (void)backend->remove(kService, "username");
    }
}

// Username, then password; with `before`, a refused password puts the
// username entry back as `before` found it.
Result<void> write_pair(std::string_view username, std::string_view password,
                        const CredentialResult* before) {
    if (auto failure = store("username", username)) {
        return fail(Error::config("Failed to save username to keyring: " + *failure));
    }
    // A username already written stays in place unless `before` was given.
    if (auto failure = store("password", password)) {
        if (before) put_back_username(*before);
        return fail(Error::config("Failed to save password to keyring: " + *failure));
    }
    // Runs only after both writes succeed, so a failed save leaves any session copy in force.
    forget_session_credentials();
    return {};
}

}  // namespace

Result<Credentials> load_credentials() {
    // A held copy is returned without consulting the store.
    if (auto held = held_credentials()) return std::move(*held);
    const auto backend = platform::credential_backend();
    CredentialResult username = backend->get(kService, "username");
    if (username.status != CredentialStatus::Found) {
        return fail(Error::config(fmt::format("Failed to load credentials: {} — {}",
                                              description(username), hint(username.status))));
    }
    // Reached only when a username exists; this message carries no hint.
    CredentialResult password = backend->get(kService, "password");
    if (password.status != CredentialStatus::Found) {
        return fail(
            Error::config("Failed to load password from keyring: " + description(password)));
    }
    return Credentials{std::move(username.value), std::move(password.value)};
}

Result<void> save_credentials(std::string_view username, std::string_view password) {
    return write_pair(username, password, nullptr);
}

Result<void> save_credentials_together(std::string_view username, std::string_view password) {
    // Read before any write, so put_back_username can restore exactly this result.
    const CredentialResult before = platform::credential_backend()->get(kService, "username");
    return write_pair(username, password, &before);
}

// Replaces any earlier held pair; later loads return it until a save drops it.
void hold_session_credentials(Credentials credentials) {
    const std::lock_guard lock(session().mutex);
    session().held = std::move(credentials);
}

}  // namespace ostrelin
