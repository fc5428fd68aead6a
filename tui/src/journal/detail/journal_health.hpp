#pragma once
// What a journal thread tells the UI thread: whether rows are being
// recorded, why not, and which rows it kept in the kept-rows file or lost.

#include <cstddef>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ostrelin::tui {

class JournalHealth {
public:
    // A write (or the set-up) failed: rows are not being recorded. The cause
    // of the failure that stopped the recording is kept for the UI.
    void failed(std::string cause);
    // A write went through: recording again.
    void written();
    bool recording() const;
    // Whether the recording started again after a stop, handed out once.
    bool take_resumed();
    // The cause of the latest stop of the recording, handed out once.
    std::optional<std::string> take_failure();

    void kept(std::size_t rows, const std::filesystem::path& file, const std::string& reason);
    void lost(std::size_t rows, const std::string& reason);
    // A line for the status, such as "3 journal rows were kept in {}: {}",
    // each handed out once.
    void note(std::string text);
    std::optional<std::string> take_note();
    // The rows kept and lost over the thread's life, one line each, for
    // standard error at quit.
    std::vector<std::string> summary() const;

private:
    mutable std::mutex mutex_;
    bool recording_ = true;
    bool resumed_ = false;
    std::optional<std::string> failure_;
    std::deque<std::string> notes_;
    std::size_t kept_rows_ = 0;
    std::filesystem::path kept_file_;
    std::string kept_reason_;
    std::size_t lost_rows_ = 0;
    std::string lost_reason_;
};

}  // namespace ostrelin::tui
