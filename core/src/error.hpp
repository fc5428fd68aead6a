#pragma once
// The one error type of every fallible operation.

#include <concepts>
#include <expected>
#include <optional>
#include <string>

namespace ostrelin {

// Order: what a broker says of one order in its own words (a rejection, a
// reply that never came, an order it may not touch); shown as it stands.
enum class ErrorKind { Config, Login, Http, WebSocket, Json, Io, LiveAccountGuard, Order };

// A failure of the HTTP client as Error::from_http needs it: either a transport
// failure (no status) or an error status with the reply's URL and body.
struct HttpFailure {
    std::optional<int> status;
    std::string url;
    // Body as text; absent when it could not be read as text or was too long.
    std::optional<std::string> body;
    // The client's own description of a transport failure.
    std::string description;
};

class Error {
public:
    static Error config(std::string message) { return {ErrorKind::Config, std::move(message)}; }
    static Error login(std::string message) { return {ErrorKind::Login, std::move(message)}; }
    static Error http(std::string message) { return {ErrorKind::Http, std::move(message)}; }
    static Error websocket(std::string message) {
        return {ErrorKind::WebSocket, std::move(message)};
    }
    static Error json(std::string message) { return {ErrorKind::Json, std::move(message)}; }
    static Error io(std::string message) { return {ErrorKind::Io, std::move(message)}; }
    static Error order(std::string message) { return {ErrorKind::Order, std::move(message)}; }
    static Error live_account_guard(std::string account, std::optional<bool> paper_money);
    static Error from_http(const HttpFailure& failure);

    ErrorKind kind() const { return kind_; }
    // The message text (variants 1-6) or the account (LiveAccountGuard).
    const std::string& message() const { return message_; }
    std::optional<bool> paper_money() const { return paper_money_; }

    std::string display() const;

    bool operator==(const Error&) const = default;

private:
    Error(ErrorKind kind, std::string message, std::optional<bool> paper = std::nullopt)
        : kind_(kind), message_(std::move(message)), paper_money_(paper) {}

    ErrorKind kind_;
    std::string message_;
    std::optional<bool> paper_money_;
};

// The value of a fallible operation or its Error. Dropping one unread is a
// compile warning: a failure must be handled or discarded on purpose.
template <class T>
class [[nodiscard]] Result : public std::expected<T, Error> {
public:
    using std::expected<T, Error>::expected;
    Result() = default;
    // What the monadic operations and other expected-returning code give.
    Result(std::expected<T, Error> other) : std::expected<T, Error>(std::move(other)) {}

    // Two results compare as the expected values they are.
    // (A template, so a value on the right still goes to expected's own ==.)
    template <std::same_as<Result> Other>
    friend bool operator==(const Result& a, const Other& b) {
        using Base = std::expected<T, Error>;
        return static_cast<const Base&>(a) == static_cast<const Base&>(b);
    }
};

inline std::unexpected<Error> fail(Error error) { return std::unexpected<Error>(std::move(error)); }

}  // namespace ostrelin
