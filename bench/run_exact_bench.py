#!/usr/bin/env python3
"""Whole-process benchmark of hexscrib-exact, side by side with xxd -p on the
same random binary file, and its peak resident memory at each size it takes,
from standard input too (a part is held, never the whole file).

  bench/run_exact_bench.py [--runs N] [--build DIR]

The speed target: 60 KB within 1.25 times xxd -p; the memory target: under
4 MiB at every size."""

import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run_bench import ROOT, build_program, peak_memory, remove, timed  # noqa: E402

# 60 KB in one script; 1 MB and 6 MB (97 parts) with --split.
SIZES = [60 * 1024, 1 << 20, 6 << 20]


def build(directory):
    return build_program(directory, "hexscrib-exact")


def write_random(name, size):
    generator = random.Random(size)
    with open(name, "wb") as f:
        f.write(bytes(generator.getrandbits(8) for _ in range(size)))


def command_for(binary, size, from_stdin):
    source = "-" if from_stdin else "in.bin"
    if size <= 65280:
        return [binary, "--name", "IN.BIN", source, "out.dbg"]
    return [binary, "--name", "IN.BIN", "--split", source, "OUT"]


def clean():
    for name in os.listdir("."):
        if name.startswith("OUT.") or name == "out.dbg":
            os.remove(name)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--build", default=os.path.join(ROOT, "build-bench"))
    options = parser.parse_args()
    for tool in ("xxd", "/usr/bin/time"):
        if shutil.which(tool) is None:
            sys.exit("run_exact_bench.py: %s is needed" % tool)
    binary = build(options.build)
    work = tempfile.mkdtemp(prefix="hexscrib-exact-bench-", dir=os.environ.get("TMPDIR", "/var/tmp"))
    os.chdir(work)
    print("%-10s %9s %9s %9s %12s %12s" % ("size", "exact", "xxd -p", "exact/xxd", "peak KiB", "stdin KiB"))
    small_ratio = None
    peak_of_all = 0
    try:
        for size in SIZES:
            write_random("in.bin", size)
            runs = options.runs * (20 if size < (1 << 20) else 1)
            times = {"exact": [], "xxd": []}
            peaks = []
            stdin_peaks = []
            for _ in range(runs):
                clean()
                times["exact"].append(timed(command_for(binary, size, False)))
                clean()
                peaks.append(peak_memory(command_for(binary, size, False)))
                clean()
                with open("in.bin", "rb") as source:
                    report = os.path.join(os.getcwd(), "time.out")
                    subprocess.run(["/usr/bin/time", "-o", report, "-f", "%M"] + command_for(binary, size, True),
                                   check=True, stdin=source, stdout=subprocess.DEVNULL)
                    with open(report) as f:
                        stdin_peaks.append(int(f.read().split()[-1]))
                times["xxd"].append(timed(["xxd", "-p", "in.bin", "out.hex"]))
                remove("out.hex")
            clean()
            remove("in.bin")
            m = {name: statistics.median(values) for name, values in times.items()}
            ratio = m["exact"] / m["xxd"]
            if size == SIZES[0]:
                small_ratio = ratio
            peak_of_all = max(peak_of_all, max(peaks), max(stdin_peaks))
            print("%-10d %9.4f %9.4f %9.2f %12d %12d" % (size, m["exact"], m["xxd"], ratio, max(peaks),
                                                          max(stdin_peaks)))
            sys.stdout.flush()
    finally:
        os.chdir("/")
        shutil.rmtree(work)
    print()
    print("%-48s %10s  %s" % ("60 KB within 1.25 times xxd -p", "%.2f" % small_ratio,
                              "met" if small_ratio <= 1.25 else "NOT MET"))
    print("%-48s %10s  %s" % ("peak memory under 4 MiB", "%d KiB" % peak_of_all,
                              "met" if peak_of_all < 4096 else "NOT MET"))


if __name__ == "__main__":
    main()
