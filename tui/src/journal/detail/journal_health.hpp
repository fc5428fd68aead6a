#pragma once
// The first failure a journal thread meets, kept for the UI thread to show once.

#include <mutex>
#include <optional>
#include <string>

namespace ostrelin::tui {

class JournalHealth {
public:
    // Keeps the first message; later ones are dropped.
    void report(std::string message);
    // The first failure, handed out once.
    std::optional<std::string> take();

private:
    std::mutex mutex_;
    std::optional<std::string> first_;
    bool taken_ = false;
};

}  // namespace ostrelin::tui
