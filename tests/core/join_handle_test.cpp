#include "join_handle.hpp"

#include <gtest/gtest.h>

#include <future>
#include <memory>

#include "support/eventually.hpp"
#include "support/thread_starts_fail.hpp"

namespace ostrelin {
namespace {

using namespace std::chrono_literals;

// A body that runs until released; what it holds shows when it is gone.
struct Blocked {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::shared_ptr<int> held = std::make_shared<int>(0);

    JoinHandle spawn() {
        return JoinHandle::spawn([released = released, held = held] { released.wait(); }).value();
    }
};

TEST(JoinHandle, JoinsWithinItsBoundOnceTheBodyHasReturned) {
    Blocked body;
    const JoinHandle handle = body.spawn();
    EXPECT_FALSE(handle.join_for(10ms));
    EXPECT_FALSE(handle.finished());
    EXPECT_FALSE(join_all_threads(10ms));

    body.release.set_value();
    EXPECT_TRUE(handle.join_for(60s));
    EXPECT_TRUE(handle.finished());
    // The body's captures went before its end was told.
    EXPECT_EQ(body.held.use_count(), 1);
    EXPECT_TRUE(handle.join_for(0ms)) << "a joined handle stays joined";
    EXPECT_TRUE(JoinHandle().join_for(0ms));
}

TEST(JoinHandle, QuitWaitsForThreadsWhoseHandlesAreGone) {
    Blocked body;
    body.spawn();
    EXPECT_FALSE(join_all_threads(10ms));
    body.release.set_value();
    EXPECT_TRUE(join_all_threads(60s));
    EXPECT_EQ(body.held.use_count(), 1);
}

TEST(JoinHandle, TheThreadItselfCannotJoinIt) {
    std::promise<JoinHandle> own;
    std::promise<bool> joined;
    const JoinHandle handle = JoinHandle::spawn([handle = own.get_future().share(), &joined] {
                                  joined.set_value(handle.get().join_for(60s));
                              }).value();
    own.set_value(handle);
    EXPECT_FALSE(joined.get_future().get());
    EXPECT_TRUE(handle.join_for(60s));
}

// A finished thread still waiting to be joined when the next start fails:
// the start says why, the finished one is joined all the same, and the body
// that never ran is released.
TEST(JoinHandle, AStartThatFailsIsAnErrorAndEndsNothing) {
    Blocked finished;
    const JoinHandle first = finished.spawn();
    finished.release.set_value();
    ASSERT_TRUE(testing::eventually([&] { return first.finished(); }));

    auto captured = std::make_shared<int>(0);
    Result<JoinHandle> refused = fail(Error::io("not tried"));
    {
        const testing::ThreadStartsFail no_threads;
        refused = JoinHandle::spawn([captured] {});
    }
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), ErrorKind::Io);
    EXPECT_TRUE(refused.error().message().starts_with("could not start a thread: "))
        << refused.error().message();
    EXPECT_GT(refused.error().message().size(),
              std::string_view("could not start a thread: ").size());
    EXPECT_EQ(captured.use_count(), 1) << "the body that never ran was kept";
    EXPECT_TRUE(join_all_threads(60s));

    auto next = JoinHandle::spawn([] {});
    ASSERT_TRUE(next) << "starts work again once threads can start";
    EXPECT_TRUE(next->join_for(60s));
}

}  // namespace
}  // namespace ostrelin
