"""drift on the bench, whose crystal is set exactly (WIRELINK_SIM_PPM)."""

from __future__ import annotations

import errno
import json
import signal
import subprocess
import sys
import time
from typing import Any, Dict, List

import pytest
from conftest import bench_environment

import horalux

# horalux's own margin at 10000 ppm, for a run a little longer than its 30 s, as this
# machine may be busier than that test allows for.
MARGIN_PPM = 300
RUN_S = 40

CHILD = """
import dataclasses, json, threading, horalux
caller = threading.get_ident()
seen = []
def progress(so_far):
    seen.append(threading.get_ident() == caller)
    print("progress", so_far.ticks, flush=True)
with horalux.open(backend="sim") as chip:
    result = chip.drift(3600, progress)
print(json.dumps({**dataclasses.asdict(result), "progress_calls": len(seen), "from_caller": all(seen)}))
"""


def test_ctrl_c_ends_the_run_with_the_bench_crystal_found() -> None:
    child = subprocess.Popen(
        [sys.executable, "-c", CHILD],
        env=bench_environment(WIRELINK_SIM_PPM="10000"),
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        text=True,
    )
    time.sleep(RUN_S)
    child.send_signal(signal.SIGINT)
    out, err = child.communicate(timeout=60)
    assert child.returncode == 0, err
    result: Dict[str, Any] = json.loads(out.strip().splitlines()[-1])
    assert result["stopped_early"] and result["valid"], result
    assert abs(result["ppm"] - 10000) <= MARGIN_PPM, result
    # A busy machine preempts reads, and a tick with too wide a bracket is left out.
    assert result["ticks"] >= 3, result
    assert result["progress_calls"] >= 1 and result["from_caller"], result


def test_keyboard_interrupt_from_progress_returns_the_ticks_so_far() -> None:
    calls: List[horalux.Drift] = []

    def progress(so_far: horalux.Drift) -> None:
        calls.append(so_far)
        if len(calls) == 4:
            raise KeyboardInterrupt

    with horalux.open(backend="sim") as chip:
        result = chip.drift(3600, progress)
    assert result.stopped_early
    assert result.ticks >= calls[-1].ticks >= 1
    assert [c.ticks for c in calls] == sorted(c.ticks for c in calls)


def test_other_errors_of_progress_propagate() -> None:
    def progress(so_far: horalux.Drift) -> None:
        raise RuntimeError("stop")

    with horalux.open(backend="sim") as chip, pytest.raises(RuntimeError, match="stop"):
        chip.drift(3600, progress)


def test_a_chip_that_stops_answering_ends_the_run_with_the_cause() -> None:
    with horalux.open(backend="sim", retries=0, delay_ms=0, bench={"fault": "absent"}) as chip:
        with pytest.raises(horalux.BusError, match="for 5 s: nobody acknowledged") as raised:
            chip.drift(60)
    assert (raised.value.cause, raised.value.errno) == ("address-not-acknowledged", errno.ENXIO)
