#!/usr/bin/env python3
"""Whole-process benchmark of hexscrib-send against the real DEBUGs of both
generations under the DOS emulator, on one of two pseudo-terminals that socat
joins: the characters on the line per byte of the file, each way, and the
seconds a delivery takes, from hexscrib-send's spawn to its end.

  bench/run_send_bench.py [--runs N] [--build DIR] [--dos DIR]

DIR of --dos holds emu2, DEBUG.COM (the free generation) and MSDEBUG.COM (the
old one); by default the directories that HEXSCRIB_EMU2, HEXSCRIB_FREE_DEBUG
and HEXSCRIB_OLD_DEBUG name, as for the tests.

The characters are counted by socat itself (-v: a header with the length of
each piece it carries, and its direction) in one run of each case; the
seconds are the median of RUNS runs without that log. The targets, for
random bytes: at most 3.1 characters a byte to the free generation and 3.3 to
the old one, checking, registers and prompts included; fewer for a file with
runs of zeros; at most 0.3 characters a byte from DEBUG (DEBUG echoes nothing
on this line: every character it sends is beyond the echo); a 64 KB file in
at most 2 s; a 300 KB file delivered in one piece."""

import argparse
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run_bench import ROOT, build_program  # noqa: E402

# A piece's data is logged as it came, without a line end of its own: the
# next header may follow a row's CR (shown as \r) on the same line.
HEADER = re.compile(rb"([<>]) \d{4}/\d\d/\d\d \d\d:\d\d:\d\d\.\d+  length=(\d+) from=\d+ to=\d+\n")
LIMIT_S = 600


def build(directory):
    return build_program(directory, "hexscrib-send")


def dos_files(directory):
    if directory:
        return (os.path.join(directory, "emu2"), os.path.join(directory, "DEBUG.COM"),
                os.path.join(directory, "MSDEBUG.COM"))
    names = ("HEXSCRIB_EMU2", "HEXSCRIB_FREE_DEBUG", "HEXSCRIB_OLD_DEBUG")
    if not all(os.environ.get(name) for name in names):
        sys.exit("run_send_bench.py: give --dos DIR, or set " + ", ".join(names))
    return tuple(os.environ[name] for name in names)


def random_bytes(size, seed):
    return random.Random(seed).randbytes(size)


def zero_runs(size, seed):
    """Random stretches of 512 bytes between stretches of 512 zeros."""
    generator = random.Random(seed)
    out = bytearray()
    while len(out) < size:
        out += generator.randbytes(512) + bytes(512)
    return bytes(out[:size])


def wait_for(paths, seconds):
    deadline = time.monotonic() + seconds
    while not all(os.path.exists(path) for path in paths):
        if time.monotonic() > deadline:
            sys.exit("run_send_bench.py: socat made no terminals")
        time.sleep(0.01)


def against_debug(emu2, debug, program, arguments, prepare, verify, count):
    """One run of `program` against DEBUG under the emulator, on the near one
    of two pseudo-terminals socat joins: `prepare(drive_c, work)` fills
    drive C:, `arguments(near, work)` gives the program's arguments,
    `verify(drive_c, work)` says what is wrong afterwards (None when all is
    well). (seconds, characters to DEBUG, characters from DEBUG), the
    characters only when `count`."""
    work = tempfile.mkdtemp(prefix="hexscrib-line-bench-", dir=os.environ.get("TMPDIR", "/var/tmp"))
    drive_c = os.path.join(work, "c")
    os.mkdir(drive_c)
    shutil.copy(debug, os.path.join(drive_c, "DEBUG.COM"))
    prepare(drive_c, work)
    near, far, log = (os.path.join(work, n) for n in ("near", "far", "socat.log"))
    socat = subprocess.Popen(["socat"] + (["-v"] if count else []) +
                             ["pty,raw,echo=0,link=" + near, "pty,raw,echo=0,link=" + far],
                             stderr=open(log, "wb"))
    emulator = None
    name = os.path.basename(program)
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
        start = time.monotonic()
        run = subprocess.run([program] + arguments(near, work), stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                             timeout=LIMIT_S)
        seconds = time.monotonic() - start
        if run.returncode != 0:
            sys.exit("%s ended %d: %s" % (name, run.returncode, run.stderr.decode()))
        emulator.wait(timeout=30)
        problem = verify(drive_c, work)
        if problem:
            sys.exit("%s: %s" % (name, problem))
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


def read_file(path):
    with open(path, "rb") as f:
        return f.read()


def deliver(binary, emu2, debug, name, data, count):
    """One delivery: (seconds, characters to DEBUG, characters from DEBUG)."""
    def prepare(drive_c, work):
        with open(os.path.join(work, name.lower()), "wb") as f:
            f.write(data)

    def verify(drive_c, work):
        if [n for n in os.listdir(drive_c) if n != "DEBUG.COM"] != [name.lower()]:
            return "DEBUG wrote other files than " + name
        if read_file(os.path.join(drive_c, name.lower())) != data:
            return "the file DEBUG wrote differs from " + name
        return None

    return against_debug(emu2, debug, binary, lambda near, work: [os.path.join(work, name.lower()), near],
                         prepare, verify, count)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--build", default=os.path.join(ROOT, "build-bench"))
    parser.add_argument("--dos", default="")
    options = parser.parse_args()
    for tool in ("socat", "stty"):
        if shutil.which(tool) is None:
            sys.exit("run_send_bench.py: %s is needed" % tool)
    emu2, free_debug, old_debug = dos_files(options.dos)
    binary = build(options.build)
    cases = [
        ("random 64 KB", "RANDOM.BIN", random_bytes(65536, 64)),
        ("zero runs 64 KB", "ZEROS.BIN", zero_runs(65536, 64)),
        ("random 300 KB", "LARGE.BIN", random_bytes(300 * 1024, 300)),
    ]
    limits = {"free": 3.1, "old": 3.3}
    verdicts = []
    print("%-6s %-16s %9s %10s %10s %9s" % ("DEBUG", "file", "bytes", "to DEBUG", "from DEBUG", "seconds"))
    for generation, debug in (("free", free_debug), ("old", old_debug)):
        per_byte = {}
        for label, name, data in cases:
            _, sent, received = deliver(binary, emu2, debug, name, data, True)
            runs = options.runs if len(data) <= 65536 else 1
            seconds = statistics.median(deliver(binary, emu2, debug, name, data, False)[0] for _ in range(runs))
            per_byte[label] = (sent / len(data), received / len(data), seconds)
            print("%-6s %-16s %9d %10.3f %10.3f %9.2f" % (generation, label, len(data), sent / len(data),
                                                          received / len(data), seconds))
            sys.stdout.flush()
        to_debug, from_debug, seconds = per_byte["random 64 KB"]
        verdicts += [
            ("%s: to DEBUG, random, at most %.1f a byte" % (generation, limits[generation]), "%.3f" % to_debug,
             to_debug <= limits[generation]),
            ("%s: to DEBUG, zero runs below random" % generation, "%.3f" % per_byte["zero runs 64 KB"][0],
             per_byte["zero runs 64 KB"][0] < to_debug),
            ("%s: from DEBUG at most 0.3 a byte" % generation, "%.3f" % max(v[1] for v in per_byte.values()),
             max(v[1] for v in per_byte.values()) <= 0.3),
            ("%s: 64 KB in at most 2 s" % generation, "%.2f s" % seconds, seconds <= 2.0),
            ("%s: 300 KB in one piece" % generation, "written", True),
        ]
    print()
    for text, figure, met in verdicts:
        print("%-48s %10s  %s" % (text, figure, "met" if met else "NOT MET"))


if __name__ == "__main__":
    main()
