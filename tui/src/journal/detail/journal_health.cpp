/*
 * Holds a journal thread's status behind one mutex so the UI thread can poll it. Recording turns
 * off at the first failure and back on at the next write, which also raises a resume flag. The
 * take_* calls hand each event out once by clearing it as they return it. Kept and lost rows add
 * to running totals for the quit summary, and each call also queues a note that take_note hands
 * out oldest first.
 */
#include "journal/detail/journal_health.hpp"

#include <utility>

#include <fmt/format.h>

namespace ostrelin::tui {

namespace {

std::string kept_text(std::size_t rows, const std::filesystem::path& file,
                      const std::string& reason) {
    return fmt::format("{} journal rows were kept in {}: {}", rows, file.string(), reason);
}

std::string lost_text(std::size_t rows, const std::string& reason) {
    return fmt::format("{} journal rows were lost: {}", rows, reason);
}

}  // namespace

void JournalHealth::failed(std::string cause) {
    const std::lock_guard lock(mutex_);
    // While stopped, later failures are ignored, so the cause kept is the one that stopped the
    // recording.
    if (!recording_) return;
    recording_ = false;
    failure_ = std::move(cause);
}

void JournalHealth::written() {
    const std::lock_guard lock(mutex_);
    // resumed_ is raised only on the change from stopped to recording; a steady run of writes
    // never sets it.
    if (!recording_) resumed_ = true;
    recording_ = true;
}

bool JournalHealth::recording() const {
    const std::lock_guard lock(mutex_);
    return recording_;
}

bool JournalHealth::take_resumed() {
    const std::lock_guard lock(mutex_);
    return std::exchange(resumed_, false);
}

std::optional<std::string> JournalHealth::take_failure() {
    const std::lock_guard lock(mutex_);
    return std::exchange(failure_, std::nullopt);
}

void JournalHealth::kept(std::size_t rows, const std::filesystem::path& file,
                         const std::string& reason) {
    const std::lock_guard lock(mutex_);
    kept_rows_ += rows;
    // The count accumulates, but only the latest file and reason are kept.
    kept_file_ = file;
    kept_reason_ = reason;
    notes_.push_back(kept_text(rows, file, reason));
}

void JournalHealth::lost(std::size_t rows, const std::string& reason) {
    const std::lock_guard lock(mutex_);
    lost_rows_ += rows;
    lost_reason_ = reason;
    notes_.push_back(lost_text(rows, reason));
}

void JournalHealth::note(std::string text) {
    const std::lock_guard lock(mutex_);
    notes_.push_back(std::move(text));
}

std::optional<std::string> JournalHealth::take_note() {
    const std::lock_guard lock(mutex_);
    if (notes_.empty()) return std::nullopt;
    std::string note = std::move(notes_.front());
    notes_.pop_front();
    return note;
}

std::vector<std::string> JournalHealth::summary() const {
    const std::lock_guard lock(mutex_);
    std::vector<std::string> lines;
    // After kept(3, f1, r1) and kept(2, f2, r2) this gives one line of 5 rows with f2 and r2; a
    // total of zero gives no line.
    if (kept_rows_ > 0) lines.push_back(kept_text(kept_rows_, kept_file_, kept_reason_));
    if (lost_rows_ > 0) lines.push_back(lost_text(lost_rows_, lost_reason_));
    return lines;
}

}  // namespace ostrelin::tui
