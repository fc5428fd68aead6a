#!/usr/bin/env python3
"""A limit_buy hotkey timed from outside the program: the key written to the
pseudo-terminal of the real ostrelin-tui, connected to fake-dxtrade, to the
end of the order reply as the server wrote it; beside it a bare libcurl client
(libcurl's easy interface called from this script through ctypes) sends the
program's own pre-check and order requests, headers and body as the server
received them, on one reused connection, timed from just before its first
request to the end of the same reply. The two take turns (bare, key, key,
bare, ...), a pause for the program to go idle after each, and the goal is the
median of the neighbouring ratios, with the demo's 3 orders held and with
5,000. The server's request log also splits each side's time: to the
pre-check's first byte, from the pre-check reply to the order's first byte,
and the order at the server; beside them, what the terminal itself takes to
hand a byte to a process blocked reading it, which no program can save. The
goal line says NOISY when the ratio is over the goal's limit while the 95%
interval of the median still holds it.

The program's standard error is the terminal, as a user starts it, so it
holds its lines while the screen is up. The fake sends no quote ticks, so the
key always arrives while the program waits for input; every order placed
(the bare client's too) adds one working order to the table, told by the
stream a little after the order's reply. The reply's end is when the server
hands the whole reply to its socket: on a machine that runs the client and
the server on one processor, the client it wakes may run first, and its work
after the reply is no part of either side's time.

Usage: bench/hotkey_outside.py [BIN_DIR (build/release/bin)] [PAIRS (150)]
"""

import ctypes
import ctypes.util
import fcntl
import json
import math
import os
import pty
import re
import select
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

from goals import goal_line

GOAL = 1.15
PRE_CHECK = "/api/prospectiveMetrics/orders/single"
ORDER = "/api/orders/single"
MARKET_DATA = "/api/marketdata"
HOTKEY = b"g"
# How long the program's output must stay quiet for it to count as idle.
IDLE_S = 0.03
# The stream tells of a new order this long after its reply, so that neither
# side's time holds the program's work on it: for the bare client's orders the
# program is a bystander that would otherwise draw the new row meanwhile.
ORDER_PUSH_MS = 10
TIMEOUT_S = 60.0


class Terminal:
    """The program on a 160x48 pseudo-terminal; its output is read and kept."""

    def __init__(self, argv, env):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 48, 160, 0, 0))
            os.execve(argv[0], argv, env)
        self.seen = bytearray()
        self.total = 0

    def pump(self, timeout):
        """Reads what the program wrote within timeout; False once it is gone."""
        ready, _, _ = select.select([self.fd], [], [], timeout)
        if not ready:
            return True
        try:
            chunk = os.read(self.fd, 65536)
        except OSError:
            return False
        if not chunk:
            return False
        self.seen += chunk
        del self.seen[:-65536]
        self.total += len(chunk)
        return True

    def wait_text(self, text):
        deadline = time.monotonic() + TIMEOUT_S
        while text not in self.seen:
            if time.monotonic() > deadline or not self.pump(0.1):
                raise RuntimeError(f"the program never showed {text!r}")

    def wait_idle(self, quiet=IDLE_S):
        """Until the program has written nothing for `quiet` seconds."""
        deadline = time.monotonic() + TIMEOUT_S
        while time.monotonic() < deadline:
            before = self.total
            if not self.pump(quiet):
                raise RuntimeError("the program ended")
            if self.total == before:
                return
        raise RuntimeError("the program never went idle")

    def press(self, key):
        os.write(self.fd, key)

    def quit(self):
        self.press(b"q")
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and self.pump(0.1):
            pass
        try:
            os.kill(self.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        os.waitpid(self.pid, 0)
        os.close(self.fd)


class TerminalFloor:
    """What the terminal itself costs a key: a byte written to a pseudo-terminal
    until a process blocked reading it (raw mode) holds it, timed by that process."""

    def __init__(self):
        self.times_r, times_w = os.pipe()
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.close(self.times_r)
            mode = termios.tcgetattr(0)
            mode[3] &= ~(termios.ICANON | termios.ECHO | termios.ISIG | termios.IEXTEN)
            termios.tcsetattr(0, termios.TCSANOW, mode)
            while os.read(0, 1):
                os.write(times_w, struct.pack("q", time.monotonic_ns()))
            os._exit(0)
        os.close(times_w)

    def delivery_us(self):
        start = time.monotonic_ns()
        os.write(self.fd, b"g")
        (woken,) = struct.unpack("q", os.read(self.times_r, 8))
        return (woken - start) / 1000

    def close(self):
        os.kill(self.pid, signal.SIGKILL)
        os.waitpid(self.pid, 0)
        os.close(self.fd)
        os.close(self.times_r)


class RequestLog:
    """The fake's log of answered requests, read as it grows."""

    def __init__(self, path):
        self.path = path
        self.offset = 0
        self.entries = []

    def read_new(self):
        with open(self.path) as log:
            log.seek(self.offset)
            text = log.read()
        complete = text[: text.rfind("\n") + 1]
        self.offset += len(complete.encode())
        self.entries += [json.loads(line) for line in complete.splitlines()]

    def wait_for(self, target, terminal, nudge):
        """Until a request to target is answered, calling nudge every second."""
        deadline = time.monotonic() + TIMEOUT_S
        while time.monotonic() < deadline:
            self.read_new()
            if any(e["target"] == target for e in self.entries):
                return
            nudge()
            for _ in range(10):
                terminal.pump(0.1)
        raise RuntimeError(f"no request to {target} reached the server")

    def order_pair(self, since_ns, terminal):
        """The pre-check and order answered after since_ns, once both are logged."""
        deadline = time.monotonic() + TIMEOUT_S
        while time.monotonic() < deadline:
            self.read_new()
            later = [e for e in self.entries if e["first_byte_ns"] >= since_ns]
            pre = next((e for e in later if e["target"] == PRE_CHECK), None)
            if pre:
                order = next(
                    (
                        e
                        for e in later
                        if e["target"] == ORDER and e["first_byte_ns"] >= pre["reply_end_ns"]
                    ),
                    None,
                )
                if order:
                    return pre, order
            terminal.pump(0.002)
        raise RuntimeError("no pre-check and order reached the server")


class BareCurl:
    """Both requests as the program sent them, through one libcurl easy handle."""

    CURLOPT_WRITEDATA = 10001
    CURLOPT_URL = 10002
    CURLOPT_POSTFIELDS = 10015
    CURLOPT_HTTPHEADER = 10023
    CURLOPT_POSTFIELDSIZE = 60
    CURLOPT_HTTP_VERSION = 84
    CURLOPT_NOSIGNAL = 99
    CURL_HTTP_VERSION_1_1 = 2

    def __init__(self, base_url, pre_check, order):
        self.lib = ctypes.CDLL("libcurl.so.4")
        libc = ctypes.CDLL(ctypes.util.find_library("c"))
        self.lib.curl_easy_init.restype = ctypes.c_void_p
        self.lib.curl_slist_append.restype = ctypes.c_void_p
        self.lib.curl_slist_append.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
        self.lib.curl_easy_perform.argtypes = [ctypes.c_void_p]
        libc.fopen.restype = ctypes.c_void_p
        self.handle = self.lib.curl_easy_init()
        headers = None
        names = set()
        for name, value in order["headers"]:
            names.add(name.lower())
            if name.lower() in ("host", "content-length"):
                continue
            headers = self.lib.curl_slist_append(headers, f"{name}: {value}".encode())
        # libcurl's own defaults beyond what the program sent stay out.
        for name in ("Accept", "Expect"):
            if name.lower() not in names:
                headers = self.lib.curl_slist_append(headers, f"{name}:".encode())
        self.headers = headers
        self.sink = libc.fopen(b"/dev/null", b"w")
        self.requests = [
            ((base_url + pre_check["target"]).encode(), pre_check["body"].encode()),
            ((base_url + order["target"]).encode(), order["body"].encode()),
        ]
        self.setopt(self.CURLOPT_HTTPHEADER, ctypes.c_void_p(self.headers))
        self.setopt(self.CURLOPT_WRITEDATA, ctypes.c_void_p(self.sink))
        self.setopt(self.CURLOPT_NOSIGNAL, ctypes.c_long(1))
        self.setopt(self.CURLOPT_HTTP_VERSION, ctypes.c_long(self.CURL_HTTP_VERSION_1_1))

    def setopt(self, option, value):
        code = self.lib.curl_easy_setopt(ctypes.c_void_p(self.handle), option, value)
        if code != 0:
            raise RuntimeError(f"curl_easy_setopt({option}) failed with {code}")

    def send_both(self):
        for url, body in self.requests:
            self.setopt(self.CURLOPT_URL, ctypes.c_char_p(url))
            self.setopt(self.CURLOPT_POSTFIELDS, ctypes.c_char_p(body))
            self.setopt(self.CURLOPT_POSTFIELDSIZE, ctypes.c_long(len(body)))
            code = self.lib.curl_easy_perform(ctypes.c_void_p(self.handle))
            if code != 0:
                raise RuntimeError(f"curl_easy_perform failed with {code}")


def median_interval(values):
    """The median and its distribution-free 95% interval (order statistics)."""
    ordered = sorted(values)
    n = len(ordered)
    half = 1.96 * math.sqrt(n) / 2
    low = max(0, math.floor(n / 2 - half))
    high = min(n - 1, math.ceil(n / 2 + half))
    return statistics.median(ordered), ordered[low], ordered[high]


def start_fake(bin_dir, work, orders):
    log_path = os.path.join(work, "requests.jsonl")
    out_path = os.path.join(work, "fake.out")
    with open(out_path, "w") as out:
        fake = subprocess.Popen(
            [
                os.path.join(bin_dir, "fake-dxtrade"),
                "--port", "0",
                "--orders", str(orders),
                "--tick-ms", "60000",
                "--order-push-ms", str(ORDER_PUSH_MS),
                "--request-log", log_path,
            ],
            stdout=out,
            stderr=subprocess.DEVNULL,
        )
    deadline = time.monotonic() + TIMEOUT_S
    while time.monotonic() < deadline:
        found = re.search(r" port (\d+)", open(out_path).read())
        if found:
            return fake, int(found.group(1)), RequestLog(log_path)
        time.sleep(0.05)
    fake.kill()
    raise RuntimeError("fake-dxtrade never said its port")


def start_program(bin_dir, work, port):
    config = os.path.join(work, "config.toml")
    with open(config, "w") as f:
        f.write(
            f'[broker]\nbroker_type = "dxtrade"\nbase_url = "http://127.0.0.1:{port}/"\n'
            'username = "demo"\npassword = "demo-pass"\n'
            "[account]\nallow_live = false\n"
            f'[[hotkeys]]\nkey = "{HOTKEY.decode()}"\naction = "limit_buy"\nquantity = 1.0\n'
        )
    env = dict(
        os.environ,
        HOME=os.path.join(work, "home"),
        XDG_CONFIG_HOME=os.path.join(work, "xdg"),
        SECRET_BACKEND="file",
        SECRET_FILE_TEST_PATH=os.path.join(work, "keyring"),
        SECRET_FILE_TEST_PASSWORD="bench",
        TERM=os.environ.get("TERM", "xterm-256color"),
    )
    os.makedirs(env["HOME"])
    return Terminal([os.path.join(bin_dir, "ostrelin-tui"), "--config", config], env)


# Each side is left alone until the program has drawn the order and gone
# quiet; only then is the log read, so this script takes no CPU from the
# program while it works on the key.
def timed_key(terminal, log):
    start = time.monotonic_ns()
    terminal.press(HOTKEY)
    terminal.wait_idle()
    pre, order = log.order_pair(start, terminal)
    return start, pre, order


def timed_bare(terminal, log, bare):
    start = time.monotonic_ns()
    bare.send_both()
    terminal.wait_idle()
    pre, order = log.order_pair(start, terminal)
    return start, pre, order


def segments(start, pre, order):
    """Microseconds: to the pre-check's first byte, the pre-check at the
    server, between its reply and the order's first byte, the order at the
    server, and in all."""
    return (
        (pre["first_byte_ns"] - start) / 1000,
        (pre["reply_end_ns"] - pre["first_byte_ns"]) / 1000,
        (order["first_byte_ns"] - pre["reply_end_ns"]) / 1000,
        (order["reply_end_ns"] - order["first_byte_ns"]) / 1000,
        (order["reply_end_ns"] - start) / 1000,
    )


def measure(bin_dir, orders, pairs):
    with tempfile.TemporaryDirectory() as work:
        fake, port, log = start_fake(bin_dir, work, orders)
        terminal = floor = None
        try:
            terminal = start_program(bin_dir, work, port)
            terminal.wait_text(b"press c to connect")
            terminal.press(b"c")
            # Down selects a position once the connect has brought them; the
            # program then subscribes to its quote, which prices the hotkey.
            log.wait_for(MARKET_DATA, terminal, lambda: terminal.press(b"j"))
            # The replay drawn: 5,000 orders take a while.
            terminal.wait_idle(0.5)
            _, pre, order = timed_key(terminal, log)
            bare = BareCurl(f"http://127.0.0.1:{port}", pre, order)
            timed_bare(terminal, log, bare)
            floor = TerminalFloor()
            key_parts, bare_parts, ratios, floors = [], [], [], []
            for i in range(pairs):
                floors.append(floor.delivery_us())
                runs = [timed_bare, timed_key] if i % 2 == 0 else [timed_key, timed_bare]
                done = {}
                for run in runs:
                    args = (terminal, log, bare) if run is timed_bare else (terminal, log)
                    done[run] = segments(*run(*args))
                key_parts.append(done[timed_key])
                bare_parts.append(done[timed_bare])
                ratios.append(done[timed_key][-1] / done[timed_bare][-1])
        finally:
            if floor:
                floor.close()
            if terminal:
                terminal.quit()
            fake.send_signal(signal.SIGTERM)
            fake.wait()
    return key_parts, bare_parts, ratios, floors


def report(orders, key_parts, bare_parts, ratios, floors):
    names = ["to pre-check", "pre-check at server", "pre-check to order", "order at server", "in all"]
    print(f"\n{orders} orders held, {len(ratios)} pairs, medians in us:")
    print(f"  {'':20} {'key':>8} {'bare':>8} {'key-bare':>9}")
    for i, name in enumerate(names):
        key = statistics.median(p[i] for p in key_parts)
        plain = statistics.median(p[i] for p in bare_parts)
        print(f"  {name:20} {key:8.0f} {plain:8.0f} {key - plain:9.0f}")
    floor = statistics.median(floors)
    print(f"  {'terminal delivery':20} {floor:8.0f}   (a byte through a pseudo-terminal to a reader)")
    median, low, high = median_interval(ratios)
    print(f"  95% interval of the median ratio: {low:.2f}-{high:.2f}x")
    # The same pairs with the terminal's delivery of that pair taken off the key.
    own = statistics.median(
        (key[-1] - floor) / plain[-1] for key, plain, floor in zip(key_parts, bare_parts, floors)
    )
    print(f"  less the terminal's delivery: {own:.2f}x")
    what = f"hotkey from the key with {orders:,} orders / two bare libcurl POSTs"
    return goal_line(what, median, GOAL, interval=(low, high))


def main():
    bin_dir = sys.argv[1] if len(sys.argv) > 1 else "build/release/bin"
    pairs = int(sys.argv[2]) if len(sys.argv) > 2 else 150
    lines = [report(orders, *measure(bin_dir, orders, pairs)) for orders in (3, 5000)]
    print()
    for line in lines:
        print(line)


if __name__ == "__main__":
    main()
