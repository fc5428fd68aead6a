/*
 * Keeps a map from account id to paper flag in step with ACCOUNTS updates, and checks order
 * accounts against it. The new map is built outside the lock and swapped in whole, so a check sees
 * either the old set or the new one.
 */
#include "dxtrade/paper_flags.hpp"

#include <variant>

namespace ostrelin::dxtrade {

void record_paper_flags(SharedPaperFlags& flags, const std::optional<Account>& current,
                        const std::vector<Account>& available) {
    std::map<std::string, std::optional<bool>> by_account;
    for (const Account& account : available) by_account[account.id] = account.paper_money;
    // Written after the list so that the current account's own record wins when its id is also
    // listed.
    if (current) by_account[current->id] = current->paper_money;
    std::lock_guard lock(flags.mutex);
    flags.by_account = std::move(by_account);
}

void follow_paper_flags(SharedPaperFlags& flags, const BrokerUpdate& update) {
    if (const auto* accounts = std::get_if<update::Accounts>(&update))
        record_paper_flags(flags, accounts->current, accounts->available);
}

Result<void> check_order_account(bool allow_live, SharedPaperFlags& flags,
                                 std::string_view account_id) {
    if (allow_live) return {};
    if (account_id.empty()) return fail(Error::live_account_guard("unknown", std::nullopt));
    std::optional<bool> paper;
    {
        std::lock_guard lock(flags.mutex);
        if (const auto known = flags.by_account.find(std::string(account_id));
            known != flags.by_account.end())
            paper = known->second;
    }
    // An optional equals true only when it holds true, so an unlisted account or one without the
    // flag is refused like a live one.
    if (paper == true) return {};
    return fail(Error::live_account_guard(std::string(account_id), paper));
}

}  // namespace ostrelin::dxtrade
