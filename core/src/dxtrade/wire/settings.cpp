/*
 * Reads short-locate, user-settings and default-route bodies from parsed JSON by describing each
 * target struct to the generic record reader. The Record specializations in ostrelin::json give
 * each struct a display name and a field table. Each table entry binds a member to its JSON key,
 * its value reader and, where marked, Need::Required. read_record and read_record_list walk that
 * table. Three bodies are read through private one-field wrapper structs, so their public readers
 * hand back only the inner list or map and pass any read error through unchanged.
 */
#include "dxtrade/wire/settings.hpp"

#include "json/record_reader.hpp"

namespace ostrelin::dxtrade {

namespace {

// Wrapper for the SHORT_LOCATE_DESTINATIONS object; only its list reaches the caller.
struct ShortLocateDestinationsBody {
    std::vector<std::string> destinationCodes;
};

// Wrapper whose only field is required, so a body without `settings` fails instead of giving an
// empty map.
struct UserSettingsBody {
    std::unordered_map<std::string, std::string> settings;
};

struct DefaultRoutesBody {
    update::RouteMap defaultRoutes;
};

}  // namespace

}  // namespace ostrelin::dxtrade

namespace ostrelin::json {

using dxtrade::DefaultRoutesBody;
using dxtrade::ShortLocateDestinationsBody;
using dxtrade::ShortLocateOrderWire;
using dxtrade::ShortLocateUpdateBody;
using dxtrade::UserSettingsBody;

// orderId is the only Need::Required key; the others fall back to the member defaults declared on
// the struct. The array_name counts the 15 table entries, so it must change whenever the table
// does.
template <>
struct Record<ShortLocateOrderWire> {
    using W = ShortLocateOrderWire;
    static constexpr std::string_view name = "struct ShortLocateOrderWire";
    static constexpr std::string_view array_name = "struct ShortLocateOrderWire with 15 elements";
    static constexpr FieldDef<W> fields[] = {
        field<&W::orderId, Int64>("orderId", Need::Required),
        field<&W::accountId, Text>("accountId"),
        field<&W::accountCode, Text>("accountCode"),
        field<&W::createdTime, Int64>("createdTime"),
        field<&W::state, Text>("state"),
        field<&W::symbol, Text>("symbol"),
        field<&W::requestedQuantity, Int64>("requestedQuantity"),
        field<&W::offerQuantity, Int64>("offerQuantity"),
        field<&W::filledQuantity, Int64>("filledQuantity"),
        field<&W::offerPrice, Float>("offerPrice"),
        field<&W::fillPrice, Float>("fillPrice"),
        field<&W::totalPrice, Float>("totalPrice"),
        field<&W::provider, Text>("provider"),
        field<&W::expiresIn, Int64>("expiresIn"),
        field<&W::rejectReason, Opt<Text>>("rejectReason"),
    };
};

template <>
struct Record<ShortLocateUpdateBody> {
    using B = ShortLocateUpdateBody;
    static constexpr std::string_view name = "struct ShortLocateUpdateBody";
    static constexpr std::string_view array_name = "";
    // Every field is an Opt and none is required, so absent keys leave their members nullopt.
    static constexpr FieldDef<B> fields[] = {
        field<&B::id, Opt<Text>>("id"),
        field<&B::requestId, Opt<Text>>("requestId"),
        field<&B::symbol, Opt<Text>>("symbol"),
        field<&B::requestedQuantity, Opt<Int64>>("requestedQuantity"),
        field<&B::quantity, Opt<Int64>>("quantity"),
        field<&B::destination, Opt<Text>>("destination"),
        field<&B::status, Opt<Text>>("status"),
        field<&B::availableQuantity, Opt<Int64>>("availableQuantity"),
        field<&B::rate, Opt<Float>>("rate"),
        field<&B::ratePerShare, Opt<Float>>("ratePerShare"),
        field<&B::totalCost, Opt<Float>>("totalCost"),
        field<&B::expiresAt, Opt<Text>>("expiresAt"),
        field<&B::expirationTime, Opt<Int64>>("expirationTime"),
        field<&B::createdTime, Opt<Int64>>("createdTime"),
        field<&B::message, Opt<Text>>("message"),
    };
};

template <>
struct Record<ShortLocateDestinationsBody> {
    static constexpr std::string_view name = "struct ShortLocateDestinationsBody";
    static constexpr std::string_view array_name = "";
    static constexpr FieldDef<ShortLocateDestinationsBody> fields[] = {
        field<&ShortLocateDestinationsBody::destinationCodes, List<Text>>("destinationCodes"),
    };
};

template <>
struct Record<UserSettingsBody> {
    static constexpr std::string_view name = "struct UserSettingsBody";
    static constexpr std::string_view array_name = "struct UserSettingsBody with 1 element";
    static constexpr FieldDef<UserSettingsBody> fields[] = {
        field<&UserSettingsBody::settings, MapOf<Text>>("settings", Need::Required),
    };
};

template <>
struct Record<DefaultRoutesBody> {
    static constexpr std::string_view name = "struct DefaultRoutesBody";
    static constexpr std::string_view array_name = "struct DefaultRoutesBody with 1 element";
    // A map of text maps, stored into update::RouteMap; the outer key is required.
    static constexpr FieldDef<DefaultRoutesBody> fields[] = {
        field<&DefaultRoutesBody::defaultRoutes, MapOf<MapOf<Text>>>("defaultRoutes",
                                                                     Need::Required),
    };
};

}  // namespace ostrelin::json

namespace ostrelin::dxtrade {

// read_record_list applies the ShortLocateOrderWire table to each element of the body array.
json::ReadResult<std::vector<ShortLocateOrderWire>> read_short_locate_orders(nlohmann::json body) {
    return json::read_record_list<ShortLocateOrderWire>(body);
}

json::ReadResult<ShortLocateUpdateBody> read_short_locate_update(nlohmann::json body) {
    return json::read_record<ShortLocateUpdateBody>(body);
}

// Reads the wrapper record and returns only its list; a read error is moved into the unexpected
// unchanged.
json::ReadResult<std::vector<std::string>> read_short_locate_destinations(nlohmann::json body) {
    auto read = json::read_record<ShortLocateDestinationsBody>(body);
    if (!read) return std::unexpected(std::move(read.error()));
    return std::move(read->destinationCodes);
}

json::ReadResult<std::unordered_map<std::string, std::string>> read_user_settings(
    nlohmann::json body) {
    auto read = json::read_record<UserSettingsBody>(body);
    if (!read) return std::unexpected(std::move(read.error()));
    return std::move(read->settings);
}

// Same unwrap as read_user_settings, one map level deeper.
json::ReadResult<update::RouteMap> read_default_routes(nlohmann::json body) {
    auto read = json::read_record<DefaultRoutesBody>(body);
    if (!read) return std::unexpected(std::move(read.error()));
    return std::move(read->defaultRoutes);
}

}  // namespace ostrelin::dxtrade
