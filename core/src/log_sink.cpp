#include "log_sink.hpp"

#include <cerrno>

#include <unistd.h>

namespace ostrelin {

void StderrSink::write_line(std::string_view line) {
    while (!line.empty()) {
        const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return;
        }
        line.remove_prefix(static_cast<std::size_t>(written));
    }
}

LogSink& stderr_sink() {
    static StderrSink sink;
    return sink;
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
