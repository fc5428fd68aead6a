/*
 * Reads keys by moving between the decoder and poll/read. read_key first returns any decoded key.
 * Once esc_wait_ has passed since pending bytes arrived, it expires them. Otherwise it waits on
 * the input, and on the wake descriptor, until the nearer of the caller's deadline and the end of
 * the ESC wait. Bytes read go to the decoder, and the loop starts again.
 */
#include "term/key_reader.hpp"

#include <cerrno>
#include <cstring>
#include <string>

#include <poll.h>
#include <unistd.h>

namespace ostrelin::term {

namespace {

Error io_error(const char* what, int err) {
    return Error::io(std::string(what) + ": " + std::strerror(err));
}

}  // namespace

KeyReader::KeyReader(int fd, std::chrono::milliseconds esc_wait, int wake_fd)
    : fd_(fd), wake_fd_(wake_fd), esc_wait_(esc_wait) {}

Result<std::optional<KeyEvent>> KeyReader::read_key(std::chrono::milliseconds timeout) {
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + timeout;
    // polled makes sure there is at least one poll, so a zero timeout still reads input that is
    // already waiting.
    bool polled = false;
    for (;;) {
        if (auto key = decoder_.next()) return key;
        const auto now = clock::now();
        if (decoder_.pending() && now >= pending_since_ + esc_wait_) {
            decoder_.expire();
            continue;
        }
        if (polled && now >= deadline) return std::nullopt;
        // Ending at the ESC wait when it comes first means a lone ESC becomes Esc on time, even
        // under a long timeout.
        const auto until =
            decoder_.pending() ? std::min(deadline, pending_since_ + esc_wait_) : deadline;
        // Rounded up, so a wait of 0.3 ms polls for 1 ms instead of 0 and spinning.
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(
            std::max(until - now, clock::duration::zero()));
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
        const pollfd& pfd = fds[0];
        // Each poll lasts at most 60 s; the loop then checks the deadline again.
        const int ready = ::poll(fds, wake_fd_ >= 0 ? 2 : 1,
                                 static_cast<int>(std::min<long long>(wait.count(), 60'000)));
        polled = true;
        if (ready < 0) {
            if (errno == EINTR) return std::nullopt;
            return fail(io_error("waiting for terminal input failed", errno));
        }
        if (ready == 0) continue;
        // A readable wake descriptor ends the wait without reading the input, which stays for the
        // next call.
        if (wake_fd_ >= 0 && fds[1].revents != 0) return std::nullopt;
        if (pfd.revents & POLLNVAL)
            return fail(Error::io("waiting for terminal input failed: bad file descriptor"));
        char bytes[256];
        const ssize_t n = ::read(fd_, bytes, sizeof bytes);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return fail(io_error("reading terminal input failed", errno));
        }
        // A read of 0 bytes means the input has ended, which is reported as an error.
        if (n == 0) return fail(Error::io("reading terminal input failed: end of input"));
        decoder_.feed(std::string_view(bytes, static_cast<std::size_t>(n)));
        // The wait for the rest of a sequence counts from its latest bytes.
        if (decoder_.pending()) pending_since_ = clock::now();
    }
}

}  // namespace ostrelin::term
