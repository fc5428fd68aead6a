#pragma once
// Outgoing TWS API messages as fields, laid out for the negotiated server
// version. Pure: the client frames and sends them.

#include <string_view>

#include "error.hpp"
#include "tws/detail/frame.hpp"
#include "tws/records.hpp"

namespace ostrelin::tws {

// Server versions at which the messages used here change layout.
namespace server_version {
inline constexpr int kPnl = 127;
inline constexpr int kBondIssuerId = 176;
inline constexpr int kFaProfileDesupport = 177;
inline constexpr int kPendingPriceRevision = 178;
inline constexpr int kFundDataFields = 179;
inline constexpr int kLastTradeDate = 182;
inline constexpr int kCustomerAccount = 183;
inline constexpr int kProfessionalCustomer = 184;
inline constexpr int kIneligibilityReasons = 186;
inline constexpr int kRfqFields = 187;
inline constexpr int kUndoRfqFields = 190;
}  // namespace server_version

Fields start_api(int client_id);
Fields request_managed_accounts();
// The positions of one account (no model), under a request id.
Fields request_positions(int req_id, std::string_view account);
Fields cancel_positions(int req_id);
Fields request_all_open_orders();
Fields request_account_summary(int req_id, std::string_view group, std::string_view tags);
Fields cancel_account_summary(int req_id);
Result<Fields> request_pnl(int version, int req_id, std::string_view account,
                           std::string_view model_code);
Fields cancel_pnl(int req_id);
Fields request_matching_symbols(int req_id, std::string_view pattern);
Fields request_contract_details(int version, int req_id, const Contract& contract);
Fields place_order(int version, int order_id, const Contract& contract, const StockOrder& order);
Fields cancel_order(int version, int order_id);

}  // namespace ostrelin::tws
