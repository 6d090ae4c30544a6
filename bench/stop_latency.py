#!/usr/bin/env python3
"""How long a host told to stop takes to stop on the page, at the UART's pace.

A bash host behind socat on a loopback port; dialterm at its defaults (2400
bps, paced) on a TCP line to it, in a tmux pane of its own. `seq 1 100000`
is typed on the input line; after a few seconds of output, Ctrl+C and Enter
go to the host, and the time until its prompt is back on the page is what a
user waits: whatever sits between the host and the program drains first, at
240 characters a second. The host's own socket send buffer is kept small
(socat's sndbuf), as its kernel would otherwise take the whole of seq's
output within the first second and the wait would be the host's, not ours.

    bench/stop_latency.py --dialterm build/dialterm [--run-for 5]
"""
import argparse
import os
import signal
import socket
import subprocess
import sys
import tempfile
import time


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dialterm", default="build/dialterm")
    parser.add_argument("--run-for", type=float, default=5.0, help="seconds of output before Ctrl+C")
    parser.add_argument("--limit", type=float, default=300.0, help="give up after this many seconds")
    parser.add_argument("--host-sndbuf", type=int, default=4096, help="the host socket's send buffer")
    args = parser.parse_args()

    port = free_port()
    host = subprocess.Popen(
        ["socat", f"TCP-LISTEN:{port},bind=127.0.0.1,reuseaddr,fork,sndbuf={args.host_sndbuf}",
         "EXEC:env PS1=host$ TERM=dumb bash --norc --noprofile -i,pty,stderr,setsid,sigint,sane"],
        start_new_session=True)
    tmux_socket = f"stop-latency-{os.getpid()}"
    tmux = ["tmux", "-L", tmux_socket]
    try:
        deadline = time.time() + 5
        while time.time() < deadline:
            try:
                socket.create_connection(("127.0.0.1", port), timeout=1).close()
                break
            except OSError:
                time.sleep(0.05)
        # That probe was a caller too; its shell ends with the connection.
        subprocess.run(tmux + ["-f", "/dev/null", "new-session", "-d", "-s", "s", "-x", "80", "-y", "25",
                               f"{os.path.abspath(args.dialterm)} --com2 tcp:127.0.0.1:{port}"], check=True)

        def screen():
            return subprocess.run(tmux + ["capture-pane", "-p", "-t", "s"], capture_output=True,
                                  text=True).stdout

        def wait_for(predicate, limit):
            end = time.time() + limit
            while time.time() < end:
                if predicate(screen()):
                    return True
                time.sleep(0.05)
            return False

        if not wait_for(lambda s: "host$" in s, 30):
            sys.exit("the host's prompt never came:\n" + screen())
        subprocess.run(tmux + ["send-keys", "-t", "s", "seq 1 100000", "Enter"], check=True)
        time.sleep(args.run_for)
        sent_at = time.time()
        subprocess.run(tmux + ["send-keys", "-t", "s", "C-c", "Enter"], check=True)
        # The prompt comes back on the last row of output once the host's
        # answer to Ctrl+C has made it through.
        stopped = wait_for(lambda s: any(row.startswith("host$") for row in s.splitlines()[-6:]
                                         if "seq" not in row), args.limit)
        waited = time.time() - sent_at
        print(f"{'stopped' if stopped else 'still running'} {waited:.1f} s after Ctrl+C "
              f"({args.run_for:.0f} s of output first)")
    finally:
        subprocess.run(tmux + ["kill-server"], capture_output=True)
        os.killpg(host.pid, signal.SIGKILL)
        host.wait()


if __name__ == "__main__":
    main()
