#include <cerrno>
#include <cstdint>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "config/config.hpp"
#include "util/utf8.hpp"

namespace ostrelin {

namespace {

constexpr std::uintmax_t kMaxConfigBytes = 16 * 1024 * 1024;

struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
};

// Only a regular file of sane size is read: a device or a FIFO named by -c
// would otherwise be read without end or block start-up.
Result<std::string> read_file(const std::filesystem::path& path) {
    const auto failure = [&](std::string reason) {
        return fail(Error::config(fmt::format("Failed to read {}: {}", path.string(), reason)));
    };
    const auto os_failure = [&] { return failure(std::generic_category().message(errno)); };
    // Non-blocking so that opening a FIFO does not wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return os_failure();
    const FdCloser closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) return os_failure();
    if (!S_ISREG(info.st_mode)) return failure("not a regular file");
    if (static_cast<std::uintmax_t>(info.st_size) > kMaxConfigBytes) {
        return failure("larger than 16 MiB");
    }
    std::string text;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return os_failure();
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
        // The file may grow while it is read.
        if (text.size() > kMaxConfigBytes) return failure("larger than 16 MiB");
    }
    if (!is_valid_utf8(text)) return failure("stream did not contain valid UTF-8");
    return text;
}

}  // namespace

Result<Config> load_config(const std::filesystem::path& path) {
    const std::string shown = path.string();
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec || status.type() == std::filesystem::file_type::not_found) {
        return fail(Error::config(fmt::format(
            "Config file not found: {}. Copy config.example.toml to {}", shown, shown)));
    }
    auto text = read_file(path);
    if (!text) return fail(text.error());
    auto config = parse_config(*text);
    if (!config) {
        return fail(
            Error::config(fmt::format("Failed to parse {}: {}", shown, config.error().message())));
    }
    return config;
}

}  // namespace ostrelin
