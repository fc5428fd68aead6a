#pragma once
// Turns terminal input bytes into key events (xterm sequences). Pure: the
// caller feeds bytes and says when the short wait after a lone ESC is over.

#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "term/key.hpp"

namespace ostrelin::term {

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
