/*
 * Holds the process-wide credential backend behind a mutex, creating the Secret Service one lazily
 * on first use.
 */
#include "platform/credential_backend.hpp"

#include <mutex>

#include "platform/detail/secret_service_backend.hpp"

namespace ostrelin::platform {

namespace {

std::mutex backend_mutex;
std::shared_ptr<CredentialBackend> current_backend;

}  // namespace

std::shared_ptr<CredentialBackend> credential_backend() {
    const std::lock_guard lock(backend_mutex);
    // After set_credential_backend(nullptr), this rebuilds the Secret Service backend on the next
    // call.
    if (!current_backend) current_backend = std::make_shared<SecretServiceBackend>();
    return current_backend;
}

void set_credential_backend(std::shared_ptr<CredentialBackend> backend) {
    const std::lock_guard lock(backend_mutex);
    current_backend = std::move(backend);
}

}  // namespace ostrelin::platform
