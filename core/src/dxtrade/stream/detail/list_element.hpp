#pragma once
// One element of an ORDERS or POSITIONS list as both readers take it: read
// the exact way from the part's text, skipped and said when it cannot be read.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/text_reader.hpp"
#include "log_sink.hpp"

namespace ostrelin::dxtrade {

// An element of a list body that could not be read, and why.
struct UnreadElement {
    std::size_t index = 0;
    std::string error;

    bool operator==(const UnreadElement&) const = default;
};

// The elements of a list that were read, and those that were not.
template <class R>
struct ReadElements {
    std::vector<R> records;
    std::vector<UnreadElement> unread;
};

// The element at the reader's position as a value, or the error text that
// reading it gives when it is well-formed but no value the reader can hold
// (a number out of range, nesting past the limit): the reader then stands
// after it. A TextError when the text there is malformed.
json::TextResult<std::expected<nlohmann::json, std::string>> read_list_element(
    json::TextReader& reader);

// read_list_element of the element starting at byte `at` of a part's text,
// inside the envelope and its list (so errors name the place in the part
// and the nesting counts as in the whole); nothing when it is malformed or
// followed by anything but the list's "," or "]".
std::optional<std::expected<nlohmann::json, std::string>> read_list_element_at(
    std::string_view part, std::size_t at);

// "[ws] {type}: element {index} not read: {error}" for each, index counted
// from 0.
void log_unread_elements(LogSink& log, std::string_view type,
                         const std::vector<UnreadElement>& unread);

}  // namespace ostrelin::dxtrade
