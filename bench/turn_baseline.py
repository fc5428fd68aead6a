#!/usr/bin/env python3
"""Turns on one busy symbol against the empty turn as it was at commit b24895d,
before the drawing was made faster, so a faster empty turn does not make these
goals harder. Builds bench_turn at that commit in a git worktree under
build/baseline-b24895d (once), then runs the old empty turn and this build's
one-symbol turns alternately, ROUNDS times, and prints the median of the
per-round ratios with each goal.

Usage: bench/turn_baseline.py [BIN_DIR (build/release/bin)] [ROUNDS (5)]
"""

import json
import os
import statistics
import subprocess
import sys
import tempfile

from goals import goal_line, ratio_of

BASELINE = "b24895d"
GOALS = {5000: 2.0, 20000: 3.0}
CASES = ["one_symbol_new", "one_symbol_fill"]


def baseline_bench(repo):
    root = os.path.join(repo, "build", f"baseline-{BASELINE}")
    source = os.path.join(root, "src")
    build = os.path.join(root, "build")
    if not os.path.isdir(source):
        subprocess.run(
            ["git", "-C", repo, "worktree", "add", "--detach", source, BASELINE],
            check=True,
            stdout=subprocess.DEVNULL,
        )
    if not os.path.isfile(os.path.join(build, "build.ninja")):
        subprocess.run(
            ["cmake", "-S", source, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release"],
            check=True,
            stdout=subprocess.DEVNULL,
        )
    subprocess.run(
        ["nice", "cmake", "--build", build, "-j", "3", "--target", "bench_turn"],
        check=True,
        stdout=subprocess.DEVNULL,
    )
    return os.path.join(build, "bin", "bench_turn")


def times_us(program, pattern, extra=()):
    """Real time per iteration of each benchmark matching `pattern`, in microseconds."""
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        subprocess.run(
            [program, f"--benchmark_filter={pattern}", f"--benchmark_out={out.name}",
             "--benchmark_out_format=json", *extra],
            check=True,
            stdout=subprocess.DEVNULL,
        )
        report = json.load(open(out.name))
    scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}
    # A case run a fixed number of times carries it in its name.
    return {
        b["name"].split("/iterations:")[0]: b["real_time"] * scale[b["time_unit"]]
        for b in report["benchmarks"]
        if b.get("run_type") != "aggregate"
    }


def main():
    bin_dir = sys.argv[1] if len(sys.argv) > 1 else "build/release/bin"
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    repo = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    old = baseline_bench(repo)
    new = os.path.join(bin_dir, "bench_turn")
    ratios = {}
    empties = []
    for _ in range(rounds):
        empty = times_us(old, "^turn/idle/0$", ["--benchmark_min_time=0.5"])["turn/idle/0"]
        empties.append(empty)
        for name, time in times_us(new, "^turn/one_symbol_").items():
            ratios.setdefault(name, []).append(time / empty)
    print(f"empty turn at {BASELINE}: median {statistics.median(empties):.0f} us over {rounds} rounds")
    for name, values in sorted(ratios.items()):
        print(f"{name}: {statistics.median(values):.2f}x the empty turn at {BASELINE}")
    for orders, limit in GOALS.items():
        for case in CASES:
            name = f"turn/{case}/{orders}"
            what = f"{case} turn with {orders} one-symbol orders / empty turn at {BASELINE}"
            median, spread = ratio_of(ratios[name], empties)
            print(goal_line(what, median, limit, spread))


if __name__ == "__main__":
    main()
