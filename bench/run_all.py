#!/usr/bin/env python3
"""Runs every bench: each bench_* program in BIN_DIR and each executable script
in bench/, one after another, and shows their output. Every goal a bench
checks is one line "goal: {what} = {ratio}x (goal <= {limit}x) holds" (or
MISSED, or UNDECIDED when the bench found its spread too wide to tell); at
the end the goal lines are listed again, and the exit status is 1 when a goal
did not hold or a bench failed.

Usage: bench/run_all.py [BIN_DIR (build/release/bin)]
"""

import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

# Arguments beyond a bench's own defaults: medians over repetitions where one
# run is too noisy.
EXTRA_ARGS = {
    "bench_turn": ["--benchmark_repetitions=5"],
    "bench_hotkey": ["--benchmark_repetitions=5"],
    "bench_decode": ["--benchmark_repetitions=5"],
}


def benches(bin_dir):
    programs = sorted(
        os.path.join(bin_dir, name)
        for name in os.listdir(bin_dir)
        if name.startswith("bench_") and os.access(os.path.join(bin_dir, name), os.X_OK)
    )
    scripts = sorted(
        os.path.join(HERE, name)
        for name in os.listdir(HERE)
        if name.endswith(".py")
        and name != os.path.basename(__file__)
        and os.access(os.path.join(HERE, name), os.X_OK)
    )
    for program in programs:
        yield [program, *EXTRA_ARGS.get(os.path.basename(program), [])]
    for script in scripts:
        yield [sys.executable, script, bin_dir]


def main():
    bin_dir = sys.argv[1] if len(sys.argv) > 1 else "build/release/bin"
    goals = []
    failed = []
    for command in benches(bin_dir):
        name = os.path.basename(command[1] if command[0] == sys.executable else command[0])
        print(f"==> {name}", flush=True)
        done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        sys.stdout.write(done.stdout)
        lines = [line for line in done.stdout.splitlines() if line.startswith("goal: ")]
        goals += [f"{name}: {line}" for line in lines]
        if done.returncode != 0:
            sys.stdout.write(done.stderr)
            failed.append(f"{name} exited with {done.returncode}")
    print("\n==> goals")
    for line in goals:
        print(line)
    undecided = [line for line in goals if " UNDECIDED " in line]
    missed = [line for line in goals if not line.endswith(" holds") and line not in undecided]
    for line in failed:
        print(f"FAILED: {line}")
    if missed or undecided or failed:
        print(
            f"{len(missed)} goal(s) missed, {len(undecided)} undecided (too noisy: run again),"
            f" {len(failed)} bench(es) failed"
        )
        return 1
    print(f"all {len(goals)} goals hold")
    return 0


if __name__ == "__main__":
    sys.exit(main())
