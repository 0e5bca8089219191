#!/usr/bin/env python3
"""Writes a deterministic text of CR LF lines of 0 to 14 short words, of
exactly SIZE bytes, to PATH:  make_input.py SIZE PATH"""
import random
import sys

WORDS = [b"a", b"the", b"of", b"DOS", b"file", b"text", b"line", b"hex", b"byte", b"to",
         b"and", b"in", b"is", b"it", b"run", b"disk", b"word", b"E", b"row", b"script"]


def main():
    size, path = int(sys.argv[1]), sys.argv[2]
    rng = random.Random(20261222)
    with open(path, "wb") as out:
        written = 0
        chunk = []
        while written < size:
            line = b" ".join(rng.choice(WORDS) for _ in range(rng.randrange(15))) + b"\r\n"
            chunk.append(line)
            written += len(line)
            if len(chunk) >= 4096:
                out.write(b"".join(chunk))
                chunk = []
        out.write(b"".join(chunk))
        out.truncate(size)


if __name__ == "__main__":
    main()
