/*
 * Copies compact JSON text into one NUL-terminated heap buffer whose length is found again from
 * the NUL.
 */
#include "raw_json.hpp"

#include <algorithm>

namespace ostrelin {

RawJson::RawJson(std::string_view compact_text)
    : text_(std::make_unique_for_overwrite<char[]>(compact_text.size() + 1)) {
    std::ranges::copy(compact_text, text_.get());
    text_[compact_text.size()] = '\0';
}

RawJson& RawJson::operator=(const RawJson& other) {
    // Builds a fresh copy and move-assigns it. A moved-from source copies as empty text.
    if (this != &other) *this = RawJson(other.text());
    return *this;
}

std::string_view RawJson::text() const { return text_ ? std::string_view(text_.get()) : ""; }

}  // namespace ostrelin
