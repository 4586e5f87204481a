"""TarnwellDriver: labgrid's bootstrap protocol for a W800, through tarnwell-cli."""

import contextlib
import logging
import shutil
import time

import attr
from labgrid.binding import BindingState
from labgrid.driver.common import Driver
from labgrid.factory import target_factory
from labgrid.protocol import BootstrapProtocol, ConsoleProtocol
from labgrid.resource import NetworkSerialPort
from labgrid.step import step
from labgrid.util.proxy import proxymanager

from . import run

_TOOL = "tarnwell-cli"
_SCHEMES = {"rfc2217": "rfc2217", "raw": "socket"}
_HALF_PULSE = 0.15  # seconds of RTS high, then as long low: Tarnwell's reset pulse


def _optional(kind):
    return attr.validators.optional(attr.validators.instance_of(kind))


@target_factory.reg_driver
@attr.s(eq=False)
class TarnwellDriver(Driver, BootstrapProtocol):
    """Flashes the W800 on the bound serial port through its bootloader and reads its MAC, erases
    it or reads its gain table, each by one run of tarnwell-cli. A console driver active on the
    same port lends it for the run and has it back afterwards; the chip's restart (the RTS pulse
    that ends a run) then comes through the console, so that it sees the boot from its start.

    Attributes (the environment file's driver keys):
        image: the key under `images:` that load() flashes when given no file
        speed: the upgrade speed in baud (default: tarnwell-cli's, 2000000; over raw TCP the
            port's speed, which cannot change)
        before: "reset" restarts a chip running its firmware into its bootloader first; "none"
            (default) waits for a chip already in it. A .fls image always starts with the reset.
        erase_flash, gain, keep_gain, gain_backup: a .fls full flash erases the whole flash
            first; the gain table it writes; it leaves the table alone; the file the old table
            is backed up to
        reset: pulse RTS after the run (default True)
        sync_timeout: seconds to wait for the bootloader
        ledger, station, operator, lot: where the run's record goes and its labels
    """

    bindings = {"port": {"NetworkSerialPort", "RawSerialPort", "USBSerialPort"}}

    image = attr.ib(default=None, validator=_optional(str))
    speed = attr.ib(default=None, validator=_optional(int))
    before = attr.ib(default="none", validator=attr.validators.in_(["none", "reset"]))
    # Not "erase": that is the method.
    erase_flash = attr.ib(default=False, validator=attr.validators.instance_of(bool))
    gain = attr.ib(default=None, validator=_optional(str))
    keep_gain = attr.ib(default=False, validator=attr.validators.instance_of(bool))
    gain_backup = attr.ib(default=None, validator=_optional(str))
    reset = attr.ib(default=True, validator=attr.validators.instance_of(bool))
    sync_timeout = attr.ib(default=None, validator=_optional(int))
    ledger = attr.ib(default=None, validator=_optional(str))
    station = attr.ib(default=None, validator=_optional(str))
    operator = attr.ib(default=None, validator=_optional(str))
    lot = attr.ib(default=None, validator=_optional(str))

    def __attrs_post_init__(self):
        super().__attrs_post_init__()
        self.logger = logging.getLogger(f"{self}:{self.target}")

    def on_activate(self):
        pass

    def on_deactivate(self):
        pass

    @Driver.check_active
    @step(args=["filename"], result=True)
    def load(self, filename=None):
        """Flashes `filename` (default: the `image` attribute's file); a name ending in .fls is a
        full flash. Returns the run's RunFacts; raises TarnwellError with the cause."""
        if filename is None:
            if self.image is None:
                raise run.TarnwellError("load() needs a file, or the driver's 'image' attribute")
            filename = self.target.env.config.get_image_path(self.image)
        options = ["--report", "-", "--before", self.before] + self._speed_options()
        if str(filename).lower().endswith(".fls"):
            options += self._full_flash_options()
        return self._run(["flash"], options + [str(filename)])

    @Driver.check_active
    @step(result=True)
    def mac(self):
        """The chip's MAC as 12 hex digits, read in its bootloader."""
        return self._run(["mac", "--json"]).mac

    @Driver.check_active
    @step(result=True)
    def erase(self):
        """Erases the secure boot, if present, and the whole flash; returns the RunFacts."""
        return self._run(["erase", "--json"])

    @Driver.check_active
    @step(result=True)
    def gain_read(self):
        """The chip's gain table as 168 hex digits."""
        return self._run(["gain", "read", "--json"]).get("gain_before")

    def _run(self, command, options=()):
        consoles = self._active_consoles()
        arguments = [self._tool()] + command + ["-p", self._port_name()]
        arguments += ["--console-baud", str(self.port.speed)] + self._common_options()
        restart_after = self.reset and consoles
        if restart_after:
            arguments.append("--no-reset")
        with self._port_lent(consoles):
            facts = run.run(arguments + list(options), self.logger)
        if restart_after:
            self._pulse_rts(consoles[0])
        return facts

    def _tool(self):
        configured = self.target.env.config.get_tool(_TOOL) if self.target.env else None
        return configured or shutil.which(_TOOL) or _TOOL

    def _port_name(self):
        if not isinstance(self.port, NetworkSerialPort):
            return self.port.port
        if self.port.protocol not in _SCHEMES:
            raise run.TarnwellError(f"unknown protocol '{self.port.protocol}' of {self.port}: "
                                    "rfc2217 or raw")
        host, port = proxymanager.get_host_and_port(self.port)
        if ":" in host:
            host = f"[{host}]"
        return f"{_SCHEMES[self.port.protocol]}://{host}:{port}"

    def _speed_options(self):
        speed = self.speed
        # Raw TCP cannot change the speed: the whole run goes at the port's.
        if speed is None and getattr(self.port, "protocol", None) == "raw":
            speed = self.port.speed
        return ["-b", str(speed)] if speed is not None else []

    def _full_flash_options(self):
        options = ["--erase"] if self.erase_flash else []
        if self.gain is not None:
            options += ["--gain", self.gain]
        if self.keep_gain:
            options += ["--keep-gain"]
        if self.gain_backup is not None:
            options += ["--gain-backup", self.gain_backup]
        return options

    def _common_options(self):
        options = [] if self.reset else ["--no-reset"]
        if self.sync_timeout is not None:
            options += ["--sync-timeout", str(self.sync_timeout)]
        for option, value in (("--ledger", self.ledger), ("--station-name", self.station),
                              ("--operator", self.operator), ("--lot", self.lot)):
            if value is not None:
                options += [option, value]
        return options

    def _active_consoles(self):
        return [client for client in self.port.clients
                if isinstance(client, ConsoleProtocol) and client.state is BindingState.active]

    def _pulse_rts(self, console):
        """Restarts the chip through the console's own line, as tarnwell-cli would have."""
        line = getattr(console, "serial", None)
        try:
            line.rts = True
            time.sleep(_HALF_PULSE)
            line.rts = False
        except (AttributeError, OSError, ValueError) as error:
            # A pseudo-terminal has no RTS; the run's result stands, as with tarnwell-cli.
            self.logger.info("Could not reset the chip through %s: %s", console, error)

    @contextlib.contextmanager
    def _port_lent(self, consoles):
        """The consoles close the port for the run and open it again after, even when the run
        fails; drivers on top of them (a shell) stay deactivated."""
        for console in consoles:
            self.target.deactivate(console)
        try:
            yield
        finally:
            for console in consoles:
                self.target.activate(console)
