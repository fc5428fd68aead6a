#!/usr/bin/env python3
"""CPU of the running ostrelin-tui per arriving order, with the demo's 3 orders
held and with 5,000 orders on one symbol held: fake-dxtrade pushes new working
AAPL orders at RATE a second for WINDOW_S seconds once the program shows its
replay, and the program's CPU (all threads, from /proc schedstat) over the
window is divided by the orders the table gained. The two runs alternate,
PAIRS times; the goal is the median of the pair ratios.

Usage: bench/arrival_cpu.py [BIN_DIR (build/release/bin)] [PAIRS (2)]
"""

import signal
import sys
import tempfile
import time

from goals import goal_line, ratio_of
from program_run import ConnectedProgram, cpu_ns

RATE = 100
WINDOW_S = 5.0
SETTLE_S = 2.0


def cpu_per_arrival_us(bin_dir, work, name, orders, fake_args):
    args = ["--orders", str(orders), "--arrivals", str(RATE), *fake_args]
    with ConnectedProgram(bin_dir, work, name, args) as run:
        run.wait_orders(orders)
        time.sleep(SETTLE_S)
        run.signal_fake(signal.SIGUSR1)
        time.sleep(1.0)
        shown, cpu = run.orders_shown(), cpu_ns(run.pid)
        time.sleep(WINDOW_S)
        arrived = run.orders_shown() - shown
        used = cpu_ns(run.pid) - cpu
    if arrived < RATE * WINDOW_S / 2:
        raise RuntimeError(f"only {arrived} orders arrived in {WINDOW_S} s")
    return used / 1000.0 / arrived


def main():
    bin_dir = sys.argv[1] if len(sys.argv) > 1 else "build/release/bin"
    pairs = int(sys.argv[2]) if len(sys.argv) > 2 else 2
    ratios = []
    baseline = []
    with tempfile.TemporaryDirectory() as work:
        for n in range(pairs):
            few = cpu_per_arrival_us(bin_dir, work, f"few{n}", 3, [])
            many = cpu_per_arrival_us(bin_dir, work, f"many{n}", 5000, ["--one-symbol"])
            print(f"CPU per arriving order: {few:.0f} us with 3 held, {many:.0f} us with 5,000 held")
            ratios.append(many / few)
            baseline.append(few)
    what = "CPU per arriving order with 5,000 one-symbol orders held / with 3"
    median, spread = ratio_of(ratios, baseline)
    print(goal_line(what, median, 2.0, spread))


if __name__ == "__main__":
    main()
