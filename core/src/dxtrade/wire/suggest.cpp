/*
 * Reads symbol-suggest replies and instrument records, either from a parsed nlohmann::json value
 * or from reply text through a TextReader. Record specializations describe each struct's keys for
 * the generic reader. The nested suggest reply uses custom field types: SuggestsField and
 * RootField each supply a value reader and a text reader. Their text readers route through
 * read_suggests and MultiAssetRoot::deserialize. A reply read from text therefore goes from
 * response to root to the suggests array.
 */
#include "dxtrade/wire/suggest.hpp"

#include "json/record_reader.hpp"

namespace ostrelin::json {

using dxtrade::DxTradeSuggest;
using dxtrade::MultiAssetRoot;
using dxtrade::MultiAssetSuggestResponse;

template <>
struct Record<DxTradeSuggest> {
    static constexpr std::string_view name = "struct DxTradeSuggest";
    static constexpr std::string_view array_name = "";
    static constexpr FieldDef<DxTradeSuggest> fields[] = {
        field<&DxTradeSuggest::id, Opt<AnyJson>>("id"),
        field<&DxTradeSuggest::name, Opt<Text>>("name"),
        field<&DxTradeSuggest::description, Opt<Text>>("description"),
        field<&DxTradeSuggest::type, Opt<Text>>("type"),
        field<&DxTradeSuggest::exchange, Opt<Text>>("exchange"),
        field<&DxTradeSuggest::tickSize, Opt<Float>>("tickSize"),
    };
};

using Suggests = List<Rec<DxTradeSuggest>>;

// `suggests` read by read_suggests, `root` by MultiAssetRoot::deserialize.
struct SuggestsField {
    using type = Suggests::type;
    static ReadResult<type> from_value(nlohmann::json& value) {
        return Suggests::from_value(value);
    }
    static TextResult<type> from_text(TextReader& reader) { return dxtrade::read_suggests(reader); }
};

// Field type for `root`; its text path goes through MultiAssetRoot::deserialize, which reads the
// MultiAssetRoot record at the reader's current position.
struct RootField {
    using type = MultiAssetRoot;
    static ReadResult<type> from_value(nlohmann::json& value) {
        return read_record<MultiAssetRoot>(value);
    }
    static TextResult<type> from_text(TextReader& reader) {
        return MultiAssetRoot::deserialize(reader);
    }
};

template <>
struct Record<MultiAssetRoot> {
    static constexpr std::string_view name = "struct MultiAssetRoot";
    static constexpr std::string_view array_name = "";
    static constexpr FieldDef<MultiAssetRoot> fields[] = {
        field<&MultiAssetRoot::suggests, SuggestsField>("suggests"),
    };
};

template <>
struct Record<MultiAssetSuggestResponse> {
    static constexpr std::string_view name = "struct MultiAssetSuggestResponse";
    static constexpr std::string_view array_name = "";
    static constexpr FieldDef<MultiAssetSuggestResponse> fields[] = {
        field<&MultiAssetSuggestResponse::root, RootField>("root"),
    };
};

template <>
struct Record<Instrument> {
    static constexpr std::string_view name = "struct Instrument";
    static constexpr std::string_view array_name = "";
    static constexpr FieldDef<Instrument> fields[] = {
        field<&Instrument::id, LenientText>("id"),
        field<&Instrument::symbol, Opt<Text>>("symbol"),
        field<&Instrument::description, Opt<Text>>("description"),
        field<&Instrument::type, Opt<Text>>("type"),
        field<&Instrument::subtype, Opt<Text>>("subtype"),
        field<&Instrument::currency, Opt<Text>>("currency"),
        field<&Instrument::currencyPrecision, Opt<Int32>>("currencyPrecision"),
        field<&Instrument::precision, Opt<Int32>>("precision"),
        field<&Instrument::pipsSize, Opt<Float>>("pipsSize"),
        field<&Instrument::quantityIncrement, Opt<Float>>("quantityIncrement"),
        field<&Instrument::quantityPrecision, Opt<Int32>>("quantityPrecision"),
        field<&Instrument::priceIncrement, Opt<Float>>("priceIncrement"),
        field<&Instrument::lotSize, Opt<Float>>("lotSize"),
        field<&Instrument::multiplier, Opt<Float>>("multiplier"),
        field<&Instrument::open, Opt<Bool>>("open"),
        field<&Instrument::tradingHours, Opt<Text>>("tradingHours"),
        field<&Instrument::additionalFields, Opt<MapOf<Text, std::map<std::string, std::string>>>>(
            "additionalFields"),
    };
};

}  // namespace ostrelin::json

namespace ostrelin::dxtrade {

// Text path for the suggests array; SuggestsField::from_text calls this, so nested text reads and
// direct calls share one list reader.
json::TextResult<std::vector<DxTradeSuggest>> read_suggests(json::TextReader& reader) {
    return json::Suggests::from_text(reader);
}

// RootField::from_text calls this when the reply's `root` key is reached.
json::TextResult<MultiAssetRoot> MultiAssetRoot::deserialize(json::TextReader& reader) {
    return json::read_record<MultiAssetRoot>(reader);
}

// Entry point for a whole reply string; read_record_text drives the text readers, so `root` and
// `suggests` are read through RootField and SuggestsField.
json::ReadResult<MultiAssetSuggestResponse> read_suggest_reply(std::string_view text) {
    return json::read_record_text<MultiAssetSuggestResponse>(text);
}

json::ReadResult<Instrument> read_instrument_reply(std::string_view text) {
    return json::read_record_text<Instrument>(text);
}

// Reads one instrument from an already-parsed value; read_instruments applies the same table to
// each array element.
json::ReadResult<Instrument> read_instrument(nlohmann::json value) {
    return json::read_record<Instrument>(value);
}

json::ReadResult<std::vector<Instrument>> read_instruments(nlohmann::json body) {
    return json::read_record_list<Instrument>(body);
}

}  // namespace ostrelin::dxtrade
