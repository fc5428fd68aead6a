#pragma once
// Decoding of the incoming TWS API messages the client routes.

#include <string>
#include <variant>
#include <vector>

#include "error.hpp"
#include "tws/detail/frame.hpp"
#include "tws/records.hpp"

namespace ostrelin::tws {

namespace msg {
struct ManagedAccounts {
    std::vector<std::string> accounts;
    bool operator==(const ManagedAccounts&) const = default;
};
struct NextValidId {
    int order_id = 0;
    bool operator==(const NextValidId&) const = default;
};
struct PositionEnd {
    int req_id = 0;
    bool operator==(const PositionEnd&) const = default;
};
struct OpenOrderEnd {
    bool operator==(const OpenOrderEnd&) const = default;
};
struct AccountSummaryEnd {
    int req_id = 0;
    bool operator==(const AccountSummaryEnd&) const = default;
};
struct ContractData {
    int req_id = 0;
    ContractDetails details;
    bool operator==(const ContractData&) const = default;
};
struct ContractDataEnd {
    int req_id = 0;
    bool operator==(const ContractDataEnd&) const = default;
};
struct SymbolSamples {
    int req_id = 0;
    std::vector<ContractDescription> descriptions;
    bool operator==(const SymbolSamples&) const = default;
};
struct ExecDetailsEnd {
    int req_id = 0;
    bool operator==(const ExecDetailsEnd&) const = default;
};
// A message id this client does not use; skipped.
struct Unknown {
    int id = 0;
    bool operator==(const Unknown&) const = default;
};
}  // namespace msg

using Message =
    std::variant<msg::Unknown, Notice, msg::ManagedAccounts, msg::NextValidId, OrderStatus,
                 OpenOrder, msg::OpenOrderEnd, Execution, msg::ExecDetailsEnd, CommissionReport,
                 PositionRow, msg::PositionEnd, AccountSummaryRow, msg::AccountSummaryEnd, Pnl,
                 msg::SymbolSamples, msg::ContractData, msg::ContractDataEnd>;

// One message from the fields of a frame at the negotiated server version; an
// error names the message and the field that could not be read.
Result<Message> decode_message(const Fields& fields, int server_version);

}  // namespace ostrelin::tws
