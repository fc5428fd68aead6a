#pragma once
// Rows the journal gives up on go to the kept-rows file; the health hears
// how many were kept, or lost when no file can be written either.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "journal/detail/journal_health.hpp"
#include "journal/detail/pending_batches.hpp"

namespace ostrelin::tui {

class RowKeeper {
public:
    // `lock_wait` bounds each wait for a file another program holds.
    RowKeeper(const std::filesystem::path& database, JournalHealth& health,
              std::chrono::milliseconds lock_wait);

    // Appends the rows, each with the time its batch reached the journal.
    // When orders-pending.jsonl is refused (a link, locked past the wait,
    // ...), they go to a numbered file made for them, named in the report,
    // and so do this keeper's later rows: it waits for a lock once at most.
    void keep(const std::vector<ReceivedBatch>& batches, const std::string& reason);

private:
    std::filesystem::path database_;
    std::filesystem::path file_;
    JournalHealth& health_;
    std::chrono::milliseconds lock_wait_;
    // Once orders-pending.jsonl was refused: why, and the file made instead.
    std::string refusal_;
    std::optional<std::filesystem::path> own_file_;
};

}  // namespace ostrelin::tui
