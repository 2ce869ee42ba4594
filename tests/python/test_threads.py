"""Threads: two read the RAM while a third writes it, with no error and no
wrong byte. Each write sends all 56 bytes in one call of the library, so a
reader must always see one whole pattern or the other: through one shared
Chip (which runs one call at a time), and through a connection each (which
the library serialises per port). And a thread still inside a call when the
interpreter exits ends with it, the process exiting as Python would."""

from __future__ import annotations

import signal
import subprocess
import sys
import threading
from typing import Callable, List

import pytest
from conftest import bench_environment

import horalux

PATTERNS = [bytes(range(56)), bytes(0xFF - i for i in range(56))]
WRITES = 12
READS = 25


def run_threads(reader_chip: Callable[[], horalux.Chip], writer_chip: Callable[[], horalux.Chip]) -> None:
    failures: List[str] = []
    start = threading.Barrier(3)

    def reader() -> None:
        chip = reader_chip()
        start.wait()
        try:
            for _ in range(READS):
                ram = chip.ram()
                if ram not in PATTERNS:
                    failures.append(f"read {ram.hex()}")
                chip.clock()
        except horalux.Error as error:
            failures.append(f"reader: {error}")

    def writer() -> None:
        chip = writer_chip()
        start.wait()
        try:
            for i in range(WRITES):
                chip.write_ram(PATTERNS[i % 2])  # reads back and compares
        except horalux.Error as error:
            failures.append(f"writer: {error}")

    with horalux.open(backend="sim") as chip:
        chip.write_ram(PATTERNS[1])
    threads = [threading.Thread(target=reader), threading.Thread(target=reader), threading.Thread(target=writer)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert failures == []


def test_threads_sharing_one_chip() -> None:
    with horalux.open(backend="sim") as shared:
        run_threads(lambda: shared, lambda: shared)


def test_threads_each_with_its_own_connection() -> None:
    chips: List[horalux.Chip] = []

    def own() -> horalux.Chip:
        chip = horalux.open(backend="sim")
        chips.append(chip)
        return chip

    try:
        run_threads(own, own)
    finally:
        for chip in chips:
            chip.close()


def test_close_from_another_thread_waits_for_the_running_call() -> None:
    chip = horalux.open(backend="sim")
    errors: List[BaseException] = []

    def reader() -> None:
        try:
            while True:
                chip.ram()
        except horalux.Error as error:
            errors.append(error)

    thread = threading.Thread(target=reader)
    thread.start()
    chip.ram()
    chip.close()
    thread.join()
    assert len(errors) == 1 and "closed" in str(errors[0])


# A worker inside a call while the main thread ends. The garbage keeps the
# interpreter's finalization busy long enough that the worker asks for the
# GIL back while it runs, which is when Python ends such a thread.
EXITING = """
import os, signal, threading, time, horalux
chip = horalux.open(backend="sim", retries=0, delay_ms=0)
garbage = [{"n": i} for i in range(400000)]
def work():
    WORK
worker = threading.Thread(target=work, daemon=DAEMON)
worker.start()
time.sleep(0.3)
"""
SIGINT_WHILE_JOINING = """
threading.Timer(0.2, os.kill, (os.getpid(), signal.SIGINT)).start()
worker.join()
"""

# (name, the worker's call, daemon, the main thread's end, exit code)
EXITS = [
    ("daemon in drift", "chip.drift(30)", True, "", 0),
    ("daemon reading", "while True: chip.read(0, 70)", True, "", 0),
    # Python ends itself by the signal, after the KeyboardInterrupt's traceback.
    ("Ctrl+C joining drift", "chip.drift(30)", False, SIGINT_WHILE_JOINING, -signal.SIGINT),
]


@pytest.mark.parametrize("work,daemon,end,code", [e[1:] for e in EXITS], ids=[e[0] for e in EXITS])
def test_the_interpreter_exits_with_a_thread_inside_a_call(work: str, daemon: bool, end: str, code: int) -> None:
    script = EXITING.replace("WORK", work).replace("DAEMON", str(daemon)) + end
    done = subprocess.run(
        [sys.executable, "-c", script], env=bench_environment(), capture_output=True, text=True, timeout=60
    )
    assert done.returncode == code, done.stderr
    assert "terminate called" not in done.stderr
    assert ("KeyboardInterrupt" in done.stderr) == (code == -signal.SIGINT), done.stderr
