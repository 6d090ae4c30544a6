#!/usr/bin/env python3
"""File transfer benchmarks: dialterm receiving a ZMODEM download from a
loopback TCP host whose every caller gets `sz -q FILE`, the built binary in an
80 x 25 tmux pane with --com2 tcp:127.0.0.1:PORT.

  full   a 16 MiB file at --pace none: MB/s, and CPU per MiB of dialterm
         (all its threads) and of its rz child; beside it, in the same run,
         `sz | rz` directly over a loopback socket (socat on both ends), the
         same file, the same measure
  paced  a 64 KiB file of printable text (nothing for ZMODEM to escape) at
         --pace 2400: the time against bytes x 10 / 2400

The time is from the file's first appearance in the download directory to its
last byte there; the full measure runs --runs times (5) and gives each run and
the median. CPU comes from /proc/PID/stat, in clock ticks (10 ms): over a
16 MiB run that is about 0.6 ms per MiB. Only the standard library; tmux, socat and lrzsz from Debian.

    python3 bench/transfer.py --dialterm build/bench/dialterm [--only full|paced]
"""
import argparse
import os
import random
import shutil
import socket
import subprocess
import tempfile
import time

MIB = 1 << 20


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def clock_ticks():
    return os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    """utime + stime of the process, and of its reaped children."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    own = (int(fields[11]) + int(fields[12])) / clock_ticks()
    children = (int(fields[13]) + int(fields[14])) / clock_ticks()
    return own, children


def wait_for_file(path, size, timeout):
    """Seconds from the file's first appearance until it holds size bytes."""
    deadline = time.monotonic() + timeout
    first = None
    while time.monotonic() < deadline:
        if os.path.exists(path):
            if first is None:
                first = time.monotonic()
            if os.path.getsize(path) >= size:
                return time.monotonic() - first
        time.sleep(0.0005)
    raise RuntimeError(f"{path} did not reach {size} bytes in {timeout} s")


def sz_host(directory, name):
    port = free_port()
    host = subprocess.Popen(
        ["socat", f"TCP-LISTEN:{port},bind=127.0.0.1,reuseaddr",
         f"EXEC:sz -q {name}"], cwd=directory, stderr=subprocess.DEVNULL)
    for _ in range(200):
        try:
            socket.create_connection(("127.0.0.1", port), timeout=0.1).close()
            break
        except OSError:
            time.sleep(0.01)
    host.wait()  # the probe was its caller: listen again for the real one
    host = subprocess.Popen(
        ["socat", f"TCP-LISTEN:{port},bind=127.0.0.1,reuseaddr",
         f"EXEC:sz -q {name}"], cwd=directory, stderr=subprocess.DEVNULL)
    time.sleep(0.2)
    return host, port


def dialterm_download(dialterm, work, name, size, pace, timeout):
    downloads = os.path.join(work, "dl-" + pace)
    os.makedirs(downloads)
    host, port = sz_host(work, name)
    socket_name = f"dialterm-transfer-bench-{os.getpid()}"
    pidfile = os.path.join(work, "pid")
    command = (f"echo $$ > {pidfile}; exec {dialterm} --com2 tcp:127.0.0.1:{port} "
               f"--pace {pace} --download-dir {downloads} 2>/dev/null")
    subprocess.run(["tmux", "-L", socket_name, "-f", "/dev/null", "new-session", "-d", "-x", "80",
                    "-y", "25", command], check=True)
    try:
        seconds = wait_for_file(os.path.join(downloads, name), size, timeout)
        with open(pidfile) as f:
            pid = int(f.read())
        # The rz child's CPU counts once it has been reaped.
        for _ in range(300):
            if subprocess.run(["pgrep", "-P", str(pid)], stdout=subprocess.DEVNULL).returncode != 0:
                break
            time.sleep(0.01)
        own, children = cpu_seconds(pid)
        ok = open(os.path.join(downloads, name), "rb").read() == open(os.path.join(work, name), "rb").read()
        return seconds, own, children, ok
    finally:
        subprocess.run(["tmux", "-L", socket_name, "kill-server"], stderr=subprocess.DEVNULL)
        host.kill()
        host.wait()


def direct_download(work, name, size, timeout):
    downloads = os.path.join(work, "dl-direct")
    os.makedirs(downloads)
    host, port = sz_host(work, name)
    start = time.monotonic()
    receiver = subprocess.Popen(["socat", f"TCP:127.0.0.1:{port}", "EXEC:rz -q -y"], cwd=downloads,
                                stderr=subprocess.DEVNULL)
    try:
        seconds = wait_for_file(os.path.join(downloads, name), size, timeout)
        receiver.wait(timeout)
        ok = open(os.path.join(downloads, name), "rb").read() == open(os.path.join(work, name), "rb").read()
        return seconds, time.monotonic() - start, ok
    finally:
        receiver.kill()
        host.kill()
        host.wait()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--dialterm", default="build/bench/dialterm")
    parser.add_argument("--only", default="full,paced")
    parser.add_argument("--runs", type=int, default=5, help="of the full measure; the median is given")
    args = parser.parse_args()
    dialterm = os.path.abspath(args.dialterm)
    only = args.only.split(",")
    work = tempfile.mkdtemp(prefix="dialterm-transfer-bench-")
    try:
        if "full" in only:
            with open(os.path.join(work, "big.bin"), "wb") as f:
                f.write(random.Random(19).randbytes(16 * MIB))
            runs = []
            for run in range(args.runs):
                direct, _, direct_ok = direct_download(work, "big.bin", 16 * MIB, 120)
                seconds, own, children, ok = dialterm_download(dialterm, work, "big.bin", 16 * MIB, "none", 120)
                shutil.rmtree(os.path.join(work, "dl-direct"))
                shutil.rmtree(os.path.join(work, "dl-none"))
                runs.append((seconds, direct, own, children, ok and direct_ok))
                print(f"  run {run + 1}: dialterm {16 / seconds:6.1f} MiB/s, sz | rz {16 / direct:6.1f} MiB/s, "
                      f"{direct / seconds * 100:4.0f}%, CPU per MiB {own / 16 * 1000:.1f} + {children / 16 * 1000:.1f} ms"
                      f"{'' if ok and direct_ok else '  FILES DIFFER'}")
            median = lambda values: sorted(values)[len(values) // 2]
            seconds = median([r[0] for r in runs])
            direct = median([r[1] for r in runs])
            print(f"16 MiB ZMODEM download at --pace none over a TCP line, median of {args.runs}")
            print(f"  dialterm      {16 / seconds:7.1f} MiB/s  CPU per MiB: dialterm "
                  f"{median([r[2] for r in runs]) / 16 * 1000:.1f} ms, its rz {median([r[3] for r in runs]) / 16 * 1000:.1f} ms")
            print(f"  sz | rz       {16 / direct:7.1f} MiB/s")
            print(f"  dialterm / direct: {median([r[1] / r[0] for r in runs]) * 100:.0f}%  "
                  f"{'all identical' if all(r[4] for r in runs) else 'FILES DIFFER'}")
        if "paced" in only:
            text = random.Random(24).choices(b"abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,", k=64 * 1024)
            with open(os.path.join(work, "text.txt"), "wb") as f:
                f.write(bytes(text))
            expected = 64 * 1024 * 10 / 2400
            seconds, own, children, ok = dialterm_download(dialterm, work, "text.txt", 64 * 1024, "2400",
                                                           expected * 2)
            print("64 KiB ZMODEM download at --pace 2400")
            print(f"  {seconds:.1f} s against bytes x 10 / 2400 = {expected:.1f} s: "
                  f"{(seconds / expected - 1) * 100:+.1f}%  {'identical' if ok else 'DIFFERENT'}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
