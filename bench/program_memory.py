#!/usr/bin/env python3
"""Memory of the running ostrelin-tui, read from /proc (VmRSS, VmHWM) 10 s after
its orders are all on the screen: with the demo's 3 orders, with 5,000 streamed
in ORDERS messages of 50, with 5,000 replayed in one ORDERS message (about
2 MB) at connect, and with the same message pushed live (r asks for the day's
orders, and the server sends them in one message). Each run starts fake-dxtrade
and the program on a 160x48 pseudo-terminal and connects with c. Prints the
figures, the memory held per order against an order's size on the wire, their
ratios to the 3-order session, and the goals.

Usage: bench/program_memory.py [BIN_DIR (build/release/bin)]
"""

import sys
import tempfile
import time

from goals import goal_line
from program_run import ConnectedProgram, proc_status_kib

SETTLE_S = 10.0
ORDERS = 5000
# A DXtrade order in its full shape, every field present, as the stream sends it.
WIRE_BYTES = 692


def memory_after(bin_dir, work, name, orders, fake_args, live=False):
    with ConnectedProgram(bin_dir, work, name, ["--orders", str(orders), *fake_args]) as run:
        run.wait_orders(orders)
        if live:
            run.send_keys("r")
            run.wait_orders(orders + ORDERS)
        time.sleep(SETTLE_S)
        return proc_status_kib(run.pid)


def main():
    bin_dir = sys.argv[1] if len(sys.argv) > 1 else "build/release/bin"
    with tempfile.TemporaryDirectory() as work:
        few = memory_after(bin_dir, work, "few", 3, [])
        many = memory_after(bin_dir, work, "many", ORDERS, [])
        replay = memory_after(bin_dir, work, "replay", ORDERS, ["--one-message"])
        live = memory_after(
            bin_dir, work, "live", 3, ["--history-orders", str(ORDERS)], live=True
        )
    for label, figures in (
        ("3 orders", few),
        ("5,000 orders in messages of 50", many),
        ("5,000 orders in one message at connect", replay),
        ("5,000 orders in one message pushed live", live),
    ):
        print(f"{label}: VmRSS {figures['VmRSS']} KiB, VmHWM {figures['VmHWM']} KiB")
    for how, run in (("at connect", replay), ("pushed live", live)):
        per_order = (run["VmRSS"] - few["VmRSS"]) * 1024 / ORDERS
        print(
            f"held per order after the message {how}: {per_order:.0f} bytes,"
            f" {per_order / WIRE_BYTES:.2f}x a full-shape order's {WIRE_BYTES} bytes on the wire"
        )
    ratio = lambda run, name: run[name] / few[name]
    print(goal_line("VmRSS with 5,000 orders / with 3", ratio(many, "VmRSS"), 1.5))
    for how, run in (("at connect", replay), ("pushed live", live)):
        print(
            goal_line(
                f"VmRSS 10 s after a 5,000-order message {how} / with 3", ratio(run, "VmRSS"), 1.3
            )
        )
        print(
            goal_line(
                f"VmHWM after a 5,000-order message {how} / with 3", ratio(run, "VmHWM"), 2.0
            )
        )


if __name__ == "__main__":
    main()
