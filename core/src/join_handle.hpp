#pragma once
// Threads that must not outlive the process's exit: each one started through
// JoinHandle::spawn is joined by its owner with a bound, or at quit by
// join_all_threads. A thread still running then may be inside the TLS library
// or hold freed state, so the caller ends the process with _exit instead of
// running the exit handlers under it.

#include <chrono>
#include <functional>
#include <memory>

#include "error.hpp"

namespace ostrelin {

// Copies share one thread; the last copy to go lets a running thread run on
// (join_all_threads still waits for it).
class JoinHandle {
public:
    JoinHandle() = default;

    // Starts body on a new thread. When none can be started the error is
    // "could not start a thread: {the system's reason}" and body is released
    // unrun. An exception leaving body ends the process (std::terminate).
    static Result<JoinHandle> spawn(std::move_only_function<void()> body);

    // True once the body has returned and the thread is joined, waiting at
    // most `bound`; true for an empty handle. Called on the thread itself it
    // does not wait and answers whether that thread has finished (never).
    bool join_for(std::chrono::milliseconds bound) const;
    // True when the body has returned (or there is no thread).
    bool finished() const;

    // One started thread, kept where join_all_threads finds it.
    struct State;

private:
    explicit JoinHandle(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

// Joins every thread that JoinHandle::spawn started, waiting at most `bound`
// for those still running; false when one still runs at the bound.
bool join_all_threads(std::chrono::milliseconds bound);

}  // namespace ostrelin
