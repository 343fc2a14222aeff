#!/usr/bin/env python3
"""Compares the sample data of two WAV files (format and data chunks) and says whether they match."""
import struct
import sys


def chunks(path):
    with open(path, "rb") as f:
        b = f.read()
    if b[:4] != b"RIFF" or b[8:12] != b"WAVE":
        raise SystemExit(f"{path}: not a WAV file")
    found, i = {}, 12
    while i + 8 <= len(b):
        cid, n = b[i:i + 4], struct.unpack("<I", b[i + 4:i + 8])[0]
        if cid in (b"fmt ", b"data"):
            found[cid] = b[i + 8:i + 8 + n]
        i += 8 + n + (n & 1)
    return found.get(b"fmt ", b"")[:16], found.get(b"data")


def main():
    if len(sys.argv) != 3:
        raise SystemExit("usage: same-audio.py A.wav B.wav")
    a, b = chunks(sys.argv[1]), chunks(sys.argv[2])
    if a[1] is None or b[1] is None:
        raise SystemExit("no data chunk")
    if a != b:
        frames = min(len(a[1]), len(b[1])) // 4
        first = next((k for k in range(frames) if a[1][4 * k:4 * k + 4] != b[1][4 * k:4 * k + 4]), frames)
        raise SystemExit(f"the audio differs (first differing 32-bit word: {first})")
    print("same audio")


main()
