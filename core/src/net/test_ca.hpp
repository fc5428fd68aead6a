#pragma once
// For tests only: OSTRELIN_TEST_CA_FILE names a CA bundle that the clients
// trust in place of the system store, so that tests can serve TLS with a
// certificate made at test time. Verification stays on either way.

#include <optional>
#include <string>

namespace ostrelin::net {

// The bundle's path when the variable is set and not empty.
std::optional<std::string> test_ca_file();

}  // namespace ostrelin::net
