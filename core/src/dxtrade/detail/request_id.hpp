#pragma once
// Random parts of request ids: the request number and version-4 UUID texts.

#include <array>
#include <string>

namespace ostrelin::dxtrade {

using UuidBytes = std::array<unsigned char, 16>;

UuidBytes random_uuid();
// Hyphenated lower-case form.
std::string uuid_text(const UuidBytes& uuid);
// The 16 bytes as one big-endian 128-bit number, modulo 9000, plus 1000.
int request_number(const UuidBytes& uuid);

}  // namespace ostrelin::dxtrade
