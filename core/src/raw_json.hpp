#pragma once
// A JSON value a record carries without reading it, held as its compact text
// (json/value_text.hpp) so that modules which read no JSON need no JSON
// library. One pointer wide, so an absent value costs little in every record.

#include <memory>
#include <string_view>

namespace ostrelin {

class RawJson {
public:
    // `compact_text` holds no NUL byte: compact text escapes every control byte.
    explicit RawJson(std::string_view compact_text);
    RawJson(const RawJson& other) : RawJson(other.text()) {}
    RawJson& operator=(const RawJson& other);
    RawJson(RawJson&&) noexcept = default;
    RawJson& operator=(RawJson&&) noexcept = default;
    ~RawJson() = default;

    // Empty once moved from.
    std::string_view text() const;

    bool operator==(const RawJson& other) const { return text() == other.text(); }

private:
    // NUL-terminated, so the length needs no room of its own.
    std::unique_ptr<char[]> text_;
};

}  // namespace ostrelin
