#pragma once
// While one lives, no new thread of the process can start: the default
// stack asked for is larger than any address space, so pthread_create fails
// (EAGAIN) as it does when the system is out of threads or memory.

#include <pthread.h>

#include <cstddef>

namespace ostrelin::testing {

class ThreadStartsFail {
public:
    ThreadStartsFail() {
        pthread_getattr_default_np(&before_);
        pthread_attr_t huge;
        pthread_attr_init(&huge);
        pthread_attr_setstacksize(&huge, std::size_t{1} << 46);
        pthread_setattr_default_np(&huge);
        pthread_attr_destroy(&huge);
    }
    ~ThreadStartsFail() {
        pthread_setattr_default_np(&before_);
        pthread_attr_destroy(&before_);
    }
    ThreadStartsFail(const ThreadStartsFail&) = delete;
    ThreadStartsFail& operator=(const ThreadStartsFail&) = delete;

private:
    pthread_attr_t before_{};
};

}  // namespace ostrelin::testing
