#include "dxtrade/detail/request_id.hpp"

#include <uuid/uuid.h>

namespace ostrelin::dxtrade {

UuidBytes random_uuid() {
    uuid_t raw;
    uuid_generate_random(raw);
    UuidBytes out;
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = raw[i];
    return out;
}

std::string uuid_text(const UuidBytes& uuid) {
    char text[37];
    uuid_unparse_lower(uuid.data(), text);
    return text;
}

int request_number(const UuidBytes& uuid) {
    // Horner's rule modulo 9000 gives the remainder of the whole 128-bit number.
    unsigned remainder = 0;
    for (const unsigned char byte : uuid) remainder = (remainder * 256 + byte) % 9000;
    return static_cast<int>(remainder) + 1000;
}

}  // namespace ostrelin::dxtrade
