#include "dxtrade/detail/request_id.hpp"

#include <sys/random.h>
#include <uuid/uuid.h>

#include <cerrno>

namespace ostrelin::dxtrade {

// The kernel's random bytes with the version and variant bits of RFC 4122:
// one system call, where libuuid's uuid_generate_random makes six and
// reseeds random(3) on every order.
UuidBytes random_uuid() {
    UuidBytes out;
    std::size_t filled = 0;
    while (filled < out.size()) {
        const ssize_t got = getrandom(out.data() + filled, out.size() - filled, 0);
        if (got > 0) filled += static_cast<std::size_t>(got);
        else if (errno != EINTR) break;
    }
    if (filled < out.size()) {
        uuid_t raw;
        uuid_generate_random(raw);
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = raw[i];
        return out;
    }
    out[6] = static_cast<unsigned char>((out[6] & 0x0F) | 0x40);
    out[8] = static_cast<unsigned char>((out[8] & 0x3F) | 0x80);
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
