#pragma once
// A self-signed certificate made at test time for the TLS variant of the fake
// server, valid by default for "localhost" and 127.0.0.1.

#include <string>

namespace ostrelin::fake {

struct TestCertificate {
    std::string certificate_pem;
    std::string private_key_pem;

    static TestCertificate generate(
        const std::string& subject_alt_names = "DNS:localhost,IP:127.0.0.1");
    // Writes the certificate where a client can load it as its only CA.
    std::string write_ca_file() const;
};

}  // namespace ostrelin::fake
