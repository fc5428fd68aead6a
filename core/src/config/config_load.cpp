#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

#include <fmt/format.h>

#include "config/config.hpp"
#include "config/utf8.hpp"

namespace ostrelin {

namespace {

Result<std::string> read_file(const std::filesystem::path& path) {
    const auto failure = [&](std::string reason) {
        return fail(Error::config(fmt::format("Failed to read {}: {}", path.string(), reason)));
    };
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                               &std::fclose);
    if (!file) return failure(std::generic_category().message(errno));
    std::string text;
    char buffer[8192];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0)
        text.append(buffer, n);
    if (std::ferror(file.get())) return failure(std::generic_category().message(errno));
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
