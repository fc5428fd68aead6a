#pragma once
// The narrow interface to a credential store: one text secret per
// (service, entry) pair. The process-wide backend is replaceable for tests.

#include <memory>
#include <string>
#include <string_view>

namespace ostrelin::platform {

enum class CredentialStatus {
    Found,
    // The entry does not exist.
    NotFound,
    // The store cannot be reached (no D-Bus session, no Secret Service).
    NoBackend,
    Other,
};

struct CredentialResult {
    CredentialStatus status = CredentialStatus::Found;
    // The secret when Found (empty after a successful set).
    std::string value;
    // The backend's own description of a failure.
    std::string message;
};

class CredentialBackend {
public:
    virtual ~CredentialBackend() = default;
    virtual CredentialResult get(std::string_view service, std::string_view entry) = 0;
    // Creates or replaces the entry. Found means success.
    virtual CredentialResult set(std::string_view service, std::string_view entry,
                                 std::string_view secret) = 0;
    // Deletes the entry. Found means success, also when there was none.
    virtual CredentialResult remove(std::string_view service, std::string_view entry) = 0;
};

// The backend every credential call uses: the Secret Service until replaced.
std::shared_ptr<CredentialBackend> credential_backend();
void set_credential_backend(std::shared_ptr<CredentialBackend> backend);

}  // namespace ostrelin::platform
