#pragma once
// Where core code writes its progress and debug lines. Production uses the
// standard-error sink; tests hand in a RecordingSink and read what was written.

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace ostrelin {

class LogSink {
public:
    virtual ~LogSink() = default;
    // One whole line, line end included; lines of different threads never
    // interleave.
    virtual void write_line(std::string_view line) = 0;
};

// Longest line written, its line end not counted; a longer one is cut.
inline constexpr std::size_t kLogLineLimit = 65536;
// What standard error on a pipe or socket may hold while its reader lags.
inline constexpr std::size_t kStderrBufferBytes = 1024 * 1024;

// `line` as written: within kLogLineLimit bytes unchanged, else cut at that
// length (never inside a UTF-8 character) and ending in "... (cut, {} bytes
// in all)" before its line end.
std::string cut_long_line(std::string_view line);

// Lines to a descriptor (standard error unless a test gives another). Each
// line goes out in one write(2) under one lock (only the rest of a partial
// write follows it); once the reader of a pipe has gone (EPIPE) nothing more
// is written, and a failed write (a full disk) drops its line.
class StderrSink final : public LogSink {
public:
    explicit StderrSink(int fd);
    // Writes out what is buffered, then ends the writer thread.
    ~StderrSink() override;
    StderrSink(const StderrSink&) = delete;
    StderrSink& operator=(const StderrSink&) = delete;

    void write_line(std::string_view line) override;

    // When the descriptor is a pipe or a socket, whose reader may stop
    // reading, lines from now on go into a buffer of `capacity` bytes that
    // one writer thread drains, so no caller ever waits on the reader; when
    // the buffer is full the oldest lines go, and the next text written says
    // how many. Does nothing for any other descriptor, or when buffering.
    void buffer_if_pipe(std::size_t capacity = kStderrBufferBytes);

    // Waits at most `limit` until the buffer is written out.
    void flush(std::chrono::milliseconds limit);

private:
    struct Shared;
    std::unique_ptr<Shared> shared_;
};

// The process's standard-error sink; it lives until the process ends, so
// threads still writing at exit find it.
StderrSink& stderr_sink();

// "ostrelin-tui: N earlier lines of standard error were dropped\n" into
// `out` without allocating (a fatal-error handler uses it); returns the length.
inline constexpr std::size_t kDroppedLinesNoteSize = 96;
std::size_t dropped_lines_note(std::size_t dropped, char (&out)[kDroppedLinesNoteSize]) noexcept;

// Keeps every line in order; safe to write from several threads.
class RecordingSink final : public LogSink {
public:
    void write_line(std::string_view line) override;
    std::vector<std::string> lines() const;
    std::size_t size() const;
    // The lines from index `first` on, joined as a reader of standard error
    // would see them.
    std::string text(std::size_t first = 0) const;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

}  // namespace ostrelin
