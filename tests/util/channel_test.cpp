/*
 * Exercises the channel made by make_channel: a copyable Sender and a Receiver sharing one queue.
 * The channel counts as closed only once every sender is gone, and values already queued are still
 * delivered before try_recv or recv report the close. A send fails once the receiver is gone.
 */
#include "util/channel.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace ostrelin {
namespace {

TEST(Channel, TryRecvTellsEmptyFromClosed) {
    auto [tx, rx] = make_channel<int>();
    int v = 0;
    EXPECT_EQ(rx.try_recv(v), TryRecv::Empty);
    ASSERT_TRUE(tx.send(7));
    // Dropping the only sender closes the channel but keeps the queued 7.
    tx.reset();
    // A value queued before the last sender left is still delivered.
    EXPECT_EQ(rx.try_recv(v), TryRecv::Value);
    EXPECT_EQ(v, 7);
    EXPECT_EQ(rx.try_recv(v), TryRecv::Closed);
}

TEST(Channel, SendFailsOnceReceiverIsGone) {
    auto [tx, rx] = make_channel<int>();
    Sender<int> copy = tx;
    rx.reset();
    EXPECT_FALSE(tx.send(1));
    EXPECT_FALSE(copy.send(2));
}

TEST(Channel, ClosedOnlyWhenEverySenderIsDropped) {
    auto [tx, rx] = make_channel<int>();
    Sender<int> copy = tx;
    tx.reset();
    int v = 0;
    EXPECT_EQ(rx.try_recv(v), TryRecv::Empty);
    copy.reset();
    EXPECT_EQ(rx.try_recv(v), TryRecv::Closed);
}

TEST(Channel, RecvBlocksUntilValueOrClose) {
    auto [tx, rx] = make_channel<std::string>();
    // The sender is moved into the thread's lambda, which is destroyed when the thread ends; after
    // join no sender remains, so the third recv returns nullopt instead of blocking.
    std::thread producer([tx = std::move(tx)]() mutable {
        tx.send("a");
        tx.send("b");
    });
    EXPECT_EQ(rx.recv(), "a");
    EXPECT_EQ(rx.recv(), "b");
    producer.join();
    EXPECT_EQ(rx.recv(), std::nullopt);
}

TEST(Channel, RecvForTimesOutWhileSendersRemain) {
    auto [tx, rx] = make_channel<int>();
    EXPECT_EQ(rx.recv_for(std::chrono::milliseconds(10)), std::nullopt);
    EXPECT_FALSE(rx.closed());
}

}  // namespace
}  // namespace ostrelin
