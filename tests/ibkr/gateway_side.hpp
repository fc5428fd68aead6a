#pragma once
// The test thread plays the gateway while connect_ibkr runs on another thread.

#include <future>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/config.hpp"
#include "fakes/tws/frames.hpp"
#include "fakes/tws/gateway.hpp"
#include "ibkr/connect.hpp"

namespace ostrelin::ibkr::testing {

using fake::Fields;

struct SummaryRow {
    std::string account, tag, value, currency = "USD";
};

// What the gateway answers to the snapshot requests of a connect.
struct Snapshot {
    // Rows (made with any request id: the request's is set); the end marker is added.
    std::vector<Fields> positions;
    std::vector<Fields> open_orders;  // open orders and statuses; the end marker is added
    std::vector<SummaryRow> summary;  // rows; the end marker is added
    bool silent_positions = false;
};

inline Config ibkr_config(const fake::FakeGateway& gateway) {
    Config config;
    config.broker.broker_type = BrokerType::Ibkr;
    config.broker.gateway_address = gateway.address();
    return config;
}

class GatewaySide {
public:
    static constexpr int kVersion = 187;
    static constexpr int kFirstOrderId = 100;

    // The adapter's threads run detached and may outlive a test, so their
    // sink lives as long as the process.
    inline static RecordingSink& log = *new RecordingSink;

    // Starts connect_ibkr and accepts its connection with the handshake.
    void start(const Config& config, const std::vector<std::string>& handshake_accounts) {
        result_ = std::async(std::launch::async, [config, timing = timing] {
            return connect_ibkr(config, log, timing);
        });
        accept(handshake_accounts);
    }

    // Accepts the connection of a connect_ibkr started elsewhere, with the handshake.
    void accept(const std::vector<std::string>& handshake_accounts) {
        conn = gateway.accept();
        ASSERT_TRUE(conn) << "connect_ibkr did not connect";
        start_api = conn->accept_api(kVersion, handshake_accounts, kFirstOrderId);
        ASSERT_TRUE(start_api);
    }

    // The client id the adapter connected with: its orders are its own.
    int client_id() const {
        return start_api && start_api->size() > 2 ? std::stoi(start_api->at(2)) : -1;
    }

    // The next frame, which must be message `id`.
    Fields expect(const std::string& id) {
        auto frame = conn->read_frame();
        EXPECT_TRUE(frame) << "expected message " << id;
        if (!frame) return {};
        EXPECT_FALSE(frame->empty());
        if (!frame->empty()) {
            EXPECT_EQ(frame->front(), id) << ::testing::PrintToString(*frame);
        }
        return *frame;
    }

    // Answers the managed accounts and the snapshot; returns the request frames
    // (74, 16, 62, 92) in the order they came. Silent positions are not answered.
    std::vector<Fields> serve_connect(const std::vector<std::string>& accounts,
                                      const Snapshot& snapshot = {}) {
        std::vector<Fields> requests;
        expect("17");
        conn->send(fake::managed_accounts(accounts));
        requests.push_back(expect("74"));
        const int positions_id = std::stoi(requests.back().at(2));
        if (!snapshot.silent_positions) {
            for (Fields row : snapshot.positions) {
                row.at(2) = std::to_string(positions_id);
                conn->send(row);
            }
            conn->send(fake::position_end(positions_id));
        }
        // Cancelled once the fetch is over, answered or not: TWS streams changes till then.
        expect("75");
        requests.push_back(expect("16"));
        for (const auto& row : snapshot.open_orders) conn->send(row);
        conn->send(fake::open_order_end());
        requests.push_back(expect("62"));
        const int summary_id = requests.back().size() > 2 ? std::stoi(requests.back()[2]) : 0;
        for (const auto& row : snapshot.summary)
            conn->send(
                fake::account_summary(summary_id, row.account, row.tag, row.value, row.currency));
        conn->send(fake::account_summary_end(summary_id));
        expect("63");  // the summary subscription is released after its end marker
        requests.push_back(expect("92"));
        if (requests.back().size() > 1) pnl_id = std::stoi(requests.back()[1]);
        return requests;
    }

    Result<Connected> result() { return result_.get(); }

    // Connects and serves a whole connect; the Connected it returns.
    Connected connect(const Config& config, const std::vector<std::string>& accounts,
                      const Snapshot& snapshot = {}) {
        start(config, accounts);
        serve_connect(accounts, snapshot);
        auto connected = result();
        EXPECT_TRUE(connected) << connected.error().display();
        if (!connected) throw std::runtime_error("connect failed");
        return std::move(*connected);
    }

    // Long enough for a loaded machine, short enough that a test waiting it out stays quick.
    IbkrTiming timing{.poll_period = std::chrono::minutes(10),
                      .reply_wait = std::chrono::seconds(5)};
    fake::FakeGateway gateway;
    std::optional<fake::GatewayConnection> conn;
    std::optional<Fields> start_api;  // {"71", "2", client id, ""}
    int pnl_id = 0;

private:
    std::future<Result<Connected>> result_;
};

}  // namespace ostrelin::ibkr::testing
