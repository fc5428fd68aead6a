#pragma once
// The credential store on Linux: Secret Service items through libsecret, in the
// default collection, with attributes service=<service> and username=<entry>.

#include "platform/credential_backend.hpp"

namespace ostrelin::platform {

class SecretServiceBackend final : public CredentialBackend {
public:
    CredentialResult get(std::string_view service, std::string_view entry) override;
    CredentialResult set(std::string_view service, std::string_view entry,
                         std::string_view secret) override;
    CredentialResult remove(std::string_view service, std::string_view entry) override;
};

}  // namespace ostrelin::platform
