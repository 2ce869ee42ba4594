"""Each error class from a real cause on the bench: a chip absent, SDA held
low, a chip that refuses a transaction part-way, a port that is not there."""

from __future__ import annotations

from typing import Any, Dict

import pytest
from conftest import run_on_bench

# Runs CALL on a chip opened on the bench and prints what it raised.
PROBE = """
import datetime, json, horalux
try:
    with horalux.open(backend=BACKEND, port=PORT, retries=1, delay_ms=0) as chip:
        chip.ram()  # the first transaction goes through unless the fault is absent/stuck
        CALL
    print(json.dumps({"raised": None}))
except horalux.Error as error:
    print(json.dumps({"raised": type(error).__name__, "message": str(error),
                      "code": getattr(error, "code", None), "written": getattr(error, "written", None)}))
"""

NO_ACK = "the device did not acknowledge a byte"

CASES = [
    # (fault, port, backend, call, class, code, written, words in the message)
    ("absent", "0x378", "'sim'", "pass", "BusError", -1, 0, ["reading the RAM", "after 2 attempts", NO_ACK]),
    ("stuck-sda", "0x378", "'sim'", "pass", "BusError", -1, 0, ["reading the RAM", "0xD0", NO_ACK]),
    # Every second transaction refused: the seconds go in, the minutes do not.
    (
        "flaky=2",
        "0x378",
        "'sim'",
        "chip.set_clock(datetime.datetime(2024, 5, 15, 12, 34, 56))",
        "BusError",
        -1,
        1,
        ["writing at address 0x01 failed", "the registers before it were written"],
    ),
    # A write refused at its third byte: the two before it are in the chip.
    (
        "nack-data=3",
        "0x378",
        "'sim'",
        "chip.write(8, bytes([1, 2, 3, 4]))",
        "BusError",
        -1,
        2,
        ["writing at address 0x0A failed", "(0x08-0x09) were written", NO_ACK],
    ),
    (
        "",
        "0x999",
        "'sim'",
        "pass",
        "PortError",
        -3,
        None,
        ["cannot open the bus on port 0x999: the simulated bench has no port at 0x999: it has 0x378, 0x3BC and 0x278"],
    ),
    (
        "",
        "0x378",
        "'no-such-back-end'",
        "pass",
        "PortError",
        -3,
        None,
        ["unknown back-end 'no-such-back-end' in WIRELINK_BACKEND: use ppdev, devport, sim or i2c-dev"],
    ),
]


@pytest.mark.parametrize(
    "fault,port,backend,call,kind,code,written,words", CASES, ids=[f"{c[0] or 'none'}-{c[4]}-{c[1]}" for c in CASES]
)
def test_error_from_a_real_cause(
    fault: str, port: str, backend: str, call: str, kind: str, code: int, written: Any, words: list[str]
) -> None:
    probe = PROBE.replace("BACKEND", backend).replace("PORT", port).replace("CALL", call)
    if "ram()" in probe and fault.startswith(("flaky", "nack")):
        probe = probe.replace("chip.ram()", "pass")
    raised: Dict[str, Any] = run_on_bench(probe, WIRELINK_SIM_FAULT=fault) if fault else run_on_bench(probe)
    assert (raised["raised"], raised["code"], raised["written"]) == (kind, code, written), raised
    for word in words:
        assert word in raised["message"]


def test_a_failed_write_stored_the_bytes_it_reports_and_no_more() -> None:
    done: Dict[str, Any] = run_on_bench(
        "import json, horalux\n"
        "chip = horalux.open(backend='sim', retries=0)\n"
        "before = list(chip.read(8, 4))\n"
        "try:\n"
        "    chip.write(8, bytes([0x11, 0x22, 0x33, 0x44]))\n"
        "except horalux.BusError as error:\n"
        "    print(json.dumps({'written': error.written, 'before': before, 'after': list(chip.read(8, 4))}))\n",
        WIRELINK_SIM_FAULT="nack-data=3",
    )
    assert done["written"] == 2
    assert done["after"] == [0x11, 0x22] + done["before"][2:]
    assert done["before"][2:] != [0x33, 0x44]
