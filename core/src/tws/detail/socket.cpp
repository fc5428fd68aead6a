/*
 * Opens and drives a blocking TCP connection. Socket::connect splits "host:port", resolves it, and
 * tries each resolved address with a non-blocking connect bounded by the timeout. It returns the
 * first one that succeeds, switched back to blocking with TCP_NODELAY set. Timed reads and
 * connects wait through wait_ready, which polls in 50 ms slices so that a stop token or a quit
 * request ends the wait soon. Socket owns the descriptor and closes it on destruction or when
 * moved over.
 */
#include "tws/detail/socket.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>

#include "util/quit_request.hpp"

namespace ostrelin::tws {

namespace {

struct HostPort {
    std::string host;
    std::string port;
};

// Splits at the last colon, so "[::1]:7497" gives host "::1" (brackets stripped) and port "7497".
// A leading colon (an empty host) is rejected, as is a port that is not wholly digits in 1..65535.
// The port is kept as text for getaddrinfo.
Result<HostPort> split_address(std::string_view address) {
    const auto colon = address.rfind(':');
    const auto invalid = [&] {
        return fail(Error::io(fmt::format("invalid address \"{}\" (expected host:port)", address)));
    };
    if (colon == std::string_view::npos || colon == 0) return invalid();
    std::string_view host = address.substr(0, colon);
    const std::string_view port = address.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    int number = 0;
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), number);
    if (ec != std::errc() || end != port.data() + port.size() || number < 1 || number > 65535)
        return invalid();
    return HostPort{std::string(host), std::string(port)};
}

std::string system_text(int error) { return std::strerror(error); }

bool stopped(const std::stop_token& stop) { return quit_requested() || stop.stop_requested(); }

Error stop_error() {
    return Error::io(quit_requested() ? "quit requested" : "stopped: the connection is closing");
}

enum class Readiness { Ready, Timeout, Stopped, Failed };

// poll() for one descriptor, in steps short enough to see a stop or a quit
// request soon; errno holds the cause of Failed.
Readiness wait_ready(int fd, short events, std::chrono::milliseconds timeout,
                     const std::stop_token& stop) {
    // The slice bounds how long a stop or quit request can go unseen while waiting.
    constexpr std::chrono::milliseconds kStep{50};
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        if (stopped(stop)) return Readiness::Stopped;
        // Rounding up keeps a sub-millisecond remainder from becoming a 0 ms poll too early, and
        // the clamp stops a passed deadline from giving a negative timeout.
        const auto left = std::max(std::chrono::ceil<std::chrono::milliseconds>(
                                       deadline - std::chrono::steady_clock::now()),
                                   std::chrono::milliseconds(0));
        pollfd p{fd, events, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(std::min(left, kStep).count()));
        if (ready > 0) return Readiness::Ready;
        if (ready < 0 && errno != EINTR) return Readiness::Failed;
        // A timeout is reported only when the poll covered the rest of the deadline. With 120 ms,
        // it polls 50, 50 and then about 20 ms before returning Timeout. EINTR simply loops.
        if (ready == 0 && left <= kStep) return Readiness::Timeout;
    }
}

// One non-blocking connect bounded by the timeout; the socket is left blocking.
Result<int> connect_one(const addrinfo& ai, std::chrono::milliseconds timeout,
                        const std::stop_token& stop) {
    const int fd = ::socket(ai.ai_family, ai.ai_socktype | SOCK_CLOEXEC, ai.ai_protocol);
    if (fd < 0) return fail(Error::io(system_text(errno)));
    // Non-blocking mode makes connect return EINPROGRESS so the wait can be bounded. The saved
    // flags are restored once connected.
    const int flags = ::fcntl(fd, F_GETFL, 0);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    int error = 0;
    if (::connect(fd, ai.ai_addr, ai.ai_addrlen) != 0) {
        if (errno != EINPROGRESS) {
            error = errno;
        } else {
            const Readiness ready = wait_ready(fd, POLLOUT, timeout, stop);
            if (ready == Readiness::Timeout || ready == Readiness::Stopped) {
                ::close(fd);
                if (ready == Readiness::Stopped) return fail(stop_error());
                return fail(Error::io(fmt::format("timed out after {} ms", timeout.count())));
            }
            // After POLLOUT, SO_ERROR holds the connect result; 0 means connected.
            socklen_t length = sizeof error;
            if (ready == Readiness::Failed) error = errno;
            else ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
        }
    }
    if (error != 0) {
        ::close(fd);
        return fail(Error::io(system_text(error)));
    }
    ::fcntl(fd, F_SETFL, flags);
    // Disables Nagle's delay so small request messages go out at once.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

}  // namespace

// Addresses are tried in resolver order. A stop is checked after each failure, so it ends the loop
// rather than moving on to the next address. Only the last failure's text is reported. found is
// freed on every exit after a successful lookup.
Result<Socket> Socket::connect(std::string_view address, std::chrono::milliseconds timeout,
                               const std::stop_token& stop) {
    auto target = split_address(address);
    if (!target) return fail(target.error());
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (const int rc = ::getaddrinfo(target->host.c_str(), target->port.c_str(), &hints, &found);
        rc != 0)
        return fail(Error::io(
            fmt::format("cannot resolve host \"{}\": {}", target->host, ::gai_strerror(rc))));
    std::string last_error = "no address";
    for (const addrinfo* ai = found; ai; ai = ai->ai_next) {
        auto fd = connect_one(*ai, timeout, stop);
        if (fd) {
            ::freeaddrinfo(found);
            return Socket(*fd);
        }
        if (stopped(stop)) {
            ::freeaddrinfo(found);
            return fail(stop_error());
        }
        last_error = fd.error().message();
    }
    ::freeaddrinfo(found);
    return fail(Error::io(fmt::format("connect to {} failed: {}", address, last_error)));
}

// Closes its own descriptor before taking the other's and leaves the other at -1, so that one's
// destructor closes nothing. Self-assignment is a no-op.
Socket& Socket::operator=(Socket&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

Socket::~Socket() {
    if (fd_ >= 0) ::close(fd_);
}

// send may accept only part of the bytes, so the rest is resent until empty. MSG_NOSIGNAL turns a
// peer close into an EPIPE error instead of a SIGPIPE.
Result<void> Socket::write_all(std::string_view bytes) const {
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == ECONNRESET || errno == EPIPE)
                return fail(Error::io("connection reset: the socket was closed while sending"));
            return fail(Error::io(fmt::format("send failed: {}", system_text(errno))));
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

Result<std::optional<std::size_t>> Socket::read(std::span<char> buffer,
                                                std::optional<std::chrono::milliseconds> timeout,
                                                const std::stop_token& stop) const {
    // Without a timeout this goes straight to a blocking recv, and the stop token is not
    // consulted.
    if (timeout) {
        switch (wait_ready(fd_, POLLIN, *timeout, stop)) {
            case Readiness::Ready: break;
            // A timeout is a success holding an empty optional, distinct from 0 bytes, which means
            // the peer closed.
            case Readiness::Timeout: return std::optional<std::size_t>{};
            case Readiness::Stopped: return fail(stop_error());
            case Readiness::Failed:
                return fail(Error::io(fmt::format("poll failed: {}", system_text(errno))));
        }
    }
    while (true) {
        const ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), 0);
        if (n >= 0) return std::optional<std::size_t>(static_cast<std::size_t>(n));
        if (errno == EINTR) continue;
        if (errno == ECONNRESET) return fail(Error::io("connection reset by peer"));
        return fail(Error::io(fmt::format("receive failed: {}", system_text(errno))));
    }
}

// Shuts the connection without closing the descriptor; the destructor still closes it.
void Socket::shutdown() const {
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

}  // namespace ostrelin::tws
