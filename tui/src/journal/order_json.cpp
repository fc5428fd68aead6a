/*
 * Builds an order's raw JSON text by hand. order_raw_json opens one ObjectWriter and hands it each
 * order field in a fixed key order, and the overload for each optional type picks the JSON form.
 * ObjectWriter appends straight into the caller's string: it writes the opening brace when
 * constructed and the closing brace when destroyed, so scope decides where an object ends. Legs
 * nest further writers on the same string, and a failed UTF-8 check in any writer is passed up
 * through ok(), so the whole text is dropped instead of being written with bad bytes.
 */
#include "journal/order_json.hpp"

#include <cmath>
#include <optional>
#include <string_view>

#include "util/json_string.hpp"
#include "util/number_text.hpp"
#include "util/utf8.hpp"

namespace ostrelin::tui {

namespace {

// Writes one JSON object into a string it does not own, so that string must outlive the writer.
class ObjectWriter {
public:
    explicit ObjectWriter(std::string& out) : out_(out) { out_ += '{'; }
    // The closing brace comes only from here, so the string is not finished JSON until the writer
    // is gone.
    ~ObjectWriter() { out_ += '}'; }
    // Copying is deleted because a copy would append a second closing brace to the same string.
    ObjectWriter(const ObjectWriter&) = delete;
    ObjectWriter& operator=(const ObjectWriter&) = delete;

    // False once a text could not be written.
    bool ok() const { return ok_; }

    void field(std::string_view key, const std::optional<std::string>& value) {
        if (const std::string* text = begin(key, value)) write_string(*text);
    }
    void field(std::string_view key, const std::optional<std::int64_t>& value) {
        // std::to_string writes every int64 value exactly, with no exponent form.
        if (const std::int64_t* number = begin(key, value)) out_ += std::to_string(*number);
    }
    void field(std::string_view key, const std::optional<bool>& value) {
        if (const bool* flag = begin(key, value)) out_ += *flag ? "true" : "false";
    }
    void field(std::string_view key, const std::optional<double>& value) {
        // No JSON number for NaN or an infinity: null.
        const std::optional<double> finite = value && std::isfinite(*value) ? value : std::nullopt;
        // json_float_text only ever receives finite values.
        if (const double* number = begin(key, finite)) out_ += json_float_text(*number);
    }
    // Legs go out as an array of nested objects, with a comma before every element but the first;
    // an empty vector writes [] and an absent one writes null.
    void field(std::string_view key, const std::optional<std::vector<OrderLeg>>& legs) {
        const std::vector<OrderLeg>* list = begin(key, legs);
        if (list == nullptr) return;
        out_ += '[';
        for (std::size_t i = 0; i < list->size(); ++i) {
            if (i > 0) out_ += ',';
            write_leg((*list)[i]);
        }
        out_ += ']';
    }

private:
    // Writes the key, and null for an absent value; the value to write, if any.
    template <class T>
    const T* begin(std::string_view key, const std::optional<T>& value) {
        // first_ puts commas only between fields, so the first key gets none.
        if (!first_) out_ += ',';
        first_ = false;
        out_ += '"';
        out_ += key;
        out_ += "\":";
        if (!value) {
            out_ += "null";
            return nullptr;
        }
        // Points into the caller's optional, which each overload uses at once while that optional
        // is still alive.
        return &*value;
    }

    void write_string(std::string_view text) {
        // Invalid text is still appended; only the flag marks the result as unusable.
        if (!is_valid_utf8(text)) ok_ = false;
        append_json_string(out_, text);
    }

    void write_leg(const OrderLeg& leg) {
        // A nested writer on the same string: its braces wrap the leg's fields, and it closes when
        // this method returns, before the caller writes the next comma.
        ObjectWriter object(out_);
        object.field("instrument", leg.instrument);
        object.field("positionEffect", leg.positionEffect);
        object.field("price", leg.price);
        object.field("legRatio", leg.legRatio);
        object.field("quantity", leg.quantity);
        object.field("filledQuantity", leg.filledQuantity);
        object.field("remainingQuantity", leg.remainingQuantity);
        object.field("averagePrice", leg.averagePrice);
        // Passes a bad leg text up, so the outer object fails too.
        if (!object.ok()) ok_ = false;
    }

    std::string& out_;
    bool first_ = true;
    bool ok_ = true;
};

}  // namespace

std::string order_raw_json(const Order& order) {
    std::string out;
    // Only reserves room to cut regrowth; it has no effect on the output.
    out.reserve(512);
    bool ok = false;
    {
        ObjectWriter object(out);
        object.field("account", order.account);
        object.field("orderId", order.orderId);
        object.field("orderCode", order.orderCode);
        object.field("version", order.version);
        object.field("clientOrderId", order.clientOrderId);
        object.field("actionCode", order.actionCode);
        object.field("legCount", order.legCount);
        object.field("type", order.type);
        object.field("instrument", order.instrument);
        object.field("status", order.status);
        object.field("finalStatus", order.finalStatus);
        object.field("side", order.side);
        object.field("tif", order.tif);
        object.field("legs", order.legs);
        object.field("issueTime", order.issueTime);
        object.field("transactionTime", order.transactionTime);
        object.field("orderChainId", order.orderChainId);
        object.field("quantity", order.quantity);
        object.field("limitPrice", order.limitPrice);
        object.field("averagePrice", order.averagePrice);
        object.field("filledQuantity", order.filledQuantity);
        object.field("remainingQuantity", order.remainingQuantity);
        object.field("rejectReason", order.rejectReason);
        object.field("timeInForce", order.timeInForce);
        // Read while the writer is still alive, because the flag goes away with it.
        ok = object.ok();
    }
    // Any invalid text gives the empty string instead of a partial object.
    if (!ok) return {};
    return out;
}

}  // namespace ostrelin::tui
