# SPDX-License-Identifier: MIT
"""What an open reaches: each connection the back-end and bench settings of
its own call, whatever the process opened before or has open beside it; the
WIRELINK_* variables only fill in what the call left out; and the library the
module loads, which is the one beside it, never one in the working folder."""

from __future__ import annotations

import errno
import pathlib
import re
import subprocess
from typing import Callable, Dict

import pytest

import horalux
from horalux import _horalux


def no_parallel_port() -> None:
    if horalux.ports(backend="ppdev"):
        pytest.skip("this machine has a parallel port: ppdev would open it")


@pytest.mark.parametrize("bench_variables", [{}, {"WIRELINK_BACKEND": "sim", "WIRELINK_SIM_FAULT": "absent"}])
def test_a_hardware_back_end_after_the_bench_opens_no_bench(
    monkeypatch: pytest.MonkeyPatch, bench_variables: Dict[str, str]
) -> None:
    no_parallel_port()
    for name, value in bench_variables.items():
        monkeypatch.setenv(name, value)
    horalux.open(backend="sim").close()
    for _ in range(2):
        with pytest.raises(horalux.PortError) as raised:
            horalux.open(backend="ppdev")
        assert raised.value.cause == "no-such-port" and raised.value.errno == errno.ENODEV
        with horalux.open(backend="sim", bench={"fault": ""}) as chip:
            assert len(chip.ram()) == horalux.RAM_SIZE


OpenAbsent = Callable[[pytest.MonkeyPatch], horalux.Chip]


def absent_by_variable(monkeypatch: pytest.MonkeyPatch) -> horalux.Chip:
    monkeypatch.setenv("WIRELINK_SIM_FAULT", "absent")
    try:
        return horalux.open(backend="sim", retries=0)
    finally:
        monkeypatch.delenv("WIRELINK_SIM_FAULT")


def absent_by_argument(monkeypatch: pytest.MonkeyPatch) -> horalux.Chip:
    return horalux.open(backend="sim", retries=0, bench={"fault": "absent"})


@pytest.mark.parametrize("open_absent", [absent_by_variable, absent_by_argument], ids=["variable", "argument"])
def test_two_benches_of_other_settings_at_once(monkeypatch: pytest.MonkeyPatch, open_absent: OpenAbsent) -> None:
    with open_absent(monkeypatch) as absent, horalux.open(backend="sim", retries=0) as present:
        for _ in range(2):
            present.write(8, b"\x5a")
            assert present.read(8, 1) == b"\x5a"
            with pytest.raises(horalux.BusError) as raised:
                absent.read(8, 1)
            assert raised.value.cause == "address-not-acknowledged"


def test_a_conflicting_choice_starts_no_bench(tmp_path: pathlib.Path) -> None:
    trace = tmp_path / "bus.vcd"  # a bench that starts writes it at once
    with pytest.raises(ValueError, match="I2C bus cannot be used with the sim back-end"):
        horalux.open(bus="1", backend="sim", bench={"trace": str(trace)})
    assert not trace.exists()
    horalux.open(backend="sim", bench={"trace": str(trace)}).close()
    assert trace.exists()


def test_a_back_end_variable_that_names_none_is_refused(monkeypatch: pytest.MonkeyPatch) -> None:
    monkeypatch.setenv("WIRELINK_BACKEND", "no-such-back-end")
    with pytest.raises(ValueError, match="unknown back-end 'no-such-back-end'.*WIRELINK_BACKEND"):
        horalux.open()
    with horalux.open(backend="sim") as chip:
        assert chip.detect() == [0]


def test_the_module_finds_the_library_by_its_own_run_path_alone() -> None:
    # An empty entry in a run path is the working folder, and a relative one
    # is taken from it: a libwirelink.so.1 there would be loaded instead.
    done = subprocess.run(["readelf", "-d", _horalux.__file__], capture_output=True, text=True, check=True)
    paths = re.findall(r"\((?:RUNPATH|RPATH)\)\s+Library r(?:un)?path: \[(.*)\]", done.stdout)
    for entry in ":".join(paths).split(":") if paths else []:
        assert entry.startswith(("/", "$ORIGIN")), f"run path {paths} has the entry {entry!r}"
