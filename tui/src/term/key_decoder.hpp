#pragma once
// Turns terminal input bytes into key events (xterm sequences). Pure: the
// caller feeds bytes and says when the short wait after a lone ESC is over.

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "term/key.hpp"

namespace ostrelin::term {

// One step of decoding the start of `bytes`: a key, bytes to drop (an unknown
// or malformed sequence), or a sequence not complete yet.
struct DecodeStep {
    enum class Kind { Key, Skip, NeedMore } kind;
    KeyEvent key;
    std::size_t length = 0;
};

// `final_input` says no more bytes are coming soon: a pending ESC is then a
// key of its own (Esc, or Alt with the bytes after it).
DecodeStep decode_key(std::string_view bytes, bool final_input);

class KeyDecoder {
public:
    // Adds input bytes; completed keys become available from next().
    void feed(std::string_view bytes);
    // The next decoded key, if any.
    std::optional<KeyEvent> next();
    // Bytes wait for more (a lone ESC or a cut-off sequence or character).
    bool pending() const { return !bytes_.empty(); }
    // The wait for more bytes is over: decode what is held as it stands.
    void expire();

private:
    void decode(bool final_input);

    std::string bytes_;
    std::deque<KeyEvent> keys_;
};

}  // namespace ostrelin::term
