/*
 * Decides once per process whether debug output is on, and formats each debug line with a
 * local-time millisecond stamp before it goes to the given sink.
 */
#include "debug_log.hpp"

#include <cstdlib>
#include <ctime>

#include <fmt/format.h>

#include "util/utf8.hpp"

namespace ostrelin {

namespace {

bool init_debug_flag() {
    const char* value = std::getenv("OSTRELIN_DEBUG");
    // An unset variable or a value that is not valid UTF-8 leaves debug off.
    return value != nullptr && is_valid_utf8(value);
}

std::chrono::local_time<std::chrono::milliseconds> local_now() {
    using namespace std::chrono;
    const auto now = time_point_cast<milliseconds>(system_clock::now());
    const std::time_t seconds = system_clock::to_time_t(now);
    std::tm local{};
    // localtime_r fills tm_gmtoff, the local offset from UTC in seconds, which is added to the UTC
    // milliseconds to get local time.
    localtime_r(&seconds, &local);
    const auto since_epoch = now.time_since_epoch();
    const auto offset = std::chrono::seconds(local.tm_gmtoff);
    return local_time<milliseconds>(since_epoch + offset);
}

}  // namespace

bool debug_enabled() {
    // A function-local static is initialised once, even when threads race on the first call.
    static const bool enabled = init_debug_flag();
    return enabled;
}

std::string debug_line_text(std::chrono::local_time<std::chrono::milliseconds> local_now,
                            std::string_view message) {
    using namespace std::chrono;
    // Splits at midnight: 2024-03-05 09:07:03.042 gives the date fields and an hh_mm_ss of
    // 09:07:03 with 042 ms.
    const auto day = floor<days>(local_now);
    const year_month_day date{day};
    const hh_mm_ss clock{local_now - day};
    return fmt::format("[{:04}-{:02}-{:02} {:02}:{:02}:{:02}.{:03}] {}\n",
                       static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                       static_cast<unsigned>(date.day()), clock.hours().count(),
                       clock.minutes().count(), clock.seconds().count(), clock.subseconds().count(),
                       message);
}

void write_debug_line(LogSink& log, std::string_view message) {
    log.write_line(debug_line_text(local_now(), message));
}

}  // namespace ostrelin
