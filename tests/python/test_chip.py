"""Round trips, the dump record, arguments out of range, use after close."""

from __future__ import annotations

import array
import datetime
import json
import os
import re
import subprocess
import tempfile
from typing import Any, Callable, Dict, List, Tuple, Type

import pytest
from conftest import PROGRAM, bench_environment, run_on_bench

import horalux

# The chip's clock runs on while it is written and read back.
CLOCK_SLACK = datetime.timedelta(seconds=3)


def near(read: datetime.datetime, written: datetime.datetime) -> bool:
    return written <= read <= written + CLOCK_SLACK


def raw_bytes(chip: horalux.Chip) -> None:
    chip.write(0x10, b"\x00\x7f\x80\xff\x5a")
    assert chip.read(0x10, 5) == b"\x00\x7f\x80\xff\x5a"
    assert chip.read(0x11, 1) == b"\x7f"


def clock_24h(chip: horalux.Chip) -> None:
    written = datetime.datetime(2024, 2, 29, 23, 59, 30)  # a leap day, near its end
    assert near(chip.set_clock(written), written)
    assert near(chip.clock(), written)
    assert not chip.hours12
    assert chip.dump()["registers"][2] == 0x23


def clock_12h_midnight(chip: horalux.Chip) -> None:
    written = datetime.datetime(2099, 12, 31, 0, 4, 5)
    assert near(chip.set_clock(written, hours12=True), written)
    assert near(chip.clock(), written)
    assert chip.hours12
    record = chip.dump()
    assert (record["time"][:5], record["pm"], record["hours12"]) == ("12:04", False, True)


def clock_12h_afternoon(chip: horalux.Chip) -> None:
    written = datetime.datetime(2000, 1, 1, 13, 0, 0)
    assert near(chip.set_clock(written, hours12=True), written)
    assert near(chip.clock(), written)
    record = chip.dump()
    assert (record["time"][:5], record["pm"], record["weekday"]) == ("01:00", True, 6)  # a Saturday


def ram(chip: horalux.Chip) -> None:
    for pattern in (bytes(range(56)), bytes(0xFF - i for i in range(56))):
        chip.write_ram(pattern)
        assert chip.ram() == pattern
        assert chip.read(8, 56) == pattern


ROUND_TRIPS = [raw_bytes, clock_24h, clock_12h_midnight, clock_12h_afternoon, ram]


@pytest.mark.parametrize("round_trip", ROUND_TRIPS, ids=[f.__name__ for f in ROUND_TRIPS])
def test_round_trip(chip: horalux.Chip, round_trip: Callable[[horalux.Chip], None]) -> None:
    round_trip(chip)


WRONG_ARGUMENTS: List[Tuple[str, Callable[[horalux.Chip], Any], str]] = [
    ("register past 69", lambda chip: chip.read(70, 1), "register 0-69"),
    ("count past 69", lambda chip: chip.read(60, 11), "count must be 1-10"),
    ("no bytes", lambda chip: chip.read(0, 0), "count"),
    ("write read-only", lambda chip: chip.write(64, b"\x00"), "read-only"),
    ("write past 63", lambda chip: chip.write(60, b"\x01\x02\x03\x04\x05"), "1-4 bytes"),
    ("short RAM", lambda chip: chip.write_ram(bytes(55)), "exactly 56 bytes"),
    ("year 1999", lambda chip: chip.set_clock(datetime.datetime(1999, 12, 31, 23, 0, 0)), "2000 and 2099"),
    ("year 2100", lambda chip: chip.set_clock(datetime.datetime(2100, 1, 1)), "2000 and 2099"),
    (
        "aware time",
        lambda chip: chip.set_clock(datetime.datetime(2024, 1, 1, tzinfo=datetime.timezone.utc)),
        "naive",
    ),
    ("sub 8", lambda chip: horalux.open(sub=8, backend="sim"), "sub-address"),
    ("port 0", lambda chip: horalux.open(port=0, backend="sim"), "port base"),
    ("port 0xFF", lambda chip: horalux.open(port=0xFF, backend="sim"), "port base 0x100-0xFFFD"),
    ("port 0xFFFE", lambda chip: horalux.open(port=0xFFFE, backend="sim"), "port base"),
    ("retries 51", lambda chip: horalux.open(retries=51, backend="sim"), "retries"),
    ("delay 101", lambda chip: horalux.open(delay_ms=101, backend="sim"), "delay_ms"),
    # Choices that contradict each other.
    ("bus on sim", lambda chip: horalux.open(bus="1", backend="sim"), "cannot be used with the sim back-end"),
    ("bus on ppdev", lambda chip: horalux.open(bus=1, backend="ppdev"), "cannot be used with the ppdev back-end"),
    ("bus and port", lambda chip: horalux.open(bus=1, port=0x378), "port base cannot be used with an I2C bus"),
    (
        "unknown back-end",
        lambda chip: horalux.open(backend="no-such-back-end"),
        "unknown back-end 'no-such-back-end': use ppdev, devport, sim or i2c-dev",
    ),
    (
        "bench off the bench",
        lambda chip: horalux.open(backend="ppdev", bench={"fault": "absent"}),
        "a setting of the simulated bench",
    ),
    ("unknown bench setting", lambda chip: horalux.open(backend="sim", bench={"faults": "absent"}), "'faults'"),
]


# Values past every range, and texts a NUL would cut short.
WRONG_ARGUMENTS += [
    ("register 2**40", lambda chip: chip.read(2**40, 1), "register 0-69"),
    ("count -2**70", lambda chip: chip.read(0, -(2**70)), "count must be 1-70"),
    ("port -1", lambda chip: horalux.open(port=-1, backend="sim"), "port base"),
    ("NUL in the back-end", lambda chip: horalux.open(backend="sim\0ppdev"), "backend must not hold a NUL"),
    ("NUL in a bench path", lambda chip: horalux.open(backend="sim", bench={"state": "a\0b"}), "must not hold a NUL"),
]

# Only bytes-like data is data: never a number (bytes(56) would be 56 zero
# bytes) nor an iterable of numbers. Numbers are ints, never bools or floats.
# The calls are those of a caller without a type checker: chip is Any here.
untyped: Any = horalux
WRONG_TYPES: List[Tuple[str, Callable[[Any], Any], str]] = [
    ("RAM as a length", lambda chip: chip.write_ram(56), "data must be bytes, bytearray or memoryview, not int"),
    ("data as a length", lambda chip: chip.write(8, 4), "not int"),
    ("data as a bool", lambda chip: chip.write(8, True), "not bool"),
    ("data as a generator", lambda chip: chip.write_ram(i for i in range(56)), "not generator"),
    ("data as a range", lambda chip: chip.write_ram(range(56)), "not range"),
    ("data as a list", lambda chip: chip.write(8, [1, 2]), "not list"),
    ("data of 2-byte items", lambda chip: chip.write(8, memoryview(array.array("H", [1, 2]))), "one-byte items"),
    ("data in pieces", lambda chip: chip.write(8, memoryview(b"abcdef")[::2]), "contiguous"),
    ("register as a bool", lambda chip: chip.read(True, 1), "reg must be an int, not bool"),
    ("count as a bool", lambda chip: chip.read(0, True), "count must be an int, not bool"),
    ("register as a float", lambda chip: chip.write(8.0, b"\x01"), "reg must be an int, not float"),
    ("date as a str", lambda chip: chip.set_clock("2077-07-07"), "when must be a datetime.datetime, not str"),
    (
        "hours12 as an int",
        lambda chip: chip.set_clock(datetime.datetime(2077, 7, 7), hours12=1),
        "hours12 must be a bool, not int",
    ),
    ("seconds as a bool", lambda chip: chip.drift(True), "seconds must be a number, not bool"),
    ("sub as a bool", lambda chip: untyped.open(sub=True, backend="sim"), "sub must be an int, not bool"),
    ("port as a float", lambda chip: untyped.open(port=888.0, backend="sim"), "port must be an int, not float"),
    ("back-end as bytes", lambda chip: untyped.open(backend=b"sim"), "backend must be a str, not bytes"),
    ("bus as a float", lambda chip: untyped.open(bus=1.5), "bus must be an int or a str, not float"),
    ("bus as a bool", lambda chip: untyped.open(bus=True), "bus must be an int or a str, not bool"),
    ("bench value a float", lambda chip: untyped.open(backend="sim", bench={"ppm": 1.5}), "str or an int, not float"),
]

REFUSED = [(n, c, ValueError, w) for n, c, w in WRONG_ARGUMENTS] + [(n, c, TypeError, w) for n, c, w in WRONG_TYPES]


@pytest.mark.parametrize("call,kind,words", [r[1:] for r in REFUSED], ids=[r[0] for r in REFUSED])
def test_wrong_argument_is_refused_before_anything_is_sent(
    chip: horalux.Chip, call: Callable[[horalux.Chip], Any], kind: Type[Exception], words: str
) -> None:
    chip.write_ram(bytes([0xA5]) * 56)
    clock = chip.read(0, 7)
    with pytest.raises(kind, match=re.escape(words)):
        call(chip)
    assert chip.ram() == bytes([0xA5]) * 56
    assert chip.read(3, 4) == clock[3:]  # the date (the time may have ticked)


# (registers from the first, what is written there raw, what the error says)
NO_DATES = [
    ("month 13", 5, b"\x13", "register 0x05 (month) holds 0x13"),
    ("31 February", 4, b"\x31\x02\x23", "register 0x04 (day of the month) holds 0x31, and month 2 of 2023 has 28 days"),
    ("hour 24", 2, b"\x24", "register 0x02 (hours, 24-hour mode) holds 0x24"),
]


@pytest.mark.parametrize("first,raw,words", [d[1:] for d in NO_DATES], ids=[d[0] for d in NO_DATES])
def test_a_clock_that_holds_no_date_is_an_error_of_the_chip(
    chip: horalux.Chip, first: int, raw: bytes, words: str
) -> None:
    chip.set_clock(datetime.datetime(2024, 1, 1))
    chip.write(first, raw)
    with pytest.raises(horalux.ChipDataError, match=re.escape(words)) as raised:
        chip.clock()
    assert not isinstance(raised.value, ValueError)  # not a bad argument of the caller's
    chip.set_clock(datetime.datetime(2024, 1, 1))


def test_dump_is_the_record_of_horalux_dump_json() -> None:
    with tempfile.TemporaryDirectory() as folder:
        state = os.path.join(folder, "chip.state")
        variables = {"WIRELINK_SIM_STATE": state}
        mine: Dict[str, Any] = run_on_bench(
            "import datetime, json, horalux\n"
            "with horalux.open(port=0x378, backend='sim') as chip:\n"
            "    chip.set_clock(datetime.datetime(2031, 7, 4, 10, 20, 0), hours12=True)\n"
            "    chip.write_ram(bytes(range(100, 156)))\n"
            "    print(json.dumps(chip.dump()))\n",
            **variables,
        )
        done = subprocess.run(
            [PROGRAM, "dump", "--json"], env=bench_environment(**variables), capture_output=True, text=True, check=True
        )
    theirs: Dict[str, Any] = json.loads(done.stdout)
    assert sorted(mine) == sorted(theirs)
    # The clock, the temperature and the counter move between the two reads.
    moving = {"time", "temperature", "counter", "counter_s", "counter_ms", "counter_us", "registers"}
    assert {k: v for k, v in mine.items() if k not in moving} == {k: v for k, v in theirs.items() if k not in moving}
    assert mine["registers"][3:64] == theirs["registers"][3:64]
    assert mine["registers"][8:64] == list(range(100, 156))
    assert mine["time"][:5] == theirs["time"][:5] == "10:20"
    assert (mine["date"], mine["pm"], mine["weekday"]) == ("2031-07-04", False, 5)


def test_ports_are_those_of_horalux_ports() -> None:
    done = subprocess.run(
        [PROGRAM, "--backend", "sim", "ports"], env=bench_environment(), capture_output=True, text=True, check=True
    )
    bases = [int(line.split()[0], 16) for line in done.stdout.splitlines()[1:]]
    found = horalux.ports(backend="sim")
    assert [port.base for port in found] == bases == [0x378, 0x3BC, 0x278]
    assert {port.backend for port in found} == {"sim"}


def test_buses_are_those_of_horalux_buses() -> None:
    done = subprocess.run([PROGRAM, "buses", "--json"], capture_output=True, text=True)
    listed = json.loads(done.stdout)["buses"] if done.returncode == 0 else []
    assert done.returncode in (0, 3), done.stderr
    found = horalux.buses()
    assert [(bus.number, bus.device, bus.adapter or None) for bus in found] == [
        (bus["bus"], bus["device"], bus["adapter"]) for bus in listed
    ]


USES: List[Tuple[str, Callable[[horalux.Chip], Any]]] = [
    ("read", lambda chip: chip.read(0, 1)),
    ("write", lambda chip: chip.write(8, b"\x00")),
    ("clock", lambda chip: chip.clock()),
    ("set_clock", lambda chip: chip.set_clock(datetime.datetime(2024, 1, 1))),
    ("hours12", lambda chip: chip.hours12),
    ("ram", lambda chip: chip.ram()),
    ("write_ram", lambda chip: chip.write_ram(bytes(56))),
    ("temperature", lambda chip: chip.temperature()),
    ("counter", lambda chip: chip.counter()),
    ("dump", lambda chip: chip.dump()),
    ("detect", lambda chip: chip.detect()),
    ("drift", lambda chip: chip.drift(5)),
]


@pytest.mark.parametrize("use", [u for _, u in USES], ids=[n for n, _ in USES])
def test_a_closed_chip_raises_error(use: Callable[[horalux.Chip], Any]) -> None:
    with horalux.open(backend="sim") as chip:
        assert not chip.closed
    assert chip.closed
    chip.close()  # again: nothing happens
    with pytest.raises(horalux.Error, match="closed"):
        use(chip)


def test_version_is_the_projects() -> None:
    done = subprocess.run([PROGRAM, "--version"], capture_output=True, text=True, check=True)
    assert done.stdout.split() == ["horalux", horalux.__version__]
