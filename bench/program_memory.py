#!/usr/bin/env python3
"""Memory of the running ostrelin-tui, read from /proc (VmRSS, VmHWM) 10 s after
its orders are all on the screen: with the demo's 3 orders, with 5,000 streamed
in ORDERS messages of 50, and with 5,000 replayed in one ORDERS message (about
2 MB) at connect. Each run starts fake-dxtrade and the program on a 160x48
pseudo-terminal and connects with c. Prints the figures, their ratios to the
3-order session, and the goals.

Usage: bench/program_memory.py [BIN_DIR (build/release/bin)]
"""

import sys
import tempfile
import time

from goals import goal_line
from program_run import ConnectedProgram, proc_status_kib

SETTLE_S = 10.0


def memory_after(bin_dir, work, name, orders, fake_args):
    with ConnectedProgram(bin_dir, work, name, ["--orders", str(orders), *fake_args]) as run:
        run.wait_orders(orders)
        time.sleep(SETTLE_S)
        return proc_status_kib(run.pid)


def main():
    bin_dir = sys.argv[1] if len(sys.argv) > 1 else "build/release/bin"
    with tempfile.TemporaryDirectory() as work:
        few = memory_after(bin_dir, work, "few", 3, [])
        many = memory_after(bin_dir, work, "many", 5000, [])
        replay = memory_after(bin_dir, work, "replay", 5000, ["--one-message"])
    for label, figures in (
        ("3 orders", few),
        ("5,000 orders in messages of 50", many),
        ("5,000 orders in one message", replay),
    ):
        print(f"{label}: VmRSS {figures['VmRSS']} KiB, VmHWM {figures['VmHWM']} KiB")
    ratio = lambda run, name: run[name] / few[name]
    print(goal_line("VmRSS with 5,000 orders / with 3", ratio(many, "VmRSS"), 1.5))
    print(goal_line("VmRSS after a 5,000-order message / with 3", ratio(replay, "VmRSS"), 1.4))
    print(goal_line("VmHWM after a 5,000-order message / with 3", ratio(replay, "VmHWM"), 2.0))


if __name__ == "__main__":
    main()
