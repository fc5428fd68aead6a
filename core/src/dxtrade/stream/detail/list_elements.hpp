#pragma once
// ORDERS and POSITIONS bodies read element by element: one element that
// cannot be read is skipped and said, the others are kept.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "dxtrade/stream/detail/decoders.hpp"
#include "json/error_text.hpp"
#include "util/outside_text.hpp"

namespace ostrelin::dxtrade::decode {

template <class R>
struct ReadElements {
    std::vector<R> records;
    std::size_t skipped = 0;
};

// Takes the elements over (each is released once read); an element the
// envelope could not read or `read_one` refuses is skipped with
// "[ws] {type}: element {n} not read: {error}", n counted from 0.
template <class R, class ReadOne>
std::expected<ReadElements<R>, std::string> read_elements(nlohmann::json& body,
                                                          const Context& context,
                                                          ReadOne read_one) {
    if (!body.is_array()) return not_read(json::invalid_type(json::found_text(body), "a sequence"));
    auto& elements = body.get_ref<nlohmann::json::array_t&>();
    ReadElements<R> read;
    read.records.reserve(elements.size());
    const auto skip = [&](std::size_t index, std::string_view error) {
        ++read.skipped;
        context.log.write_line(fmt::format("[ws] {}: element {} not read: {}\n",
                                           outside_text(context.type), index, outside_body(error)));
    };
    auto unread = context.unread.begin();
    for (std::size_t index = 0; index < elements.size(); ++index) {
        nlohmann::json& element = elements[index];
        if (unread != context.unread.end() && unread->index == index) {
            skip(index, unread->error);
            ++unread;
            continue;
        }
        auto record = read_one(element);
        element = nullptr;
        if (!record) {
            skip(index, record.error());
            continue;
        }
        read.records.push_back(std::move(*record));
    }
    return read;
}

}  // namespace ostrelin::dxtrade::decode
