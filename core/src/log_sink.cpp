#include "log_sink.hpp"

#include <cerrno>
#include <condition_variable>
#include <functional>
#include <optional>
#include <system_error>
#include <thread>

#include <fmt/format.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "detail/line_queue.hpp"
#include "util/utf8.hpp"

namespace ostrelin {

namespace {

// Most bytes the writer thread hands to one write(2).
constexpr std::size_t kWriteBatchBytes = 64 * 1024;

enum class WriteEnd { Written, Failed, ReaderGone };

WriteEnd write_whole(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written >= 0) {
            text.remove_prefix(static_cast<std::size_t>(written));
            continue;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // A descriptor someone made non-blocking: wait until it takes more.
            pollfd out{fd, POLLOUT, 0};
            ::poll(&out, 1, -1);
            continue;
        }
        return errno == EPIPE ? WriteEnd::ReaderGone : WriteEnd::Failed;
    }
    return WriteEnd::Written;
}

bool is_pipe_or_socket(int fd) {
    struct stat status {};
    return ::fstat(fd, &status) == 0 && (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode));
}

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The length of the escape outside text writes ("\u202e", "\xff") at `at`, or 0.
std::size_t escape_length(std::string_view text, std::size_t at) {
    if (at + 1 >= text.size() || text[at] != '\\') return 0;
    const std::size_t digits = text[at + 1] == 'u' ? 4 : text[at + 1] == 'x' ? 2 : 0;
    if (digits == 0 || at + 2 + digits > text.size()) return 0;
    for (std::size_t i = at + 2; i < at + 2 + digits; ++i)
        if (!is_hex_digit(text[i])) return 0;
    return 2 + digits;
}

// Whether the escape at `at` is a "\uXXXX" whose third digit is one of
// `thirds`: "89ab" for the first half of a UTF-16 pair, "cdef" for the second.
bool is_pair_half(std::string_view text, std::size_t at, std::string_view thirds) {
    if (escape_length(text, at) != 6 || (text[at + 2] != 'd' && text[at + 2] != 'D')) return false;
    const char third = text[at + 3];
    return thirds.find(static_cast<char>(third | 0x20)) != std::string_view::npos;
}

// `cut` moved back to the start of an escape it falls inside, and of the
// UTF-16 pair a second half belongs to, so the kept text reads as it was.
std::size_t before_escape(std::string_view text, std::size_t cut) {
    constexpr std::size_t kLongestEscape = 6;
    for (std::size_t back = 1; back < kLongestEscape && back <= cut; ++back) {
        if (escape_length(text, cut - back) > back) {
            cut -= back;
            break;
        }
    }
    if (cut >= kLongestEscape && is_pair_half(text, cut, "cdef") &&
        is_pair_half(text, cut - kLongestEscape, "89ab"))
        cut -= kLongestEscape;
    return cut;
}

}  // namespace

struct StderrSink::Shared {
    explicit Shared(int descriptor) : fd(descriptor) {}

    // Writes `text` at once; called with `mutex` held.
    void write_now(std::string_view text) {
        if (write_whole(fd, text) == WriteEnd::ReaderGone) reader_gone = true;
    }

    // The writer thread's body: writes what `lines` (the queue) holds until stopped.
    void log_writer_thread(LineQueue& lines) {
        std::unique_lock lock(mutex);
        std::string batch;
        for (;;) {
            work.wait(lock, [&] { return stopping || !lines.empty(); });
            if (lines.empty()) return;
            batch.clear();
            lines.take(batch, kWriteBatchBytes);
            writing = true;
            lock.unlock();
            const WriteEnd end = write_whole(fd, batch);
            lock.lock();
            writing = false;
            if (end == WriteEnd::ReaderGone) {
                reader_gone = true;
                lines.clear();
            }
            if (lines.empty()) idle.notify_all();
            if (reader_gone) return;
        }
    }

    const int fd;
    std::mutex mutex;
    bool reader_gone = false;
    // Present while buffering.
    std::optional<LineQueue> queue;
    std::condition_variable work;
    std::condition_variable idle;
    bool writing = false;
    bool stopping = false;
    std::thread writer;
};

StderrSink::StderrSink(int fd) : shared_(std::make_unique<Shared>(fd)) {}

StderrSink::~StderrSink() {
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->stopping = true;
    }
    shared_->work.notify_all();
    if (shared_->writer.joinable()) shared_->writer.join();
}

void StderrSink::write_line(std::string_view line) {
    std::string cut;
    if (line.size() > kLogLineLimit) {
        cut = cut_long_line(line);
        line = cut;
    }
    Shared& s = *shared_;
    const std::lock_guard lock(s.mutex);
    if (s.reader_gone) return;
    if (!s.queue) {
        s.write_now(line);
        return;
    }
    s.queue->push(std::string(line));
    s.work.notify_one();
}

void StderrSink::buffer_if_pipe(std::size_t capacity) {
    Shared& s = *shared_;
    const std::lock_guard lock(s.mutex);
    if (s.queue || s.reader_gone || !is_pipe_or_socket(s.fd)) return;
    LineQueue& lines = s.queue.emplace(capacity);
    try {
        s.writer = std::thread(&Shared::log_writer_thread, &s, std::ref(lines));
    } catch (const std::system_error&) {
        // No thread: lines are written at once, as to a file.
        s.queue.reset();
    }
}

void StderrSink::flush(std::chrono::milliseconds limit) {
    Shared& s = *shared_;
    std::unique_lock lock(s.mutex);
    s.idle.wait_for(lock, limit,
                    [&] { return !s.queue || s.reader_gone || (s.queue->empty() && !s.writing); });
}

StderrSink& stderr_sink() {
    // Never destroyed: a thread may still write while the process exits.
    static StderrSink* const sink = new StderrSink(STDERR_FILENO);
    return *sink;
}

std::string cut_long_line(std::string_view line) {
    const bool ends_line = line.ends_with('\n');
    const std::string_view text = ends_line ? line.substr(0, line.size() - 1) : line;
    if (text.size() <= kLogLineLimit) return std::string(line);
    std::size_t cut = kLogLineLimit;
    // A UTF-8 character has at most three continuation bytes.
    for (int step = 0; step < 3 && is_utf8_continuation(text[cut]); ++step) --cut;
    cut = before_escape(text, cut);
    std::string out = fmt::format("{}... (cut, {} bytes in all)", text.substr(0, cut), text.size());
    if (ends_line) out += '\n';
    return out;
}

std::size_t dropped_lines_note(std::size_t dropped, char (&out)[kDroppedLinesNoteSize]) noexcept {
    constexpr std::string_view prefix = "ostrelin-tui: ";
    constexpr std::string_view suffix = " earlier lines of standard error were dropped\n";
    char digits[24];
    std::size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + dropped % 10);
        dropped /= 10;
    } while (dropped > 0);
    std::size_t length = 0;
    for (char c : prefix) out[length++] = c;
    while (count > 0) out[length++] = digits[--count];
    for (char c : suffix) out[length++] = c;
    return length;
}

void RecordingSink::write_line(std::string_view line) {
    std::lock_guard lock(mutex_);
    lines_.emplace_back(line);
}

std::vector<std::string> RecordingSink::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

std::size_t RecordingSink::size() const {
    std::lock_guard lock(mutex_);
    return lines_.size();
}

std::string RecordingSink::text(std::size_t first) const {
    std::lock_guard lock(mutex_);
    std::string joined;
    for (std::size_t i = first; i < lines_.size(); ++i) joined += lines_[i];
    return joined;
}

}  // namespace ostrelin
