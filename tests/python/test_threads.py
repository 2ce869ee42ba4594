"""Threads: two read the RAM while a third writes it, with no error and no
wrong byte. Each write sends all 56 bytes in one call of the library, so a
reader must always see one whole pattern or the other: through one shared
Chip (which runs one call at a time), and through a connection each (which
the library serialises per port)."""

from __future__ import annotations

import threading
from typing import Callable, List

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
