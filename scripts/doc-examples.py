#!/usr/bin/env python3
"""Runs the shell examples and transcripts of the documents and checks what they print.

How an example is marked is described in docs/developers.md ("Examples in the documents"). Each
document runs in a scratch folder of its own, with `build` there a link to the build folder, so
that `build/tarnwell-cli` and `../build/tarnwell-cli` work as they do from a checkout. The blocks
of one document run in order in that folder; each block is one bash process, ended with
everything it left running when the block is over.

Prints a line per block and closes with "N passed, N failed, N skipped"; exits 1 when a block
failed or a document holds a shell block that is not marked.
"""

import argparse
import difflib
import os
import re
import signal
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass, field

SHELL_LANGUAGES = {"sh", "bash", "shell", "console", "zsh"}
FENCE = re.compile(r"^(```+)\s*(.*?)\s*$")
PLACEHOLDER = "…"
SETUP_START = "<!-- example setup"
SETUP_END = "-->"


@dataclass
class Block:
    document: str
    line: int
    language: str
    marker: str
    body: list
    setup: list = field(default_factory=list)
    output: list = None

    def where(self):
        return f"{self.document}:{self.line}"


class DocumentError(Exception):
    pass


def parse_info(info):
    language, _, marker = info.partition(" ")
    return language, marker.strip()


def read_blocks(path, shown_name):
    """The document's fenced blocks, with their setups attached and outputs joined to examples."""
    lines = open(path, encoding="utf-8").read().split("\n")
    blocks, problems, pending_setup = [], [], []
    i = 0
    while i < len(lines):
        line = lines[i]
        if line.strip().startswith(SETUP_START):
            start = i
            i += 1
            setup = []
            while i < len(lines) and lines[i].strip() != SETUP_END:
                setup.append(lines[i])
                i += 1
            if i == len(lines):
                problems.append(f"{shown_name}:{start + 1}: an example setup without its closing '-->'")
            pending_setup += setup
            i += 1
            continue
        fence = FENCE.match(line)
        if not fence:
            i += 1
            continue
        ticks, info = fence.groups()
        start = i
        i += 1
        body = []
        while i < len(lines) and not lines[i].startswith(ticks):
            body.append(lines[i])
            i += 1
        i += 1
        language, marker = parse_info(info)
        block = Block(shown_name, start + 1, language, marker, body)
        where = block.where()
        if not language:
            problems.append(f"{where}: a fenced block names no language (```text, ```yaml, ...)")
        elif marker == "output":
            previous = blocks[-1] if blocks else None
            if previous is None or previous.marker != "example" or previous.output is not None:
                problems.append(f"{where}: an output block must follow its example")
            else:
                previous.output = body
            continue
        elif language in SHELL_LANGUAGES:
            if marker == "setup":
                pending_setup += body
                continue
            if marker not in ("example", "transcript") and not marker.startswith("not-run:"):
                problems.append(f"{where}: a shell block is marked neither 'example', "
                                f"'transcript', 'setup' nor 'not-run: REASON' (it says "
                                f"'{info}')")
            elif marker == "transcript" and language != "console":
                problems.append(f"{where}: a transcript is a ```console block")
        elif marker:
            problems.append(f"{where}: only shell blocks take a marker, this one is '{info}'")
        if marker in ("example", "transcript"):
            block.setup, pending_setup = pending_setup, []
        blocks.append(block)
    if pending_setup:
        problems.append(f"{shown_name}: a setup is followed by no example or transcript")
    return blocks, problems


def line_pattern(expected):
    return re.compile(".*".join(re.escape(part) for part in expected.split(PLACEHOLDER)))


def matches(expected, actual):
    """Whether the lines printed are the lines shown; a line '…' stands for any lines (or none),
    '…' inside a line for any text."""
    memo = {}

    def match(i, j):
        if (i, j) in memo:
            return memo[(i, j)]
        if i == len(expected):
            result = j == len(actual)
        elif expected[i].strip() == PLACEHOLDER:
            result = any(match(i + 1, k) for k in range(j, len(actual) + 1))
        else:
            result = (j < len(actual) and line_pattern(expected[i]).fullmatch(actual[j]) is not None
                      and match(i + 1, j + 1))
        memo[(i, j)] = result
        return result

    return match(0, 0)


def trimmed(lines):
    lines = [line.rstrip() for line in lines]
    while lines and not lines[-1]:
        lines.pop()
    while lines and not lines[0]:
        lines.pop(0)
    return lines


def setup_script(setup, index):
    """The setup runs in the block's own shell (its variables stay), its output kept apart, and
    its background processes disowned, so that the block's own jobs are %1, %2, ..."""
    if not setup:
        return ""
    return "{\n" + "\n".join(setup) + f"\n}} > .setup-{index}.log 2>&1\ndisown -a\n"


def transcript_commands(body):
    """The commands of a transcript ('$ ' lines, continued by a trailing backslash) and the
    lines shown after each."""
    commands = []
    i = 0
    while i < len(body):
        line = body[i]
        if not line.startswith("$ "):
            if not commands:
                raise DocumentError(f"the transcript's line '{line}' comes before any '$ ' command")
            commands[-1][1].append(line)
            i += 1
            continue
        command = [line[2:]]
        while command[-1].endswith("\\") and i + 1 < len(body):
            i += 1
            command.append(body[i])
        commands.append(("\n".join(command), []))
        i += 1
    return commands


MARK = "\x1etarnwell-doc-example-command\x1e"


def run_bash(script, folder, timeout):
    """Runs the script and ends whatever it left running; returns (exit status, output)."""
    process = subprocess.Popen(["bash", "-c", script], cwd=folder, stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               start_new_session=True)
    try:
        out, _ = process.communicate(timeout=timeout)
        status = process.returncode
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        out, _ = process.communicate()
        status = None
    end_group(process.pid)
    return status, out.decode("utf-8", "replace")


def end_group(group):
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(group, sig)
        except ProcessLookupError:
            return
        deadline = time.monotonic() + 3
        while time.monotonic() < deadline:
            try:
                os.killpg(group, 0)
            except ProcessLookupError:
                return
            time.sleep(0.05)


def run_example(block, index, folder, timeout):
    script = "set -e\n" + setup_script(block.setup, index) + "\n".join(block.body) + "\n"
    status, out = run_bash(script, folder, timeout)
    if status is None:
        return f"did not end within {timeout} s; it printed:\n{out}"
    if status != 0:
        return f"ended with status {status}; it printed:\n{out}{setup_log(block, index, folder)}"
    if block.output is not None:
        return compare(trimmed(block.output), trimmed(out.split("\n")))
    return None


def run_transcript(block, index, folder, timeout):
    commands = transcript_commands(block.body)
    script = setup_script(block.setup, index)
    for command, _ in commands:
        script += f"printf '%s\\n' '{MARK}'\n{command}\n"
    status, out = run_bash(script, folder, timeout)
    if status is None:
        return f"did not end within {timeout} s; it printed:\n{out}"
    printed = out.split(MARK + "\n")
    if len(printed) != len(commands) + 1:
        return f"not every command ran; the output was:\n{out}{setup_log(block, index, folder)}"
    for (command, shown), got in zip(commands, printed[1:]):
        problem = compare(trimmed(shown), trimmed(got.split("\n")))
        if problem:
            return f"$ {command}\n{problem}"
    return None


def setup_log(block, index, folder):
    path = os.path.join(folder, f".setup-{index}.log")
    if not block.setup or not os.path.exists(path):
        return ""
    return "\nThe setup printed:\n" + open(path, encoding="utf-8", errors="replace").read()


def compare(expected, actual):
    if matches(expected, actual):
        return None
    diff = difflib.unified_diff(expected, actual, "shown in the document", "printed", lineterm="")
    return "what it printed differs from what the document shows:\n" + "\n".join(diff)


def documents(paths):
    for path in paths:
        if os.path.isdir(path):
            for name in sorted(os.listdir(path)):
                if name.endswith(".md"):
                    yield os.path.join(path, name)
        else:
            yield path


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", required=True, help="the build folder (build/ of a checkout)")
    parser.add_argument("--timeout", type=int, default=300, help="seconds a block may take (300)")
    parser.add_argument("--keep", action="store_true", help="keep the scratch folders")
    parser.add_argument("paths", nargs="+", help="documents, or folders of them")
    args = parser.parse_args()
    build = os.path.abspath(args.build)

    passed = failed = skipped = 0
    for path in documents(args.paths):
        shown = os.path.relpath(path)
        blocks, problems = read_blocks(path, shown)
        for problem in problems:
            print(f"FAIL {problem}")
        failed += len(problems)
        folder = tempfile.mkdtemp(prefix="tarnwell-doc-")
        os.symlink(build, os.path.join(folder, "build"))
        for index, block in enumerate(blocks):
            if block.marker.startswith("not-run:"):
                print(f"NOT RUN {block.where()} ({block.marker[len('not-run:'):].strip()})")
                skipped += 1
                continue
            if block.marker not in ("example", "transcript"):
                continue
            started = time.monotonic()
            try:
                run = run_example if block.marker == "example" else run_transcript
                problem = run(block, index, folder, args.timeout)
            except DocumentError as error:
                problem = str(error)
            seconds = time.monotonic() - started
            if problem:
                print(f"FAIL {block.where()} {block.marker} ({seconds:.1f} s): {problem}")
                failed += 1
            else:
                print(f"PASS {block.where()} {block.marker} ({seconds:.1f} s)")
                passed += 1
            sys.stdout.flush()
        if args.keep:
            print(f"(scratch folder of {shown}: {folder})")
        else:
            subprocess.run(["rm", "-rf", folder], check=False)
    print(f"{passed} passed, {failed} failed, {skipped} skipped")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
