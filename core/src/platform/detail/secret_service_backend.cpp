#include "platform/detail/secret_service_backend.hpp"

#include <memory>
#include <string>

#include <libsecret/secret.h>

namespace ostrelin::platform {

namespace {

struct HashTableUnref {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};

// Items carry only these two attributes (no schema name), like the items that
// secret-tool stores, so each tool finds and replaces the other's entries.
// Owns the NUL-terminated copies the attribute table points to.
class Attributes {
public:
    Attributes(std::string_view service, std::string_view entry)
        : service_(service), entry_(entry), table_(g_hash_table_new(g_str_hash, g_str_equal)) {
        g_hash_table_insert(table_.get(), const_cast<char*>("service"), service_.data());
        g_hash_table_insert(table_.get(), const_cast<char*>("username"), entry_.data());
    }
    GHashTable* get() const { return table_.get(); }

private:
    std::string service_;
    std::string entry_;
    std::unique_ptr<GHashTable, HashTableUnref> table_;
};

// No session bus, no Secret Service on it, or a file store that cannot be
// opened: the store is out of reach rather than failing.
bool unreachable(const GError& error) {
    if (error.domain == G_IO_ERROR) return true;
    if (error.domain != G_DBUS_ERROR) return false;
    switch (error.code) {
        case G_DBUS_ERROR_SERVICE_UNKNOWN:
        case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
        case G_DBUS_ERROR_NO_SERVER:
        case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
        case G_DBUS_ERROR_SPAWN_FORK_FAILED:
        case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
        case G_DBUS_ERROR_SPAWN_CHILD_SIGNALED:
        case G_DBUS_ERROR_SPAWN_FAILED:
        case G_DBUS_ERROR_SPAWN_SERVICE_INVALID:
        case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
        case G_DBUS_ERROR_SPAWN_PERMISSIONS_INVALID:
        case G_DBUS_ERROR_SPAWN_FILE_INVALID:
        case G_DBUS_ERROR_SPAWN_NO_MEMORY:
        case G_DBUS_ERROR_DISCONNECTED: return true;
        default: return false;
    }
}

CredentialResult failure(GError* error) {
    CredentialResult result;
    result.status = unreachable(*error) ? CredentialStatus::NoBackend : CredentialStatus::Other;
    result.message = error->message ? error->message : "unknown error";
    g_error_free(error);
    return result;
}

}  // namespace

CredentialResult SecretServiceBackend::get(std::string_view service, std::string_view entry) {
    const Attributes attributes(service, entry);
    GError* error = nullptr;
    gchar* secret = secret_password_lookupv_sync(nullptr, attributes.get(), nullptr, &error);
    if (error) return failure(error);
    if (!secret) return {CredentialStatus::NotFound, {}, {}};
    CredentialResult result{CredentialStatus::Found, secret, {}};
    secret_password_free(secret);
    return result;
}

CredentialResult SecretServiceBackend::set(std::string_view service, std::string_view entry,
                                           std::string_view secret) {
    const Attributes attributes(service, entry);
    const std::string label = std::string(entry) + "." + std::string(service);
    const std::string text(secret);
    GError* error = nullptr;
    const gboolean stored =
        secret_password_storev_sync(nullptr, attributes.get(), SECRET_COLLECTION_DEFAULT,
                                    label.c_str(), text.c_str(), nullptr, &error);
    if (error) return failure(error);
    if (!stored) return {CredentialStatus::Other, {}, "the secret was not stored"};
    return {};
}

CredentialResult SecretServiceBackend::remove(std::string_view service, std::string_view entry) {
    const Attributes attributes(service, entry);
    GError* error = nullptr;
    // False without an error means there was nothing to delete.
    (void)secret_password_clearv_sync(nullptr, attributes.get(), nullptr, &error);
    if (error) return failure(error);
    return {};
}

}  // namespace ostrelin::platform
