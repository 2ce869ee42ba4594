"""examples/board_test.py on the bench: a good board passes, a board without
its chip fails with a report."""

from __future__ import annotations

import json
import os
import re
import subprocess
import sys
from typing import Any, Dict

import pytest
from conftest import HERE, bench_environment

EXAMPLE = os.path.join(HERE, "..", "..", "examples", "board_test.py")


@pytest.mark.parametrize("fault,code", [("", 0), ("absent", 1), ("nack-data=1", 1)])
def test_board_test_on_the_bench(fault: str, code: int) -> None:
    environment = bench_environment(WIRELINK_SIM_FAULT=fault) if fault else bench_environment()
    done = subprocess.run(
        [sys.executable, EXAMPLE, "--backend", "sim", "--retries", "1"],
        env=environment,
        capture_output=True,
        text=True,
        timeout=120,
        check=False,
    )
    assert done.returncode == code, done.stdout + done.stderr
    report: Dict[str, Any] = json.loads(done.stdout)
    assert report["ok"] is (code == 0)
    names = [step["name"] for step in report["steps"]]
    if code == 0:
        assert names == ["detect", "set clock", "clock ticks", "RAM pattern", "RAM restored", "temperature"]
    else:
        assert not report["steps"][-1]["ok"]


def test_the_readmes_python_block_runs_on_the_bench() -> None:
    with open(os.path.join(HERE, "..", "..", "README.md"), encoding="utf-8") as readme:
        text = readme.read()
    blocks = re.findall(r"^```python\n(.*?)^```$", text, flags=re.MULTILINE | re.DOTALL)
    assert blocks
    for block in blocks:
        done = subprocess.run(
            [sys.executable, "-c", block], env=bench_environment(), capture_output=True, text=True, timeout=120
        )
        assert done.returncode == 0, done.stderr
        if "set_clock" in block:
            assert "2024-05-15 13:04:05 True" in done.stdout
