/*
 * Builds the path ostrelin/config.toml under the first usable base folder, tried in order: APPDATA
 * when it is valid UTF-8, then an absolute XDG_CONFIG_HOME, then HOME's .config.
 */
#include <cstdlib>

#include "config/config.hpp"
#include "util/utf8.hpp"

namespace ostrelin {

Result<std::filesystem::path> config_path() {
    const std::filesystem::path file = std::filesystem::path("ostrelin") / "config.toml";
    if (const char* appdata = std::getenv("APPDATA"); appdata && is_valid_utf8(appdata)) {
        return std::filesystem::path(appdata) / file;
    }
    // POSIX homes: the XDG base directory rules (a relative value is ignored).
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME");
        xdg && std::filesystem::path(xdg).is_absolute()) {
        return std::filesystem::path(xdg) / file;
    }
    // An empty HOME counts as unset, so this step never yields a relative
    // ".config/ostrelin/config.toml".
    if (const char* home = std::getenv("HOME"); home && *home) {
        return std::filesystem::path(home) / ".config" / file;
    }
    return fail(Error::config("Cannot determine APPDATA directory"));
}

}  // namespace ostrelin
