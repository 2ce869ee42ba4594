"""The package on the simulated bench, in this process and in fresh ones.

Each open takes the bench's settings (faults, crystal error, state file)
from its bench= argument, else from the WIRELINK_SIM_* variables as they are
then; a process keeps one bench for each set of settings, whose counts (of
transactions, of port requests) run on from one open to the next. A test
that needs a bench fresh from its start runs its code in a process of its
own (run_on_bench).
"""

from __future__ import annotations

import json
import os
import subprocess
import sys
from typing import Any, Dict, Iterator

import pytest

import horalux

# Whatever bench the caller's shell set up, this process gets a plain one.
for _name in list(os.environ):
    if _name.startswith("WIRELINK_"):
        del os.environ[_name]

PROGRAM = os.environ.get("HORALUX_PROGRAM", "")
HERE = os.path.dirname(os.path.abspath(__file__))


def bench_environment(**variables: str) -> Dict[str, str]:
    environment = {name: value for name, value in os.environ.items() if not name.startswith("WIRELINK_")}
    environment["WIRELINK_BACKEND"] = "sim"
    environment.update(variables)
    return environment


def run_on_bench(code: str, **variables: str) -> Any:
    """Runs code in a fresh python3 on a bench with these variables; returns what it printed last, as JSON."""
    done = subprocess.run(
        [sys.executable, "-c", code],
        env=bench_environment(**variables),
        capture_output=True,
        text=True,
        timeout=120,
        check=False,
    )
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout.strip().splitlines()[-1])


@pytest.fixture
def chip() -> Iterator[horalux.Chip]:
    with horalux.open(backend="sim", retries=2, delay_ms=0) as opened:
        yield opened
