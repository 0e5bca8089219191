#!/usr/bin/env python3
"""Whole-process benchmark of hexscrib-send --fast into DOSBox (headless,
Debian's dosbox) at 115200 baud, the FreeDOS DEBUG on its COM1 connecting to
tcp-listen:PORT: the characters on the line both ways per byte of the file,
and the seconds from the first byte of the file's data to the end, against
the line's own time for those bytes (baud / 10 bytes a second).

  bench/run_fast_bench.py [--runs N] [--build DIR] [--debug PATH]

A relay of the benchmark's own carries the line between hexscrib-send's
terminal and DOSBox's connection, counting every character each way; the
opening of the conversation (the prompt, M, N and L, R, the room) ends where
the check code is entered, and the time after it runs to the end of
hexscrib-send.
The targets, for 64 KB of random bytes: at most 1.05 characters a byte both
ways together, and the time after the opening within 1.15 times the line's
own time for the file."""

import argparse
import os
import random
import select
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time
import tty

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run_bench import ROOT, build_program  # noqa: E402

BAUD = 115200


def build(directory):
    return build_program(directory, "hexscrib-send")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def one_run(binary, debug, data):
    work = tempfile.mkdtemp(prefix="hexscrib-fast-bench-", dir=os.environ.get("TMPDIR", "/var/tmp"))
    drive_c, home = os.path.join(work, "c"), os.path.join(work, "home")
    os.mkdir(drive_c)
    os.mkdir(home)
    shutil.copy(debug, os.path.join(drive_c, "DEBUG.COM"))
    with open(os.path.join(drive_c, "SETCOM.TXT"), "wb") as f:
        f.write(b"O 3FB 83\r\nO 3F8 1\r\nO 3F9 0\r\nO 3FB 3\r\nO 3FC 3\r\nQ\r\n")
    with open(os.path.join(work, "fast.bin"), "wb") as f:
        f.write(data)
    port = free_port()
    with open(os.path.join(work, "dosbox.conf"), "w") as f:
        f.write("[sdl]\noutput=surface\n[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n"
                "[serial]\nserial1=nullmodem server:127.0.0.1 port:%d transparent:1\n"
                "[autoexec]\nmount c \"%s\"\nc:\ndebug < setcom.txt\ndebug < com1 > com1\nexit\n" % (port, drive_c))
    # A relay of our own between hexscrib-send's terminal and DOSBox's TCP
    # connection counts and times what crosses it.
    master, slave = os.openpty()
    tty.setraw(slave)
    line = os.ttyname(slave)
    listener = socket.socket()
    listener.bind(("127.0.0.1", port))
    listener.listen(1)
    dosbox = None
    try:
        environment = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", HOME=home)
        dosbox = subprocess.Popen(["dosbox", "-conf", os.path.join(work, "dosbox.conf")], env=environment,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        connection, _ = listener.accept()
        connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        send = subprocess.Popen([binary, "--fast", os.path.join(work, "fast.bin"), line],
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        total = 0
        opening_end = None
        while send.poll() is None:
            ready, _, _ = select.select([master, connection], [], [], 0.1)
            for end in ready:
                try:
                    piece = os.read(master, 65536) if end == master else connection.recv(65536)
                except OSError:
                    piece = b""
                if not piece:
                    continue
                total += len(piece)
                if end == master:
                    if opening_end is None and b":0 FC " in piece:
                        opening_end = time.monotonic()
                    connection.sendall(piece)
                else:
                    os.write(master, piece)
        finish = time.monotonic()
        errors = send.stderr.read().decode()
        if send.returncode != 0:
            sys.exit("hexscrib-send ended %d: %s" % (send.returncode, errors))
        dosbox.wait(timeout=30)
        with open(os.path.join(drive_c, "FAST.BIN"), "rb") as f:
            if f.read() != data:
                sys.exit("the file DEBUG wrote differs")
    finally:
        if dosbox is not None and dosbox.poll() is None:
            dosbox.kill()
            dosbox.wait()
        listener.close()
        os.close(master)
        os.close(slave)
    shutil.rmtree(work)
    return total, finish - opening_end


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--build", default=os.path.join(ROOT, "build-bench"))
    parser.add_argument("--debug", default=os.environ.get("HEXSCRIB_FREE_DEBUG", ""))
    options = parser.parse_args()
    for tool in ("dosbox",):
        if shutil.which(tool) is None:
            sys.exit("run_fast_bench.py: %s is needed" % tool)
    if not options.debug:
        sys.exit("run_fast_bench.py: give --debug PATH (the FreeDOS DEBUG.COM) or set HEXSCRIB_FREE_DEBUG")
    binary = build(options.build)
    data = random.Random(65536).randbytes(65536)
    runs = [one_run(binary, options.debug, data) for _ in range(options.runs)]
    characters = statistics.median(r[0] for r in runs) / len(data)
    after_opening = statistics.median(r[1] for r in runs)
    line_time = len(data) * 10 / BAUD
    print("64 KB at %d baud, %d runs: %.3f characters a byte both ways; %.2f s after the opening; the line's own "
          "time %.2f s" % (BAUD, len(runs), characters, after_opening, line_time))
    print("%-48s %10s  %s" % ("at most 1.05 characters a byte", "%.3f" % characters,
                              "met" if characters <= 1.05 else "NOT MET"))
    print("%-48s %10s  %s" % ("after the opening within 1.15 x the line's time", "%.2f" % (after_opening / line_time),
                              "met" if after_opening <= 1.15 * line_time else "NOT MET"))


if __name__ == "__main__":
    main()
