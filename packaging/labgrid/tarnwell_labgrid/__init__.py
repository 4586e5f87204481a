"""Tarnwell's driver for labgrid: a W800 on a serial port, flashed through its bootloader by
tarnwell-cli. Name `tarnwell_labgrid` under `imports:` in the environment file and
`TarnwellDriver` under a target's drivers."""

from .driver import TarnwellDriver
from .run import RunFacts, TarnwellError

__all__ = ["RunFacts", "TarnwellDriver", "TarnwellError"]
