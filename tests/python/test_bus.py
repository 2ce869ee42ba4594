# SPDX-License-Identifier: MIT
"""The whole bus from Python on a bench of two clock chips (0x68, 0x6B) and an
EEPROM at 0x50: scans, raw transfers, what they refuse before sending, and
the failures they raise."""

from __future__ import annotations

import errno
from typing import Any, Dict, Iterator, List, Tuple, Type

import pytest

import horalux
from horalux import Read, Write

BENCH = {"subaddress": "0,3", "devices": "eeprom@0x50"}
PRESENT = [0x50, 0x68, 0x6B]


@pytest.fixture
def board() -> Iterator[horalux.Chip]:
    with horalux.open(backend="sim", bench=BENCH, retries=0, delay_ms=0) as chip:
        yield chip


def eeprom(chip: horalux.Chip, word: int, length: int) -> bytes:
    (data,) = chip.bus.transfer([Write(0x50, bytes([word])), Read(0x50, length)])
    return data


@pytest.mark.parametrize(
    "arguments, found",
    [
        ({}, PRESENT),
        ({"mode": "read"}, PRESENT),
        ({"mode": "quick"}, PRESENT),
        ({"first": 0x00, "last": 0x7F, "force": True}, PRESENT),
        ({"first": 0x51, "last": 0x6A}, [0x68]),
        ({"first": 0x6B, "last": 0x6B}, [0x6B]),
    ],
)
def test_scan_lists_the_devices_that_answer(board: horalux.Chip, arguments: Dict[str, Any], found: List[int]) -> None:
    assert board.bus.scan(**arguments) == found


def test_scan_opens_and_closes_on_its_own() -> None:
    assert horalux.scan(backend="sim", bench=BENCH) == PRESENT


def test_eeprom_reads_back_what_was_written(board: horalux.Chip) -> None:
    assert board.bus.transfer([Write(0x50, b"\x10\x01\x02\x03")]) == []
    assert board.bus.transfer([Write(0x50, b"\x10"), Read(0x50, 3)]) == [b"\x01\x02\x03"]


def test_reads_come_back_one_per_read_in_order(board: horalux.Chip) -> None:
    board.bus.transfer([Write(0x50, b"\x20\x01\x02\x03\x04\x05\x06\x07\x08")])  # one page of 8
    reads = board.bus.transfer([Write(0x50, b"\x20")] + [Read(0x50, 1)] * 41)
    assert reads[:8] == [bytes([value]) for value in range(1, 9)]
    assert b"".join(reads) == eeprom(board, 0x20, 41)


def test_chip_registers_read_by_transfer_are_those_chip_read_gives(board: horalux.Chip) -> None:
    board.write(8, bytes(range(0xA0, 0xA8)))
    assert board.bus.transfer([Write(0x68, b"\x08"), Read(0x68, 8)]) == [board.read(8, 8)]


NOBODY = ("address-not-acknowledged", errno.ENXIO)


@pytest.mark.parametrize(
    "fault, messages, force, why, number, address, written",
    [
        ("", [Write(0x50, b"\x10"), Read(0x51, 3)], False, NOBODY, 2, 0x51, 0),
        ("", [Write(0x69, b"\x00")], False, NOBODY, 1, 0x69, 0),
        ("", [Read(0x7F, 1)], True, NOBODY, 1, 0x7F, 0),
        # The chip refuses its fourth byte: the address and three before it went in.
        (
            "nack-data=3",
            [Write(0x50, b"\x00"), Read(0x50, 1), Write(0x68, b"\x08\x01\x02\x03")],
            False,
            ("data-not-acknowledged", errno.EIO),
            3,
            0x68,
            3,
        ),
    ],
)
def test_a_failure_names_its_message(
    fault: str,
    messages: List[horalux.Message],
    force: bool,
    why: Tuple[str, int],
    number: int,
    address: int,
    written: int,
) -> None:
    with horalux.open(backend="sim", bench={**BENCH, "fault": fault}) as chip:
        with pytest.raises(horalux.BusError) as raised:
            chip.bus.transfer(messages, force=force)
    error = raised.value
    assert (error.cause, error.errno) == why
    assert (error.message, error.address, error.written) == (number, address, written)
    assert f"message {number} of {len(messages)}" in str(error)


def test_chip_calls_name_no_message(board: horalux.Chip) -> None:
    with horalux.open(backend="sim", bench={"fault": "absent"}, retries=0, delay_ms=0) as absent:
        with pytest.raises(horalux.BusError) as raised:
            absent.ram()
    assert (raised.value.message, raised.value.address) == (None, 0x68)


def test_a_held_bus_is_an_error_not_an_empty_scan() -> None:
    with pytest.raises(horalux.BusError) as raised:
        horalux.scan(backend="sim", bench={"fault": "stuck-sda"})
    assert (raised.value.cause, raised.value.errno) == ("bus-held-low", errno.ETIMEDOUT)
    assert "scanning the bus stopped at address 0x03" in str(raised.value)


# Each list begins with a write that would store 0xEE at the EEPROM's 0x10.
STORE = Write(0x50, b"\x10\xee")


@pytest.mark.parametrize(
    "messages, force, error, words",
    [
        ([], False, ValueError, "1-42 messages, not 0"),
        ([STORE] * 43, False, ValueError, "1-42 messages, not 43"),
        ([STORE, Read(0x50, 0)], False, ValueError, "message 2: a read's length must be 1-8192"),
        ([STORE, Read(0x50, 8193)], False, ValueError, "message 2: a read's length must be 1-8192"),
        ([STORE, Read(0x50, -1)], False, ValueError, "message 2: a read's length"),
        ([STORE, Write(0x50, bytes(8193))], False, ValueError, "message 2: a write holds 0-8192 bytes, not 8193"),
        ([STORE, Read(0x78, 1)], False, ValueError, "message 2: the address must be a 7-bit address 0x03-0x77"),
        ([STORE, Write(0x02)], False, ValueError, "only with force=True"),
        ([STORE, Write(0x80)], True, ValueError, "message 2: the address must be a 7-bit address 0x00-0x7F"),
        ([STORE, Write(-1)], True, ValueError, "message 2: the address"),
        ([STORE, Write(2**70)], True, ValueError, "message 2: the address"),
        ([STORE, (0x50, 1)], False, TypeError, "message 2 must be a horalux.Write or a horalux.Read, not tuple"),
        (STORE, False, TypeError, "sequence of horalux.Write and horalux.Read, not Write"),
        (b"\x50", False, TypeError, "not bytes"),
        (0x50, False, TypeError, "not int"),
        ([STORE], 1, TypeError, "force must be a bool"),
    ],
)
def test_bad_transfers_are_refused_before_anything_is_sent(
    board: horalux.Chip, messages: Any, force: Any, error: Type[Exception], words: str
) -> None:
    board.bus.transfer([Write(0x50, b"\x10\x55")])
    with pytest.raises(error, match=words):
        board.bus.transfer(messages, force=force)
    assert eeprom(board, 0x10, 1) == b"\x55"


# Made as a caller without a type checker makes them.
untyped: Any = horalux


@pytest.mark.parametrize(
    "make, words",
    [
        (lambda: untyped.Write(0x50, [1, 2]), "data must be bytes"),
        (lambda: untyped.Write(0x50, "ab"), "data must be bytes"),
        (lambda: untyped.Write("0x50", b""), "address must be an int, not str"),
        (lambda: untyped.Read(0x50, 2.0), "length must be an int, not float"),
        (lambda: untyped.Read(True, 1), "address must be an int, not bool"),
    ],
)
def test_messages_of_the_wrong_types_cannot_be_made(make: Any, words: str) -> None:
    with pytest.raises(TypeError, match=words):
        make()


def test_write_keeps_its_data_as_bytes() -> None:
    assert Write(0x50, bytearray(b"\x01\x02")) == Write(0x50, memoryview(b"\x01\x02")) == Write(0x50, b"\x01\x02")
    assert Write(0x50).data == b""


@pytest.mark.parametrize(
    "arguments, error, words",
    [
        ({"first": 0x02}, ValueError, "first must be a 7-bit address 0x03-0x77"),
        ({"last": 0x78}, ValueError, "last must be a 7-bit address 0x03-0x77"),
        ({"last": 0x80, "force": True}, ValueError, "last must be a 7-bit address 0x00-0x7F"),
        ({"first": 0x50, "last": 0x40}, ValueError, "first must not be above last"),
        ({"mode": "fast"}, ValueError, 'mode must be "auto", "read" or "quick"'),
        ({"mode": 1}, TypeError, "mode must be a str"),
        ({"first": "3"}, TypeError, "first must be an int"),
        ({"force": 1}, TypeError, "force must be a bool"),
    ],
)
def test_bad_scans_are_refused(
    board: horalux.Chip, arguments: Dict[str, Any], error: Type[Exception], words: str
) -> None:
    with pytest.raises(error, match=words):
        board.bus.scan(**arguments)


def test_a_closed_chip_has_no_bus(board: horalux.Chip) -> None:
    board.close()
    with pytest.raises(horalux.Error, match="closed"):
        board.bus.scan()
    with pytest.raises(horalux.Error, match="closed"):
        board.bus.transfer([Read(0x50, 1)])
