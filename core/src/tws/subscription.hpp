#pragma once
// The responses of one request as the reader thread delivers them, read with
// a blocking, a non-blocking or a bounded wait, and how they ended.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "error.hpp"
#include "util/quit_request.hpp"

namespace ostrelin::tws {

enum class SubscriptionEnd {
    Open,          // more responses may come
    Finished,      // the end marker (or the one reply) arrived
    Failed,        // TWS refused the request; error() holds its message
    Disconnected,  // the connection closed or the client was released; error() says which
};

namespace detail {

// A blocking wait looks at the quit request this often.
inline constexpr std::chrono::milliseconds kQuitCheck{50};

// Filled by the reader thread, drained by the subscription's owner.
template <class T>
class Feed {
public:
    void push(T value) {
        {
            std::lock_guard lock(mutex_);
            if (end_ != SubscriptionEnd::Open) return;
            queue_.push_back(std::move(value));
        }
        ready_.notify_all();
    }

    // The first end wins; responses queued before it stay readable.
    void finish(SubscriptionEnd end, std::optional<Error> error = std::nullopt) {
        {
            std::lock_guard lock(mutex_);
            if (end_ != SubscriptionEnd::Open) return;
            end_ = end;
            error_ = std::move(error);
        }
        ready_.notify_all();
    }

    // A quit request ends a blocking wait as a lost connection would.
    std::optional<T> pop(std::optional<std::chrono::milliseconds> wait) {
        std::unique_lock lock(mutex_);
        const auto has_news = [&] { return !queue_.empty() || end_ != SubscriptionEnd::Open; };
        const auto deadline =
            std::chrono::steady_clock::now() + wait.value_or(std::chrono::milliseconds(0));
        while (!has_news() && (!wait || wait->count() > 0)) {
            if (quit_requested()) {
                end_ = SubscriptionEnd::Disconnected;
                error_ = Error::io("quit requested");
                break;
            }
            auto step = std::chrono::duration_cast<std::chrono::nanoseconds>(kQuitCheck);
            if (wait) {
                const auto left = deadline - std::chrono::steady_clock::now();
                if (left <= left.zero()) break;
                step = std::min(step, std::chrono::duration_cast<std::chrono::nanoseconds>(left));
            }
            ready_.wait_for(lock, step);
        }
        if (queue_.empty()) return std::nullopt;
        T value = std::move(queue_.front());
        queue_.pop_front();
        return value;
    }

    SubscriptionEnd end() const {
        std::lock_guard lock(mutex_);
        return end_;
    }

    bool drained() const {
        std::lock_guard lock(mutex_);
        return queue_.empty() && end_ != SubscriptionEnd::Open;
    }

    std::optional<Error> error() const {
        std::lock_guard lock(mutex_);
        return error_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<T> queue_;
    SubscriptionEnd end_ = SubscriptionEnd::Open;
    std::optional<Error> error_;
};

}  // namespace detail

// Move-only. Releasing it stops the routing of its responses and, for
// streaming requests (account summary, PnL, positions), cancels the request.
template <class T>
class Subscription {
public:
    Subscription(std::shared_ptr<detail::Feed<T>> feed, std::function<void()> on_release)
        : feed_(std::move(feed)), on_release_(std::move(on_release)) {}
    Subscription(Subscription&& other) noexcept
        : feed_(std::move(other.feed_)), on_release_(std::exchange(other.on_release_, {})) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            release();
            feed_ = std::move(other.feed_);
            on_release_ = std::exchange(other.on_release_, {});
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { release(); }

    // Blocks until a response or the end; nullopt once ended and drained.
    std::optional<T> next() { return feed_->pop(std::nullopt); }
    // A queued response, or nullopt when none is ready (or the end was reached).
    std::optional<T> try_next() { return feed_->pop(std::chrono::milliseconds(0)); }
    // Waits at most the timeout; nullopt on timeout or end (tell them by ended()).
    std::optional<T> next_for(std::chrono::milliseconds timeout) { return feed_->pop(timeout); }
    // next_for with a deadline, for waits that span several responses.
    std::optional<T> next_until(std::chrono::steady_clock::time_point deadline) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        return feed_->pop(std::max(left, std::chrono::milliseconds(0)));
    }

    // How the responses ended so far (Open while more may come).
    SubscriptionEnd end() const { return feed_->end(); }
    // Ended and every response read.
    bool ended() const { return feed_->drained(); }
    // Why it ended, for Failed and Disconnected.
    std::optional<Error> error() const { return feed_->error(); }

private:
    void release() {
        if (on_release_) std::exchange(on_release_, {})();
    }

    std::shared_ptr<detail::Feed<T>> feed_;
    std::function<void()> on_release_;
};

}  // namespace ostrelin::tws
