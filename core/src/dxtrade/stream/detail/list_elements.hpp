#pragma once
// ORDERS and POSITIONS bodies read element by element: one element that
// cannot be read is skipped and said, the others are kept.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "dxtrade/stream/detail/decoders.hpp"
#include "dxtrade/stream/detail/list_element.hpp"
#include "json/error_text.hpp"

namespace ostrelin::dxtrade::decode {

// Takes the elements over (each is released once read); an element the
// envelope could not read or `read_one` refuses is skipped and said.
template <class R, class ReadOne>
std::expected<ReadElements<R>, std::string> read_elements(nlohmann::json& body,
                                                          const Context& context,
                                                          ReadOne read_one) {
    if (!body.is_array()) return not_read(json::invalid_type(json::found_text(body), "a sequence"));
    auto& elements = body.get_ref<nlohmann::json::array_t&>();
    ReadElements<R> read;
    read.records.reserve(elements.size());
    auto unread = context.unread.begin();
    for (std::size_t index = 0; index < elements.size(); ++index) {
        nlohmann::json& element = elements[index];
        if (unread != context.unread.end() && unread->index == index) {
            read.unread.push_back(*unread++);
            continue;
        }
        auto record = read_one(element);
        element = nullptr;
        if (!record) {
            read.unread.push_back({index, std::move(record.error())});
            continue;
        }
        read.records.push_back(std::move(*record));
    }
    log_unread_elements(context.log, context.type, read.unread);
    return read;
}

}  // namespace ostrelin::dxtrade::decode
