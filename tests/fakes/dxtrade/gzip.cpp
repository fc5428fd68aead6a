/*
 * Encodes a whole text as one gzip member in a single call, for replies marked gzip: the fixed
 * header, then the raw deflate output, then a CRC-32 and length trailer.
 */
#include "fakes/dxtrade/gzip.hpp"

#include <boost/beast/zlib/deflate_stream.hpp>
#include <boost/crc.hpp>

#include <cstdint>
#include <stdexcept>

namespace ostrelin::fake {

namespace {
// Appends v low byte first, so 0x01020304 becomes the bytes 04 03 02 01.
void put_le32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
}  // namespace

std::string gzip(std::string_view text) {
    namespace zlib = boost::beast::zlib;
    std::string out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10);
    zlib::deflate_stream stream;
    stream.reset(6, 15, 8, zlib::Strategy::normal);
    // Sized above the deflate bound so that a single finish call has room for all of its output.
    std::string deflated(stream.upper_bound(text.size()) + 64, '\0');
    zlib::z_params params;
    params.next_in = text.data();
    params.avail_in = text.size();
    params.next_out = deflated.data();
    params.avail_out = deflated.size();
    boost::system::error_code ec;
    stream.write(params, zlib::Flush::finish, ec);
    // end_of_stream is how a finished stream reports completion, so only other codes throw.
    if (ec && ec != zlib::error::end_of_stream)
        throw std::runtime_error("deflate failed: " + ec.message());
    deflated.resize(params.total_out);
    out += deflated;
    boost::crc_32_type crc;
    crc.process_bytes(text.data(), text.size());
    put_le32(out, crc.checksum());
    // The length is taken modulo 2^32, because the trailer field holds only 32 bits.
    put_le32(out, static_cast<std::uint32_t>(text.size()));
    return out;
}

}  // namespace ostrelin::fake
