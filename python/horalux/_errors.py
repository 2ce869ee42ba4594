"""The package's exceptions; the compiled module raises them by name."""

from __future__ import annotations

import os
from errno import EIO
from typing import Optional


class Error(Exception):
    """Every failure of the package that is not a bad argument (TypeError, ValueError)."""


class _SystemFailure(Error, OSError):
    """A failure of the bus or the port: also an OSError, whose errno is the
    one the kernel's I2C drivers give for the same cause. str() is the
    message alone, without OSError's "[Errno N]"."""

    def __init__(self, message: str, errno: int) -> None:
        super().__init__(message)
        self.errno = errno
        self.strerror = os.strerror(errno)

    def __str__(self) -> str:
        return str(self.args[0])


class BusError(_SystemFailure):
    """A transfer failed on the bus.

    cause is the library's name for why: "address-not-acknowledged" (errno
    ENXIO: no device answers), "data-not-acknowledged" (EIO: the device
    refused a byte), "bus-held-low" (ETIMEDOUT), "not-supported"
    (EOPNOTSUPP: an SMBus-only adapter cannot make the transfer; nothing was
    sent), "port-request-failed", "state-not-saved" and the rest of the
    library's list; None when the bus worked but the chip read back otherwise
    than written (errno EIO). register is the register whose byte failed,
    None when the failure came before any (an address nobody acknowledged, a
    held bus); address the device's 7-bit address, None when no transfer was
    made; message, for Bus.transfer(), the 1-based number of the message that
    failed, None elsewhere or when the kernel's driver does not say; written
    is how many bytes of a write (of that message, for a transfer) the device
    took before it failed; code is the library's result code (-1, or 0 when
    the chip read back otherwise).
    """

    def __init__(
        self,
        text: str,
        code: int,
        written: int = 0,
        cause: Optional[str] = None,
        errno: int = EIO,
        register: Optional[int] = None,
        address: Optional[int] = None,
        message: Optional[int] = None,
    ) -> None:
        super().__init__(text, errno)
        self.code = code
        self.written = written
        self.cause = cause
        self.register = register
        self.address = address
        self.message = message


class PortError(_SystemFailure):
    """The port or bus could not be opened.

    cause is the library's name for why ("no-such-port": errno ENODEV,
    "no-permission": EACCES, "port-busy": EBUSY, ...); errno is the system's
    own where it gave one; code is the library's result.
    """

    def __init__(self, message: str, code: int, cause: Optional[str] = None, errno: int = EIO) -> None:
        super().__init__(message, errno)
        self.code = code
        self.cause = cause


class ChipDataError(Error):
    """The chip holds what its registers cannot hold: a time and date that do
    not exist (month 0x13, day 0x31 in February). The bus worked; the message
    says which register holds what."""


for _error in (Error, BusError, PortError, ChipDataError):
    _error.__module__ = "horalux"
