/*
 * Puts the fake gateway on sockets: a listening loopback socket hands out connections, and each
 * GatewayConnection owns one accepted descriptor plus a buffer. The buffer holds whatever recv
 * returned beyond the current message. read_greeting and read_frame both go through fill, which
 * blocks on poll until enough bytes are buffered or a deadline passes. Each then consumes exactly
 * one message and leaves the rest for the next call. accept_api chains these reads with sends in
 * the order the handshake needs.
 */
#include "fakes/tws/gateway.hpp"

#include <cerrno>
#include <utility>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "fakes/tws/frames.hpp"

namespace ostrelin::fake {

namespace {

// EINTR restarts poll with the full timeout. Only a positive count means readable; a timeout or
// error gives false. A peer's close also wakes poll, and the next recv sees the EOF.
bool wait_readable(int fd, milliseconds timeout) {
    pollfd p{fd, POLLIN, 0};
    int ready = 0;
    do ready = ::poll(&p, 1, static_cast<int>(timeout.count()));
    while (ready < 0 && errno == EINTR);
    return ready > 0;
}

// Takes at most the first four bytes as a big-endian length: 00 00 01 02 gives 258.
std::size_t big_endian(std::string_view bytes) {
    std::size_t value = 0;
    for (unsigned char c : bytes.substr(0, 4)) value = (value << 8) | c;
    return value;
}

}  // namespace

std::string frame(const Fields& fields) {
    std::string payload;
    for (const auto& field : fields) {
        payload += field;
        payload.push_back('\0');
    }
    // The prefix counts only the payload: {"9","1","1000"} makes a 9-byte payload, so the prefix
    // is 00 00 00 09.
    const std::size_t n = payload.size();
    std::string out{static_cast<char>((n >> 24) & 0xFF), static_cast<char>((n >> 16) & 0xFF),
                    static_cast<char>((n >> 8) & 0xFF), static_cast<char>(n & 0xFF)};
    return out + payload;
}

// The source is left with -1, so its destructor closes nothing.
GatewayConnection::GatewayConnection(GatewayConnection&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), buffer_(std::move(other.buffer_)) {}

GatewayConnection& GatewayConnection::operator=(GatewayConnection&& other) noexcept {
    if (this != &other) {
        // Closing first keeps the old descriptor from leaking; the self-check keeps a self-move
        // from closing its own fd.
        close();
        fd_ = std::exchange(other.fd_, -1);
        buffer_ = std::move(other.buffer_);
    }
    return *this;
}

GatewayConnection::~GatewayConnection() { close(); }

void GatewayConnection::close() {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

bool GatewayConnection::fill(std::size_t count, milliseconds timeout) {
    // One deadline covers every recv, so the whole fill takes at most timeout. On failure the
    // bytes already read stay in buffer_.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    char chunk[4096];
    while (buffer_.size() < count) {
        const auto left =
            std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
        if (fd_ < 0 || left.count() <= 0 || !wait_readable(fd_, left)) return false;
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        buffer_.append(chunk, static_cast<std::size_t>(n));
    }
    return true;
}

std::optional<std::string> GatewayConnection::read_greeting(milliseconds timeout) {
    // The marker string has an explicit length of 4 so its NUL is compared too. The 8 bytes are
    // the marker plus the big-endian length of the version-range text.
    if (!fill(8, timeout) || buffer_.compare(0, 4, std::string("API\0", 4)) != 0)
        return std::nullopt;
    const std::size_t length = big_endian(std::string_view(buffer_).substr(4));
    if (!fill(8 + length, timeout)) return std::nullopt;
    std::string range = buffer_.substr(8, length);
    // Only the greeting is erased; frames that came with it stay buffered for read_frame.
    buffer_.erase(0, 8 + length);
    return range;
}

std::optional<Fields> GatewayConnection::read_frame(milliseconds timeout) {
    if (!fill(4, timeout)) return std::nullopt;
    const std::size_t length = big_endian(buffer_);
    if (!fill(4 + length, timeout)) return std::nullopt;
    Fields fields = split_payload(std::string_view(buffer_).substr(4, length));
    buffer_.erase(0, 4 + length);
    return fields;
}

bool GatewayConnection::wait_closed(milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    char chunk[4096];
    // Incoming data is thrown away. Returns true on EOF, a recv error or an already closed fd, and
    // false when the deadline passes first.
    while (fd_ >= 0) {
        const auto left =
            std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !wait_readable(fd_, left)) return false;
        if (::recv(fd_, chunk, sizeof chunk, 0) <= 0) return true;
    }
    return true;
}

bool GatewayConnection::send_raw(std::string_view bytes) {
    while (!bytes.empty()) {
        if (fd_ < 0) return false;
        // MSG_NOSIGNAL makes a send to a closed peer return an error instead of raising SIGPIPE;
        // partial sends loop on the remainder.
        const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::optional<Fields> GatewayConnection::accept_api(int version,
                                                    const std::vector<std::string>& accounts,
                                                    int next_order_id) {
    if (!read_greeting()) return std::nullopt;
    if (!send(server_hello(version))) return std::nullopt;
    auto start = read_frame();
    // The client's first frame after the hello must start with "71"; only then are the accounts
    // and the next order id sent.
    if (!start || start->empty() || (*start)[0] != "71") return std::nullopt;
    if (!send(managed_accounts(accounts)) || !send(next_valid_id(next_order_id)))
        return std::nullopt;
    return start;
}

FakeGateway::FakeGateway(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return;
    const int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    // getsockname reads back the port the kernel picked when port is 0. On any failure the socket
    // is closed, so listening() is false and port_ stays 0.
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(fd_, 8) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
        ::close(std::exchange(fd_, -1));
        return;
    }
    port_ = ntohs(addr.sin_port);
}

FakeGateway::~FakeGateway() {
    if (fd_ >= 0) ::close(fd_);
}

std::optional<GatewayConnection> FakeGateway::accept(milliseconds timeout) {
    if (fd_ < 0 || !wait_readable(fd_, timeout)) return std::nullopt;
    const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return std::nullopt;
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return GatewayConnection(fd);
}

}  // namespace ostrelin::fake
