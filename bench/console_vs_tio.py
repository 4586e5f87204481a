#!/usr/bin/env python3
"""Side by side: tarnwell-cli monitor, tio and picocom on the same CRLF flood through a pty.

Each console opens the slave of a pseudo-terminal as its serial port, with a terminal of its own
as standard input and its output going to /dev/null (tio writes a byte at a time: on a terminal
this would measure the terminal). The flood is written into the port's master; a console has
read everything once nothing waits on the port any more. The programs take turns, round after
round, so a change in the machine's load falls on all of them; the ratios are of medians.

    bench/console_vs_tio.py build/tarnwell-cli [--mb 50] [--rounds 3] [--monitor-args '--raw']
"""

import argparse
import fcntl
import os
import shlex
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import termios
import time
import tty


def flood_bytes(megabytes):
    line = b"0123456789 the chip says hello, it is all fine here, nothing to see %08d\r\n"
    lines = []
    size = 0
    number = 0
    while size < megabytes * 1000 * 1000:
        text = line % number
        lines.append(text)
        size += len(text)
        number += 1
    return b"".join(lines)


def waiting_on_port(port_slave):
    return struct.unpack("i", fcntl.ioctl(port_slave, termios.FIONREAD, b"\0" * 4))[0]


def has_open(pid, port):
    try:
        fds = os.listdir(f"/proc/{pid}/fd")
    except OSError:
        return False
    for fd in fds:
        try:
            if os.readlink(f"/proc/{pid}/fd/{fd}") == port:
                return True
        except OSError:
            pass
    return False


def peak_rss_mib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024
    return float("nan")


def wait_until(condition, seconds, step):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(step)
    return False


def command(name, port, cli, monitor_args):
    if name == "monitor":
        return [cli, "monitor", "-p", port] + monitor_args
    if name == "tio":
        return ["tio", port]
    return ["picocom", port]


def run_once(name, flood, cli, monitor_args):
    port_master, port_slave = os.openpty()
    tty.setraw(port_slave)
    port = os.ttyname(port_slave)
    term_master, term_slave = os.openpty()
    with open(os.devnull, "wb") as null:
        child = subprocess.Popen(command(name, port, cli, monitor_args), stdin=term_slave,
                                 stdout=null, stderr=null, start_new_session=True)
    os.close(term_slave)
    try:
        if not wait_until(lambda: has_open(child.pid, port), 10, 0.01):
            raise RuntimeError(f"{name} did not open {port}")
        time.sleep(0.2)  # its settings of the line are made
        start = time.monotonic()
        view = memoryview(flood)
        while view:
            written = os.write(port_master, view[: 1 << 16])
            view = view[written:]
        if not wait_until(lambda: waiting_on_port(port_slave) == 0, 120, 0.0005):
            raise RuntimeError(f"{name} did not read the whole flood")
        elapsed = time.monotonic() - start
        peak = peak_rss_mib(child.pid)
    finally:
        child.send_signal(signal.SIGTERM)
        _, _, usage = os.wait4(child.pid, 0)
        os.close(port_master)
        os.close(port_slave)
        os.close(term_master)
    cpu = usage.ru_utime + usage.ru_stime
    return elapsed, cpu, peak


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("cli", help="the tarnwell-cli to measure")
    parser.add_argument("--mb", type=int, default=50, help="flood size in MB (default 50)")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--monitor-args", default="", help="extra options for monitor")
    args = parser.parse_args()

    names = ["monitor"] + [tool for tool in ("tio", "picocom") if shutil.which(tool)]
    flood = flood_bytes(args.mb)
    monitor_args = shlex.split(args.monitor_args)
    results = {name: [] for name in names}
    print(f"{len(flood) / 1e6:.1f} MB of CRLF lines, {args.rounds} rounds, "
          f"load {os.getloadavg()[0]:.1f}")
    for round_number in range(args.rounds):
        for name in names:
            figures = run_once(name, flood, args.cli, monitor_args)
            results[name].append(figures)
            print(f"round {round_number + 1} {name:8} {figures[0]:6.2f} s "
                  f"{figures[1]:6.2f} CPU-s {figures[2]:7.1f} MiB", flush=True)
    medians = {name: [statistics.median(f[i] for f in runs) for i in range(3)]
               for name, runs in results.items()}
    print(f"{'median':16} {'time s':>8} {'CPU-s':>8} {'peak MiB':>9}")
    for name, (elapsed, cpu, rss) in medians.items():
        print(f"{name:16} {elapsed:8.2f} {cpu:8.2f} {rss:9.1f}")
    for other in names[1:]:
        mine, theirs = medians["monitor"], medians[other]
        print(f"monitor / {other}: time {mine[0] / theirs[0]:.2f}, CPU {mine[1] / theirs[1]:.2f}")
    print(f"load after {os.getloadavg()[0]:.1f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
