"""The real ostrelin-tui connected to fake-dxtrade, for the whole-process benches:
the fake with the given options, the program on a 160x48 pseudo-terminal (a
tmux pane of a server of its own) with a home of its own, connected with c."""

import os
import re
import shlex
import subprocess
import time

TIMEOUT_S = 60.0


def wait_for(check, what, timeout=TIMEOUT_S):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = check()
        if found:
            return found
        time.sleep(0.1)
    raise RuntimeError(f"timed out waiting for {what}")


def proc_status_kib(pid, names=("VmRSS", "VmHWM")):
    figures = {}
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            name, _, value = line.partition(":")
            if name in names:
                figures[name] = int(value.split()[0])
    return figures


class ConnectedProgram:
    """Use with `with`: on entry the program is connected and its pid known."""

    def __init__(self, bin_dir, work, name, fake_args):
        self.bin_dir = bin_dir
        self.home = os.path.join(work, name)
        self.fake_args = fake_args
        self.tmux = ["tmux", "-L", f"ostrelin-bench-{os.getpid()}-{name}"]
        self.fake = None
        self.pid = None

    def screen(self):
        return subprocess.run(
            self.tmux + ["capture-pane", "-p", "-t", "bench"], capture_output=True, text=True
        ).stdout

    def orders_shown(self):
        """The count in the orders table's title, once it shows."""
        found = re.search(r"Orders \((\d+)\)", self.screen())
        return int(found.group(1)) if found else None

    def __enter__(self):
        os.makedirs(os.path.join(self.home, "home"))
        self.fake_log = open(os.path.join(self.home, "fake.log"), "w")
        self.fake = subprocess.Popen(
            [os.path.join(self.bin_dir, "fake-dxtrade"), "--port", "0", *self.fake_args],
            stdout=self.fake_log,
            stderr=subprocess.DEVNULL,
        )
        try:
            self.start_program()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def start_program(self):
        log_path = os.path.join(self.home, "fake.log")
        port = wait_for(
            lambda: re.search(r" port (\d+)", open(log_path).read()), "fake-dxtrade's port"
        ).group(1)
        config = os.path.join(self.home, "config.toml")
        with open(config, "w") as f:
            f.write(
                f'[broker]\nbroker_type = "dxtrade"\nbase_url = "http://127.0.0.1:{port}/"\n'
                'username = "demo"\npassword = "demo-pass"\n'
                "[account]\nallow_live = false\n"
            )
        pid_file = os.path.join(self.home, "pid")
        home = self.home
        command = (
            f"echo $$ > {shlex.quote(pid_file)}; exec env HOME={shlex.quote(home + '/home')}"
            f" XDG_CONFIG_HOME={shlex.quote(home + '/xdg')} SECRET_BACKEND=file"
            f" SECRET_FILE_TEST_PATH={shlex.quote(home + '/keyring')}"
            f" SECRET_FILE_TEST_PASSWORD=bench"
            f" {shlex.quote(os.path.join(self.bin_dir, 'ostrelin-tui'))}"
            f" --config {shlex.quote(config)} 2>/dev/null"
        )
        subprocess.run(
            self.tmux + ["new-session", "-d", "-s", "bench", "-x", "160", "-y", "48", command],
            check=True,
        )
        wait_for(lambda: "press c to connect" in self.screen(), "the first frame")
        self.pid = int(open(pid_file).read())
        subprocess.run(self.tmux + ["send-keys", "-t", "bench", "c"], check=True)

    def send_keys(self, keys):
        subprocess.run(self.tmux + ["send-keys", "-t", "bench", keys], check=True)

    def signal_fake(self, signal):
        self.fake.send_signal(signal)

    def wait_orders(self, at_least):
        wait_for(
            lambda: (self.orders_shown() or 0) >= at_least, f"{at_least} orders on the screen"
        )

    def __exit__(self, *exc):
        if self.pid and os.path.exists(f"/proc/{self.pid}"):
            subprocess.run(self.tmux + ["send-keys", "-t", "bench", "q"])
            try:
                wait_for(lambda: not os.path.exists(f"/proc/{self.pid}"), "the program to quit", 10)
            except RuntimeError:
                pass
        subprocess.run(self.tmux + ["kill-server"], stderr=subprocess.DEVNULL)
        if self.fake:
            self.fake.terminate()
            self.fake.wait()
        self.fake_log.close()
        return False


def cpu_ns(pid):
    """CPU time of the process's live threads so far, in nanoseconds (schedstat)."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as stat:
                total += int(stat.read().split()[0])
        except FileNotFoundError:
            pass
    return total
