/*
 * Writes rows the journal could not put in the database into a kept-rows file beside it, and tells
 * the health how many were kept, or lost when no file could take them. Each call first turns every
 * order of every batch into one line, stamped with the time its batch arrived. It then tries the
 * shared file. Once that file is refused, the keeper creates a numbered file and remembers it in
 * own_file_, so later calls go straight to that file and wait for no lock again.
 */
#include "journal/detail/row_keeper.hpp"

#include <expected>
#include <system_error>

#include <fmt/format.h>

#include "journal/detail/journal_row.hpp"
#include "journal/detail/kept_rows_file.hpp"

namespace ostrelin::tui {

namespace {

// Numbered files tried before the rows count as lost.
constexpr std::size_t kMaxNumberedFiles = 1000;

}  // namespace

RowKeeper::RowKeeper(const std::filesystem::path& database, JournalHealth& health,
                     std::chrono::milliseconds lock_wait)
    : database_(database),
      file_(kept_rows_path(database)),
      health_(health),
      lock_wait_(lock_wait) {}

void RowKeeper::keep(const std::vector<ReceivedBatch>& batches, const std::string& reason) {
    std::string lines;
    std::size_t rows = 0;
    for (const ReceivedBatch& received : batches) {
        const std::string logged_at = sqlite_utc_text(received.received);
        for (const SharedOrder& order : received.batch.orders) {
            lines += kept_row_line(journal_row(received.batch.account_id, *order, logged_at));
            ++rows;
        }
    }
    // Batches that hold no orders, or an empty vector, produce no file access and no report.
    if (rows == 0) return;
    const auto lost = [&](const std::string& why) { health_.lost(rows, why); };
    if (!own_file_) {
        auto opened = KeptRowsFile::open(file_, KeptRowsFile::Create::IfMissing, lock_wait_);
        if (opened) {
            if (auto failed = opened->append(lines)) {
                lost(fmt::format("{}, and {} cannot be written: {}", reason, file_.string(),
                                 failed.message()));
            } else {
                health_.kept(rows, file_, reason);
            }
            return;
        }
        // Only a refusal moves on to the numbered files; any other open or append failure loses
        // the rows at once.
        if (!is_refusal(opened.error())) {
            lost(fmt::format("{}, and {} cannot be written: {}", reason, file_.string(),
                             opened.error().message()));
            return;
        }
        refusal_ = fmt::format("{} is {}", file_.string(), opened.error().message());
    }
    std::expected<KeptRowsFile, std::error_code> own =
        own_file_ ? KeptRowsFile::open(*own_file_, KeptRowsFile::Create::IfMissing, lock_wait_)
                  : std::unexpected(std::make_error_code(std::errc::no_such_file_or_directory));
    // Also reached when reopening own_file_ fails. It tries n = 1, 2, … up to 1000 with
    // Create::New, so a file that already exists is never shared. An existing or refused name
    // moves on to the next n, and any other error ends the search. For example, if 1 and 2 exist,
    // 3 is created.
    for (std::size_t n = 1; !own && n <= kMaxNumberedFiles; ++n) {
        own = KeptRowsFile::open(numbered_kept_rows_path(database_, n), KeptRowsFile::Create::New,
                                 lock_wait_);
        if (!own && own.error() != std::errc::file_exists && !is_refusal(own.error())) break;
    }
    // If every attempt failed, the last open error is the one reported.
    const std::error_code failed = own ? own->append(lines) : own.error();
    if (failed) {
        lost(fmt::format("{}; {}, and no file beside it can be written: {}", reason, refusal_,
                         failed.message()));
        return;
    }
    // Remembered so the next call opens this file first and skips the shared one.
    own_file_ = own->path();
    health_.kept(rows, *own_file_, fmt::format("{}; {}", reason, refusal_));
}

}  // namespace ostrelin::tui
