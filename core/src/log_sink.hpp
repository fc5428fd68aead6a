#pragma once
// Where core code writes its progress and debug lines. Production uses the
// standard-error sink; tests hand in a RecordingSink and read what was written.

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

// One write(2) per line to descriptor 2 (retrying only the rest of a partial
// write), whatever descriptor 2 points at.
class StderrSink final : public LogSink {
public:
    void write_line(std::string_view line) override;
};

// The process's standard-error sink.
LogSink& stderr_sink();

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
