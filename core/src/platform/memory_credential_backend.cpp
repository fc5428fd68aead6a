/*
 * An in-memory credential store whose entries live in a map keyed by (service, entry) pairs. Every
 * method takes the one mutex, so a test may call it from several threads. A failure set through
 * fail_gets or fail_sets is returned in place of the real result until it is cleared with an empty
 * optional. entry and set_calls let a test check what was stored and how many writes were tried.
 */
#include "platform/memory_credential_backend.hpp"

namespace ostrelin::platform {

CredentialResult MemoryCredentialBackend::get(std::string_view service, std::string_view entry) {
    const std::lock_guard lock(mutex_);
    // A preset failure is returned even when the entry exists.
    if (get_failure_) return *get_failure_;
    const auto found = entries_.find({std::string(service), std::string(entry)});
    if (found == entries_.end()) return {CredentialStatus::NotFound, {}, {}};
    return {CredentialStatus::Found, found->second, {}};
}

CredentialResult MemoryCredentialBackend::set(std::string_view service, std::string_view entry,
                                              std::string_view secret) {
    const std::lock_guard lock(mutex_);
    // The count goes up before the failure check, so writes made to fail are counted too.
    ++set_calls_;
    if (set_failure_) return *set_failure_;
    entries_[{std::string(service), std::string(entry)}] = std::string(secret);
    return {};
}

CredentialResult MemoryCredentialBackend::remove(std::string_view service, std::string_view entry) {
    const std::lock_guard lock(mutex_);
    // Removing an absent entry is not an error, and remove has no failure switch.
    entries_.erase({std::string(service), std::string(entry)});
    return {};
}

void MemoryCredentialBackend::fail_gets(std::optional<CredentialResult> failure) {
    const std::lock_guard lock(mutex_);
    get_failure_ = std::move(failure);
}

void MemoryCredentialBackend::fail_sets(std::optional<CredentialResult> failure) {
    const std::lock_guard lock(mutex_);
    set_failure_ = std::move(failure);
}

std::optional<std::string> MemoryCredentialBackend::entry(std::string_view service,
                                                          std::string_view entry) const {
    const std::lock_guard lock(mutex_);
    const auto found = entries_.find({std::string(service), std::string(entry)});
    if (found == entries_.end()) return std::nullopt;
    return found->second;
}

std::size_t MemoryCredentialBackend::set_calls() const {
    const std::lock_guard lock(mutex_);
    return set_calls_;
}

}  // namespace ostrelin::platform
