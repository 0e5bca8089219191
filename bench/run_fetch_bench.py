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
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run_bench import ROOT  # noqa: E402
from run_send_bench import HEADER, LIMIT_S, dos_files, random_bytes, wait_for  # noqa: E402


def build(directory):
    subprocess.run(["cmake", "-S", ROOT, "-B", directory, "-DCMAKE_BUILD_TYPE=Release",
                    "-DHEXSCRIB_BUILD_TESTS=OFF"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", directory, "-j", str(os.cpu_count() or 2),
                    "--target", "hexscrib-fetch"], check=True, stdout=subprocess.DEVNULL)
    return os.path.abspath(os.path.join(directory, "hexscrib-fetch"))


def fetch(binary, emu2, debug, data, count):
    """One fetch: (seconds, characters to DEBUG, characters from DEBUG)."""
    work = tempfile.mkdtemp(prefix="hexscrib-fetch-bench-", dir=os.environ.get("TMPDIR", "/var/tmp"))
    drive_c = os.path.join(work, "c")
    os.mkdir(drive_c)
    shutil.copy(debug, os.path.join(drive_c, "DEBUG.COM"))
    with open(os.path.join(drive_c, "data.bin"), "wb") as f:
        f.write(data)
    near, far, log = (os.path.join(work, n) for n in ("near", "far", "socat.log"))
    socat = subprocess.Popen(["socat"] + (["-v"] if count else []) +
                             ["pty,raw,echo=0,link=" + near, "pty,raw,echo=0,link=" + far],
                             stderr=open(log, "wb"))
    emulator = None
    try:
        wait_for([near, far], 5)
        environment = {k: v for k, v in os.environ.items() if not k.startswith("EMU2_")}
        environment.update({"EMU2_DRIVE_C": drive_c, "EMU2_DEFAULT_DRIVE": "C", "EMU2_CWD": "C:\\",
                            "EMU2_PROGNAME": "C:\\DEBUG.COM"})
        terminal = open(far, "r+b", buffering=0)
        subprocess.run(["stty", "raw", "-echo"], stdin=terminal, check=True)
        emulator = subprocess.Popen([emu2, os.path.join(drive_c, "DEBUG.COM")], stdin=terminal,
                                    stdout=terminal, stderr=subprocess.DEVNULL, cwd=drive_c, env=environment)
        terminal.close()
        target = os.path.join(work, "fetched.bin")
        start = time.monotonic()
        run = subprocess.run([binary, near, "DATA.BIN", target], stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE, timeout=LIMIT_S)
        seconds = time.monotonic() - start
        if run.returncode != 0:
            sys.exit("run_fetch_bench.py: hexscrib-fetch ended %d: %s" % (run.returncode, run.stderr.decode()))
        with open(target, "rb") as f:
            if f.read() != data:
                sys.exit("run_fetch_bench.py: the file fetched differs")
    finally:
        if emulator is not None and emulator.poll() is None:
            emulator.kill()
            emulator.wait()
        socat.terminate()
        socat.wait()
    sent = received = 0
    if count:
        with open(log, "rb") as f:
            for direction, length in HEADER.findall(f.read()):
                if direction == b">":
                    sent += int(length)
                else:
                    received += int(length)
    shutil.rmtree(work)
    return seconds, sent, received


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
