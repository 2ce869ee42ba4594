"""The Horalux clock chip from Python, on the same rules as horalux and the program.

    import horalux
    with horalux.open(port=0x378, backend="sim") as chip:
        print(chip.clock(), chip.temperature())

Every call goes through the wirelink library and the chip's shared
operations: the read retries, the register-by-register clock writes with
their checks and read-back, the dump record of ``horalux dump --json``.
chip.bus reaches every device on the chip's bus: raw transfers of
horalux.Write and horalux.Read messages, and a scan for the addresses that
answer (horalux.scan() opens, scans and closes). Failures raise
horalux.Error; BusError and PortError are OSErrors too, with
the errno of the kernel's I2C drivers and the library's cause, and
ChipDataError says the chip holds what is not a time and date. Arguments of
the wrong type raise TypeError, arguments out of range ValueError, both
before anything is sent: data is bytes, bytearray or a memoryview of bytes,
never a number or an iterable of them. Long calls release the
GIL, so threads may share the package; a Chip runs one call at a time.
"""

from __future__ import annotations

import dataclasses
import datetime
import json
import operator
from types import TracebackType
from typing import Any, Callable, Dict, Iterable, List, Mapping, Optional, Tuple, Type, Union

from . import _horalux
from ._errors import BusError, ChipDataError, Error, PortError

__all__ = [
    "Bus",
    "BusAccess",
    "BusError",
    "Chip",
    "ChipDataError",
    "Drift",
    "Error",
    "Message",
    "Port",
    "PortError",
    "RAM_SIZE",
    "Read",
    "Write",
    "buses",
    "open",
    "ports",
    "scan",
    "__version__",
]

__version__: str = _horalux.__version__
RAM_SIZE: int = _horalux.RAM_SIZE  # bytes of battery-backed RAM, registers 8-63


@dataclasses.dataclass(frozen=True)
class Port:
    """A parallel port the back-end reaches, as ``horalux ports`` lists it."""

    base: int  # give it to open(port=...)
    device: str  # "/dev/parport0", "/dev/port", "simulated bench"
    backend: str  # the back-end that reaches it: ppdev, devport or sim
    modes: str = ""  # the kernel's list of the port's modes, or empty
    holder: str = ""  # who has claimed it now ("none", "lp"), or empty when unknown


@dataclasses.dataclass(frozen=True)
class Bus:
    """A Linux I2C bus, as ``horalux buses`` lists it."""

    number: int  # give it to open(bus=...)
    device: str  # "/dev/i2c-3"
    adapter: str = ""  # the adapter's name, or empty when the kernel does not give it


@dataclasses.dataclass(frozen=True)
class Drift:
    """How fast the chip's clock runs against the system's."""

    valid: bool  # enough ticks for a rate
    ppm: float  # the rate error: positive when the chip gains
    sigma_ppm: float  # one standard error of ppm
    offset_s: float  # chip minus system local time at the last tick
    ticks: int  # ticks of the chip's seconds the fit runs through
    elapsed_s: float  # from the first to the last tick used
    residual_ms: float  # root mean square of the ticks' distance from the line
    samples: int  # reads of the clock made
    stopped_early: bool  # ended by Ctrl+C (KeyboardInterrupt) or by progress


_INT_LAST = 2**31 - 1
_UINT_LAST = 2**32 - 1
BytesLike = Union[bytes, bytearray, memoryview]


def _index(value: object, name: str) -> int:
    """value as an int, TypeError when it is none (a bool, a float, a str)."""
    if isinstance(value, bool):
        raise TypeError(f"{name} must be an int, not bool")
    try:
        return operator.index(value)  # type: ignore[arg-type]
    except TypeError:
        raise TypeError(f"{name} must be an int, not {type(value).__name__}") from None


def _integer(value: object, name: str, first: int = -_INT_LAST - 1, last: int = _INT_LAST) -> int:
    """value as an int, TypeError when it is none (a bool, a float, a str).

    A value past first..last comes out as first or last: past every range the
    module checks, so it is refused there with the range in the message.
    """
    return min(max(_index(value, name), first), last)


def _flag(value: object, name: str) -> bool:
    if not isinstance(value, bool):
        raise TypeError(f"{name} must be a bool, not {type(value).__name__}")
    return value


def _text(value: object, name: str) -> str:
    """value as a str, TypeError when it is none, ValueError when it holds a NUL (it would end the text early)."""
    if not isinstance(value, str):
        raise TypeError(f"{name} must be a str, not {type(value).__name__}")
    if "\0" in value:
        raise ValueError(f"{name} must not hold a NUL character")
    return value


def _data(value: object) -> bytes:
    """The bytes of bytes, a bytearray or a memoryview of one-byte items in one piece; TypeError otherwise."""
    if not isinstance(value, (bytes, bytearray, memoryview)):
        raise TypeError(f"data must be bytes, bytearray or memoryview, not {type(value).__name__}")
    view = memoryview(value)
    if view.itemsize != 1 or not view.c_contiguous:
        raise TypeError("data must be a memoryview of one-byte items in one contiguous piece")
    return view.tobytes()


@dataclasses.dataclass(frozen=True, init=False)
class Write:
    """A message of Bus.transfer() that writes data to the device at address.

    data is bytes, bytearray or a memoryview of bytes (kept as bytes), 0-8192
    of them; none sends the address alone.
    """

    address: int
    data: bytes

    def __init__(self, address: int, data: BytesLike = b"") -> None:
        object.__setattr__(self, "address", _index(address, "address"))
        object.__setattr__(self, "data", _data(data))


@dataclasses.dataclass(frozen=True)
class Read:
    """A message of Bus.transfer() that reads length bytes (1-8192) from the device at address."""

    address: int
    length: int

    def __post_init__(self) -> None:
        _index(self.address, "address")
        _index(self.length, "length")


Message = Union[Write, Read]


def ports(backend: Optional[str] = None) -> List[Port]:
    """The parallel ports the back-end (default: WIRELINK_BACKEND, else ppdev) reaches."""
    found, used = _horalux.ports(None if backend is None else _text(backend, "backend"))
    return [Port(base, device, used, modes, holder) for base, device, modes, holder in found]


def buses() -> List[Bus]:
    """The kernel's I2C buses (with i2c-dev loaded), whatever the back-end."""
    return [Bus(number, device, adapter) for number, device, adapter in _horalux.buses()]


def open(  # noqa: A001 - shadows the built-in on purpose: horalux.open()
    port: Optional[int] = None,
    sub: int = 0,
    backend: Optional[str] = None,
    bus: Union[int, str, None] = None,
    retries: int = _horalux.DEFAULT_RETRIES,
    delay_ms: int = _horalux.DEFAULT_DELAY_MS,
    bench: Optional[Mapping[str, Union[str, int]]] = None,
) -> Chip:
    """Opens the chip at sub-address sub on a parallel port, or on Linux I2C bus ``bus``.

    port is the parallel port's base (default 0x378). backend is one of
    ppdev, devport, sim and i2c-dev (default: WIRELINK_BACKEND, else ppdev);
    bus=N uses /dev/i2c-N through i2c-dev (a path works too). retries and
    delay_ms: how often a failed read is tried again (0-50) and the pause
    after each failure (0-100 ms). bench sets the simulated bench (sim only)
    by the names of its WIRELINK_SIM_* variables without the prefix, e.g.
    ``{"fault": "absent", "ppm": 10000, "state": "chip.state"}``.

    What the call leaves out comes from the WIRELINK_* variables as they are
    at this open; the package reads them and never sets them. Raises
    PortError when the port or bus cannot be opened, TypeError for an option
    of the wrong type, ValueError for an option out of range or choices that
    contradict each other (a bus with a port or with a back-end of a parallel
    port, an unknown back-end, bench settings off the bench), before
    anything is opened.
    """
    if bus is None or isinstance(bus, str):
        bus_text = None if bus is None else _text(bus, "bus")
    elif isinstance(bus, bool) or not isinstance(bus, int):
        raise TypeError(f"bus must be an int or a str, not {type(bus).__name__}")
    elif bus < 0:
        raise ValueError("bus must be a Linux I2C bus number N (for /dev/i2c-N) or its device path")
    else:
        bus_text = str(int(bus))
    if bench is not None and not isinstance(bench, Mapping):
        raise TypeError(f"bench must be a mapping of setting names to values, not {type(bench).__name__}")
    settings: Dict[str, str] = {}
    for name, value in (bench or {}).items():
        _text(name, "a bench setting's name")
        if isinstance(value, bool) or not isinstance(value, (str, int)):
            raise TypeError(f"bench setting {name!r} must be a str or an int, not {type(value).__name__}")
        settings[name] = _text(value, f"bench setting {name!r}") if isinstance(value, str) else str(int(value))
    return Chip(
        _horalux.Connection(
            None if port is None else _integer(port, "port", 0, _UINT_LAST),
            _integer(sub, "sub"),
            None if backend is None else _text(backend, "backend"),
            bus_text,
            _integer(retries, "retries"),
            _integer(delay_ms, "delay_ms"),
            settings,
        )
    )


def scan(
    *,
    port: Optional[int] = None,
    backend: Optional[str] = None,
    bus: Union[int, str, None] = None,
    bench: Optional[Mapping[str, Union[str, int]]] = None,
    first: int = 0x03,
    last: int = 0x77,
    mode: str = "auto",
    force: bool = False,
) -> List[int]:
    """Opens the port or bus as open() does, scans it as BusAccess.scan() does, and closes it."""
    with open(port=port, backend=backend, bus=bus, bench=bench) as chip:
        return chip.bus.scan(first, last, mode, force=force)


class BusAccess:
    """Every device on the bus of an open chip: the chip's connection, taking turns with its calls.

        with horalux.open(backend="sim", bench={"devices": "eeprom@0x50"}) as chip:
            print([hex(address) for address in chip.bus.scan()])
            chip.bus.transfer([horalux.Write(0x50, b"\x10\x01\x02")])
            data, = chip.bus.transfer([horalux.Write(0x50, b"\x10"), horalux.Read(0x50, 2)])
    """

    def __init__(self, connection: _horalux.Connection) -> None:
        self._connection = connection

    def __repr__(self) -> str:
        return f"<horalux.BusAccess on {self._connection.place}>"

    def transfer(self, messages: Iterable[Message], force: bool = False) -> List[bytes]:
        """Sends the messages as one transfer (repeated STARTs, one STOP, then 10 ms); returns each Read's bytes.

        1-42 messages, at addresses 0x03-0x77 (0x00-0x7F with force=True),
        are checked before anything is sent: TypeError for what is no Write or
        Read, ValueError for what is out of range. A failure raises BusError,
        whose message attribute is the number (from 1) of the message at
        fault, address its device's, written the bytes of that message the
        device took; cause "not-supported" means an SMBus-only adapter cannot
        make this list, and nothing was sent.
        """
        wrong = f"messages must be a sequence of horalux.Write and horalux.Read, not {type(messages).__name__}"
        if isinstance(messages, (Write, Read, str, bytes, bytearray, memoryview)):
            raise TypeError(wrong)
        try:
            items = list(messages)
        except TypeError:
            raise TypeError(wrong) from None
        made: List[Tuple[int, bool, int, bytes]] = []
        for number, item in enumerate(items, 1):
            if isinstance(item, Write):
                made.append((_integer(item.address, "address"), False, 0, _data(item.data)))
            elif isinstance(item, Read):
                made.append((_integer(item.address, "address"), True, _integer(item.length, "length"), b""))
            else:
                kind = type(item).__name__
                raise TypeError(f"message {number} must be a horalux.Write or a horalux.Read, not {kind}")
        return self._connection.transfer(made, _flag(force, "force"))

    def scan(self, first: int = 0x03, last: int = 0x77, mode: str = "auto", force: bool = False) -> List[int]:
        """The addresses from first to last where a device acknowledged, in order, as ``horalux scan`` finds them.

        Each address gets one probe: mode "auto" reads one byte at 0x30-0x37
        and 0x50-0x5F (where a write may mean something to an EEPROM) and
        writes the address alone elsewhere; "read" and "quick" use one kind
        for all. Addresses are 0x03-0x77, 0x00-0x7F with force=True.
        Addresses a kernel driver holds (i2c-dev) are not probed and not
        listed. A failure that is no answer, such as a held bus, raises
        BusError rather than return an empty list.
        """
        return self._connection.scan(
            _integer(first, "first"), _integer(last, "last"), _text(mode, "mode"), _flag(force, "force")
        )


def _datetime(fields: Any) -> datetime.datetime:
    year, month, day, hour, minute, second, _hours12, _pm, valid, text, problem = fields
    if not valid:
        raise ChipDataError(f"the chip's clock holds no valid time and date ({text})" + (f": {problem}" if problem else ""))
    return datetime.datetime(year, month, day, hour, minute, second)


class Chip:
    """One open connection to the chip. Use it in a with block, or close() it."""

    def __init__(self, connection: _horalux.Connection) -> None:
        self._connection = connection
        self._bus = BusAccess(connection)

    def __enter__(self) -> Chip:
        return self

    def __exit__(
        self,
        kind: Optional[Type[BaseException]],
        value: Optional[BaseException],
        trace: Optional[TracebackType],
    ) -> None:
        self.close()

    def __repr__(self) -> str:
        state = "closed" if self.closed else "open"
        return f"<horalux.Chip on {self._connection.place} sub={self._connection.sub} {state}>"

    def close(self) -> None:
        """Closes the connection; closing again does nothing. A closed chip raises Error."""
        self._connection.close()

    @property
    def bus(self) -> BusAccess:
        """The whole bus the chip sits on: transfers to any device, and scans."""
        return self._bus

    @property
    def closed(self) -> bool:
        return self._connection.closed

    def read(self, reg: int, count: int = 1) -> bytes:
        """count registers from reg (0-69), retried as the program does."""
        return self._connection.read(_integer(reg, "reg"), _integer(count, "count"))

    def write(self, reg: int, data: BytesLike) -> None:
        """Writes data from register reg on (0-63; 64-69 are read-only), in groups of four.

        A refused byte raises BusError; its written attribute says how many
        bytes the chip took before it.
        """
        self._connection.write(_integer(reg, "reg"), _data(data))

    def clock(self) -> datetime.datetime:
        """The chip's time and date (naive).

        ChipDataError when the registers hold no time and date that exist;
        its message says which register holds what.
        """
        return _datetime(self._connection.clock())

    def set_clock(self, when: datetime.datetime, hours12: bool = False) -> datetime.datetime:
        """Writes the time, then the date, as Write time and Write date do; returns what reads back.

        when must be naive and in 2000-2099; hours12 puts the chip in 12-hour
        mode. The seconds' bit 7 is written clear; fractions of a second are
        dropped.
        """
        if not isinstance(when, datetime.datetime):
            raise TypeError(f"when must be a datetime.datetime, not {type(when).__name__}")
        if not isinstance(hours12, bool):
            raise TypeError(f"hours12 must be a bool, not {type(hours12).__name__}")
        if when.tzinfo is not None:
            raise ValueError("when must be a naive datetime (the chip keeps no time zone)")
        fields = self._connection.set_clock(
            when.year, when.month, when.day, when.hour, when.minute, when.second, hours12
        )
        return _datetime(fields)

    @property
    def hours12(self) -> bool:
        """True when the chip's hours register is in 12-hour mode."""
        return self._connection.clock()[6]

    def ram(self) -> bytes:
        """The 56 bytes of battery-backed RAM (registers 8-63)."""
        return self._connection.ram()

    def write_ram(self, data: BytesLike) -> None:
        """Writes all 56 RAM bytes, reads them back and compares (BusError when they differ)."""
        self._connection.write_ram(_data(data))

    def temperature(self) -> float:
        """The chip's temperature in degrees C."""
        return self._connection.temperature()

    def counter(self) -> int:
        """The chip's accumulative counter (32 bits, 6 ns steps)."""
        return self._connection.counter()

    def dump(self) -> Dict[str, Any]:
        """Registers 0-69 in one read, decoded: the keys and values of ``horalux dump --json``."""
        record: Dict[str, Any] = json.loads(self._connection.dump_json())
        return record

    def detect(self) -> List[int]:
        """The sub-addresses 0-7 that answer a one-byte read, as ``horalux detect`` probes them."""
        return self._connection.detect()

    def drift(self, seconds: float, progress: Optional[Callable[[Drift], None]] = None) -> Drift:
        """Measures the chip's rate error against the system's clock for seconds.

        progress, when given, is called from this thread about once a second
        with the result so far. Ctrl+C (KeyboardInterrupt) ends the run early
        and returns what was measured (stopped_early is then True).
        """
        if isinstance(seconds, bool) or not isinstance(seconds, (int, float)):
            raise TypeError(f"seconds must be a number, not {type(seconds).__name__}")
        if progress is not None and not callable(progress):
            raise TypeError(f"progress must be callable or None, not {type(progress).__name__}")
        report = None if progress is None else (lambda fields: progress(Drift(**fields)))
        return Drift(**self._connection.drift(float(min(seconds, _INT_LAST)), report))
