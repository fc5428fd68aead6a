#!/usr/bin/env python3
"""Start to first frame of ostrelin-tui beside `ostrelin-tui --version`, which
only loads the libraries: RUNS pairs of starts, a --version start then a
frame start, each timed from the fork to the first frame's text on a
pseudo-terminal (to the end of the output for --version); the goal is the
median of the pairs' ratios, so drift over the run lands on both alike.

Usage: bench/first_frame.py [BIN_DIR (build/release/bin)] [RUNS (30)]
"""

import fcntl
import os
import pty
import statistics
import struct
import sys
import tempfile
import termios
import time

from goals import goal_line, ratio_of

FRAME_TEXT = b"press c to connect"


def timed_start(argv, env, until):
    """Milliseconds from the fork until `until` shows in the output (or EOF)."""
    start = time.perf_counter()
    pid, fd = pty.fork()
    if pid == 0:
        # A fresh pseudo-terminal has no size, and nothing would be drawn.
        fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 48, 160, 0, 0))
        os.execve(argv[0], argv, env)
    seen = b""
    elapsed = None
    while True:
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            chunk = b""
        if not chunk:
            break
        seen += chunk
        if until and until in seen:
            elapsed = time.perf_counter() - start
            os.write(fd, b"q")
            until = None
    if elapsed is None:
        elapsed = time.perf_counter() - start
    os.waitpid(pid, 0)
    os.close(fd)
    return elapsed * 1000.0


def main():
    bin_dir = sys.argv[1] if len(sys.argv) > 1 else "build/release/bin"
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 30
    program = os.path.join(bin_dir, "ostrelin-tui")
    with tempfile.TemporaryDirectory() as home:
        config = os.path.join(home, "config.toml")
        with open(config, "w") as f:
            f.write('[broker]\nbase_url = "http://127.0.0.1:9"\n')
        env = dict(os.environ, HOME=home, TERM=os.environ.get("TERM", "xterm"))
        pairs = []
        for _ in range(runs):
            version = timed_start([program, "--version"], env, None)
            frame = timed_start([program, "-c", config], env, FRAME_TEXT)
            pairs.append((version, frame))
    print(f"ostrelin-tui --version: median {statistics.median(v for v, _ in pairs):.1f} ms")
    print(f"start to first frame:   median {statistics.median(f for _, f in pairs):.1f} ms")
    ratio, spread = ratio_of([f / v for v, f in pairs], [v for v, _ in pairs])
    print(goal_line("first frame / --version, median of pairs", ratio, 1.5, spread))


if __name__ == "__main__":
    main()
