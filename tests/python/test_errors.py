"""Each error class from a real cause on the bench: a chip absent, SDA held
low, a chip that refuses a transaction part-way, a port that is not there;
and the cause, errno and register each fault gives."""

from __future__ import annotations

import errno
import os
import pathlib
from typing import Any, Callable, Dict, List, Optional, Tuple

import pytest
from conftest import run_on_bench

import horalux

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

NO_DEVICE = "nobody acknowledged the address 0x68: no device answers there"

CASES = [
    # (fault, port, backend, call, class, code, written, words in the message)
    ("absent", "0x378", "'sim'", "pass", "BusError", -1, 0, ["reading the RAM", "after 2 attempts", NO_DEVICE]),
    ("stuck-sda", "0x378", "'sim'", "pass", "BusError", -1, 0, ["reading the RAM", "port 0x378", "SDA stayed low"]),
    # Every second transaction refused: the seconds go in, the minutes do not.
    (
        "flaky=2",
        "0x378",
        "'sim'",
        "chip.set_clock(datetime.datetime(2024, 5, 15, 12, 34, 56))",
        "BusError",
        -1,
        1,
        ["writing at address 0x01 failed", "the register before it (0x00) was written"],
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
        ["writing at address 0x0A failed", "registers 0x08-0x09 were written", "did not acknowledge the data byte"],
    ),
    (
        "",
        "0x999",
        "'sim'",
        "pass",
        "PortError",
        -3,
        None,
        ["cannot open the bus on port 0x999: the simulated bench has no port at 0x999", "0x378, 0x3BC and 0x278"],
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


# (fault, call, cause, errno, register, written)
FAULT_CAUSES = [
    ("absent", lambda chip: chip.ram(), "address-not-acknowledged", errno.ENXIO, None, 0),
    ("nack-data=3", lambda chip: chip.write(8, bytes([1, 2, 3, 4])), "data-not-acknowledged", errno.EIO, 0x0A, 2),
    ("stuck-sda", lambda chip: chip.ram(), "bus-held-low", errno.ETIMEDOUT, None, 0),
    # A RAM read makes hundreds of port requests: one of them fails.
    ("port-flaky=7", lambda chip: chip.ram(), "port-request-failed", errno.EIO, None, 0),
]


@pytest.mark.parametrize(
    "fault,call,cause,number,register,written", FAULT_CAUSES, ids=[c[0] for c in FAULT_CAUSES]
)
def test_each_bench_fault_gives_its_cause(
    monkeypatch: pytest.MonkeyPatch,
    fault: str,
    call: Callable[[horalux.Chip], Any],
    cause: str,
    number: int,
    register: Optional[int],
    written: int,
) -> None:
    # The variable is read at the open, as the default of what the call leaves out.
    monkeypatch.setenv("WIRELINK_SIM_FAULT", fault)
    with horalux.open(backend="sim", retries=0, delay_ms=0) as chip:
        monkeypatch.delenv("WIRELINK_SIM_FAULT")
        with pytest.raises(horalux.BusError) as raised:
            call(chip)
    error = raised.value
    assert isinstance(error, OSError) and isinstance(error, horalux.Error)
    assert (error.cause, error.errno, error.register, error.written, error.code) == (
        cause,
        number,
        register,
        written,
        -1,
    )
    assert str(error) == error.args[0] and not str(error).startswith("[Errno")


def test_a_state_that_cannot_be_saved_fails_the_write(tmp_path: pathlib.Path) -> None:
    state = str(tmp_path / "chip.state")
    with horalux.open(backend="sim", retries=0, bench={"state": state}) as chip:
        chip.write(8, b"\x11")
        # Root writes through any mode: a folder in the file's place stops the save.
        os.remove(state)
        os.mkdir(state)
        with pytest.raises(horalux.BusError) as raised:
            chip.write(8, b"\x22\x33")
        assert chip.read(8, 2)[:1] == b"\x11"
    error = raised.value
    assert (error.cause, error.errno, error.written) == ("state-not-saved", errno.EIO, 0)
    assert "could not be saved" in str(error)


def test_a_port_that_is_not_there_is_an_os_error() -> None:
    with pytest.raises(OSError) as raised:
        horalux.open(backend="sim", port=0x999)
    error = raised.value
    assert isinstance(error, horalux.PortError)
    assert (error.cause, error.errno, error.code) == ("no-such-port", errno.ENODEV, -3)
    assert str(error).startswith("cannot open the bus on port 0x999: ")


TITLE = "x\x1b]0;title\x07"  # a terminal's escape that retitles its window


def save_to_a_folder(folder: pathlib.Path) -> None:
    state = folder / TITLE
    with horalux.open(backend="sim", retries=0, bench={"state": str(state)}) as chip:
        chip.write(8, b"\x11")
        os.remove(state)
        os.mkdir(state)  # a folder in the state file's place stops the save
        chip.write(8, b"\x22")


# (what is opened, what the message shows of the text)
SHOWN_TEXTS: List[Tuple[str, Callable[[pathlib.Path], Any], str]] = [
    ("back-end", lambda folder: horalux.open(backend=TITLE), "'x\\x1b]0;title\\a'"),
    ("bench setting's name", lambda folder: horalux.open(backend="sim", bench={TITLE: "1"}), "'x\\x1b]0;title\\a'"),
    ("bench fault", lambda folder: horalux.open(backend="sim", bench={"fault": TITLE}), "'x\\x1b]0;title\\a'"),
    (
        "state folder",
        lambda folder: horalux.open(backend="sim", bench={"state": str(folder / TITLE / "chip.state")}),
        "/x\\x1b]0;title\\a/chip.state'",
    ),
    ("bus path", lambda folder: horalux.open(bus=str(folder / TITLE)), "/x\\x1b]0;title\\a"),
    ("state not saved", save_to_a_folder, "/x\\x1b]0;title\\a'"),
]


@pytest.mark.parametrize("call,shown", [s[1:] for s in SHOWN_TEXTS], ids=[s[0] for s in SHOWN_TEXTS])
def test_a_message_shows_the_control_characters_of_a_text_written_out(
    tmp_path: pathlib.Path, call: Callable[[pathlib.Path], Any], shown: str
) -> None:
    with pytest.raises((ValueError, horalux.Error)) as raised:
        call(tmp_path)
    message = str(raised.value)
    assert shown in message
    assert not [c for c in message if ord(c) < 0x20 or 0x7F <= ord(c) < 0xA0]
