#!/usr/bin/env python3
"""Whole-process benchmark of hexscrib-fetch against the real DEBUGs of both
generations under the DOS emulator, on one of two pseudo-terminals that socat
joins, as run_send_bench.py does for hexscrib-send: the characters on the
line per byte of the file, each way, and the seconds a fetch takes.

  bench/run_fetch_bench.py [--runs N] [--build DIR] [--dos DIR]

The targets, for 64 KB of random bytes: at most 5.1 characters a byte from
DEBUG (a dump line alone is 77 characters for 16 bytes with the free DEBUG,
79 with the old one: 4.8 to 4.9 a byte), at most 0.1 a byte to DEBUG, and
at most 2 s."""

import argparse
import os
import shutil
import statistics
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run_bench import ROOT, build_program  # noqa: E402
from run_send_bench import against_debug, dos_files, random_bytes, read_file  # noqa: E402


def build(directory):
    return build_program(directory, "hexscrib-fetch")


def fetch(binary, emu2, debug, data, count):
    """One fetch: (seconds, characters to DEBUG, characters from DEBUG)."""
    def prepare(drive_c, work):
        with open(os.path.join(drive_c, "data.bin"), "wb") as f:
            f.write(data)

    def verify(drive_c, work):
        return None if read_file(os.path.join(work, "fetched.bin")) == data else "the file fetched differs"

    return against_debug(emu2, debug, binary, lambda near, work: [near, "DATA.BIN", os.path.join(work, "fetched.bin")],
                         prepare, verify, count)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--build", default=os.path.join(ROOT, "build-bench"))
    parser.add_argument("--dos", default="")
    options = parser.parse_args()
    for tool in ("socat", "stty"):
        if shutil.which(tool) is None:
            sys.exit("run_fetch_bench.py: %s is needed" % tool)
    emu2, free_debug, old_debug = dos_files(options.dos)
    binary = build(options.build)
    cases = [("random 64 KB", random_bytes(65536, 64)), ("random 300 KB", random_bytes(300 * 1024, 300))]
    verdicts = []
    print("%-6s %-16s %9s %10s %10s %9s" % ("DEBUG", "file", "bytes", "to DEBUG", "from DEBUG", "seconds"))
    for generation, debug in (("free", free_debug), ("old", old_debug)):
        for label, data in cases:
            _, sent, received = fetch(binary, emu2, debug, data, True)
            runs = options.runs if len(data) <= 65536 else 1
            seconds = statistics.median(fetch(binary, emu2, debug, data, False)[0] for _ in range(runs))
            print("%-6s %-16s %9d %10.3f %10.3f %9.2f" % (generation, label, len(data), sent / len(data),
                                                          received / len(data), seconds))
            sys.stdout.flush()
            if len(data) == 65536:
                verdicts += [
                    ("%s: from DEBUG at most 5.1 a byte" % generation, "%.3f" % (received / len(data)),
                     received / len(data) <= 5.1),
                    ("%s: to DEBUG at most 0.1 a byte" % generation, "%.3f" % (sent / len(data)),
                     sent / len(data) <= 0.1),
                    ("%s: 64 KB in at most 2 s" % generation, "%.2f s" % seconds, seconds <= 2.0),
                ]
    print()
    for text, figure, met in verdicts:
        print("%-48s %10s  %s" % (text, figure, "met" if met else "NOT MET"))


if __name__ == "__main__":
    main()
