/*
 * Parses a line-based test script into steps and plays them against one connection. parse_script
 * turns each non-blank, non-# line into a step chosen by its first word, and stops at the first
 * bad line with an error naming it. run_script returns a stored parse error at once. Otherwise it
 * runs the steps in order and returns the first failure's text, or an empty string when every step
 * passed. Expected frames are compared by matches, which knows two wildcards.
 */
#include "fakes/tws/script.hpp"

#include <charconv>
#include <thread>

#include <fmt/format.h>

namespace ostrelin::fake {

namespace {

// Unlike split_payload, the text after the last separator is always a part: "a|b|" gives "a", "b",
// "", and empty text gives one empty part.
Fields split(std::string_view text, char separator) {
    Fields parts;
    while (true) {
        const auto end = text.find(separator);
        parts.emplace_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return parts;
}

// from_chars rejects empty text, trailing characters and values outside int range; a leading minus
// is accepted.
bool is_int(std::string_view text) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

std::string join(const Fields& fields) {
    std::string out;
    for (std::size_t i = 0; i < fields.size(); ++i) out += (i ? "|" : "") + fields[i];
    return out;
}

}  // namespace

Script parse_script(std::string_view text) {
    Script script;
    int line_number = 0;
    // line_number counts skipped lines too, so errors and failures name the file's own line.
    for (std::string_view line : split(text, '\n')) {
        ++line_number;
        // Dropping a trailing carriage return lets CRLF files parse the same way.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        const auto space = line.find(' ');
        const std::string_view word = line.substr(0, space);
        const std::string_view rest = space == std::string_view::npos ? "" : line.substr(space + 1);
        // Close is the default kind, so a plain "close" line needs no branch; words after close or
        // expect-close are ignored.
        ScriptStep step{ScriptStep::Kind::Close, {}, line_number};
        if (word == "handshake") {
            step.kind = ScriptStep::Kind::Handshake;
            step.fields = split(rest, ' ');
            // Checking both numbers here keeps the stoi calls in run_script from throwing. Two
            // spaces in a row make an empty field and fail the count.
            if (step.fields.size() != 3 || !is_int(step.fields[0]) || !is_int(step.fields[2])) {
                script.error =
                    fmt::format("line {}: handshake <version> <accounts> <next id>", line_number);
                return script;
            }
        } else if (word == "expect" || word == "send") {
            step.kind = word == "expect" ? ScriptStep::Kind::Expect : ScriptStep::Kind::Send;
            step.fields = split(rest, '|');
        } else if (word == "sleep") {
            step.kind = ScriptStep::Kind::Sleep;
            step.fields = {std::string(rest)};
            if (!is_int(rest)) {
                script.error = fmt::format("line {}: sleep <milliseconds>", line_number);
                return script;
            }
        } else if (word == "expect-close") {
            step.kind = ScriptStep::Kind::ExpectClose;
        } else if (word != "close") {
            script.error = fmt::format("line {}: unknown step \"{}\"", line_number, word);
            return script;
        }
        script.steps.push_back(std::move(step));
    }
    return script;
}

// "*" matches any one field, and "..." as the last entry matches whatever remains, even nothing;
// elsewhere "..." is compared literally. {"3","*","..."} matches {"3","1000"}, while {"3","*"}
// fails against both {"3"} and {"3","1000","x"}.
bool matches(const Fields& pattern, const Fields& actual) {
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == "..." && i + 1 == pattern.size()) return true;
        if (i >= actual.size() || (pattern[i] != "*" && pattern[i] != actual[i])) return false;
    }
    return pattern.size() == actual.size();
}

std::string run_script(GatewayConnection& connection, const Script& script) {
    if (!script.error.empty()) return script.error;
    for (const auto& step : script.steps) {
        const std::string where = fmt::format("line {}", step.line);
        switch (step.kind) {
            case ScriptStep::Kind::Handshake: {
                const Fields accounts = split(step.fields[1], ',');
                if (!connection.accept_api(std::stoi(step.fields[0]), accounts,
                                           std::stoi(step.fields[2])))
                    return where + ": the client did not complete the API handshake";
                break;
            }
            case ScriptStep::Kind::Expect: {
                auto frame = connection.read_frame();
                if (!frame) return where + ": no frame from the client";
                if (!matches(step.fields, *frame))
                    return fmt::format("{}: expected {} ({} fields), got {} ({} fields)", where,
                                       join(step.fields), step.fields.size(), join(*frame),
                                       frame->size());
                break;
            }
            case ScriptStep::Kind::Send:
                if (!connection.send(step.fields)) return where + ": send failed";
                break;
            case ScriptStep::Kind::Sleep:
                std::this_thread::sleep_for(milliseconds(std::stoi(step.fields[0])));
                break;
            case ScriptStep::Kind::ExpectClose:
                if (!connection.wait_closed())
                    return where + ": the client kept the connection open";
                break;
            // After this, later reads and sends fail because the descriptor is -1.
            case ScriptStep::Kind::Close: connection.close(); break;
        }
    }
    return {};
}

}  // namespace ostrelin::fake
