#pragma once
// The symbol-suggest reply and the instrument record (stream body and REST reply).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/read_result.hpp"
#include "json/text_reader.hpp"
#include "records.hpp"

namespace ostrelin::dxtrade {

struct DxTradeSuggest {
    std::optional<nlohmann::json> id;
    std::optional<std::string> name;
    std::optional<std::string> description;
    std::optional<std::string> type;
    std::optional<std::string> exchange;
    std::optional<double> tickSize;

    bool operator==(const DxTradeSuggest&) const = default;
};

// The `suggests` value: a JSON array of suggestions.
json::TextResult<std::vector<DxTradeSuggest>> read_suggests(json::TextReader& reader);

struct MultiAssetRoot {
    std::vector<DxTradeSuggest> suggests;

    // The `root` value, read at the reader's position.
    static json::TextResult<MultiAssetRoot> deserialize(json::TextReader& reader);

    bool operator==(const MultiAssetRoot&) const = default;
};

struct MultiAssetSuggestResponse {
    MultiAssetRoot root;

    bool operator==(const MultiAssetSuggestResponse&) const = default;
};

// The whole suggest reply text; errors name line and column.
json::ReadResult<MultiAssetSuggestResponse> read_suggest_reply(std::string_view text);

// The whole instrument-information reply text.
json::ReadResult<Instrument> read_instrument_reply(std::string_view text);

// One instrument from a stream value, and the INSTRUMENTS body (a JSON array).
json::ReadResult<Instrument> read_instrument(nlohmann::json value);
json::ReadResult<std::vector<Instrument>> read_instruments(nlohmann::json body);

}  // namespace ostrelin::dxtrade
