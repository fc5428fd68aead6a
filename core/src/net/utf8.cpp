/*
 * Copies bytes through while checking UTF-8 against a lead-byte table, which fixes each sequence's
 * length and the range allowed for its second byte; later bytes must be 80..BF. A broken or
 * truncated sequence becomes one U+FFFD, and scanning resumes at the byte that broke it, so a
 * valid character right after it survives.
 */
#include "net/utf8.hpp"

namespace ostrelin::net {

namespace {

// The three UTF-8 bytes of U+FFFD.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the sequence that lead byte c starts and the allowed range of its
// second byte; 0 for a byte that can never start a sequence.
struct Lead {
    int length;
    unsigned char second_min;
    unsigned char second_max;
};

Lead lead_of(unsigned char c) {
    if (c < 0x80) return {1, 0, 0};
    if (c >= 0xC2 && c <= 0xDF) return {2, 0x80, 0xBF};
    // The narrowed second-byte ranges refuse overlong forms (E0, F0), UTF-16 surrogates (ED) and
    // code points above U+10FFFF (F4).
    if (c == 0xE0) return {3, 0xA0, 0xBF};
    if (c == 0xED) return {3, 0x80, 0x9F};
    if (c >= 0xE1 && c <= 0xEF) return {3, 0x80, 0xBF};
    if (c == 0xF0) return {4, 0x90, 0xBF};
    if (c >= 0xF1 && c <= 0xF3) return {4, 0x80, 0xBF};
    if (c == 0xF4) return {4, 0x80, 0x8F};
    // C0, C1, F5..FF and the continuation bytes 80..BF start no sequence.
    return {0, 0, 0};
}

}  // namespace

std::string lossy_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        const Lead lead = lead_of(c);
        if (lead.length == 1) {
            out.push_back(bytes[i++]);
            continue;
        }
        if (lead.length == 0) {
            out += kReplacement;
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        bool complete = true;
        for (int k = 1; k < lead.length; ++k, ++j) {
            if (j >= bytes.size()) {
                complete = false;
                break;
            }
            const auto b = static_cast<unsigned char>(bytes[j]);
            const unsigned char lo = k == 1 ? lead.second_min : 0x80;
            const unsigned char hi = k == 1 ? lead.second_max : 0xBF;
            if (b < lo || b > hi) {
                complete = false;
                break;
            }
        }
        if (complete) out.append(bytes.substr(i, j - i));
        else out += kReplacement;
        // j stops at the first bad byte, which is not consumed: bytes E2 82 41 give U+FFFD and
        // then "A".
        i = j;
    }
    return out;
}

}  // namespace ostrelin::net
