/*
 * Keeps one process-wide debug-log file behind a mutex. set_debug_log swaps in a newly opened
 * file, write_debug_sink appends and flushes under the same lock, and debug_sink_open reports
 * whether a file is open. Until a path is set, every write is dropped.
 */
#include "debug/debug_sink.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>

#include "platform/private_file.hpp"
#include "util/utf8.hpp"

namespace ostrelin::tui {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

struct DebugSink {
    std::mutex mutex;
    std::unique_ptr<std::FILE, FileCloser> file;
};

DebugSink& sink() {
    static DebugSink instance;
    return instance;
}

}  // namespace

std::string expand_debug_log_path(std::string_view path) {
    if (!path.starts_with("~/")) return std::string(path);
    const char* home = std::getenv("HOME");
    // Example: "~/logs/a.log" with HOME=/home/u gives "/home/u/logs/a.log"; without HOME it gives
    // "./logs/a.log".
    std::string base = home && is_valid_utf8(home) ? home : ".";
    return base + "/" + std::string(path.substr(2));
}

void set_debug_log(std::string_view path) {
    const std::filesystem::path file_path = expand_debug_log_path(path);
    if (file_path.has_parent_path())
        (void)platform::create_private_folders(file_path.parent_path());
    // The file is opened outside the lock, so writers are not held up by the file system. The
    // previous file is closed by the assignment below.
    std::unique_ptr<std::FILE, FileCloser> file(platform::open_private_for_append(file_path));
    if (!file) return;
    std::lock_guard lock(sink().mutex);
    sink().file = std::move(file);
}

void write_debug_sink(std::string_view text) {
    std::lock_guard lock(sink().mutex);
    if (!sink().file) return;
    std::fwrite(text.data(), 1, text.size(), sink().file.get());
    // Flushing on every write puts each line in the file at once rather than at close.
    std::fflush(sink().file.get());
}

bool debug_sink_open() {
    std::lock_guard lock(sink().mutex);
    return sink().file != nullptr;
}

}  // namespace ostrelin::tui
