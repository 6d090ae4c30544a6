#!/usr/bin/env python3
"""Whole-process benchmarks: dialterm, picocom, minicom and cat, each in an
80 x 25 tmux pane, fed through a pseudo-terminal (or, for dialterm's TCP line
and built-in modem, a loopback TCP host of ours) and measured from outside.

Subjects (--only, comma-separated):
  dialterm  dialterm --com2 pty:LINK --pace none, terminal mode
  paced     the same at --pace 115200 (a character per 86.8 us)
  client    as dialterm, in client mode (F10, Mode, Client)
  tcp       dialterm --com2 tcp:127.0.0.1:PORT --pace none; our host listens
  modem     dialterm's built-in modem (telnet), --pace none, dialling
            ATDT5550100 with --phonebook 5550100=127.0.0.1:PORT
  device    dialterm --com2 DEVICE (--device, /dev/ttyS0 by default)
  devpty    the serial device line on the slave of a pty of ours
  picocom   picocom -q -b 115200 PTY
  minicom   minicom -o -w -D PTY -b 115200
  cat       cat PTY

Columns of the main table (a '-' where a measure does not apply or was left
out with --skip):
  rate %cpu     CPU time of all threads over wall time while a feeder writes
                16 bytes every 1.389 ms (11520 B/s, 115200 bps 8N1) for
                --rate-seconds, until the last line is on the pane
  rate sw/KiB   voluntary + involuntary context switches of all threads in
                that run, per KiB received
  flood s       1 MiB of 80-character CR LF lines written as fast as the
                line takes them; wall time until the last line is on the pane
  us/KiB        CPU time of all threads in the flood, microseconds per KiB
  sw/KiB        context switches of all threads in the flood, per KiB
  instr/B       user-space instructions per byte (callgrind: a whole run with
                the flood minus a whole run silent for as long), all threads;
                the main thread's alone is listed under the table
  idle %cpu     CPU time of all threads over a silent --idle-seconds, which
                begins once a whole second has passed without a context
                switch (at most 15 s after start)
  wake/s        context switches of all threads in that silent stretch, per s
  lat ms        one byte written until tmux has output for the pane (control
  p90             mode), median and 90th percentile of --latency-samples; in
                client mode the byte and a CR, as a host line shows when it ends
  RSS start     peak RSS (VmHWM) a second after start
  RSS end       peak RSS after every measure

The second table has the rate run and the flood per thread (threads grouped
by name; the process's main thread is dialterm's CPU): CPU microseconds,
voluntary and involuntary context switches, each per KiB received; and the
threads that woke in the silent stretch, per second.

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
# The rate run ends with a line of its own, so that the flood after it
# does not find its last line already on the pane.
RATE_MARKER = "RATE-ENDS-HERE"
PHONE_NUMBER = "5550100"
RATE_CHUNK = 16
RATE_BYTES_PER_S = 11520
MEASURES = ("idle", "latency", "rate", "flood", "callgrind")


def flood_bytes(total, marker=MARKER):
    lines = []
    size = 0
    n = 0
    while size + 82 <= total:
        text = f"{n:06d} " + "".join(chr(33 + (n + i) % 90) for i in range(73))
        lines.append(text.encode() + b"\r\n")
        size += 82
        n += 1
    last = (marker + " " * 80)[:80]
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

    def detach_control(self):
        if self.control:
            self.control.stdin.close()
            self.control.wait()
            self.control = None

    def kill(self):
        self.detach_control()
        subprocess.run(["tmux", "-S", self.socket, "kill-server"], capture_output=True)


def thread_counters(pid):
    """Per thread id: its name, CPU ns, voluntary and involuntary switches."""
    counters = {}
    try:
        tids = os.listdir(f"/proc/{pid}/task")
    except FileNotFoundError:
        return counters
    for tid in tids:
        base = f"/proc/{pid}/task/{tid}"
        try:
            with open(f"{base}/schedstat") as f:
                cpu_ns = int(f.read().split()[0])
            voluntary = involuntary = 0
            name = ""
            with open(f"{base}/status") as f:
                for line in f:
                    if line.startswith("Name:"):
                        name = line.split(None, 1)[1].strip()
                    elif line.startswith("voluntary_ctxt_switches"):
                        voluntary = int(line.split()[1])
                    elif line.startswith("nonvoluntary_ctxt_switches"):
                        involuntary = int(line.split()[1])
        except (FileNotFoundError, ProcessLookupError):
            continue
        if int(tid) == pid:
            name = "main"
        counters[tid] = (name, cpu_ns, voluntary, involuntary)
    return counters


def per_thread_delta(before, after):
    """By thread name: CPU ns, voluntary and involuntary switches between two
    snapshots. A thread that ended between them is not counted."""
    grouped = {}
    for tid, (name, cpu, vol, invol) in after.items():
        _, cpu0, vol0, invol0 = before.get(tid, (name, 0, 0, 0))
        total = grouped.setdefault(name, [0, 0, 0])
        total[0] += cpu - cpu0
        total[1] += vol - vol0
        total[2] += invol - invol0
    return grouped


def totals(grouped):
    cpu = sum(v[0] for v in grouped.values())
    switches = sum(v[1] + v[2] for v in grouped.values())
    return cpu, switches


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
    """One program in a pane; write() puts bytes on its line."""

    name = ""
    measures = MEASURES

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


def wait_for_init(read, what):
    """Reads with read() until dialterm's initialisation string has come."""
    received = b""
    deadline = time.monotonic() + 60
    while INIT_STRING not in received and time.monotonic() < deadline:
        chunk = read()
        if chunk is None:
            time.sleep(0.01)
        else:
            received += chunk
    if INIT_STRING not in received:
        raise RuntimeError(f"dialterm sent no initialisation string on {what}")


class Dialterm(Subject):
    """dialterm with its own pty on COM2, linked in the work directory."""

    def __init__(self, args, workdir, valgrind=None, client=False, pace="none"):
        super().__init__(args, workdir, valgrind)
        self.client = client
        self.pace = pace
        self.name = "dialterm (client)" if client else "dialterm"
        if pace != "none":
            self.name += f" --pace {pace}"
            self.measures = ("latency", "rate")

    def line_options(self):
        return f"--com2 pty:com2 --pace {self.pace}"

    def command(self):
        return f"{self.prefix('LANG=C.UTF-8')}{self.args.dialterm} {self.line_options()} 2>stderr"

    def ready(self):
        link = os.path.join(self.workdir, "com2")
        if not wait_until(lambda: os.path.exists(link), 60):
            raise RuntimeError("dialterm made no pty: " + open(os.path.join(self.workdir, "stderr")).read())
        self.fd = os.open(link, os.O_RDWR | os.O_NOCTTY)
        self.discard_until_init()
        if self.client:
            # Mode menu, Client.
            self.tmux.send_keys("F10")
            self.tmux.wait_for("Dialing")
            self.tmux.send_keys("Right")
            self.tmux.wait_for("Client")
            self.tmux.send_keys("Down", "Enter")
            time.sleep(0.5 if not self.valgrind else 3)
            self.discard_output()

    def discard_until_init(self):
        os.set_blocking(self.fd, False)

        def read():
            try:
                return os.read(self.fd, 256)
            except BlockingIOError:
                return None

        try:
            wait_for_init(read, "its pty")
        finally:
            os.set_blocking(self.fd, True)

    def discard_output(self):
        os.set_blocking(self.fd, False)
        try:
            while os.read(self.fd, 4096):
                pass
        except BlockingIOError:
            pass
        os.set_blocking(self.fd, True)


class Host:
    """A loopback TCP host that takes one connection, drains what comes from
    it (telnet negotiation included: the flood has no 0xFF to escape) and
    sends what it is given."""

    def __init__(self):
        self.listener = socket.socket()
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.listener.settimeout(120)
        self.port = self.listener.getsockname()[1]
        self.connection = None
        self.received = b""
        self.lock = threading.Lock()
        self.accepted = threading.Event()
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        try:
            self.connection, _ = self.listener.accept()
        except OSError:
            return
        self.accepted.set()
        while True:
            try:
                chunk = self.connection.recv(4096)
            except OSError:
                return
            if not chunk:
                return
            with self.lock:
                self.received = (self.received + chunk)[-4096:]

    def take_received(self):
        with self.lock:
            chunk, self.received = self.received, b""
        return chunk or None

    def close(self):
        if self.connection:
            try:
                self.connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            self.connection.close()
        self.listener.close()


class DialtermTcp(Dialterm):
    """dialterm with a raw TCP line to our host."""

    def __init__(self, args, workdir, valgrind=None):
        super().__init__(args, workdir, valgrind)
        self.name = "dialterm (tcp)"
        self.host = Host()

    def line_options(self):
        return f"--com2 tcp:127.0.0.1:{self.host.port} --pace none"

    def ready(self):
        if not self.host.accepted.wait(60):
            raise RuntimeError("dialterm did not connect: " + self.tmux.capture())
        wait_for_init(self.host.take_received, "its TCP line")

    def write(self, data):
        self.host.connection.sendall(data)

    def stop(self):
        super().stop()
        self.host.close()


class DialtermModem(DialtermTcp):
    """dialterm's built-in modem, telnet, dialled through the phone book to
    our host."""

    def __init__(self, args, workdir, valgrind=None):
        super().__init__(args, workdir, valgrind)
        self.name = "dialterm (modem)"

    def line_options(self):
        return f"--phonebook {PHONE_NUMBER}=127.0.0.1:{self.host.port} --pace none"

    def ready(self):
        if not self.tmux.wait_for("Text", 60):
            raise RuntimeError("dialterm did not come up: " + self.tmux.capture())
        self.tmux.send_keys(f"ATDT{PHONE_NUMBER}", "Enter")
        if not self.tmux.wait_for("CONNECT", 60) or not self.host.accepted.wait(60):
            raise RuntimeError("the modem did not connect: " + self.tmux.capture())
        time.sleep(0.5 if not self.valgrind else 3)
        self.host.take_received()


class DialtermDevice(Dialterm):
    """dialterm on a serial device line: the device named by --device, or
    (on_pty) the slave of a pty of ours."""

    measures = ("idle",)

    def __init__(self, args, workdir, valgrind=None, on_pty=False):
        super().__init__(args, workdir, valgrind)
        self.slave = -1
        if on_pty:
            self.fd, self.slave = os.openpty()
            tty.setraw(self.slave)
            self.device = os.ttyname(self.slave)
            self.name = "dialterm (device on a pty)"
        else:
            self.device = args.device
            self.name = f"dialterm ({args.device})"
        self.measures = ("idle",)

    def line_options(self):
        return f"--com2 {self.device}"

    def ready(self):
        if not self.tmux.wait_for("Text", 60):
            raise RuntimeError("dialterm did not come up: " + self.tmux.capture() +
                               open(os.path.join(self.workdir, "stderr")).read())
        if self.fd >= 0:
            self.discard_until_init()

    def stop(self):
        super().stop()
        if self.slave >= 0:
            os.close(self.slave)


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
    measures = ("idle", "latency", "rate", "flood")

    def command(self):
        return f"{self.prefix()}cat {self.slave_path}"

    def ready(self):
        time.sleep(0.3)


def until_marker(subject, timeout_s, marker=MARKER):
    if not subject.tmux.wait_for(marker, timeout_s, interval_s=0.002):
        raise RuntimeError(f"{subject.name}: the last line never showed")


def flood(subject, data):
    """Wall time of the flood, and its CPU and switches by thread."""
    before = thread_counters(subject.pid)
    start = time.perf_counter()
    subject.write(data)
    until_marker(subject, 600)
    wall = time.perf_counter() - start
    return wall, per_thread_delta(before, thread_counters(subject.pid))


def at_line_rate(subject, seconds):
    """16 bytes every 1.389 ms for about `seconds`, then the time for the
    last line to show; CPU and switches by thread over that wall time."""
    period = RATE_CHUNK / RATE_BYTES_PER_S
    chunks = max(1, int(seconds / period))
    data = flood_bytes(chunks * RATE_CHUNK, RATE_MARKER)
    before = thread_counters(subject.pid)
    start = time.perf_counter()
    for i, offset in enumerate(range(0, len(data), RATE_CHUNK)):
        delay = start + i * period - time.perf_counter()
        if delay > 0:
            time.sleep(delay)
        subject.write(data[offset:offset + RATE_CHUNK])
    until_marker(subject, 60, RATE_MARKER)
    wall = time.perf_counter() - start
    return wall, len(data), per_thread_delta(before, thread_counters(subject.pid))


def settle(subject, quiet_s=1.0, timeout_s=15.0):
    """Waits until a whole quiet_s has passed without a context switch, as
    start-up work (a modem's initialisation, say) may still run."""
    deadline = time.monotonic() + timeout_s
    last = totals(per_thread_delta({}, thread_counters(subject.pid)))[1]
    while time.monotonic() < deadline:
        time.sleep(quiet_s)
        now = totals(per_thread_delta({}, thread_counters(subject.pid)))[1]
        if now == last:
            return
        last = now


def idle(subject, seconds):
    """CPU % and switches per second, and by thread, once start-up is over
    (or has gone on for 15 s)."""
    settle(subject)
    before = thread_counters(subject.pid)
    time.sleep(seconds)
    threads = per_thread_delta(before, thread_counters(subject.pid))
    cpu, switches = totals(threads)
    return cpu / (seconds * 1e9) * 100, switches / seconds, threads


def latency_ms(subject, samples):
    """Median and 90th percentile, in ms."""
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
        subject.write(byte)
        try:
            seen = subject.tmux.outputs.get(timeout=5)
        except queue.Empty:
            continue
        results.append((seen - start) * 1000)
    subject.tmux.detach_control()
    if len(results) < 2:
        return float("nan"), float("nan")
    return statistics.median(results), statistics.quantiles(results, n=10)[8]


def callgrind_totals(path):
    """The Ir of a finished callgrind run that kept each thread apart: of
    all threads, and of the main thread (the first, dialterm's CPU)."""
    main_path = path + "-01"
    if not wait_until(lambda: os.path.exists(main_path) and "totals:" in open(main_path).read(),
                      120):
        raise RuntimeError("callgrind wrote no totals to " + main_path)
    time.sleep(0.5)  # the other threads' files are written with it
    directory, prefix = os.path.split(path)
    totals = {}
    for name in sorted(os.listdir(directory)):
        if not name.startswith(prefix + "-"):
            continue
        with open(os.path.join(directory, name)) as f:
            for line in f:
                if line.startswith("totals:"):
                    totals[name] = int(line.split()[1])
    return sum(totals.values()), totals.get(prefix + "-01", 0)


def callgrind_run(make, args, data, flood_s):
    """Ir of a run under callgrind: start, a settling pause, then the flood
    (data) or a silent stretch of flood_s, then SIGTERM. Returns the
    instructions of all threads and of the main thread, and how long the
    flood took."""
    workdir = tempfile.mkdtemp(prefix="dialterm-bench-")
    out = os.path.join(workdir, "cg")
    # Fair scheduling gives the CPU thread its turns: without it a flood can
    # outrun the program under valgrind and overflow its receive ring.
    valgrind = (f"valgrind --tool=callgrind --fair-sched=yes --separate-threads=yes "
                f"--callgrind-out-file={out} -q")
    subject = make(args, workdir, valgrind)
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
        return callgrind_totals(out), elapsed
    finally:
        subject.stop()
        shutil.rmtree(workdir, ignore_errors=True)


def instructions_per_byte(make, args, data):
    """User-space instructions of a flooded run minus those of a silent run
    of the same length, per byte: of all threads, and of the main thread."""
    (flooded, flooded_main), elapsed = callgrind_run(make, args, data, 0)
    (silent, silent_main), _ = callgrind_run(make, args, b"", elapsed)
    return (flooded - silent) / len(data), (flooded_main - silent_main) / len(data)


def measure(make, args, data, chosen):
    """One subject, made by make(args, workdir, valgrind), through the
    chosen measures it takes."""
    workdir = tempfile.mkdtemp(prefix="dialterm-bench-")
    subject = make(args, workdir, None)
    wanted = [m for m in MEASURES if m in chosen and m in subject.measures]
    row = {"name": subject.name, "threads": {}}
    try:
        subject.start()
        time.sleep(1)
        row["rss_start"] = peak_rss_kib(subject.pid)
        if "idle" in wanted:
            row["idle_cpu"], row["idle_wakeups"], threads = idle(subject, args.idle_seconds)
            row["threads"]["idle"] = (None, threads)
        if "latency" in wanted:
            row["latency"], row["latency_p90"] = latency_ms(subject, args.latency_samples)
        if "rate" in wanted:
            wall, size, threads = at_line_rate(subject, args.rate_seconds)
            cpu, switches = totals(threads)
            row["rate_cpu"] = cpu / (wall * 1e9) * 100
            row["rate_switches"] = switches / (size / 1024)
            row["threads"]["rate"] = (size, threads)
        if "flood" in wanted:
            row["wall"], threads = flood(subject, data)
            cpu, switches = totals(threads)
            row["flood_us"] = cpu / 1000 / (len(data) / 1024)
            row["flood_switches"] = switches / (len(data) / 1024)
            row["threads"]["flood"] = (len(data), threads)
        row["rss_end"] = peak_rss_kib(subject.pid)
    finally:
        subject.stop()
        shutil.rmtree(workdir, ignore_errors=True)
    if "callgrind" in wanted:
        row["ipb"], row["ipb_main"] = instructions_per_byte(make, args, data)
    return row


SUBJECTS = {
    "dialterm": lambda a, w, v: Dialterm(a, w, v),
    "paced": lambda a, w, v: Dialterm(a, w, v, pace="115200"),
    "client": lambda a, w, v: Dialterm(a, w, v, client=True),
    "tcp": lambda a, w, v: DialtermTcp(a, w, v),
    "modem": lambda a, w, v: DialtermModem(a, w, v),
    "device": lambda a, w, v: DialtermDevice(a, w, v),
    "devpty": lambda a, w, v: DialtermDevice(a, w, v, on_pty=True),
    "picocom": lambda a, w, v: Picocom(a, w, v),
    "minicom": lambda a, w, v: Minicom(a, w, v),
    "cat": lambda a, w, v: Cat(a, w, v),
}


def fmt(value, spec):
    width = int(spec.split(".")[0].rstrip("df"))
    return f"{'-':>{width}}" if value is None else format(value, spec)


def rss(value):
    return f"{'-':>9}" if value is None else f"{value:>8d}K"


def print_table(rows, args, data):
    print(f"\nflood: {len(data)} bytes of 80-character CR LF lines; line rate: {RATE_CHUNK} bytes "
          f"every {RATE_CHUNK / RATE_BYTES_PER_S * 1000:.3f} ms for {args.rate_seconds:g} s; "
          f"idle: {args.idle_seconds:g} s; latency: {args.latency_samples} samples")
    header = (f"{'program':<30} {'rate':>6} {'rate':>6} {'flood':>6} {'flood':>7} {'flood':>6} "
              f"{'instr':>6} {'idle':>5} {'idle':>6} {'lat':>5} {'lat':>5} {'RSS':>9} {'RSS':>9}\n"
              f"{'':<30} {'%cpu':>6} {'sw/KiB':>6} {'s':>6} {'us/KiB':>7} {'sw/KiB':>6} "
              f"{'/B':>6} {'%cpu':>5} {'wake/s':>6} {'ms':>5} {'p90':>5} {'start':>9} {'end':>9}")
    print(header)
    print("-" * len(header.split("\n")[0]))
    for r in rows:
        print(f"{r['name']:<30} {fmt(r.get('rate_cpu'), '6.2f')} {fmt(r.get('rate_switches'), '6.1f')} "
              f"{fmt(r.get('wall'), '6.3f')} {fmt(r.get('flood_us'), '7.0f')} "
              f"{fmt(r.get('flood_switches'), '6.2f')} {fmt(r.get('ipb'), '6.0f')} "
              f"{fmt(r.get('idle_cpu'), '5.2f')} {fmt(r.get('idle_wakeups'), '6.1f')} "
              f"{fmt(r.get('latency'), '5.2f')} {fmt(r.get('latency_p90'), '5.2f')} "
              f"{rss(r.get('rss_start'))} {rss(r.get('rss_end'))}")
    alone = [r for r in rows if r.get("ipb_main") is not None]
    if alone:
        print("\ninstr/B of the main thread alone (dialterm's CPU); under valgrind the threads"
              " take turns, so the\nother threads' share (dialterm's display) follows how many"
              " frames fit in the run")
        for r in alone:
            print(f"{r['name']:<30} {r['ipb_main']:>6.0f}")


def print_threads(rows, args):
    lines = []
    for r in rows:
        for run, (size, threads) in r["threads"].items():
            # The silent stretch per second, the others per KiB received.
            per = args.idle_seconds if size is None else size / 1024
            for name, (cpu, vol, invol) in sorted(threads.items(), key=lambda t: -t[1][0]):
                if not (vol or invol):
                    continue
                lines.append(f"{r['name']:<30} {run:<6} {name:<16} {cpu / 1000 / per:>8.1f} "
                             f"{vol / per:>8.2f} {invol / per:>8.2f}")
    if not lines:
        return
    print("\nper thread: CPU us and context switches per KiB received (idle: per second);"
          " threads that never ran are left out")
    header = f"{'program':<30} {'run':<6} {'thread':<16} {'cpu us':>8} {'vol sw':>8} {'invol sw':>8}"
    print(header)
    print("-" * len(header))
    print("\n".join(lines))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                     epilog="Subjects and columns: see the script's docstring.")
    parser.add_argument("--dialterm", default="build/bench/dialterm")
    parser.add_argument("--flood-kib", type=int, default=1024)
    parser.add_argument("--rate-seconds", type=float, default=10)
    parser.add_argument("--idle-seconds", type=float, default=10)
    parser.add_argument("--latency-samples", type=int, default=50)
    parser.add_argument("--device", default="/dev/ttyS0", help="the device of the 'device' subject")
    parser.add_argument("--no-callgrind", action="store_true", help="the same as --skip callgrind")
    parser.add_argument("--skip", default="", help="comma-separated measures to leave out: "
                        + ",".join(MEASURES))
    parser.add_argument("--only", help="comma-separated subjects: " + ",".join(SUBJECTS)
                        + " (all but device and devpty when not given)")
    args = parser.parse_args()
    args.dialterm = os.path.abspath(args.dialterm)
    data = flood_bytes(args.flood_kib * 1024)
    skipped = set(filter(None, args.skip.split(",")))
    if args.no_callgrind:
        skipped.add("callgrind")
    unknown = skipped - set(MEASURES)
    chosen_measures = [m for m in MEASURES if m not in skipped]
    default = [k for k in SUBJECTS if k not in ("device", "devpty")]
    if os.path.exists(args.device):
        default.append("device")
    chosen = args.only.split(",") if args.only else default
    unknown |= set(chosen) - set(SUBJECTS)
    if unknown:
        parser.error("unknown: " + ",".join(sorted(unknown)))
    rows = []
    for key in chosen:
        if key in ("picocom", "minicom") and not shutil.which(key):
            print(f"{key} is not installed (scripts/install-deps)", file=sys.stderr)
            continue
        rows.append(measure(SUBJECTS[key], args, data, chosen_measures))
        print(f"  measured {rows[-1]['name']}", file=sys.stderr, flush=True)
    print_table(rows, args, data)
    print_threads(rows, args)


if __name__ == "__main__":
    main()
