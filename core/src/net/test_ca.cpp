/*
 * Reads the test CA bundle path from the environment; unset or empty gives no path.
 */
#include "net/test_ca.hpp"

#include <cstdlib>

namespace ostrelin::net {

std::optional<std::string> test_ca_file() {
    const char* path = std::getenv("OSTRELIN_TEST_CA_FILE");
    if (path == nullptr || *path == '\0') return std::nullopt;
    return std::string(path);
}

}  // namespace ostrelin::net
