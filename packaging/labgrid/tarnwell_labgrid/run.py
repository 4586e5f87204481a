"""One run of tarnwell-cli, read from its JSON: the board's facts, or the failure it names."""

import json
import logging
import subprocess

import attr
from labgrid.driver.exception import ExecutionError


class RunFacts(dict):
    """The board's record as tarnwell-cli reports it, with the keys of `flash --report` (port,
    mac, stage, gain_before, gain_after, speed, tries, seconds, outcome, cause, error ...); the
    facts asked most often are attributes too."""

    @property
    def mac(self):
        """The MAC's 12 hex digits, upper case; None when it was not read."""
        return self.get("mac")

    @property
    def stage(self):
        """"secure-boot" or "rom": where the chip was found; None when not asked."""
        return self.get("stage")

    @property
    def seconds(self):
        return self.get("seconds")

    @property
    def outcome(self):
        """"success", "failed", "not-booted", "skipped" or "interrupted"."""
        return self.get("outcome")


@attr.s(eq=False)
class TarnwellError(ExecutionError):
    """tarnwell-cli did not succeed. `cause` is its cause code ("sync-timeout", "no-answer",
    "port-busy" ...) and `error` its text, both from its JSON; `facts` the record it reported
    (a RunFacts), None when it reported none (a usage error, a tool that is missing)."""

    cause = attr.ib(default=None)
    error = attr.ib(default=None)
    facts = attr.ib(default=None)

    def __str__(self):
        return self.msg


def _record(output):
    """The JSON object of the last line of standard output; None when there is none."""
    lines = [line for line in output.splitlines() if line.strip()]
    if not lines:
        return None
    try:
        record = json.loads(lines[-1])
    except ValueError:
        return None
    return RunFacts(record) if isinstance(record, dict) else None


def _failure(command, status, facts, said):
    if facts is not None and facts.outcome != "success":
        cause = facts.get("cause")
        error = facts.get("error") or facts.outcome
        return TarnwellError(f"{cause}: {error}" if cause else error, stderr=said, cause=cause,
                             error=error, facts=facts)
    # No record, or a board that passed whose record was not kept: the tool's last words say
    # why, the hint at its help aside.
    words = [line for line in said if not line.endswith("' for usage.")]
    last = words[-1] if words else f"{command[0]} ended with status {status}"
    return TarnwellError(last, stderr=said, error=last, facts=facts)


def run(command, logger=None):
    """Runs `command` (tarnwell-cli with --json or --report -) to its end; the facts it reported,
    or TarnwellError. What the tool says for people (progress, errors) is logged line by line."""
    logger = logger or logging.getLogger(__name__)
    logger.debug("running %s", " ".join(command))
    try:
        done = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, check=False)
    except OSError as error:
        raise TarnwellError(f"cannot run {command[0]}: {error.strerror}; install tarnwell or name "
                            "the program under 'tools: tarnwell-cli:' in the environment file",
                            error=str(error)) from error
    said = [line for line in done.stderr.decode("utf-8", "replace").splitlines() if line.strip()]
    for line in said:
        logger.info("%s", line)
    facts = _record(done.stdout.decode("utf-8", "replace"))
    if done.returncode == 0 and facts is not None:
        return facts
    raise _failure(command, done.returncode, facts, said)
