/*
 * Turns each decoded stream event into the broker updates the state applies. Events whose payload
 * passes on unchanged become a single update. Quote, trade and summary lists become one
 * PriceUpdate per quote, and short-locate orders and rejections become one update per item. Ladder
 * and time-and-sale updates are pulled from helpers until they yield no more, and Unhandled yields
 * none. apply_dx_event applies the updates in the order expand_dx_event returns them.
 */
#include "dxtrade/stream/expand.hpp"

#include <span>
#include <utility>

#include <fmt/format.h>

#include "dxtrade/wire/ladder.hpp"
#include "json/value_text.hpp"
#include "util/overloaded.hpp"

namespace ostrelin::dxtrade {

namespace {

// push_back moves the update in; an initializer list would copy it, since its elements are const.
std::vector<BrokerUpdate> one(BrokerUpdate update) {
    std::vector<BrokerUpdate> updates;
    updates.push_back(std::move(update));
    return updates;
}

}  // namespace

Account into_account(DxTradeAccount account) {
    // The server's id is a JSON value and is stored as its text; the remaining fields are moved
    // out.
    return Account{
        .id = json::json_value_to_string(account.id),
        .account_code = std::move(account.accountCode),
        .cash_type = std::move(account.cashType),
        .trade_asset_types = std::move(account.tradeAssetTypes),
        .currency = std::move(account.currency),
        .paper_money = account.paperMoney,
    };
}

std::vector<BrokerUpdate> price_updates_from_quotes(std::vector<Quote> quotes) {
    std::vector<BrokerUpdate> updates;
    updates.reserve(quotes.size());
    for (Quote& quote : quotes) updates.emplace_back(update::PriceUpdate{std::move(quote)});
    return updates;
}

std::vector<BrokerUpdate> expand_dx_event(DxWsEvent event) {
    return std::visit(
        Overloaded{
            [](dx_event::Accounts& e) {
                update::Accounts accounts;
                accounts.available.reserve(e.available.size());
                for (DxTradeAccount& account : e.available) {
                    accounts.available.push_back(into_account(std::move(account)));
                }
                // current stays empty when the server sent no current account; available keeps the
                // server's order.
                if (e.current) accounts.current = into_account(std::move(*e.current));
                return one(std::move(accounts));
            },
            [](dx_event::AccountSwitched& e) { return one(std::move(e)); },
            [](dx_event::AccountMetrics& e) { return one(std::move(e)); },
            [](dx_event::Orders& e) { return one(std::move(e)); },
            [](dx_event::Positions& e) {
                // The Positions update comes first, and a Notice follows only when elements were
                // skipped. With unread 2 the notice reads "Positions incomplete: 2 not read —
                // press r".
                std::vector<BrokerUpdate> updates;
                updates.emplace_back(
                    update::Positions{std::move(e.account_id), std::move(e.positions)});
                if (e.unread > 0) {
                    updates.emplace_back(update::Notice{
                        fmt::format("Positions incomplete: {} not read — press r", e.unread)});
                }
                return updates;
            },
            [](dx_event::Instruments& e) { return one(std::move(e)); },
            [](dx_event::Quotes& e) { return price_updates_from_quotes(std::move(e.quotes)); },
            [](dx_event::Trades& e) { return price_updates_from_quotes(std::move(e.quotes)); },
            [](dx_event::Summaries& e) { return price_updates_from_quotes(std::move(e.quotes)); },
            [](dx_event::ShortLocateDestinations& e) { return one(std::move(e)); },
            [](dx_event::ShortLocateUpdate& e) { return one(std::move(e)); },
            [](dx_event::ShortLocateOrders& e) {
                std::vector<BrokerUpdate> updates;
                updates.reserve(e.requests.size());
                for (ShortLocateRequest& request : e.requests) {
                    updates.emplace_back(update::ShortLocateUpdate{std::move(request)});
                }
                return updates;
            },
            [](dx_event::DefaultRoutes& e) { return one(std::move(e)); },
            [](dx_event::UserSettings& e) { return one(std::move(e)); },
            [](dx_event::Ladder& e) {
                std::vector<BrokerUpdate> updates;
                // The span is a view over e.books, so the books are not copied. Entries are
                // collected until find_order_model_entry yields nothing.
                std::span<LadderBookWire> remaining(e.books);
                while (auto depth = find_order_model_entry(remaining)) {
                    updates.push_back(std::move(*depth));
                }
                return updates;
            },
            [](dx_event::TimeAndSale& e) {
                std::vector<BrokerUpdate> updates;
                // Prints are drawn one by one with next() until it yields none.
                auto prints = time_and_sale_updates(std::move(e.symbols));
                while (auto print = prints.next()) updates.push_back(std::move(*print));
                return updates;
            },
            [](dx_event::OrderRejections& e) {
                std::vector<BrokerUpdate> updates;
                updates.reserve(e.rejections.size());
                for (RejectedOrder& rejection : e.rejections) {
                    updates.emplace_back(update::OrderRejection{std::move(rejection)});
                }
                return updates;
            },
            [](dx_event::Unhandled&) { return std::vector<BrokerUpdate>(); },
        },
        event);
}

void apply_dx_event(State& state, DxWsEvent event) {
    // Each update is applied before the next one, so the Positions update lands before its Notice.
    for (BrokerUpdate& update : expand_dx_event(std::move(event))) state.apply(std::move(update));
}

}  // namespace ostrelin::dxtrade
