"""The package's exceptions; the compiled module raises them by name."""


class Error(Exception):
    """Every failure of the package that is not a bad argument (ValueError)."""


class BusError(Error):
    """A transfer failed on the bus.

    code is the library's result code (-1: the device did not acknowledge, or
    the bus is held), 0 when the bus worked but the chip read back otherwise
    than written; written is how many bytes of a write the chip took before
    it failed.
    """

    def __init__(self, message: str, code: int, written: int = 0) -> None:
        super().__init__(message)
        self.code = code
        self.written = written


class PortError(Error):
    """The port or bus could not be opened; code is the library's result."""

    def __init__(self, message: str, code: int) -> None:
        super().__init__(message)
        self.code = code


for _error in (Error, BusError, PortError):
    _error.__module__ = "horalux"
