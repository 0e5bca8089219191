#!/usr/bin/env python3
"""Runs two hexscrib binaries over the same generated inputs and command
lines, and reports every case where OutFile, the standard output or the exit
status differ. Used to show that a change leaves every output byte as it was:

    tests/tools/compare_binaries.py OLD_BINARY NEW_BINARY [--cases N] [--pty] [--full-disk]

Each case runs in a fresh temporary directory; --pty also runs a few cases
with the standard output on a pseudo-terminal (the screen route);
--full-disk runs scripts of a few hundred KB under a file-size limit at
every 2 KiB and, as root, on a small tmpfs and ext4 image filled to leave
a little room (mounted afresh for each run). On a filled ext4 image the two
may be given different numbers of blocks (the file system's allocation):
where both then stop as the rules say, the case is reported apart and not
counted as a difference."""

import argparse
import os
import pty
import random
import resource
import select
import shutil
import subprocess
import sys
import tempfile


def generated_inputs(count, seed=1):
    """(name, bytes) pairs: the edge cases of the reading rules, then random mixes."""
    rng = random.Random(seed)
    cases = [
        ("empty", b""),
        ("all-bytes", bytes(range(256))),
        ("all-bytes-crlf", b"".join(bytes([b]) + b"\r\n" for b in range(256))),
        ("cr-alone", b"a\rb\rc"),
        ("lf-alone", b"a\nb\nc\n"),
        ("nul", b"\0a\0\0b\r\n\0"),
        ("eof-mark", b"abc\r\n\x1adef\r\n"),
        ("eof-first", b"\x1aabc"),
        ("line-32766", b"x" * 32766 + b"\r\n"),
        ("line-32767", b"x" * 32767 + b"\r\n"),
        ("two-long-lines", b"y" * 30000 + b"\r\n" + b"z" * 30000 + b"\r\n"),
        ("past-ff00", b"".join(b"%05d abcdefghijklmnopqrstuvwxyz\r\n" % i for i in range(2200))),
        ("block-511", b"x" * 511 + b"\r\n"),
        ("cr-at-512", b"x" * 511 + b"\r\nB\r\n"),
    ]
    for length in range(41):
        cases.append(("len-%d" % length, bytes(rng.randrange(32, 127) for _ in range(length)) + b"\r\n"))
        cases.append(("len-%d-bare" % length, b"q" * length))
    special = [0x00, 0x0A, 0x0D, 0x1A, 0x09, 0x80, 0xFF, 0x20, 0x41]
    while len(cases) < count:
        size = rng.choice([1, 2, 15, 16, 17, 100, 511, 512, 513, 1500, 5000])
        data = bytearray()
        for _ in range(size):
            roll = rng.random()
            if roll < 0.15:
                data.append(rng.choice(special))
            elif roll < 0.25:
                data.append(rng.randrange(256))
            else:
                data.append(rng.randrange(32, 127))
        cases.append(("random-%d" % len(cases), bytes(data)))
    return cases


# Command lines around one input file named in.txt; {out} is the script's name.
COMMAND_LINES = [
    ["in.txt", "out.dbg"],
    ["IN.TXT", "sub/out.dbg"],
    ["in.txt"],
    [],
    ["\tin.txt", "out.dbg"],
    ["in.txt", "in.txt"],
    ["missing.txt", "out.dbg"],
    ["in.txt", "nodir/out.dbg"],
    ["a.b.c", "out.dbg"],
    ["in.txt", "out", "dbg"],
    ["in.txt", "NUL"],
    ["in.txt", "x" * 130],
    ["in.txt", "verylongname.dbg"],
    ["sub", "out.dbg"],
    ["in.txt", "PIPE:"],
    ["in.txt", "CONS:"],
]


def run(binary, directory, arguments, use_pty=False, size_limit=None):
    if not use_pty:
        def limit():
            if size_limit is not None:
                resource.setrlimit(resource.RLIMIT_FSIZE, (size_limit, size_limit))
        done = subprocess.run([binary] + arguments, cwd=directory, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120,
                              preexec_fn=limit)
        return done.returncode, done.stdout
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(directory)
        os.execv(binary, [binary] + arguments)
    output = bytearray()
    while True:
        ready, _, _ = select.select([fd], [], [], 10)
        if not ready:
            break
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            break
        if not chunk:
            break
        output += chunk
    _, status = os.waitpid(pid, 0)
    os.close(fd)
    return os.waitstatus_to_exitcode(status), bytes(output)


def files_of(directory):
    found = {}
    for root, _, names in os.walk(directory):
        for name in names:
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, directory)] = f.read()
    return found


def one_case(binary, data, arguments, use_pty, size_limit=None):
    directory = tempfile.mkdtemp(prefix="hexscrib-compare-")
    try:
        with open(os.path.join(directory, "in.txt"), "wb") as f:
            f.write(data)
        os.mkdir(os.path.join(directory, "sub"))
        status, output = run(binary, directory, arguments, use_pty, size_limit)
        return status, output, files_of(directory)
    finally:
        shutil.rmtree(directory)


def quiet(command):
    return subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0


def fill(point, data, free_bytes):
    with open(os.path.join(point, "in.txt"), "wb") as f:
        f.write(data)
    os.sync()
    room = os.statvfs(point)
    try:
        with open(os.path.join(point, "filler"), "wb") as f:
            f.write(b"f" * max(0, room.f_bavail * room.f_frsize - free_bytes))
    except OSError:
        pass  # a disk asked to be left full is full
    os.sync()


def prepared_ext4(data, free_bytes):
    """An ext4 image with in.txt and a filler, made once, so that both binaries
    start from the very same blocks, and mounted without delayed allocation,
    with which where the disk fills moves with the moment writeback runs;
    None where it cannot be mounted."""
    base = tempfile.mkdtemp(prefix="hexscrib-compare-img-")
    image, point = os.path.join(base, "fs.img"), os.path.join(base, "fs")
    os.mkdir(point)
    open(image, "wb").close()
    if not (quiet(["mkfs.ext4", "-q", "-F", "-m", "0", image, "4M"]) and
            quiet(["mount", "-o", "loop,nodelalloc", image, point])):
        shutil.rmtree(base)
        return None
    try:
        fill(point, data, free_bytes)
    finally:
        quiet(["umount", point])
    return base


def filled_case(binary, data, kind, free_bytes, prepared=None):
    """One run on a fresh tmpfs, or on a copy of a prepared ext4 image, that
    leaves about free_bytes free."""
    base = tempfile.mkdtemp(prefix="hexscrib-compare-fs-")
    point = os.path.join(base, "fs")
    os.mkdir(point)
    try:
        if kind == "tmpfs":
            mounted = quiet(["mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", point])
        else:
            image = os.path.join(base, "fs.img")
            shutil.copyfile(os.path.join(prepared, "fs.img"), image)
            mounted = quiet(["mount", "-o", "loop,nodelalloc", image, point])
        if not mounted:
            return None
        try:
            if kind == "tmpfs":
                fill(point, data, free_bytes)
            status, output = run(binary, point, ["in.txt", "out.dbg"])
            return status, output, files_of(point)
        finally:
            quiet(["umount", point])
    finally:
        shutil.rmtree(base)


def shown_before(console, script, written_end):
    """The undisturbed run's console lines, in order, for as long as each is a
    script line that lies wholly in the first written_end bytes: what a run
    shows before its block that would end there cannot be written."""
    shown, at, start = b"", 0, 0
    while start < len(console):
        end = console.find(b"\r\n", start)
        if end < 0:
            break
        line = console[start:end + 2]
        found = script.find(line, at)
        while found not in (-1, 0) and script[found - 1:found] != b"\n":
            found = script.find(line, found + 1)
        if found < 0 or found + len(line) > written_end:
            break
        shown, at, start = shown + line, found + len(line), end + 2
    return shown


def stopped_by_the_rule(result, whole):
    """The message after the lines a run showed, when it stopped on a full disk
    as the rule says (OutFile a beginning of the script, the console the
    lines of the blocks written); None otherwise."""
    status, output, files = result
    script, console = whole[2]["OUT.DBG"], whole[1]
    out_file = files.get("OUT.DBG", b"")
    if status != 1 or not script.startswith(out_file) or len(out_file) >= len(script):
        return None
    shown = shown_before(console, script, (len(out_file) // 512 + 1) * 512)
    return output[len(shown):] if output.startswith(shown) else None


def full_disk_inputs():
    """Texts whose scripts pass several 64 KiB writes."""
    lines = b"".join(b"%05d the quick brown fox jumps over the lazy dog\r\n" % i for i in range(2500))
    mixed = bytes((i * 7919) % 256 for i in range(60000))
    return [("lines", lines), ("mixed", mixed)]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("old")
    parser.add_argument("new")
    parser.add_argument("--cases", type=int, default=300)
    parser.add_argument("--pty", action="store_true")
    parser.add_argument("--full-disk", action="store_true")
    options = parser.parse_args()
    old, new = os.path.abspath(options.old), os.path.abspath(options.new)
    differences = 0
    allocations = 0
    runs = 0
    inputs = generated_inputs(options.cases)
    plan = [(name, data, ["in.txt", "out.dbg"], False) for name, data in inputs]
    for arguments in COMMAND_LINES:
        plan.append(("hello/" + " ".join(arguments), b"Hello\r\nworld\r\n", arguments, False))
    if options.pty:
        for name, data in inputs[:12]:
            plan.append(("pty/" + name, data, ["in.txt", "out.dbg"], True))
        plan.append(("pty/usage", b"", [], True))
    for name, data, arguments, use_pty in plan:
        runs += 1
        before = one_case(old, data, arguments, use_pty)
        after = one_case(new, data, arguments, use_pty)
        if before != after:
            differences += 1
            what = [label for label, a, b in zip(("exit status", "console", "files"), before, after) if a != b]
            print("DIFFERENT %s: %s" % (name, ", ".join(what)))
    if options.full_disk:
        for name, data in full_disk_inputs():
            whole = one_case(new, data, ["in.txt", "out.dbg"], False)
            size = len(whole[2]["OUT.DBG"])
            for limit in list(range(0, size + 2048, 2048)) + [size - 1, size, size + 1, 65536 + 700]:
                runs += 1
                before = one_case(old, data, ["in.txt", "out.dbg"], False, limit)
                after = one_case(new, data, ["in.txt", "out.dbg"], False, limit)
                if before != after:
                    differences += 1
                    print("DIFFERENT full-disk %s: file size limit %d" % (name, limit))
            if os.geteuid() != 0:
                continue
            for kind in ("tmpfs", "ext4"):
                for free_bytes in (0, 3000, 20000, 70000, 100000, 150000, 200000, 700000):
                    prepared = prepared_ext4(data, free_bytes) if kind == "ext4" else None
                    if kind == "ext4" and prepared is None:
                        print("no ext4 image could be mounted: its cases are left out")
                        break
                    before = filled_case(old, data, kind, free_bytes, prepared)
                    after = filled_case(new, data, kind, free_bytes, prepared)
                    if prepared:
                        shutil.rmtree(prepared)
                    if before is None or after is None:
                        print("no %s could be mounted: its cases are left out" % kind)
                        break
                    runs += 1
                    if before == after:
                        continue
                    # ext4 may give one writer a block more than the other: room
                    # reserved ahead lies in fewer pieces than blocks written one
                    # by one, and its extent tree needs fewer blocks of its own.
                    # Both then stop as the rule says, at different blocks.
                    message = stopped_by_the_rule(before, whole)
                    if message is not None and message == stopped_by_the_rule(after, whole):
                        allocations += 1
                        print("SAME RULE full-disk %s: %s with %d bytes free: the file system took "
                              "%d bytes of one and %d of the other" % (
                                  name, kind, free_bytes, len(before[2].get("OUT.DBG", b"")),
                                  len(after[2].get("OUT.DBG", b""))))
                        continue
                    differences += 1
                    print("DIFFERENT full-disk %s: %s with %d bytes free" % (name, kind, free_bytes))
    print("%d runs, %d different" % (runs, differences) +
          (", %d stopped by the same rule at another block" % allocations if allocations else ""))
    return 1 if differences else 0


if __name__ == "__main__":
    sys.exit(main())
