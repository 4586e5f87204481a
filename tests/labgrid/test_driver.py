"""TarnwellDriver with Debian's labgrid against the simulated chip: through ser2net (RFC 2217 and
raw TCP) and on the chip's own pseudo-terminal, with a console driver on the same port."""

import hashlib
import os

import pytest
from labgrid import Environment
from labgrid.binding import BindingState

from conftest import CLI, resource_yaml, write_image
from tarnwell_labgrid import TarnwellError

KINDS = ["rfc2217", "raw", "pty"]
MAC = "286DCD010203"
CHIP_MAC = ["--mac", "28-6D-CD-01-02-03"]
BOOTED = r"W800 simulated firmware \S+ booted"
# The chip restarts on its own this long after the image (a pseudo-terminal has no RTS): time
# enough for the console to have the port back on a busy machine.
RESTART = ["--boot-after-transfer", "--boot-after-transfer-ms", "4000"]


def environment(folder, kind, chip, server, driver="", tool=True):
    """An environment file of one target: the port, a console and Tarnwell's driver."""
    tools = f"tools:\n  tarnwell-cli: {CLI}\n" if tool else ""
    text = ("targets:\n  main:\n    resources:\n" + resource_yaml(kind, chip, server) +
            "    drivers:\n      SerialDriver:\n        timeout: 10.0\n"
            "      TarnwellDriver:\n        image: firmware\n        sync_timeout: 5\n" + driver +
            tools + "images:\n  firmware: firmware.img\nimports:\n  - tarnwell_labgrid\n")
    path = os.path.join(folder, f"{kind}.yaml")
    with open(path, "w", encoding="utf-8") as yaml:
        yaml.write(text)
    return Environment(config_file=path).get_target("main")


@pytest.fixture
def image(folder):
    return write_image(folder, "firmware.img", 50_000)


def console_and_driver(target):
    """The console active first, as a test that watches the board has it."""
    console = target.get_driver("ConsoleProtocol")
    return console, target.get_driver("TarnwellDriver")


@pytest.mark.parametrize("kind", KINDS)
def test_image_flashed_and_the_console_sees_the_boot(lab, folder, image, kind):
    chip, server = lab(["--bootloader"] + RESTART + CHIP_MAC, kind)
    target = environment(folder, kind, chip, server)
    console, tarnwell = console_and_driver(target)

    facts = tarnwell.load()

    path, content = image
    assert facts.outcome == "success"
    assert facts.seconds > 0
    assert facts["port"]
    assert chip.wait_for(f"image {len(content)} bytes sha256 {hashlib.sha256(content).hexdigest()}")
    assert console.state is BindingState.active
    console.expect(BOOTED, timeout=15)
    target.cleanup()


def test_restart_comes_through_the_console_once_it_has_the_port(lab, folder, image, caplog):
    chip, server = lab(["--bootloader"], "pty")
    target = environment(folder, "pty", chip, server)
    console, tarnwell = console_and_driver(target)

    assert tarnwell.load().outcome == "success"

    # tarnwell-cli left the pulse to the console, whose pseudo-terminal has no RTS either.
    assert "Could not reset the chip through SerialDriver" in caplog.text
    assert "Cannot set RTS" not in caplog.text
    target.cleanup()


@pytest.mark.parametrize("kind", KINDS)
def test_full_flash_reads_the_mac_and_stage(lab, folder, kind):
    chip, server = lab(["--erase-seconds", "0.2"] + CHIP_MAC, kind)
    path, content = write_image(folder, "firmware.fls", 30_000)
    backup = os.path.join(folder, "gain-backup.txt")
    target = environment(folder, kind, chip, server,
                         f"        gain_backup: {backup}\n        erase_flash: true\n        lot: L1\n")
    console, tarnwell = console_and_driver(target)

    facts = tarnwell.load(path)

    assert (facts.outcome, facts.mac, facts.stage, facts["lot"]) == \
        ("success", MAC, "secure-boot", "L1")
    assert chip.wait_for("erase flash")
    assert chip.wait_for(f"image {len(content)} bytes")
    assert console.state is BindingState.active
    target.cleanup()


@pytest.mark.parametrize("kind", KINDS)
def test_chip_commands(lab, folder, kind):
    chip, server = lab(["--erase-seconds", "0.2"] + CHIP_MAC, kind)
    target = environment(folder, kind, chip, server)
    console, tarnwell = console_and_driver(target)

    assert tarnwell.mac() == MAC
    assert tarnwell.gain_read() == ("74667460" + "74" * 24) * 3
    assert tarnwell.erase().outcome == "success"
    assert chip.wait_for("erase flash")
    assert console.state is BindingState.active
    target.cleanup()


@pytest.mark.parametrize("kind,chip_arguments,command,cause", [
    ("rfc2217", ["--no-mac-reply"], "mac", "no-answer"),
    ("pty", ["--no-mac-reply"], "mac", "no-answer"),
    ("rfc2217", ["--bootloader", "--can-at-start"], "load", "transfer-cancelled"),
    ("pty", ["--bootloader", "--nak-forever", "1"], "load", "transfer-refused"),
    ("raw", ["--erase-seconds", "0.2", "--secboot-erase-fails"], "erase", "secure-boot-stuck"),
])
def test_failing_chip_raises_its_cause(lab, folder, image, kind, chip_arguments, command, cause):
    chip, server = lab(chip_arguments, kind)
    target = environment(folder, kind, chip, server)
    console, tarnwell = console_and_driver(target)

    with pytest.raises(TarnwellError) as raised:
        getattr(tarnwell, command)()

    assert raised.value.cause == cause
    assert raised.value.error and raised.value.error in str(raised.value)
    assert raised.value.facts.outcome == "failed"
    # The console has its port back after a failure too.
    assert console.state is BindingState.active
    target.cleanup()


def test_tool_found_on_the_path(lab, folder, image, monkeypatch):
    chip, server = lab(["--bootloader"], "pty")
    monkeypatch.setenv("PATH", os.path.dirname(CLI) + os.pathsep + os.environ["PATH"])
    target = environment(folder, "pty", chip, server, tool=False)
    assert target.get_driver("TarnwellDriver").load().outcome == "success"
    target.cleanup()


def test_missing_tool_says_so(lab, folder, image, monkeypatch):
    chip, server = lab(["--bootloader"], "pty")
    monkeypatch.setenv("PATH", folder)
    target = environment(folder, "pty", chip, server, tool=False)
    with pytest.raises(TarnwellError, match="cannot run tarnwell-cli"):
        target.get_driver("TarnwellDriver").load()
    target.cleanup()


def test_usage_error_raises_the_tools_words(lab, folder, image):
    chip, server = lab(["--bootloader"], "rfc2217")
    target = environment(folder, "raw", chip, server, "        speed: 921600\n")
    with pytest.raises(TarnwellError, match="raw TCP and cannot change the speed") as raised:
        target.get_driver("TarnwellDriver").load()
    assert raised.value.cause is None and raised.value.facts is None
    target.cleanup()
