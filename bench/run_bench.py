#!/usr/bin/env python3
"""Whole-process benchmark of hexscrib, side by side with

  - the old floor: dd writing the script hexscrib produced in 512-byte
    writes, what writing OutFile a block at a time costs;
  - the limit: dd writing the same script in 64 KiB writes, the copy of the
    same bytes that hexscrib's gathered writes come down to;
  - xxd -p and base64 on the same input, writing to a file.

Each input is a deterministic text of CR LF lines of 0 to 14 short words
(bench/make_input.py). The five commands run in turn, RUNS times (forty
times as many for the 60 KB input), the runs in four orders by turns (a
command that follows another's deletion pays for some of it), with the dirty
pages of the page cache written out before each command, and outputs
deleted between commands. Each process is timed alone, from its spawn to its
reaping, and every program but base64 (which has no output option) creates
its own output file, as hexscrib does. The table gives median seconds, the
ratios and the peak resident memory of hexscrib, from one more run under
/usr/bin/time; the lines after it say which of the speed and memory targets
the figures meet.

  bench/run_bench.py [--large] [--runs N] [--build DIR]

The sizes are 60 KB, 8 MB and 64 MB; --large adds 512 MB (about 2 GB of disk
for the input and the scripts)."""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SIZES = [60 * 1024, 8 << 20, 64 << 20]
LARGE = 512 << 20
# The orders of the commands hex, floor, limit, xxd and base64 (by index),
# one per run in turn: the two dd copy the script hexscrib has just made.
ORDERS = [[0, 1, 2, 3, 4], [3, 0, 2, 1, 4], [4, 3, 0, 1, 2], [0, 2, 4, 1, 3]]


def build_program(directory, program):
    """The release build of one program, without the tests, in `directory`:
    its path."""
    subprocess.run(["cmake", "-S", ROOT, "-B", directory, "-DCMAKE_BUILD_TYPE=Release",
                    "-DHEXSCRIB_BUILD_TESTS=OFF"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", directory, "-j", str(os.cpu_count() or 2),
                    "--target", program], check=True, stdout=subprocess.DEVNULL)
    return os.path.abspath(os.path.join(directory, program))


def build(directory):
    return build_program(directory, "hexscrib")


def peak_memory(command, statuses=(0,)):
    """Peak resident KiB of one run under /usr/bin/time, which is small: a
    child spawned straight from this interpreter would start with its pages
    counted. The run must end with one of `statuses`."""
    report = os.path.join(os.getcwd(), "time.out")
    finished = subprocess.run(["/usr/bin/time", "-o", report, "-f", "%M"] + command, stdout=subprocess.DEVNULL)
    if finished.returncode not in statuses:
        sys.exit("run_bench.py: %s failed" % " ".join(command))
    with open(report) as f:
        peak = int(f.read().split()[-1])
    os.remove(report)
    return peak


def timed(command, stdout_path=os.devnull, statuses=(0,)):
    """Seconds of one process, from its spawn to its reaping.

    The standard output is opened before the clock starts; the dirty pages
    that earlier commands left are written out first, so that no command
    pays for another's writeback. The run must end with one of `statuses`."""
    os.sync()
    out = os.open(stdout_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    try:
        start = time.perf_counter()
        pid = os.posix_spawnp(command[0], command, os.environ, file_actions=[
            (os.POSIX_SPAWN_DUP2, out, 1)])
        _, status, _ = os.wait4(pid, 0)
        seconds = time.perf_counter() - start
    finally:
        os.close(out)
    if os.waitstatus_to_exitcode(status) not in statuses:
        sys.exit("run_bench.py: %s failed" % " ".join(command))
    return seconds


def remove(*names):
    for name in names:
        if os.path.exists(name):
            os.remove(name)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--large", action="store_true")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--build", default=os.path.join(ROOT, "build-bench"))
    options = parser.parse_args()
    for tool in ("xxd", "base64", "dd", "/usr/bin/time"):
        if shutil.which(tool) is None:
            sys.exit("run_bench.py: %s is needed" % tool)
    binary = os.path.abspath(build(options.build))
    sizes = SIZES + ([LARGE] if options.large else [])
    work = tempfile.mkdtemp(prefix="hexscrib-bench-", dir=os.environ.get("TMPDIR", "/var/tmp"))
    os.chdir(work)
    print("%-10s %9s %9s %9s %9s %9s %10s %10s %9s %9s %9s" % (
        "size", "hexscrib", "dd 512", "dd 64K", "xxd -p", "base64", "hex/dd512", "hex/dd64K",
        "xxd/hex", "hex/xxd", "peak KiB"))
    results = {}
    try:
        for size in sizes:
            subprocess.run([sys.executable, os.path.join(ROOT, "bench", "make_input.py"),
                            str(size), "in.txt"], check=True)
            # Small inputs take milliseconds: more runs steady the median.
            runs = options.runs * (40 if size < (1 << 20) else 1)
            times = {"hex": [], "floor": [], "limit": [], "xxd": [], "base64": []}
            for run in range(runs):
                remove("OUT.DBG")
                commands = [
                    ("hex", [binary, "in.txt", "out.dbg"], os.devnull),
                    ("floor", ["dd", "if=OUT.DBG", "of=copy.dbg", "ibs=1M", "obs=512",
                               "status=none"], os.devnull),
                    ("limit", ["dd", "if=OUT.DBG", "of=copy.dbg", "ibs=1M", "obs=64K",
                               "status=none"], os.devnull),
                    ("xxd", ["xxd", "-p", "in.txt", "out.hex"], os.devnull),
                    ("base64", ["base64", "in.txt"], "out.b64"),
                ]
                for index in ORDERS[run % len(ORDERS)]:
                    name, command, stdout_path = commands[index]
                    times[name].append(timed(command, stdout_path))
                    remove("copy.dbg", "out.hex", "out.b64")
            remove("OUT.DBG")
            peak = peak_memory([binary, "in.txt", "out.dbg"])
            remove("OUT.DBG", "in.txt")
            m = {name: statistics.median(values) for name, values in times.items()}
            results[size] = {"seconds": m["hex"], "floor": m["hex"] / m["floor"], "limit": m["hex"] / m["limit"],
                             "xxd": m["xxd"] / m["hex"], "small": m["hex"] / m["xxd"],
                             "peak": peak}
            print("%-10d %9.4f %9.4f %9.4f %9.4f %9.4f %10.2f %10.2f %9.2f %9.2f %9d" % (
                size, m["hex"], m["floor"], m["limit"], m["xxd"], m["base64"],
                m["hex"] / m["floor"], m["hex"] / m["limit"], m["xxd"] / m["hex"],
                m["hex"] / m["xxd"], peak))
            sys.stdout.flush()
    finally:
        os.chdir("/")
        shutil.rmtree(work)
    report_targets(results)


def report_targets(results):
    """Each target with the figure that decides it."""
    print()
    targets = [
        ("64 MB: xxd / hexscrib at least 1.5", results[64 << 20]["xxd"], "%.2f",
         results[64 << 20]["xxd"] >= 1.5),
        ("64 MB within 0.9 times dd obs=512", results[64 << 20]["floor"], "%.2f",
         results[64 << 20]["floor"] <= 0.9),
        ("60 KB within 0.9 times xxd -p", results[60 * 1024]["small"], "%.2f",
         results[60 * 1024]["small"] <= 0.9),
    ]
    peak = max(result["peak"] for result in results.values())
    targets.append(("peak memory under 4 MiB", peak, "%d KiB", peak < 4096))
    if LARGE in results:
        ratios = [results[size]["limit"] for size in (8 << 20, 64 << 20, LARGE)]
        spread = max(ratios) / min(ratios)
        targets.append(("8, 64, 512 MB ratios to dd obs=64K within 15 %", spread, "%.2f",
                        spread <= 1.15))
    for name, value, form, met in targets:
        print("%-48s %10s  %s" % (name, form % value, "met" if met else "NOT MET"))
    # Not a target: hexscrib's own time for each MiB of input, which shows
    # whether it grows in proportion where the copy it is measured against
    # does not (dd's writes meet the kernel's writeback at 512 MB).
    print("hexscrib seconds per MiB of input: " + ", ".join(
        "%d MB %.4f" % (size >> 20, results[size]["seconds"] / (size / (1 << 20)))
        for size in sorted(results) if size >= (1 << 20)))


if __name__ == "__main__":
    main()
