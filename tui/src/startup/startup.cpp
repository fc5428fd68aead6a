#include "startup/startup.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <variant>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <fmt/format.h>
#include <CLI/CLI.hpp>

#include "app/app.hpp"
#include "config/config.hpp"
#include "debug/debug_sink.hpp"
#include "join_handle.hpp"
#include "log_sink.hpp"
#include "startup/detail/fatal_hook.hpp"
#include "startup/detail/plaintext_credentials.hpp"
#include "startup/run_loop.hpp"
#include "term/control.hpp"
#include "term/quit_signals.hpp"
#include "term/stderr_hold.hpp"
#include "version.hpp"

namespace ostrelin::tui {

namespace {

constexpr int kUsageExitStatus = 2;
// How long standard error on a pipe gets at exit to take what is buffered.
constexpr std::chrono::milliseconds kStderrExitWait{1000};

struct Cli {
    std::optional<std::string> config;
    std::optional<std::string> debug_log;
};

// The parsed command line, or the exit status when the process ends here.
std::variant<Cli, int> parse_command_line(int argc, char** argv) {
    CLI::App command("Quorvane TUI", "ostrelin-tui");
    command.set_help_flag("-h,--help", "Print help");
    command.set_version_flag("-V,--version", fmt::format("ostrelin-tui {}", kVersionText),
                             "Print version");
    std::string config;
    std::string debug_log;
    CLI::Option* config_option =
        command.add_option("-c,--config", config, "Path to config file")->type_name("CONFIG");
    CLI::Option* debug_option =
        command
            .add_option("--debug-log", debug_log,
                        "Write debug logs to this file (overrides config tui.debug_log)")
            ->type_name("DEBUG_LOG");
    try {
        command.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // Help and version go to standard output; a usage error goes
        // through the sink like every other line.
        std::ostringstream usage;
        const int status = command.exit(e, std::cout, usage);
        if (!usage.str().empty()) stderr_sink().write_line(usage.str());
        return status == 0 ? 0 : kUsageExitStatus;
    }
    Cli cli;
    if (config_option->count() > 0) cli.config = config;
    if (debug_option->count() > 0) cli.debug_log = debug_log;
    return cli;
}

// A thread still running at exit may be inside the TLS library or hold state
// that the exit handlers free: then the process ends without running them,
// the terminal and the files being settled by now.
int end_process(int status) {
    constexpr std::chrono::milliseconds kThreadsQuitWait{1000};
    if (!join_all_threads(kThreadsQuitWait)) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}

// A standard descriptor closed at start (2>&-) would be taken by the next
// descriptor opened, a pipe or the journal's database, and standard error
// written into it.
void open_closed_standard_descriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int null_fd = ::open("/dev/null", O_RDWR);
        if (null_fd > fd) {
            ::dup2(null_fd, fd);
            ::close(null_fd);
        }
    }
}

// Blocks of this size and more get mappings of their own, handed back to the
// system when freed. Left to itself glibc raises this threshold to the largest
// mapped block freed, and its trim threshold to twice that: the big blocks of
// a replayed busy day (the message, the lists of orders) would then stay in
// the reading thread's arena, whose free end malloc_trim does not reach. A
// run-loop turn allocates far less.
constexpr int kOwnMappingBytes = 1024 * 1024;

void map_big_blocks_apart() {
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, kOwnMappingBytes);
#endif
}

// Ends start-up with `status` once a reader of standard error has had its
// bounded while to take what is buffered.
int leave(int status) {
    stderr_sink().flush(kStderrExitWait);
    return status;
}

Result<std::pair<Config, std::filesystem::path>> read_configuration(const Cli& cli) {
    std::filesystem::path path;
    if (cli.config) {
        path = *cli.config;
    } else {
        auto found = config_path();
        if (!found) return fail(found.error());
        path = std::move(*found);
    }
    auto config = load_config(path);
    if (!config) return fail(config.error());
    return std::pair{std::move(*config), std::move(path)};
}

}  // namespace

int run_main(int argc, char** argv) {
    // A reader that went away (standard error piped to head, a closed
    // socket) shows up as EPIPE, which every writer handles.
    std::signal(SIGPIPE, SIG_IGN);
    map_big_blocks_apart();
    open_closed_standard_descriptors();
    // Before the first line: a reader of standard error that stops reading
    // holds up no write, and every exit gives it a bounded while.
    stderr_sink().buffer_if_pipe();
    auto parsed = parse_command_line(argc, argv);
    if (const int* status = std::get_if<int>(&parsed)) return leave(*status);
    const Cli& cli = std::get<Cli>(parsed);

    auto loaded = read_configuration(cli);
    if (!loaded) {
        stderr_sink().write_line(fmt::format("Config error: {}\n", loaded.error().display()));
        return leave(1);
    }
    // Named one by one: clang-tidy 16's optional check crashes on a binding of *loaded.
    Config& config = loaded->first;
    const std::filesystem::path& path = loaded->second;
    if (auto warning = move_plaintext_credentials(config, path)) stderr_sink().write_line(*warning);

    if (cli.debug_log) {
        set_debug_log(*cli.debug_log);
    } else if (config.tui.debug_log) {
        set_debug_log(*config.tui.debug_log);
    }

    install_restore_terminal_hook();
    // The credential store is read when the popup opens, not before the first frame.
    ConfigForm form = ConfigForm::from_settings(config);
    auto app = std::make_unique<App>(std::move(config), std::move(form));
    auto result = run(*app);
    // The journal was waited for, unless `run` failed; from here on only the
    // terminal and standard error are settled.
    int status = 0;
    if (const int signal_number = term::quit_signal(); signal_number != 0) {
        // A closed terminal may have failed the last steps, which counts for
        // nothing here.
        status = 128 + signal_number;
    } else if (!result) {
        stderr_sink().write_line(fmt::format("TUI error: {}\n", result.error().message()));
        status = 1;
    }
    term::restore_terminal();
    term::release_stderr();
    stderr_sink().flush(kStderrExitWait);
    if (status == 1) {
        std::fflush(nullptr);
        // Nothing is released: no broker is disconnected, no journal stopped.
        std::_Exit(1);
    }
    return end_process(status);
}

}  // namespace ostrelin::tui
