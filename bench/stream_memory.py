#!/usr/bin/env python3
"""Memory of the running ostrelin-tui after big ORDERS messages: VmRSS and VmHWM
10 s after the orders table counts all its orders, with the demo's 3 orders,
with 5,000 orders pushed in one message on the live stream, and with a full day
of ORDERS orders in messages of 50, in one message replayed at connect (about
46 MB; messages are read up to 64 MiB) and in one message pushed live. A
message pushed live is the server's answer to the order-history request of the
r key: the stream reader's own thread reads it, not the connect's, and the
journal writes its orders. Each run starts fake-dxtrade and the program on a
160x48 pseudo-terminal and connects with c. Prints the figures, the memory per
order against its wire size, and the goals.

The 5,000-order goals are VmRSS at most 1.3x the small session and VmHWM at
most 2x. For a full day they are carried over per order: what the day adds to
VmRSS may be 0.3x the small session's VmRSS for every 5,000 orders, and what it
adds to VmHWM 1x; each of those goal lines is the day's figure over that
allowance.

Usage: bench/stream_memory.py [BIN_DIR (build/release/bin)] [ORDERS (100000)]
"""

import sys
import tempfile
import time

from goals import goal_line
from program_run import ConnectedProgram, proc_status_kib, wait_for

SETTLE_S = 10.0
# A day takes a while to reach the screen (each message through the order book).
ARRIVAL_S = 600.0
# The fake's busy-day order as written, in bytes (its JSON text in the message).
WIRE_BYTES_PER_ORDER = 465
# The demo's orders, on the screen before r asks for the day's.
DEMO_ORDERS = 3


def wait_shown(run, orders):
    wait_for(lambda: (run.orders_shown() or 0) >= orders, f"{orders} orders on the screen",
             ARRIVAL_S)


def memory_after(bin_dir, work, name, orders, fake_args):
    with ConnectedProgram(bin_dir, work, name, ["--orders", str(orders), *fake_args]) as run:
        wait_shown(run, orders)
        time.sleep(SETTLE_S)
        return proc_status_kib(run.pid)


def memory_after_live(bin_dir, work, name, orders):
    fake_args = ["--orders", str(DEMO_ORDERS), "--history-orders", str(orders)]
    with ConnectedProgram(bin_dir, work, name, fake_args) as run:
        wait_shown(run, DEMO_ORDERS)
        run.send_keys("r")
        wait_shown(run, DEMO_ORDERS + orders)
        time.sleep(SETTLE_S)
        return proc_status_kib(run.pid)


def main():
    bin_dir = sys.argv[1] if len(sys.argv) > 1 else "build/release/bin"
    orders = int(sys.argv[2]) if len(sys.argv) > 2 else 100000
    with tempfile.TemporaryDirectory() as work:
        few = memory_after(bin_dir, work, "few", DEMO_ORDERS, [])
        live = memory_after_live(bin_dir, work, "live", 5000)
        days = [(f"{orders:,} orders in messages of 50",
                 memory_after(bin_dir, work, "day-parts", orders, [])),
                (f"{orders:,} orders in one message at connect",
                 memory_after(bin_dir, work, "day-replay", orders, ["--one-message"])),
                (f"{orders:,} orders in one message pushed live",
                 memory_after_live(bin_dir, work, "day-live", orders))]
    print(f"3 orders: VmRSS {few['VmRSS']} KiB, VmHWM {few['VmHWM']} KiB")
    print(f"5,000 orders in one message pushed live: VmRSS {live['VmRSS']} KiB,"
          f" VmHWM {live['VmHWM']} KiB")
    allowance = {"VmRSS": 0.3 * few["VmRSS"] / 5000, "VmHWM": 1.0 * few["VmHWM"] / 5000}
    for label, figures in days:
        print(f"{label}: VmRSS {figures['VmRSS']} KiB, VmHWM {figures['VmHWM']} KiB")
        for name in ("VmRSS", "VmHWM"):
            per_order = (figures[name] - few[name]) * 1024 / orders
            print(f"  {name} per order {per_order:.0f} B"
                  f" ({per_order / WIRE_BYTES_PER_ORDER:.2f}x its {WIRE_BYTES_PER_ORDER} B on the wire)")
    print(goal_line("VmRSS after a 5,000-order message pushed live / with 3",
                    live["VmRSS"] / few["VmRSS"], 1.3))
    print(goal_line("VmHWM after a 5,000-order message pushed live / with 3",
                    live["VmHWM"] / few["VmHWM"], 2.0))
    for label, figures in days:
        for name in ("VmRSS", "VmHWM"):
            per_order = (figures[name] - few[name]) / orders
            print(goal_line(f"{name} per order, {label} / the 5,000-order goal's",
                            per_order / allowance[name], 1.0))


if __name__ == "__main__":
    main()
