#!/usr/bin/env python3
"""The running ostrelin-tui connected and idle, beside a bare poll(100 ms) loop:
fake-dxtrade sends nothing after its replay (no quote ticks), the program shows
its orders, and for WINDOW_S seconds the wake-ups (voluntary context switches)
and CPU time (schedstat) of each of its threads are read from /proc, and those
of idle_poll_loop, started at the same time. Prints every thread's figures,
each ratio's min / median / max over the rounds, and the goals: the stream
reader's wake-ups against the bare loop's, and the program's CPU against the
bare loop's. ROUNDS rounds; the goals take the median. The bare loop does the
same work every round, so the spread of its own CPU time tells a machine too
busy to decide the CPU goal (NOISY) from a miss.

Usage: bench/idle_cpu.py [BIN_DIR (build/release/bin)] [ROUNDS (3)]
"""

import os
import shlex
import statistics
import subprocess
import sys
import tempfile
import time

from goals import goal_line, ratio_of
from program_run import ConnectedProgram, wait_for

WINDOW_S = 10.0
SETTLE_S = 3.0
# The fake's quote tick, far beyond the window: nothing arrives in it.
QUIET_TICK_MS = 60000


def thread_figures(pid):
    """{tid: (name, wake-ups, cpu ns)} of the process's live threads."""
    figures = {}
    for task in os.listdir(f"/proc/{pid}/task"):
        base = f"/proc/{pid}/task/{task}"
        try:
            with open(f"{base}/comm") as comm, open(f"{base}/schedstat") as stat:
                name = comm.read().strip()
                cpu = int(stat.read().split()[0])
            with open(f"{base}/status") as status:
                wakes = next(
                    int(line.split()[1])
                    for line in status
                    if line.startswith("voluntary_ctxt_switches:")
                )
        except (FileNotFoundError, ProcessLookupError):
            continue
        figures[task] = (name, wakes, cpu)
    return figures


def deltas(before, after):
    """{tid: (name, wake-ups a second, cpu us a second)} over the window."""
    out = {}
    for tid, (name, wakes, cpu) in after.items():
        if tid in before:
            _, wakes0, cpu0 = before[tid]
            out[tid] = (name, (wakes - wakes0) / WINDOW_S, (cpu - cpu0) / 1000.0 / WINDOW_S)
    return out


def start_bare_loop(run, bin_dir, work, n):
    """The bare loop in a pane of the program's tmux server; its pid."""
    pid_file = os.path.join(work, f"bare{n}.pid")
    command = f"echo $$ > {shlex.quote(pid_file)}; exec {shlex.quote(os.path.join(bin_dir, 'idle_poll_loop'))}"
    subprocess.run(run.tmux + ["new-session", "-d", "-s", "bare", "-x", "160", "-y", "48", command],
                   check=True)
    wait_for(lambda: os.path.exists(pid_file) and open(pid_file).read().strip(), "the bare loop")
    time.sleep(0.5)
    return int(open(pid_file).read())


def one_round(bin_dir, work, n):
    with ConnectedProgram(bin_dir, work, f"idle{n}", ["--tick-ms", str(QUIET_TICK_MS)]) as run:
        run.wait_orders(3)
        time.sleep(SETTLE_S)
        bare = start_bare_loop(run, bin_dir, work, n)
        program0, bare0 = thread_figures(run.pid), thread_figures(bare)
        time.sleep(WINDOW_S)
        program = deltas(program0, thread_figures(run.pid))
        loop = deltas(bare0, thread_figures(bare))
    for name, wakes, cpu in sorted(program.values()):
        print(f"  {name:16} {wakes:6.1f} wake-ups/s {cpu:9.1f} us CPU/s")
    loop_wakes = sum(w for _, w, _ in loop.values())
    loop_cpu = sum(c for _, _, c in loop.values())
    print(f"  {'bare poll loop':16} {loop_wakes:6.1f} wake-ups/s {loop_cpu:9.1f} us CPU/s")
    reader = [w for name, w, _ in program.values() if name == "dx-stream"]
    if not reader:
        raise RuntimeError("no dx-stream thread: the program is not connected")
    program_cpu = sum(c for _, _, c in program.values())
    return reader[0] / loop_wakes, program_cpu / loop_cpu, loop_cpu


def main():
    bin_dir = sys.argv[1] if len(sys.argv) > 1 else "build/release/bin"
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    wakes, cpu, bare_cpu = [], [], []
    with tempfile.TemporaryDirectory() as work:
        for n in range(rounds):
            print(f"round {n + 1}:")
            reader_ratio, cpu_ratio, loop_cpu = one_round(bin_dir, work, n)
            wakes.append(reader_ratio)
            cpu.append(cpu_ratio)
            bare_cpu.append(loop_cpu)
    for what, ratios in (("stream reader wake-ups", wakes), ("connected idle CPU", cpu)):
        print(f"{what} / the bare loop's over {rounds} rounds: min {min(ratios):.2f}x,"
              f" median {statistics.median(ratios):.2f}x, max {max(ratios):.2f}x")
    # 2 wake-ups a second against the bare loop's 10.
    print(goal_line("stream reader wake-ups idle / bare poll(100 ms) loop's",
                    statistics.median(wakes), 0.2))
    median, spread = ratio_of(cpu, bare_cpu)
    print(goal_line("connected idle CPU / bare poll(100 ms) loop's", median, 1.5, spread))


if __name__ == "__main__":
    main()
