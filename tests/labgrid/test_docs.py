"""The lab examples of the documentation, run as written: the environment file and the pytest
test through ser2net in front of the simulated chip, and the command of the LAVA device
dictionary. Only the host and port of the example are replaced by the test's own."""

import json
import os
import re
import shlex
import subprocess
import sys

from conftest import CLI, write_image

DOCS = os.environ.get("TARNWELL_DOCS",
                      os.path.join(os.path.dirname(__file__), "../../docs/remote.md"))
HOST, PORT = "rack-pc", "4000"


def example(name):
    """The fenced block that follows the marker `<!-- lab-example: NAME -->`."""
    with open(DOCS, encoding="utf-8") as docs:
        text = docs.read()
    found = re.search(r"<!-- lab-example: " + re.escape(name) + r" -->\n```\w*\n(.*?)\n```", text,
                      re.S)
    assert found, f"{DOCS} has no example {name}"
    assert HOST in found.group(1) or name.endswith(".py"), f"{name} names no host {HOST}"
    return found.group(1)


def local(text, server):
    return text.replace(HOST, "127.0.0.1").replace(PORT, str(server.ports["rfc2217"]))


def path_with_tool():
    return os.path.dirname(CLI) + os.pathsep + os.environ["PATH"]


def test_environment_and_pytest_example(lab, folder):
    chip, server = lab(["--boot-after-transfer", "--boot-after-transfer-ms", "4000"], "rfc2217")
    write_image(folder, "firmware.img", 40_000)
    for name in ("lab.yaml", "test_firmware.py"):
        with open(os.path.join(folder, name), "w", encoding="utf-8") as file:
            file.write(local(example(name), server) + "\n")

    done = subprocess.run([sys.executable, "-m", "pytest", "-p", "no:cacheprovider", "-q",
                           "--lg-env", "lab.yaml", "test_firmware.py"],
                          cwd=folder, env=dict(os.environ, PATH=path_with_tool()),
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, check=False)
    assert done.returncode == 0, done.stdout
    assert "1 passed" in done.stdout, done.stdout
    assert chip.wait_for("image 40000 bytes")


def test_lava_device_dictionary_command(lab, folder):
    chip, server = lab([], "rfc2217")
    image, content = write_image(folder, "firmware.img", 20_000)
    line = example("lava.jinja2")
    commands = re.fullmatch(r"\{% set flasher_deploy_commands = \['(.*)'\] %\}", line)
    assert commands, line
    command = local(commands.group(1), server).replace("{IMAGE}", shlex.quote(image))

    done = subprocess.run(shlex.split(command), env=dict(os.environ, PATH=path_with_tool()),
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, check=False)
    assert done.returncode == 0, done.stderr
    assert json.loads(done.stdout)["outcome"] == "success", done.stdout
    assert chip.wait_for(f"image {len(content)} bytes")
