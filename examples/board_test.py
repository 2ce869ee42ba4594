#!/usr/bin/env python3
"""One board's production test of the Horalux clock chip.

Opens the chip, checks that it answers, sets its clock from the system's
local time, checks that the clock ticks over two seconds, writes a RAM
pattern and verifies it (the board's own RAM is put back afterwards), checks
that the temperature is plausible, prints a JSON report and exits 1 on any
failure (2 on a bad command line).

    python3 board_test.py --port 378            # the chip on the parallel port at 0x378
    python3 board_test.py --backend sim         # on the simulated bench
    python3 board_test.py --bus 1               # on Linux I2C bus /dev/i2c-1
"""

from __future__ import annotations

import argparse
import datetime
import json
import sys
import time
from typing import Any, Dict, List, Optional

import horalux

# A plausible board temperature in degrees C.
TEMPERATURE_RANGE = (0.0, 70.0)
# How far the chip's count of seconds may stray from the system's over the
# tick check: the chip counts whole seconds, and each read takes a moment.
TICK_SLACK_S = 1.5


class Report:
    def __init__(self, options: argparse.Namespace) -> None:
        self.record: Dict[str, Any] = {
            "port": f"{options.port:X}" if options.port is not None else None,
            "sub": options.sub,
            "backend": options.backend,
            "bus": options.bus,
            "version": horalux.__version__,
            "steps": [],
        }

    def step(self, name: str, ok: bool, **details: Any) -> bool:
        steps: List[Dict[str, Any]] = self.record["steps"]
        steps.append({"name": name, "ok": ok, **details})
        return ok

    @property
    def ok(self) -> bool:
        return bool(self.record["steps"]) and all(step["ok"] for step in self.record["steps"])


def set_clock_from_system(chip: horalux.Chip) -> datetime.datetime:
    """Writes the system's local time at the start of a second, as `horalux clock --from-system` does."""
    now = datetime.datetime.now()
    time.sleep(1 - now.microsecond / 1e6)
    return chip.set_clock(datetime.datetime.now().replace(microsecond=0))


def check_ticks(chip: horalux.Chip, report: Report) -> bool:
    started = time.monotonic()
    first = chip.clock()
    time.sleep(2)
    second = chip.clock()
    elapsed = time.monotonic() - started
    counted = (second - first).total_seconds()
    ok = counted >= 1 and abs(counted - elapsed) <= TICK_SLACK_S
    return report.step("clock ticks", ok, chip_seconds=counted, system_seconds=round(elapsed, 3))


def check_ram(chip: horalux.Chip, report: Report) -> bool:
    old = chip.ram()
    pattern = bytes((0x55 if i % 2 == 0 else 0xAA) ^ i for i in range(horalux.RAM_SIZE))
    try:
        chip.write_ram(pattern)  # reads back and compares; BusError when it differs
        ok = chip.ram() == pattern
    finally:
        chip.write_ram(old)
    report.step("RAM pattern", ok)
    return report.step("RAM restored", chip.ram() == old)


def run(options: argparse.Namespace, report: Report) -> None:
    with horalux.open(
        port=options.port, sub=options.sub, backend=options.backend, bus=options.bus, retries=options.retries
    ) as chip:
        answering = chip.detect()
        if not report.step("detect", options.sub in answering, answering=answering):
            return
        written = set_clock_from_system(chip)
        report.step("set clock", True, written=written.isoformat(sep=" "))
        check_ticks(chip, report)
        check_ram(chip, report)
        temperature = chip.temperature()
        low, high = TEMPERATURE_RANGE
        report.step("temperature", low <= temperature <= high, celsius=temperature)


def main(argv: Optional[List[str]] = None) -> int:
    parser = argparse.ArgumentParser(description="Production test of one board's Horalux clock chip.")
    parser.add_argument("--port", type=lambda text: int(text, 16), default=None, help="port base, hex (378)")
    parser.add_argument("--sub", type=int, default=0, help="sub-address 0-7 (0)")
    parser.add_argument("--backend", choices=["ppdev", "devport", "sim", "i2c-dev"], help="WIRELINK_BACKEND")
    parser.add_argument("--bus", help="Linux I2C bus number or path instead of the port")
    parser.add_argument("--retries", type=int, default=15, help="read retries (15)")
    options = parser.parse_args(argv)

    report = Report(options)
    try:
        run(options, report)
    except horalux.Error as error:
        report.step("bus", False, error=str(error), code=getattr(error, "code", None))
    except ValueError as error:
        report.step("chip", False, error=str(error))
    report.record["ok"] = report.ok
    print(json.dumps(report.record, indent=2))
    return 0 if report.ok else 1


if __name__ == "__main__":
    sys.exit(main())
