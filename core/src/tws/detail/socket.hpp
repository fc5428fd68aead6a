#pragma once
// A blocking TCP connection with bounded connect and reads (POSIX sockets).

#include <chrono>
#include <cstddef>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>

#include "error.hpp"

namespace ostrelin::tws {

class Socket {
public:
    // "host:port" ("[v6]:port" for IPv6 literals). Errors carry the system's
    // text, for example "Connection refused". The stop, like a quit request,
    // ends the wait at once.
    static Result<Socket> connect(std::string_view address, std::chrono::milliseconds timeout,
                                  const std::stop_token& stop = {});

    Socket(Socket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket();

    Result<void> write_all(std::string_view bytes) const;
    // Bytes read (0: closed by the peer), nullopt when nothing arrived in time;
    // no timeout waits until data, close or shutdown(). A timed read ends
    // early, failing, on the stop or a quit request.
    Result<std::optional<std::size_t>> read(std::span<char> buffer,
                                            std::optional<std::chrono::milliseconds> timeout,
                                            const std::stop_token& stop = {}) const;
    // Ends the connection both ways and wakes a blocked read; safe from any thread.
    void shutdown() const;

private:
    explicit Socket(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace ostrelin::tws
