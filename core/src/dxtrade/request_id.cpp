/*
 * Makes random UUIDs, formats them as lowercase text, and folds them into short request numbers.
 */
#include "dxtrade/request_id.hpp"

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
    unsigned __int128 value = 0;
    for (const unsigned char byte : uuid) value = (value << 8) | byte;
    // The 16 bytes are read as one big-endian 128-bit number, so the result always falls in 1000
    // to 9999.
    return static_cast<int>(value % 9000) + 1000;
}

}  // namespace ostrelin::dxtrade
