/*
 * Generates a self-signed CA certificate and key with OpenSSL and returns both as PEM text;
 * write_ca_file saves the certificate into a temporary file for a client to load.
 */
#include "fakes/dxtrade/test_certificate.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

namespace ostrelin::fake {

namespace {

// unique_ptr whose deleter calls the matching OpenSSL free function, so each throw in generate
// releases what was already made.
template <class T, void (*Free)(T*)>
using Owned = std::unique_ptr<T, decltype([](T* p) { Free(p); })>;

std::string bio_text(BIO* bio) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(size));
}

// Builds the extension from OpenSSL's text form, with cert as both issuer and subject because it
// signs itself; with no config database the value cannot refer to config sections. Throws if
// building or adding fails.
void add_extension(X509* cert, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    Owned<X509_EXTENSION, X509_EXTENSION_free> ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
    if (!ext || X509_add_ext(cert, ext.get(), -1) != 1)
        throw std::runtime_error("certificate extension failed");
}

}  // namespace

TestCertificate TestCertificate::generate(const std::string& subject_alt_names) {
    Owned<EVP_PKEY, EVP_PKEY_free> key(EVP_EC_gen("P-256"));
    Owned<X509, X509_free> cert(X509_new());
    if (!key || !cert) throw std::runtime_error("certificate generation failed");
    // Version value 2 means X.509 v3, which extensions need; validity runs from one hour ago to
    // one day ahead.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
    // Issuer equals subject and, with CA:TRUE, a client can trust this certificate directly as its
    // CA.
    X509_set_issuer_name(cert.get(), name);
    add_extension(cert.get(), NID_basic_constraints, "critical,CA:TRUE");
    add_extension(cert.get(), NID_subject_alt_name, subject_alt_names.c_str());
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) == 0)
        throw std::runtime_error("certificate signing failed");

    Owned<BIO, BIO_free_all> cert_bio(BIO_new(BIO_s_mem()));
    Owned<BIO, BIO_free_all> key_bio(BIO_new(BIO_s_mem()));
    PEM_write_bio_X509(cert_bio.get(), cert.get());
    // The key is written unencrypted.
    PEM_write_bio_PrivateKey(key_bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    return {bio_text(cert_bio.get()), bio_text(key_bio.get())};
}

std::string TestCertificate::write_ca_file() const {
    static int counter = 0;
    // The process id and a per-process counter keep names apart across test processes and repeated
    // calls; the file is not removed here.
    const auto path =
        std::filesystem::temp_directory_path() / ("ostrelin-test-ca-" + std::to_string(::getpid()) +
                                                  "-" + std::to_string(counter++) + ".pem");
    std::ofstream(path) << certificate_pem;
    return path.string();
}

}  // namespace ostrelin::fake
