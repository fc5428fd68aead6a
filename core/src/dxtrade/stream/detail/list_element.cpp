/*
 * Reads one ORDERS or POSITIONS element the exact way, so that an element which is well-formed but
 * cannot be held becomes error text and the rest of the list still reads. read_list_element_at
 * starts a fresh reader at a byte offset of the part, with depth counted as if the envelope and
 * the list were open, and then checks that the list goes on properly. log_unread_elements writes
 * one line per element that was skipped.
 */
#include "dxtrade/stream/detail/list_element.hpp"

#include <fmt/format.h>

#include "util/outside_text.hpp"

namespace ostrelin::dxtrade {

using Element = std::expected<nlohmann::json, std::string>;

json::TextResult<Element> read_list_element(json::TextReader& reader) {
    const json::TextReader::Mark start = reader.mark();
    auto element = reader.parse_value();
    if (element) return Element(std::move(*element));
    // The failure is kept before rewinding. If ignore_value then fails too, the text is malformed
    // and that TextError is returned. Otherwise only the error text is returned, and the reader
    // stands after the element.
    json::TextError error = reader.fix(std::move(element.error()));
    reader.rewind(start);
    if (!reader.ignore_value()) return std::unexpected(std::move(error));
    return Element(std::unexpect, error.text());
}

std::optional<Element> read_list_element_at(
    std::string_view part, std::size_t at) {
    // The envelope and the list are open around the element.
    constexpr int kOpen = 2;
    json::TextReader reader(part);
    // Two levels are taken off the depth limit so that nesting is counted as in the whole part: a
    // limit of 100 leaves 98 for the element itself.
    reader.rewind({at, json::TextReader::kDepthLimit - kOpen});
    auto element = read_list_element(reader);
    if (!element) return std::nullopt;
    // What the list allows next; the fast path's skipping would take more.
    const auto next = reader.parse_whitespace();
    // Anything other than ',' or ']' after the element means it was not a whole element of the
    // list.
    if (next != ',' && next != ']') return std::nullopt;
    return std::move(*element);
}

void log_unread_elements(LogSink& log, std::string_view type,
                         const std::vector<UnreadElement>& unread) {
    for (const UnreadElement& element : unread) {
        log.write_line(fmt::format("[ws] {}: element {} not read: {}\n", outside_text(type),
                                   element.index, outside_body(element.error)));
    }
}

}  // namespace ostrelin::dxtrade
