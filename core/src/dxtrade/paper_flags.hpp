#pragma once
// The paper flags of the accounts the State knows, shared by the broker and
// the stream thread: the broker's own refusal of a live account's order
// (the front end's gate is the first), which must follow the accounts as the
// server pushes them.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "broker_update.hpp"
#include "error.hpp"
#include "records.hpp"

namespace ostrelin::dxtrade {

struct SharedPaperFlags {
    std::mutex mutex;
    // Account id to paper_money; an account the State lists without the
    // flag is here with none.
    std::map<std::string, std::optional<bool>> by_account;
};

// Replaces the flags with those of the accounts given, as State::apply
// replaces its accounts; the current account's own record wins for its id.
void record_paper_flags(SharedPaperFlags& flags, const std::optional<Account>& current,
                        const std::vector<Account>& available);

// Follows an ACCOUNTS update; any other update changes nothing.
void follow_paper_flags(SharedPaperFlags& flags, const BrokerUpdate& update);

// Success when allow_live, or when the flags mark the account as paper;
// otherwise Error::live_account_guard with the account ("unknown" when
// empty) and its flag (none for an account not known).
Result<void> check_order_account(bool allow_live, SharedPaperFlags& flags,
                                 std::string_view account_id);

}  // namespace ostrelin::dxtrade
