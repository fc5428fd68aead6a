/*
 * Holds decode_part_fast to the exact reader, which is read_ws_envelope followed by
 * handle_ws_envelope. For any part, the fast path must either decline and log nothing, or yield an
 * event whose event_text and log lines match the exact path's. expect_agreement checks this for
 * one part and reports whether the fast path took it. The tests feed it the stream fuzz corpus,
 * hand-written parts with an expected take-or-leave answer, every listed field of each record
 * paired with values of each JSON kind, thousands of random decimals, a large part followed by a
 * small one, and a mixed frame whose events must follow text order.
 */
#include <filesystem>
#include <iterator>
#include <optional>
#include <random>
#include <ranges>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dxstream/event_kind.hpp"
#include "dxstream/event_text.hpp"
#include "dxtrade/stream/detail/dispatch.hpp"
#include "dxtrade/stream/detail/envelope.hpp"
#include "dxtrade/stream/detail/fast_decode.hpp"
#include "dxtrade/stream/detail/fast_record.hpp"
#include "dxtrade/stream/frames.hpp"
#include "dxtrade/wire/field_lists.hpp"
#include "support/read_file.hpp"

namespace ostrelin::dxtrade {
namespace {

using ostrelin::testing::read_file;

using testing::event_text;
using testing::kinds_of;

// The exact reader's event and the lines it wrote.
std::optional<std::string> exact_text(std::string_view part, RecordingSink& log) {
    auto envelope = read_ws_envelope(part);
    // There is no event when the part is not a readable envelope.
    if (!envelope) return std::nullopt;
    return event_text(handle_ws_envelope(std::move(*envelope), system_utc_clock(), log));
}

// Whatever the fast path gives, and says, must be what the exact reader
// gives and says; true when the fast path took the part.
bool expect_agreement(std::string_view part) {
    // Each path writes to its own sink, so their lines can be compared.
    RecordingSink fast_log;
    const auto fast = decode_part_fast(part, fast_log);
    if (!fast) {
        // Declining must be silent, whatever the reason the part was left.
        EXPECT_EQ(fast_log.size(), 0u) << part;
        return false;
    }
    RecordingSink exact_log;
    // Wrapping the fast text in an optional makes a part that the exact reader cannot read at all
    // count as a disagreement.
    EXPECT_EQ(std::optional<std::string>(event_text(*fast)), exact_text(part, exact_log)) << part;
    // The lines must match in content and in order.
    EXPECT_EQ(fast_log.lines(), exact_log.lines()) << part;
    return true;
}

// Each corpus file is tried whole and then split on '|', because a frame holds several parts and
// may open with a prefix.
TEST(DecodePartFast, AgreesWithTheExactReaderOnEveryCorpusFile) {
    const std::filesystem::path corpus =
        std::filesystem::path(OSTRELIN_SOURCE_DIR) / "tests/fuzz/corpus/stream";
    int files = 0;
    int taken = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        const std::string text = read_file(entry.path());
        ++files;
        taken += expect_agreement(text);
        for (const auto part : std::views::split(text, '|')) {
            taken += expect_agreement(std::string_view(part.begin(), part.end()));
        }
    }
    EXPECT_GT(files, 0);
    // taken adds 1 for each part the fast path accepted. Requiring it to be above zero keeps the
    // test from passing on a corpus that the fast path declines entirely.
    EXPECT_GT(taken, 0);
}

struct Tricky {
    std::string part;
    bool fast;  // whether the fast path takes it rather than leave it to the exact reader
};

// One order that exercises every completion rule. Quantity -100 gives SELL, the instruments keys
// give AAPL, and the leg's string quantity "9" reads as absent. createdTime gives issueTime, and
// lastFillTime -1500 yields an empty transactionTime even though modifiedTime is present. The
// instruments values cover each JSON kind.
const std::string kOrder =
    R"({"orderId":900001,"orderCode":"C1","version":3,"clientOrderId":"web-1","type":"LIMIT",)"
    R"("status":"WORKING","finalStatus":false,"quantity":-100,"limitPrice":187.5,"filledQuantity":0,)"
    R"("timeInForce":"DAY","instruments":{"MSFT":{},"AAPL":[1,-1,1.5,"x",true,null]},)"
    R"("legs":[{"instrument":"AAPL","positionEffect":"OPENING","price":187.5,"legRatio":1,"quantity":"9"}],)"
    R"("createdTime":1700000000123,"modifiedTime":1700000001456,"lastFillTime":-1500})";

TEST(DecodePartFast, TakesTheCommonShapesAndLeavesTheRestToTheExactReader) {
    // Two hundred nested arrays. The cases expect the fast path to leave them to the exact reader,
    // either as a whole part or, inside an ORDERS element, for that element alone.
    const std::string deep = std::string(200, '[') + std::string(200, ']');
    const Tricky cases[] = {
        // Taken: the shapes the server sends, and what the exact reader also accepts.
        {R"({"type":"QUOTE","accountId":null,"body":[{"symbol":"A","bid":1.25,"ask":2,"markPrice":1e2,"date":42},{"bid":3}]})",
         true},
        {R"({"type":"TRADE","body":[{"symbol":"A","last":1.5,"volume":300,"time":7,"lastDirection":-1},{"last":2}]})",
         true},
        {R"({"type":"ORDERS","accountId":"A1","body":[)" + kOrder + "]}", true},
        {R"({"type":"ORDERS","body":[)" + kOrder + R"(],"accountId":42})", true},
        {R"({"type":"ORDERS","accountId":-7,"body":[{"orderId":1.5,"orderChainId":{"b":1,"a":[2]}},{"orderId":null,"legs":null,"instruments":null}]})",
         true},
        {R"({"type":"ORDERS","accountId":true,"body":[{"orderId":"x","quantity":0,"createdTime":9223372036854775807}]})",
         true},
        {R"({"type":"POSITIONS","accountId":"A1","body":[{"uid":"P1","positionKey":{"instrumentId":77,"positionCode":"PC"},"quantity":10,"cost":-0.5,"time":1,"takeProfit":{"p":1},"stopLoss":0,"symbol":"é"}]})",
         true},
        {R"({"type":"POSITIONS","body":[{"positionKey":null,"userLogin":""}]})", true},
        // Raw values: keys put in byte order, a repeated key keeping its last value.
        {R"({"type":"POSITIONS","body":[{"takeProfit":{"b":1,"a":{"y":2,"x":[{"d":1,"c":2}]},"b":3,"B":1.0,"é":-2,"a":"last"},"stopLoss":[{},[],"s",1e-7,12.0,{"k":1,"k":2}]}]})",
         true},
        {"\t {\"type\" : \"QUOTE\" ,\n \"body\" : [ ] } \r\n", true},
        {R"({"x":{"y":[1,{"z":null}]},"type":"QUOTE","body":[{"symbol":"A","other":[{"deep":[[]]}],"bid":1}]})",
         true},
        {R"({"type":"QUOTE","body":[{"symbol":"A","bid":1,"bid":2,"symbol":"B"}]})", true},
        {R"({"type":"QUOTE","body":[{"symbol":"A","bid":1e-400,"ask":0.1e1}]})", true},
        // Left: what only the exact reader may judge.
        {R"({"type":"ACCOUNTS","body":{}})", false},
        {R"(["QUOTE",null,[]])", false},
        {R"({"body":[],"type":"QUOTE"})", false},
        {R"({"type":"QUOTE","type":"QUOTE","body":[]})", false},
        {R"({"type":"QUOTE","body":[],"body":[]})", false},
        {R"({"type":"ORDERS","accountId":1,"accountId":2,"body":[]})", false},
        {R"({"type":"QUOTE"})", false},
        {R"({"type":"QUOTE","body":{}})", false},
        {R"({"type":"QUOTE","body":[null]})", false},
        {R"({"type":"QUOTE","body":[["A",1]]})", false},
        {R"({"type":"QUOTE","body":[{"symbol":"A","bid":-0}]})", false},
        {R"({"type":"QUOTE","body":[{"symbol":"A","bid":-0.0}]})", false},
        {R"({"type":"QUOTE","body":[{"symbol":"A","other":-0}]})", false},
        {R"({"type":"QUOTE","body":[{"symbol":"A","bid":-1e-400}]})", false},
        {R"({"type":"QUOTE","body":[{"symbol":"A","date":9223372036854775808}]})", false},
        {R"({"type":"QUOTE","body":[{"symbol":"A","date":-9223372036854775808}]})", false},
        {R"({"type":"QUOTE","body":[{"symbol":"A","date":5.0}]})", false},
        {R"({"type":"QUOTE","body":[{"symbol":"A","bid":1e400}]})", false},
        {R"({"type":"QUOTE","body":[{"symbol":"A","other":1e400}]})", false},
        {R"({"type":"QUOTE","body":[{"symbol":"A","bid":01}]})", false},
        {R"({"type":"QUOTE","body":[{"symbol":"\u0041"}]})", false},
        {R"({"type":"QUOTE","body":[{"sym\u0062ol":"A"}]})", false},
        {R"({"type":"QUOTE","body":[{"symbol":"A","other":"\ud800"}]})", false},
        {"{\"type\":\"QUOTE\",\"body\":[{\"symbol\":\"A\xff\"}]}", false},
        {"{\"type\":\"QUOTE\",\"body\":[{\"symbol\":\"A\x01\"}]}", false},
        {R"({"type":"QUOTE","body":[{"symbol":"A","other":)" + deep + "}]}", false},
        {R"({"type":"QUOTE","x":)" + deep + R"(,"body":[]})", false},
        {R"({"type":"QUOTE","body":[{"symbol":"A","finalStatus":tru}]})", false},
        {R"({"type":"QUOTE","body":[{"symbol":"A"},]})", false},
        {R"({"type":"QUOTE","body":[{"symbol":"A"} {"symbol":"B"}]})", false},
        {R"({"type":"QUOTE","body":[{"symbol":"A",}]})", false},
        {R"({"type":"QUOTE","body":[{"symbol" "A"}]})", false},
        {R"({"type":"QUOTE","body":[{"symbol":"x":"A"},"bid":1}]})", false},
        {R"({"type":"QUOTE","body":[{"symbol":"A","other":"x":"y"}]})", false},
        {R"({"type":"QUOTE","body":[{"symbol":1:2}]})", false},
        {R"({"type":"QUOTE","body":[]} x)", false},
        {R"({"type":"QUOTE","body":[]}})", false},
        {R"({"type":"QUOTE","body":[])", false},
        {R"({"type":"QUOTE","body":[{"symbol":7}]})", false},
        {R"({"type":"ORDERS","accountId":{"a":1},"body":[]})", false},
        // An element it is not sure of is read the exact way on its own,
        // skipped and said when it cannot be read at all.
        {R"({"type":"ORDERS","body":[{"orderId":"W1","status":5},{"orderId":"F1"}]})", true},
        {R"({"type":"ORDERS","body":[{"orderId":"F1"},{"orderId":"W2","x":1e400}]})", true},
        {R"({"type":"ORDERS","body":[{"orderId":"F1"},1e400]})", true},
        {R"({"type":"ORDERS","body":[{"orderId":"F1"},null]})", true},
        {R"({"type":"ORDERS","body":[{"orderId":"F1"},{"legs":)" + deep + "}]}", true},
        {R"({"type":"ORDERS","body":[{"orderId":"F\u0031","text":"a\"b"},{"orderId":"F2","quantity":-0}]})",
         true},
        {R"({"type":"ORDERS","body":[["A1","O1"],{"orderId":"F2","legs":[["AAPL"]]}]})", true},
        {R"({"type":"POSITIONS","body":[{"uid":"P1"},{"uid":"P2","quantity":"10"}]})", true},
        {R"({"type":"POSITIONS","body":[{"uid":"P1","cost":-1e400}]})", true},
        {R"({"type":"ORDERS","body":[{"finalStatus":1}]})", true},
        {R"({"type":"ORDERS","body":[{"legs":{}}]})", true},
        {R"({"type":"POSITIONS","body":[{"positionKey":["I","P"]}]})", true},
        // Malformed within an element: the whole part is the exact reader's.
        {R"({"type":"ORDERS","body":[{"orderId":"W1","status":5},{"orderId":01}]})", false},
        {R"({"type":"ORDERS","body":[{"orderId":"W1","status":5},{"orderId" 1}]})", false},
        {R"({"type":"ORDERS","body":[{"orderId":"W1","status":5}],"body":[]})", false},
        {R"({"type":"ORDERS","body":[{"orderId":"W1","status":5}]} x)", false},
        {R"({"type":"POSITIONS","body":[{"uid":"p1"},"sy-bol":"AAPL"}]})", false},
        {R"({"type":"POSITIONS","body":[{"uid":"p1"},"x" "y"]})", false},
        {R"({"type":"quote","body":[]})", false},
    };
    for (const auto& c : cases) {
        // The returned flag says whether the fast path took the part; agreement itself is checked
        // inside.
        EXPECT_EQ(expect_agreement(c.part), c.fast) << c.part;
    }
}

// Values of every JSON kind, and forms the fast path leaves to the exact reader.
const std::string_view kSampleValues[] = {
    // Literals and integers, at and past the signed 64-bit range.
    "null", "true", "false", "0", "7", "-7", "9223372036854775807", "9223372036854775808",
    "-9223372036854775808", "-0",
    // Floats, an out-of-range one among them.
    "1.5", "-2.25", "1e3", "5.0", "1e400",
    // Strings, one with an escape.
    R"("")", R"("s")", R"("12.5")", R"("NaN")", R"("\u0041")", R"("é")",
    // Containers.
    "{}", "[]", R"({"b":1,"a":[2,"x"]})", R"([1,"x",null])", "[{}]"};

// A part whose body holds one record of type R with the one member given.
using PartWith = std::string (*)(const std::string& member);

// Whether the fast record reader reads one R, written as `element`, itself
// (an ORDERS or POSITIONS element it refuses is read the exact way instead).
template <class R>
bool fast_reads(const std::string& element) {
    // simdjson may read up to SIMDJSON_PADDING bytes past the end, so the copy adds that many
    // spaces while the view's length stays the element's own.
    std::string padded = element + std::string(simdjson::SIMDJSON_PADDING, ' ');
    fast::od::parser parser;
    fast::od::document document;
    // A parse failure counts as not read.
    if (parser.iterate(simdjson::padded_string_view(padded.data(), element.size(), padded.size()))
            .get(document)) {
        return false;
    }
    fast::od::value value;
    if (document.get_value().get(value)) return false;
    R record{};
    // True only when the fast record reader fills R itself, without the exact fallback.
    return fast::read_record(value, record, 2);
}

template <json::ListedRecord R>
void expect_agreement_on_every_field(PartWith part_with) {
    // For each listed field, every sample value goes into a full part, which must agree, and
    // separately into a one-field record, to see whether the fast reader takes it.
    json::for_each_row<R>([&](const auto& row) {
        bool read_null = false;
        bool read_value = false;
        for (const std::string_view value : kSampleValues) {
            const std::string member = fmt::format(R"("{}":{})", row.key, value);
            // Agreement is asserted inside; whether this part was taken does not matter here.
            expect_agreement(part_with(member));
            (value == "null" ? read_null : read_value) |= fast_reads<R>("{" + member + "}");
        }
        // The fast path reads the field rather than always leaving it.
        EXPECT_TRUE(read_null && read_value) << row.key;
    });
}

// Each record sits where the stream carries it. Quotes and trades need a symbol, or the element is
// dropped. Legs go inside an order's legs list, and a position key goes inside positionKey.
TEST(DecodePartFast, AgreesWithTheExactReaderOnEveryListedFieldGivenAnyValue) {
    expect_agreement_on_every_field<QuoteWire>([](const std::string& member) {
        return R"({"type":"QUOTE","body":[{"symbol":"S",)" + member + "}]}";
    });
    expect_agreement_on_every_field<TradeWire>([](const std::string& member) {
        return R"({"type":"TRADE","body":[{"symbol":"S",)" + member + "}]}";
    });
    expect_agreement_on_every_field<Order>([](const std::string& member) {
        return R"({"type":"ORDERS","accountId":"A1","body":[{)" + member + "}]}";
    });
    expect_agreement_on_every_field<OrderLeg>([](const std::string& member) {
        return R"({"type":"ORDERS","body":[{"legs":[{)" + member + "}]}]}";
    });
    expect_agreement_on_every_field<Position>([](const std::string& member) {
        return R"({"type":"POSITIONS","body":[{)" + member + "}]}";
    });
    expect_agreement_on_every_field<PositionKey>([](const std::string& member) {
        return R"({"type":"POSITIONS","body":[{"positionKey":{)" + member + "}}]}";
    });
}

TEST(DecodePartFast, ReadsDecimalsToTheSameBitsAsTheExactReader) {
    // Prices of every length around the 15 digits that a double holds exactly.
    std::mt19937_64 random(19);
    std::string body;
    for (int i = 0; i < 4000; ++i) {
        // whole is the number of extra integer digits, 0 to 9, and fraction is the count of
        // fraction digits, 1 to 17.
        const int whole = static_cast<int>(random() % 10);
        const int fraction = 1 + static_cast<int>(random() % 17);
        std::string number = random() % 4 == 0 ? "-" : "";
        // One price in ten has 0 as its integer part, and the rest start with a nonzero digit, so
        // no leading zero appears; the fast path would leave one. With whole 2 and fraction 3, a
        // price reads like -527.041.
        if (random() % 10 == 0) {
            number += '0';
        } else {
            number += static_cast<char>('1' + random() % 9);
            for (int d = 0; d < whole; ++d) number += static_cast<char>('0' + random() % 10);
        }
        number += '.';
        for (int d = 1; d < fraction; ++d) number += static_cast<char>('0' + random() % 10);
        // A last digit above 0 keeps -0.0 out: that one is left to the exact reader.
        number += static_cast<char>('1' + random() % 9);
        // Doubled braces are literal braces in fmt, and every element but the first is preceded by
        // a comma.
        body += fmt::format(R"({}{{"symbol":"S","bid":{}}})", i ? "," : "", number);
    }
    // All 4000 prices go into one QUOTE part, which must be taken. Because event_text writes
    // doubles by their bits, each bid must match the exact reader's to the bit.
    EXPECT_TRUE(expect_agreement(R"({"type":"QUOTE","body":[)" + body + "]}"));
}

TEST(DecodePartFast, FillsOrdersAndKeepsWireValuesAsTheExactReaderDoes) {
    // The account id comes after the body here and still fills both the event and the order, with
    // 42 becoming "42".
    const auto event =
        decode_part_fast(R"({"type":"ORDERS","body":[)" + kOrder + R"(],"accountId":42})");
    ASSERT_TRUE(event);
    const auto& orders = std::get<dx_event::Orders>(*event);
    EXPECT_EQ(orders.account_id, "42");
    ASSERT_EQ(orders.orders.size(), 1u);
    const Order& order = orders.orders[0];
    EXPECT_EQ(order.account, "42");
    // A numeric orderId is kept as its text.
    EXPECT_EQ(order.orderId, "900001");
    EXPECT_EQ(order.instrument, "AAPL");
    EXPECT_EQ(order.side, "SELL");
    EXPECT_EQ(order.tif, "DAY");
    EXPECT_EQ(order.issueTime, "2023-11-14T22:13:20Z");
    // lastFillTime -1500 wins over modifiedTime, and a negative time gives the empty string.
    EXPECT_EQ(order.transactionTime, "");
    ASSERT_TRUE(order.legs);
    // The leg quantity "9" is a string, so it reads as absent.
    EXPECT_EQ((*order.legs)[0].quantity, std::nullopt);
    // instruments stays raw JSON, and its text still holds 1 as an unsigned and -1 as a signed
    // integer rather than as floats.
    const auto instruments = nlohmann::json::parse(order.instruments.value().text());
    EXPECT_TRUE(instruments.at("AAPL")[0].is_number_unsigned());
    EXPECT_TRUE(instruments.at("AAPL")[1].is_number_integer());
}

TEST(DecodePartFast, ReadsALargePartAndThenSmallOnes) {
    std::string body = kOrder;
    while (body.size() < 300 * 1024) body += "," + kOrder;
    EXPECT_TRUE(expect_agreement(R"({"type":"ORDERS","accountId":"A1","body":[)" + body + "]}"));
    EXPECT_TRUE(expect_agreement(R"({"type":"QUOTE","body":[{"symbol":"A","bid":1.5}]})"));
}

TEST(ParseWsFrame, KeepsTextOrderAcrossBothReaders) {
    // The leading 12 is a prefix that yields no event. The ACCOUNT_SWITCHED part and the array
    // form are read only by the exact reader, while the QUOTE and ORDERS parts are of the kinds
    // the fast path yields. The events must still come out in text order, with the array form
    // decoding as Positions and the -0 quote body as Unhandled:QUOTE.
    const std::string text =
        R"(12|{"type":"QUOTE","body":[{"symbol":"A"}]}|{"type":"ACCOUNT_SWITCHED","body":{}}|)"
        R"({"type":"ORDERS","body":[]}|["POSITIONS",null,[]]|{"type":"QUOTE","body":[-0]})";
    EXPECT_THAT(kinds_of(parse_ws_frame(text).events),
                ::testing::ElementsAre("Quotes", "AccountSwitched", "Orders", "Positions",
                                       "Unhandled:QUOTE"));
}

}  // namespace
}  // namespace ostrelin::dxtrade
