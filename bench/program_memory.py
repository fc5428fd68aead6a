#!/usr/bin/env python3
"""Resident memory of the running ostrelin-tui holding 3, then 5,000 orders:
each run starts fake-dxtrade with that many orders in its first replay and the
program on a 160x48 pseudo-terminal (a tmux pane of a server of its own),
connects with c, waits until the orders table counts them all and the figures
settle, then reads VmRSS and VmHWM from /proc and prints both runs and their
ratios.

Usage: bench/program_memory.py [BIN_DIR (build/release/bin)]
"""

import os
import re
import shlex
import subprocess
import sys
import tempfile
import time

SETTLE_S = 2.0
TIMEOUT_S = 60.0


def wait_for(check, what, timeout=TIMEOUT_S):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = check()
        if found:
            return found
        time.sleep(0.1)
    raise RuntimeError(f"timed out waiting for {what}")


def memory_kib(pid):
    figures = {}
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            name, _, value = line.partition(":")
            if name in ("VmRSS", "VmHWM"):
                figures[name] = int(value.split()[0])
    return figures


def holding(bin_dir, orders, work):
    home = os.path.join(work, f"run{orders}")
    os.makedirs(os.path.join(home, "home"))
    fake_log = open(os.path.join(home, "fake.log"), "w")
    fake = subprocess.Popen(
        [os.path.join(bin_dir, "fake-dxtrade"), "--port", "0", "--orders", str(orders)],
        stdout=fake_log,
        stderr=subprocess.DEVNULL,
    )
    socket = f"ostrelin-memory-{os.getpid()}-{orders}"
    tmux = ["tmux", "-L", socket]
    try:
        log_path = os.path.join(home, "fake.log")
        port = wait_for(
            lambda: re.search(r" port (\d+)", open(log_path).read()), "fake-dxtrade's port"
        ).group(1)
        config = os.path.join(home, "config.toml")
        with open(config, "w") as f:
            f.write(
                f'[broker]\nbroker_type = "dxtrade"\nbase_url = "http://127.0.0.1:{port}/"\n'
                'username = "demo"\npassword = "demo-pass"\n'
                "[account]\nallow_live = false\n"
            )
        pid_file = os.path.join(home, "pid")
        command = (
            f"echo $$ > {shlex.quote(pid_file)}; exec env HOME={shlex.quote(home + '/home')}"
            f" XDG_CONFIG_HOME={shlex.quote(home + '/xdg')} SECRET_BACKEND=file"
            f" SECRET_FILE_TEST_PATH={shlex.quote(home + '/keyring')}"
            f" SECRET_FILE_TEST_PASSWORD=bench"
            f" {shlex.quote(os.path.join(bin_dir, 'ostrelin-tui'))}"
            f" --config {shlex.quote(config)} 2>/dev/null"
        )
        subprocess.run(
            tmux + ["new-session", "-d", "-s", "bench", "-x", "160", "-y", "48", command],
            check=True,
        )

        def screen():
            return subprocess.run(
                tmux + ["capture-pane", "-p", "-t", "bench"], capture_output=True, text=True
            ).stdout

        wait_for(lambda: "press c to connect" in screen(), "the first frame")
        pid = int(open(pid_file).read())
        subprocess.run(tmux + ["send-keys", "-t", "bench", "c"], check=True)
        wait_for(lambda: f"Orders ({orders})" in screen(), f"{orders} orders on the screen")
        time.sleep(SETTLE_S)
        figures = memory_kib(pid)
        subprocess.run(tmux + ["send-keys", "-t", "bench", "q"], check=True)
        wait_for(lambda: not os.path.exists(f"/proc/{pid}"), "the program to quit", 10)
        return figures
    finally:
        subprocess.run(tmux + ["kill-server"], stderr=subprocess.DEVNULL)
        fake.terminate()
        fake.wait()
        fake_log.close()


def main():
    bin_dir = sys.argv[1] if len(sys.argv) > 1 else "build/release/bin"
    with tempfile.TemporaryDirectory() as work:
        few = holding(bin_dir, 3, work)
        many = holding(bin_dir, 5000, work)
    for name in ("VmRSS", "VmHWM"):
        print(f"{name} with    3 orders: {few[name]:7d} KiB")
        print(f"{name} with 5000 orders: {many[name]:7d} KiB")
        print(f"{name} ratio: {many[name] / few[name]:.2f}x")


if __name__ == "__main__":
    main()
