#!/usr/bin/env python3
"""Whole-process benchmark of hexscrib-check on scripts that give it the most
work for their size: a W of the whole segment on every other line, with a
row, an F or a length between, line ends of CR alone or LF alone, and many
names; at 1 MiB and at 4 MiB, the most it reads, with and without a 60 MiB
ORIGINAL.

  bench/run_check_bench.py [--runs N] [--build DIR]

The targets: at most 5 s per MiB of script for every script, and peak
memory under 8 MiB for every 4 MiB script."""

import argparse
import os
import shutil
import statistics
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run_bench import ROOT, build_program, peak_memory, timed  # noqa: E402

MIB = 1 << 20
SIZES = [MIB, 4 * MIB]
ORIGINAL_SIZE = 60 * MIB


def many_names(count):
    return "".join("N F%05d\r\nE 100 %02X\r\nW\r\n" % (i, i % 256) for i in range(count))


# Each script: its name, what it starts with, and the lines repeated after.
SCRIPTS = [
    ("rows-and-w", "N A.BIN\r\nRCX\r\nFF00\r\n", "E 100 41\r\nW\r\n"),
    ("row-at-fff0", "N A.BIN\r\nRCX\r\nFF00\r\n", "E FFF0 41\r\nW\r\n"),
    ("cr-alone", "N A.BIN\rRCX\rFF00\r", "E 100 41\rW\r"),
    ("two-lengths", "N A.BIN\r\n", "RCX\r\nFF00\r\nW\r\nRCX\r\nFEFF\r\nW\r\n"),
    ("fill-and-w", "N A.BIN\r\nRCX\r\nFF00\r\n", "F 100 FFFF 0\r\nW\r\n"),
    ("lf-alone", "N A.BIN\nRCX\nFF00\n", "E 100 41\nW\n"),
    ("many-names", "RCX\r\nFF00\r\n", many_names(5000)),
]


def build(directory):
    return build_program(directory, "hexscrib-check")


def write_script(path, start, unit, size):
    units = (size - len(start)) // len(unit)
    with open(path, "wb") as f:
        f.write((start + unit * units).encode("latin-1"))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--build", default=os.path.join(ROOT, "build-bench"))
    options = parser.parse_args()
    binary = build(options.build)
    work = tempfile.mkdtemp(prefix="hexscrib-check-bench-", dir=os.environ.get("TMPDIR", "/var/tmp"))
    os.chdir(work)
    if shutil.which("/usr/bin/time") is None:
        sys.exit("run_check_bench.py: /usr/bin/time is needed")
    with open("original.txt", "wb") as f:
        for _ in range(ORIGINAL_SIZE // MIB):
            f.write(b"a" * MIB)
    print("%-12s %6s %9s %9s %9s %13s" % ("script", "MiB", "seconds", "s/MiB", "peak KiB", "with ORIGINAL"))
    worst_rate = 0.0
    worst_peak = 0
    try:
        for name, start, unit in SCRIPTS:
            for size in SIZES:
                write_script("script.dbg", start, unit, size)
                figures = {}
                for arguments in (["script.dbg"], ["script.dbg", "original.txt"]):
                    command = [binary] + arguments
                    runs = [timed(command, statuses=(0, 1)) for _ in range(options.runs)]
                    figures[len(arguments)] = (statistics.median(runs), peak_memory(command, statuses=(0, 1)))
                seconds, peak = figures[1]
                with_original = figures[2][1]
                rate = max(seconds, figures[2][0]) / (size / MIB)
                worst_rate = max(worst_rate, rate)
                if size == SIZES[-1]:
                    worst_peak = max(worst_peak, peak, with_original)
                print("%-12s %6d %9.3f %9.3f %9d %9d KiB" % (name, size // MIB, seconds, rate, peak, with_original))
                sys.stdout.flush()
    finally:
        os.chdir("/")
        shutil.rmtree(work)
    print()
    print("%-48s %10s  %s" % ("at most 5 s per MiB of script", "%.3f" % worst_rate,
                              "met" if worst_rate <= 5 else "NOT MET"))
    print("%-48s %10s  %s" % ("peak memory under 8 MiB at 4 MiB", "%d KiB" % worst_peak,
                              "met" if worst_peak < 8192 else "NOT MET"))


if __name__ == "__main__":
    main()
