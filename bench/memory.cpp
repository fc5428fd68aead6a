// Resident memory of the front end holding 3 and then 5,000 orders: each
// case runs in a child process of its own (fed through the update channel and
// drawn on a 160x48 screen every turn), which reports its VmRSS from
// /proc/self/status. Prints both figures and their ratio.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "bench_app.hpp"

namespace {

using namespace ostrelin;

long resident_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
    }
    return -1;
}

long holding(int orders) {
    tui::App app{Config{}, tui::ConfigForm{}};
    auto [tx, rx] = make_channel<BrokerUpdate>();
    const tui::AppTestAccess inside(app);
    inside.set_stream(std::move(rx));
    bench::fill_account(app);
    std::size_t written = 0;
    auto terminal =
        term::Terminal::create(std::make_unique<bench::CountingDevice>(160, 48, written));
    inside.focus_orders() = true;
    // The day's orders stream in as the history replay sends them: 50 per message, a message per
    // turn.
    for (int first = 0; first < orders; first += 50) {
        std::vector<Order> batch;
        for (int i = first; i < std::min(orders, first + 50); ++i)
            batch.push_back(bench::day_order(i));
        tx.send(update::Orders{"1001", std::move(batch)});
        bench::run_turn(app, *terminal);
        inside.orders_table().select(static_cast<std::size_t>(first % 7));
    }
    bench::run_turn(app, *terminal);
    return resident_kib();
}

// Runs `holding(orders)` in a child, so each figure starts from the same process.
long in_child(int orders) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe_fds[0]);
        const long kib = holding(orders);
        (void)!::write(pipe_fds[1], &kib, sizeof kib);
        ::_exit(0);
    }
    ::close(pipe_fds[1]);
    long kib = -1;
    if (::read(pipe_fds[0], &kib, sizeof kib) != sizeof kib) kib = -1;
    ::close(pipe_fds[0]);
    ::waitpid(child, nullptr, 0);
    return kib;
}

}  // namespace

int main() {
    const long few = in_child(3);
    const long many = in_child(5000);
    if (few <= 0 || many <= 0) {
        std::fprintf(stderr, "could not read VmRSS\n");
        return 1;
    }
    std::printf("RSS with    3 orders: %6ld KiB\n", few);
    std::printf("RSS with 5000 orders: %6ld KiB\n", many);
    std::printf("ratio: %.2fx\n", static_cast<double>(many) / static_cast<double>(few));
    return 0;
}
