#!/usr/bin/env python3
"""Whole-process benchmarks: dialterm, picocom, minicom and cat, each in an
80 x 25 tmux pane on a pseudo-terminal, measured from the outside.

flood    1 MiB of 80-character CR LF lines into the pty; wall time until the
         last line is on the pane, and user-space instructions per byte
         (callgrind: a whole run with the flood minus a whole run silent for
         as long).
idle     CPU time and context switches (all threads) over a silent stretch.
latency  one byte into the pty until tmux has output for the pane (control
         mode), median of 50; in client mode the byte and a CR, as a host
         line shows when it ends.
memory   peak RSS (VmHWM) after start and after the flood.

Only the standard library; tmux, valgrind, picocom and minicom from Debian.
"""
import argparse
import os
import queue
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import tty

INIT_STRING = b"ate0 s7=70 s11=55 v1 x1 s0=0\r"
MARKER = "FLOOD-ENDS-HERE"


def flood_bytes(total):
    lines = []
    size = 0
    n = 0
    while size + 82 <= total:
        text = f"{n:06d} " + "".join(chr(33 + (n + i) % 90) for i in range(73))
        lines.append(text.encode() + b"\r\n")
        size += 82
        n += 1
    last = (MARKER + " " * 80)[:80]
    lines[-1] = last.encode() + b"\r\n"
    return b"".join(lines)


class Tmux:
    """A tmux server of our own with one 80 x 25 pane."""

    def __init__(self, workdir, command):
        self.socket = os.path.join(workdir, "tmux.sock")
        self.run("-f", "/dev/null", "new-session", "-d", "-s", "b", "-x", "80", "-y", "25",
                 f"cd {workdir} && {command}")
        self.run("set-option", "-g", "window-size", "manual")
        self.run("set-option", "-g", "remain-on-exit", "on")
        self.control = None

    def run(self, *args):
        return subprocess.run(["tmux", "-S", self.socket, *args], check=True,
                              capture_output=True, text=True).stdout

    def capture(self):
        return self.run("capture-pane", "-p", "-t", "b")

    def pane_pid(self):
        return int(self.run("display-message", "-p", "-t", "b", "#{pane_pid}").strip())

    def send_keys(self, *keys):
        self.run("send-keys", "-t", "b", *keys)

    def wait_for(self, text, timeout_s=30.0, interval_s=0.001):
        deadline = time.monotonic() + timeout_s
        while time.monotonic() < deadline:
            if text in self.capture():
                return True
            time.sleep(interval_s)
        return False

    def attach_control(self):
        """A control-mode client; its %output lines arrive in self.outputs."""
        self.control = subprocess.Popen(["tmux", "-S", self.socket, "-C", "attach", "-t", "b"],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.outputs = queue.Queue()

        def reader():
            for line in self.control.stdout:
                if line.startswith(b"%output"):
                    self.outputs.put(time.perf_counter())

        threading.Thread(target=reader, daemon=True).start()

    def kill(self):
        if self.control:
            self.control.stdin.close()
            self.control.wait()
        subprocess.run(["tmux", "-S", self.socket, "kill-server"], capture_output=True)


def threads_of(pid):
    try:
        return os.listdir(f"/proc/{pid}/task")
    except FileNotFoundError:
        return []


def cpu_and_switches(pid):
    """CPU time in ns and context switches, summed over the process's threads."""
    cpu_ns = 0
    switches = 0
    for tid in threads_of(pid):
        try:
            with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                cpu_ns += int(f.read().split()[0])
            with open(f"/proc/{pid}/task/{tid}/status") as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        switches += int(line.split()[1])
        except FileNotFoundError:
            pass
    return cpu_ns, switches


def peak_rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def wait_until(predicate, timeout_s=30.0):
    deadline = time.monotonic() + timeout_s
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(0.01)
    return False


class Subject:
    """One program in a pane, wired to a pty whose other side we write."""

    name = ""

    def __init__(self, args, workdir, valgrind=None):
        self.args = args
        self.workdir = workdir
        self.valgrind = valgrind
        self.tmux = None
        self.fd = -1

    def prefix(self, env=""):
        # The environment first: valgrind follows no exec.
        return f"exec env {env} {self.valgrind or ''} "

    def command(self):
        raise NotImplementedError

    def start(self):
        self.tmux = Tmux(self.workdir, self.command())
        self.pid = self.tmux.pane_pid()
        self.ready()

    def ready(self):
        pass

    def stop(self):
        if self.tmux:
            self.tmux.kill()
        if self.fd >= 0:
            os.close(self.fd)

    def write(self, data):
        view = memoryview(data)
        while view:
            written = os.write(self.fd, view)
            view = view[written:]


class Dialterm(Subject):
    """dialterm with its own pty on COM2, linked in the work directory; or,
    with modem_host set, the built-in modem dialled to a silent TCP host."""

    def __init__(self, args, workdir, valgrind=None, client=False, modem_host=None):
        super().__init__(args, workdir, valgrind)
        self.client = client
        self.modem_host = modem_host
        self.name = "dialterm (client)" if client else "dialterm"

    def command(self):
        line = "--modem-raw" if self.modem_host else "--com2 pty:com2 --pace none"
        return f"{self.prefix('LANG=C.UTF-8')}{self.args.dialterm} {line} 2>stderr"

    def ready(self):
        if self.modem_host:
            if not self.tmux.wait_for("Text", 60):
                raise RuntimeError("dialterm did not come up: " + self.tmux.capture())
            self.tmux.send_keys(f"ATDT 127.0.0.1:{self.modem_host}", "Enter")
            if not self.tmux.wait_for("CONNECT", 60):
                raise RuntimeError("the modem did not connect: " + self.tmux.capture())
            return
        link = os.path.join(self.workdir, "com2")
        if not wait_until(lambda: os.path.exists(link), 60):
            raise RuntimeError("dialterm made no pty: " + open(os.path.join(self.workdir, "stderr")).read())
        self.fd = os.open(link, os.O_RDWR | os.O_NOCTTY)
        received = b""
        deadline = time.monotonic() + 60
        os.set_blocking(self.fd, False)
        while INIT_STRING not in received and time.monotonic() < deadline:
            try:
                received += os.read(self.fd, 256)
            except BlockingIOError:
                time.sleep(0.01)
        os.set_blocking(self.fd, True)
        if INIT_STRING not in received:
            raise RuntimeError("dialterm sent no initialisation string")
        if self.client:
            # Mode menu, Client.
            self.tmux.send_keys("F10")
            self.tmux.wait_for("Dialing")
            self.tmux.send_keys("Right")
            self.tmux.wait_for("Client")
            self.tmux.send_keys("Down", "Enter")
            time.sleep(0.5 if not self.valgrind else 3)
            self.discard_output()

    def discard_output(self):
        os.set_blocking(self.fd, False)
        try:
            while os.read(self.fd, 4096):
                pass
        except BlockingIOError:
            pass
        os.set_blocking(self.fd, True)


class OnOurPty(Subject):
    """A program pointed at the slave of a pty whose master we hold."""

    def __init__(self, args, workdir, valgrind=None):
        super().__init__(args, workdir, valgrind)
        self.fd, self.slave = os.openpty()
        tty.setraw(self.slave)
        self.slave_path = os.ttyname(self.slave)

    def stop(self):
        super().stop()
        os.close(self.slave)


class Picocom(OnOurPty):
    name = "picocom"

    def command(self):
        return f"{self.prefix()}picocom -q -b 115200 {self.slave_path}"

    def ready(self):
        time.sleep(1 if not self.valgrind else 5)


class Minicom(OnOurPty):
    name = "minicom"

    def command(self):
        # No init string, no lock file, no colour: the plain terminal.
        return f"{self.prefix('TERM=screen')}minicom -o -w -D {self.slave_path} -b 115200"

    def ready(self):
        time.sleep(1.5 if not self.valgrind else 8)


class Cat(OnOurPty):
    name = "cat"

    def command(self):
        return f"{self.prefix()}cat {self.slave_path}"

    def ready(self):
        time.sleep(0.3)


def flood_wall(subject, data):
    start = time.perf_counter()
    subject.write(data)
    if not subject.tmux.wait_for(MARKER, 600):
        raise RuntimeError(f"{subject.name}: the last line never showed")
    return time.perf_counter() - start


def idle(subject, seconds):
    cpu0, sw0 = cpu_and_switches(subject.pid)
    time.sleep(seconds)
    cpu1, sw1 = cpu_and_switches(subject.pid)
    return (cpu1 - cpu0) / (seconds * 1e9) * 100, (sw1 - sw0) / seconds


def latency_ms(subject, samples):
    subject.tmux.attach_control()
    time.sleep(0.5)
    results = []
    for i in range(samples):
        time.sleep(0.05)
        while not subject.tmux.outputs.empty():
            subject.tmux.outputs.get()
        byte = bytes([ord("a") + i % 26])
        # Client mode shows a host line when its CR comes.
        if getattr(subject, "client", False):
            byte += b"\r"
        start = time.perf_counter()
        os.write(subject.fd, byte)
        try:
            seen = subject.tmux.outputs.get(timeout=5)
        except queue.Empty:
            continue
        results.append((seen - start) * 1000)
    return statistics.median(results) if results else float("nan")


def callgrind_total(path):
    """The Ir of a finished callgrind run."""
    if not wait_until(lambda: os.path.exists(path) and "totals:" in open(path).read(), 120):
        raise RuntimeError("callgrind wrote no totals to " + path)
    with open(path) as f:
        for line in f:
            if line.startswith("totals:"):
                return int(line.split()[1])


def callgrind_run(cls, args, data, flood_s, **kw):
    """Total Ir of a run under callgrind: start, a settling pause, then the
    flood (data) or a silent stretch of flood_s, then SIGTERM. Returns the
    instructions and how long the flood took."""
    workdir = tempfile.mkdtemp(prefix="dialterm-bench-")
    out = os.path.join(workdir, "cg")
    # Fair scheduling gives the CPU thread its turns: without it a flood can
    # outrun the program under valgrind and overflow its receive ring.
    valgrind = f"valgrind --tool=callgrind --fair-sched=yes --callgrind-out-file={out} -q"
    subject = cls(args, workdir, valgrind=valgrind, **kw)
    try:
        subject.start()
        time.sleep(2)
        start = time.perf_counter()
        if data:
            subject.write(data)
            if not subject.tmux.wait_for(MARKER, 1200, interval_s=0.05):
                raise RuntimeError(f"{subject.name} under callgrind: the last line never showed")
        else:
            time.sleep(flood_s)
        elapsed = time.perf_counter() - start
        os.kill(subject.pid, 15)
        return callgrind_total(out), elapsed
    finally:
        subject.stop()
        shutil.rmtree(workdir, ignore_errors=True)


def instructions_per_byte(cls, args, data, **kw):
    """User-space instructions of a flooded run minus those of a silent run
    of the same length, per byte."""
    flooded, elapsed = callgrind_run(cls, args, data, 0, **kw)
    silent, _ = callgrind_run(cls, args, b"", elapsed, **kw)
    return (flooded - silent) / len(data)


def measure(cls, args, data, **kw):
    workdir = tempfile.mkdtemp(prefix="dialterm-bench-")
    subject = cls(args, workdir, **kw)
    row = {"name": subject.name}
    try:
        subject.start()
        time.sleep(1)
        row["rss_start"] = peak_rss_kib(subject.pid)
        row["idle_cpu"], row["idle_wakeups"] = idle(subject, args.idle_seconds)
        row["latency"] = latency_ms(subject, args.latency_samples)
        subject.tmux.control.stdin.close()
        subject.tmux.control.wait()
        subject.tmux.control = None
        row["wall"] = flood_wall(subject, data)
        row["rss_flood"] = peak_rss_kib(subject.pid)
    finally:
        subject.stop()
        shutil.rmtree(workdir, ignore_errors=True)
    if not args.no_callgrind and cls is not Cat:
        row["ipb"] = instructions_per_byte(cls, args, data, **kw)
    return row


def modem_idle(args):
    """dialterm connected through the built-in modem to a host that says nothing."""
    host = socket.socket()
    host.bind(("127.0.0.1", 0))
    host.listen(1)
    workdir = tempfile.mkdtemp(prefix="dialterm-bench-")
    subject = Dialterm(args, workdir, modem_host=host.getsockname()[1])
    accepted = []
    threading.Thread(target=lambda: accepted.append(host.accept()), daemon=True).start()
    try:
        subject.start()
        time.sleep(1)
        return idle(subject, args.idle_seconds)
    finally:
        subject.stop()
        for connection, _ in accepted:
            connection.close()
        host.close()
        shutil.rmtree(workdir, ignore_errors=True)


def fmt(value, spec):
    width = int(spec.split(".")[0].rstrip("df"))
    return f"{'-':>{width}}" if value is None else format(value, spec)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--dialterm", default="build/bench/dialterm")
    parser.add_argument("--flood-kib", type=int, default=1024)
    parser.add_argument("--idle-seconds", type=float, default=10)
    parser.add_argument("--latency-samples", type=int, default=50)
    parser.add_argument("--no-callgrind", action="store_true")
    parser.add_argument("--only", help="comma-separated: dialterm,client,modem,picocom,minicom,cat")
    args = parser.parse_args()
    args.dialterm = os.path.abspath(args.dialterm)
    data = flood_bytes(args.flood_kib * 1024)
    chosen = (args.only or "dialterm,client,modem,picocom,minicom,cat").split(",")
    runs = {
        "dialterm": lambda: measure(Dialterm, args, data),
        "client": lambda: measure(Dialterm, args, data, client=True),
        "picocom": lambda: measure(Picocom, args, data),
        "minicom": lambda: measure(Minicom, args, data),
        "cat": lambda: measure(Cat, args, data),
    }
    rows = []
    for key in chosen:
        if key == "modem":
            cpu, wakeups = modem_idle(args)
            rows.append({"name": "dialterm (modem, idle only)", "idle_cpu": cpu, "idle_wakeups": wakeups})
        elif key in runs:
            if key in ("picocom", "minicom") and not shutil.which(key):
                print(f"{key} is not installed (scripts/install-deps)", file=sys.stderr)
                continue
            rows.append(runs[key]())
        print(f"  measured {rows[-1]['name']}", file=sys.stderr, flush=True)

    print(f"\nflood: {len(data)} bytes of 80-character CR LF lines; idle: {args.idle_seconds:g} s; "
          f"latency: median of {args.latency_samples}")
    header = (f"{'program':<28} {'flood s':>8} {'instr/B':>8} {'idle %cpu':>9} {'wakeups/s':>9} "
              f"{'latency ms':>10} {'RSS start':>9} {'RSS flood':>9}")
    print(header)
    print("-" * len(header))
    for r in rows:
        print(f"{r['name']:<28} {fmt(r.get('wall'), '8.3f')} {fmt(r.get('ipb'), '8.0f')} "
              f"{fmt(r.get('idle_cpu'), '9.2f')} {fmt(r.get('idle_wakeups'), '9.1f')} "
              f"{fmt(r.get('latency'), '10.2f')} {fmt(r.get('rss_start'), '8d') + 'K':>9} "
              f"{fmt(r.get('rss_flood'), '8d') + 'K':>9}")


if __name__ == "__main__":
    main()
