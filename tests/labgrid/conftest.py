"""The lab of the labgrid tests: the simulated chip on a pseudo-terminal, ser2net on 127.0.0.1 in
front of it as labgrid's exporter starts it, and environment files naming them."""

import os
import socket
import subprocess
import tempfile
import threading
import time

import pytest

CHIPSIM = os.environ.get("TARNWELL_CHIPSIM", "tarnwell-chipsim")
CLI = os.environ.get("TARNWELL_CLI", "tarnwell-cli")
SER2NET = "/usr/sbin/ser2net"
WAIT = 10.0


class Chip:
    """tarnwell-chipsim as a child process; its event lines are gathered as they come."""

    def __init__(self, arguments):
        self.process = subprocess.Popen([CHIPSIM] + arguments, stdout=subprocess.PIPE, text=True)
        self.port = self.process.stdout.readline().strip()
        self.events = []
        self._seen = threading.Condition()
        threading.Thread(target=self._gather, daemon=True).start()

    def _gather(self):
        for line in self.process.stdout:
            with self._seen:
                self.events.append(line.rstrip("\n"))
                self._seen.notify_all()

    def wait_for(self, prefix, timeout=WAIT):
        """The first event line starting with `prefix`, once it has come; None after `timeout`."""
        with self._seen:
            self._seen.wait_for(lambda: self._find(prefix) is not None, timeout)
            return self._find(prefix)

    def _find(self, prefix):
        return next((event for event in self.events if event.startswith(prefix)), None)

    def stop(self):
        self.process.terminate()
        self.process.wait(WAIT)


def _free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def _listening(port):
    """Read from the kernel's table: a connection would open the device behind ser2net."""
    local = f"0100007F:{port:04X}"
    with open("/proc/net/tcp", encoding="ascii") as table:
        return any(fields[1] == local and fields[3] == "0A"
                   for fields in (line.split() for line in table) if len(fields) > 3)


class Ser2Net:
    """ser2net exporting one device as RFC 2217 and as raw TCP, each on a free port of
    127.0.0.1, with ser2net's default character delay, as labgrid's exporter runs it."""

    def __init__(self, device, folder):
        self.ports = {"rfc2217": _free_port(), "raw": _free_port()}
        accepters = {"rfc2217": "telnet(rfc2217),tcp", "raw": "tcp"}
        path = os.path.join(folder, "ser2net.yaml")
        with open(path, "w", encoding="utf-8") as yaml:
            for name, port in self.ports.items():
                yaml.write(f"connection: &{name}\n"
                           f"  accepter: {accepters[name]},127.0.0.1,{port}\n"
                           f"  connector: serialdev,{device},115200n81,local\n")
        self.process = subprocess.Popen([SER2NET, "-n", "-c", path])
        deadline = time.monotonic() + WAIT
        while not all(_listening(port) for port in self.ports.values()):
            if time.monotonic() > deadline or self.process.poll() is not None:
                self.stop()
                raise RuntimeError(f"ser2net did not listen on {self.ports}")
            time.sleep(0.05)

    def stop(self):
        self.process.terminate()
        self.process.wait(WAIT)


def resource_yaml(kind, chip, server):
    """The target's serial port resource: "rfc2217" or "raw" through ser2net, "pty" the chip's
    own pseudo-terminal."""
    if kind == "pty":
        return f"      RawSerialPort:\n        port: {chip.port}\n        speed: 115200\n"
    return (f"      NetworkSerialPort:\n        host: 127.0.0.1\n"
            f"        port: {server.ports[kind]}\n        speed: 115200\n"
            f"        protocol: {kind}\n")


@pytest.fixture
def folder():
    with tempfile.TemporaryDirectory(prefix="tarnwell-labgrid-") as path:
        yield path


@pytest.fixture
def lab(folder):
    """Starts a chip (and ser2net in front of it) with the given arguments; stops them after."""
    started = []

    def start(arguments, kind):
        chip = Chip(arguments)
        started.append(chip)
        server = None
        if kind != "pty":
            server = Ser2Net(chip.port, folder)
            started.append(server)
        return chip, server

    yield start
    for thing in reversed(started):
        thing.stop()


def write_image(folder, name, size):
    """A firmware image of `size` bytes that are not all alike."""
    content = bytes((index * 7 + index // 251) % 256 for index in range(size))
    path = os.path.join(folder, name)
    with open(path, "wb") as image:
        image.write(content)
    return path, content
