#pragma once
// A credential store held in memory, for tests: entries can be preset, and the
// next reads or writes can be made to fail with a chosen status.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "platform/credential_backend.hpp"

namespace ostrelin::platform {

class MemoryCredentialBackend final : public CredentialBackend {
public:
    CredentialResult get(std::string_view service, std::string_view entry) override;
    CredentialResult set(std::string_view service, std::string_view entry,
                         std::string_view secret) override;
    CredentialResult remove(std::string_view service, std::string_view entry) override;

    // Every later get (or set) fails with this status and message until cleared.
    void fail_gets(std::optional<CredentialResult> failure);
    void fail_sets(std::optional<CredentialResult> failure);

    std::optional<std::string> entry(std::string_view service, std::string_view entry) const;
    std::size_t set_calls() const;

private:
    mutable std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, std::string> entries_;
    std::optional<CredentialResult> get_failure_;
    std::optional<CredentialResult> set_failure_;
    std::size_t set_calls_ = 0;
};

}  // namespace ostrelin::platform
