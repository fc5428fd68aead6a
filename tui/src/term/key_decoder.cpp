/*
 * Turns a growing byte buffer into key events one step at a time. decode_key looks at the start of
 * the held bytes and hands off to decode_plain, decode_csi or decode_ss3. Each returns a
 * DecodeStep that is a key, a count of bytes to drop, or a call for more bytes. KeyDecoder::decode
 * runs these steps over its buffer, queues keys and erases the bytes it used, keeping an
 * unfinished tail for the next feed. expire runs the same loop with the held bytes taken as final,
 * and next hands out queued keys in order.
 */
#include "term/key_decoder.hpp"

#include <cstddef>

#include "term/char_width.hpp"
#include "util/utf8.hpp"

namespace ostrelin::term {

namespace {

// One step of decoding the start of the input: a key, bytes to drop (an
// unknown or malformed sequence), or a sequence not complete yet.
struct DecodeStep {
    // kind says which fields count: key only for Key; length is the number of bytes used for Key
    // and Skip, and 0 for NeedMore.
    enum class Kind { Key, Skip, NeedMore } kind;
    KeyEvent key;
    std::size_t length = 0;
};

constexpr char kEsc = '\x1b';

DecodeStep key(KeyCode code, Modifiers mods, std::size_t length) {
    return {DecodeStep::Kind::Key, {code, mods}, length};
}

DecodeStep skip(std::size_t length) { return {DecodeStep::Kind::Skip, {}, length}; }

constexpr DecodeStep need_more{DecodeStep::Kind::NeedMore, {}, 0};

// xterm's modifier parameter: 1 + Shift(1) + Alt(2) + Ctrl(4) (+ Meta(8), read as Alt).
Modifiers modifiers_from_param(unsigned param) {
    if (param < 2) return kNoModifiers;
    // Example: ESC [1;6A carries param 6, so bits is 5 (binary 101), giving Shift and Ctrl; param
    // 10 gives bits 9, Shift plus Meta, which is read as Alt.
    const unsigned bits = param - 1;
    Modifiers m = kNoModifiers;
    if (bits & 1) m |= kShift;
    if (bits & (2 | 8)) m |= kAlt;
    if (bits & 4) m |= kCtrl;
    return m;
}

// Keys by final byte shared by the CSI and SS3 forms.
std::optional<KeyCode> letter_key(char final) {
    switch (final) {
        case 'A': return KeyCode::named(KeyKind::Up);
        case 'B': return KeyCode::named(KeyKind::Down);
        case 'C': return KeyCode::named(KeyKind::Right);
        case 'D': return KeyCode::named(KeyKind::Left);
        case 'H': return KeyCode::named(KeyKind::Home);
        case 'F': return KeyCode::named(KeyKind::End);
        case 'P': return KeyCode::function(1);
        case 'Q': return KeyCode::function(2);
        case 'R': return KeyCode::function(3);
        case 'S': return KeyCode::function(4);
        default: return std::nullopt;
    }
}

// Keys of the "CSI n ~" form.
std::optional<KeyCode> tilde_key(unsigned n) {
    switch (n) {
        case 1:
        case 7: return KeyCode::named(KeyKind::Home);
        case 2: return KeyCode::named(KeyKind::Insert);
        case 3: return KeyCode::named(KeyKind::Delete);
        case 4:
        case 8: return KeyCode::named(KeyKind::End);
        case 5: return KeyCode::named(KeyKind::PageUp);
        case 6: return KeyCode::named(KeyKind::PageDown);
        case 11:
        case 12:
        case 13:
        case 14:
        // The F-key numbers leave gaps at 16 and 22: 11-15 map to F1-F5, 17-21 to F6-F10 (for
        // example, 17 - 11 = F6), and 23-24 to F11-F12.
        case 15: return KeyCode::function(static_cast<int>(n - 10));
        case 17:
        case 18:
        case 19:
        case 20:
        case 21: return KeyCode::function(static_cast<int>(n - 11));
        case 23:
        case 24: return KeyCode::function(static_cast<int>(n - 12));
        default: return std::nullopt;
    }
}

// ESC [ params final. `bytes` starts after "ESC [".
DecodeStep decode_csi(std::string_view bytes) {
    // Only the first two fields are kept; digits of later fields are read but thrown away. A value
    // stops growing once it reaches 10000, so it cannot overflow.
    unsigned params[2] = {0, 0};
    std::size_t count = 0;
    bool any_digit = false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c >= '0' && c <= '9') {
            if (count < 2 && params[count] < 10000)
                params[count] = params[count] * 10 + static_cast<unsigned>(c - '0');
            any_digit = true;
            continue;
        }
        if (c == ';') {
            ++count;
            continue;
        }
        if (c >= 0x20 && c <= 0x3f) continue;  // other parameter and intermediate bytes
        // length counts the two bytes of "ESC [" plus the final byte: for ESC [ A, i is 0 and
        // length is 3.
        const std::size_t length = i + 3;
        // The bad byte is left out so it is decoded on its own: for ESC [ 1 followed by a carriage
        // return, i is 1, three bytes are dropped, and the return becomes Enter.
        if (c < 0x40 || c > 0x7e) return skip(length - 1);  // broken sequence: drop up to here
        // fields is 0 when nothing stands between "ESC [" and the final byte. Only fields > 1
        // reads params[1]: ESC [1;5A gives fields 2 and Ctrl, while ESC [A gives no modifiers.
        const std::size_t fields = any_digit || count > 0 ? count + 1 : 0;
        // Z is always Shift+BackTab, whatever its parameters.
        if (c == 'Z') return key(KeyCode::named(KeyKind::BackTab), kShift, length);
        if (c == '~') {
            if (auto code = tilde_key(params[0]))
                return key(*code, modifiers_from_param(fields > 1 ? params[1] : 1), length);
            return skip(length);
        }
        if (auto code = letter_key(c)) {
            return key(*code, modifiers_from_param(fields > 1 ? params[1] : 1), length);
        }
        return skip(length);
    }
    return need_more;
}

// ESC O [digits] final. `bytes` starts after "ESC O".
DecodeStep decode_ss3(std::string_view bytes) {
    // param starts at 1 (no modifiers), and the first digit replaces it; only digits at positions
    // 0-3 count.
    unsigned param = 1;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c >= '0' && c <= '9') {
            // Example: ESC O 5 A ends with i 1, giving Ctrl+Up with length 4.
            if (i < 4) param = (i == 0 ? 0 : param * 10) + static_cast<unsigned>(c - '0');
            continue;
        }
        if (auto code = letter_key(c)) return key(*code, modifiers_from_param(param), i + 3);
        // Any other byte ends the sequence, and it is dropped together with that byte.
        return skip(i + 3);
    }
    return need_more;
}

// A key that starts with a byte other than ESC.
DecodeStep decode_plain(std::string_view bytes, bool final_input) {
    // The cast makes bytes above 0x7f compare as 0x80-0xff rather than as negative values.
    const auto b = static_cast<unsigned char>(bytes[0]);
    switch (b) {
        case '\r':
        case '\n': return key(KeyCode::named(KeyKind::Enter), kNoModifiers, 1);
        case '\t': return key(KeyCode::named(KeyKind::Tab), kNoModifiers, 1);
        case 0x7f:
        case 0x08: return key(KeyCode::named(KeyKind::Backspace), kNoModifiers, 1);
        case 0x00: return key(KeyCode::character(U' '), kCtrl, 1);
        default: break;
    }
    // The remaining bytes 0x01-0x1a are Ctrl with a letter: 0x01 gives Ctrl+a and 0x1a gives
    // Ctrl+z. Tab, Enter and Backspace were taken out above.
    if (b < 0x1b) return key(KeyCode::character(U'a' + (b - 1)), kCtrl, 1);
    // 0x1c-0x1f index the string in order, so 0x1d gives Ctrl+].
    if (b < 0x20) return key(KeyCode::character(U"\\]^_"[b - 0x1c]), kCtrl, 1);
    const Utf8Step step = decode_utf8_step(bytes);
    // A cut-off UTF-8 character waits for more bytes; once the input is final, all remaining bytes
    // are dropped.
    if (step.kind == Utf8Step::Kind::Incomplete)
        return final_input ? skip(bytes.size()) : need_more;
    if (step.kind == Utf8Step::Kind::Invalid) return skip(step.length);
    // Characters for which char_width is negative are dropped, not reported.
    if (char_width(step.ch) < 0) return skip(step.length);  // C1 controls
    // Upper-case characters carry Shift as reported by is_upper.
    return key(KeyCode::character(step.ch), is_upper(step.ch) ? kShift : kNoModifiers, step.length);
}

// `final_input` says no more bytes are coming soon: a pending ESC is then a
// key of its own (Esc, or Alt with the bytes after it).
DecodeStep decode_key(std::string_view bytes, bool final_input) {
    if (bytes.empty()) return need_more;
    if (bytes[0] != kEsc) return decode_plain(bytes, final_input);
    // A lone ESC waits, since it may begin a sequence; it becomes an Esc key only when the input
    // is final.
    if (bytes.size() == 1)
        return final_input ? key(KeyCode::named(KeyKind::Esc), kNoModifiers, 1) : need_more;
    const std::string_view rest = bytes.substr(2);
    if (bytes[1] == '[' || bytes[1] == 'O') {
        DecodeStep step = bytes[1] == '[' ? decode_csi(rest) : decode_ss3(rest);
        if (step.kind != DecodeStep::Kind::NeedMore) return step;
        if (!final_input) return need_more;
        // Nothing followed in time: Alt with '[' or 'O' typed alone, else a cut-off sequence.
        if (rest.empty())
            return key(KeyCode::character(static_cast<char32_t>(bytes[1])),
                       bytes[1] == 'O' ? kAlt | kShift : kAlt, 2);
        // A longer, cut-off sequence is dropped whole.
        return skip(bytes.size());
    }
    // In ESC ESC, the first ESC is a key of its own, and the second is decoded in the next step.
    if (bytes[1] == kEsc) return key(KeyCode::named(KeyKind::Esc), kNoModifiers, 1);
    // Anything else after ESC is Alt plus the key that follows. The ESC is added to the length, so
    // bytes skipped after it are dropped together with it.
    DecodeStep inner = decode_plain(bytes.substr(1), final_input);
    if (inner.kind == DecodeStep::Kind::NeedMore) return need_more;
    inner.length += 1;
    if (inner.kind == DecodeStep::Kind::Key) inner.key.modifiers |= kAlt;
    return inner;
}

}  // namespace

// Decodes as non-final, so a lone ESC or a cut-off sequence stays held until more bytes come or
// expire is called.
void KeyDecoder::feed(std::string_view bytes) {
    bytes_.append(bytes);
    decode(false);
}

std::optional<KeyEvent> KeyDecoder::next() {
    if (keys_.empty()) return std::nullopt;
    KeyEvent k = keys_.front();
    keys_.pop_front();
    return k;
}

void KeyDecoder::expire() { decode(true); }

void KeyDecoder::decode(bool final_input) {
    std::size_t pos = 0;
    while (pos < bytes_.size()) {
        const DecodeStep step = decode_key(std::string_view{bytes_}.substr(pos), final_input);
        // NeedMore stops the loop and leaves the bytes from pos onward held for the next call.
        if (step.kind == DecodeStep::Kind::NeedMore) break;
        if (step.kind == DecodeStep::Kind::Key) keys_.push_back(step.key);
        pos += step.length;
    }
    // The used bytes are erased once after the loop rather than at each step.
    bytes_.erase(0, pos);
}

}  // namespace ostrelin::term
