#!/usr/bin/env python3
"""Compares the sample data of two WAV files (format and data chunks) and says whether they match.

    same-audio.py A.wav B.wav

Prints "same audio" and ends with 0 when the format (first 16 bytes of the fmt chunk) and the
sample data are the same; otherwise ends with 1 and a message that names both files, the
"Sync." division of a demo render (tolvane-<name>.wav, see tools/render/divisions.txt) and
what differs: the format, the length, or the first differing sample (frame, channel, time).
Audio with no frame, or with a sample that is not a finite number (NaN or infinity in a float
file), is never the same audio: nothing was rendered, or nothing that can be heard.
A file is read by the rule of every render program: it is refused, naming what is wrong, when
it has two fmt or two data chunks, a data chunk before the fmt chunk, or an fmt or data chunk
that claims more bytes than the file holds.
"""
import array
import os
import struct
import sys

DIVISIONS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools", "render", "divisions.txt")


class Fault(Exception):
    pass


def division_of(*paths):
    """The "Sync." division whose demo file name (tolvane-<name>.wav) one of the paths has."""
    try:
        with open(DIVISIONS, encoding="utf-8") as f:
            names = dict(reversed(line.rstrip("\n").split("|", 1)) for line in f if "|" in line)
    except OSError:
        return None
    for p in paths:
        base = os.path.basename(p)
        if base.startswith("tolvane-") and base.endswith(".wav") and base[8:-4] in names:
            return names[base[8:-4]]
    return None


def chunks(path):
    try:
        with open(path, "rb") as f:
            b = f.read()
    except OSError as e:
        raise Fault(f"{path}: cannot be read ({e.strerror})")
    if len(b) < 12 or b[:4] != b"RIFF" or b[8:12] != b"WAVE":
        raise Fault(f"{path}: not a WAV file (no RIFF/WAVE header)")
    found, i = {}, 12
    while i + 8 <= len(b):
        cid, n = b[i:i + 4], struct.unpack("<I", b[i + 4:i + 8])[0]
        if cid in (b"fmt ", b"data"):
            name = cid.decode().strip()
            if i + 8 + n > len(b):
                raise Fault(f"{path}: its {name} chunk claims {n} bytes, the file holds "
                            f"{len(b) - i - 8} (a truncated file)")
            if cid in found:
                raise Fault(f"{path}: two {name} chunks")
            if cid == b"data" and b"fmt " not in found:
                raise Fault(f"{path}: the data chunk comes before the fmt chunk")
            found[cid] = b[i + 8:i + 8 + n]
        i += 8 + n + (n & 1)
    if b"fmt " not in found or len(found[b"fmt "]) < 16:
        raise Fault(f"{path}: no fmt chunk")
    if b"data" not in found:
        raise Fault(f"{path}: no data chunk")
    return found[b"fmt "], found[b"data"]


def check_audible(path, fmt, data):
    """Refuses audio of no frame and float audio with a NaN or an infinity (its first one named)."""
    tag, channels, _, _, align, bits = struct.unpack("<HHIIHH", fmt[:16])
    if tag == 0xFFFE and len(fmt) >= 26:
        tag = struct.unpack("<H", fmt[24:26])[0]  # the sub-format's first two bytes
    if len(data) < max(1, align):
        raise Fault(f"{path}: no frames (its data chunk holds {len(data)} bytes)")
    if tag != 3 or bits not in (32, 64):
        return
    # Exponent bits all set: an infinity or a NaN.
    width, mask = (4, 0x7F800000) if bits == 32 else (8, 0x7FF0000000000000)
    words = array.array("I" if width == 4 else "Q")
    whole = len(data) - len(data) % width
    words.frombytes(data[:whole])
    if sys.byteorder != "little":
        words.byteswap()
    bad = next((k for k, w in enumerate(words) if w & mask == mask), None)
    if bad is not None:
        value = struct.unpack("<f" if width == 4 else "<d", data[bad * width:(bad + 1) * width])[0]
        per_frame = max(1, align // width)
        raise Fault(f"{path}: sample {bad} (frame {bad // per_frame}, channel {bad % per_frame}) is {value}, "
                    "not a finite number")


def describe(fmt):
    tag, channels, rate, _, align, bits = struct.unpack("<HHIIHH", fmt)
    kind = {1: "PCM", 3: "float", 0xFFFE: "extensible"}.get(tag, f"format {tag}")
    return f"{channels} channel(s), {rate} Hz, {bits}-bit {kind}"


def compare(pa, pb):
    (fmt_a, da), (fmt_b, db) = chunks(pa), chunks(pb)
    fa, fb = fmt_a[:16], fmt_b[:16]
    if fa != fb:
        raise Fault(f"the formats differ: {describe(fa)} against {describe(fb)}")
    _, channels, rate, _, align, _ = struct.unpack("<HHIIHH", fa)
    align = align or 1
    if len(da) != len(db):
        raise Fault(f"the lengths differ: {len(da) // align} frames against {len(db) // align}")
    if da != db:
        first = next(k for k in range(len(da)) if da[k] != db[k])
        frame, channel = first // align, (first % align) // max(1, align // max(1, channels))
        at = f", at {frame / rate:.6f} s" if rate else ""
        raise Fault(f"the audio differs from frame {frame}, channel {channel}{at}")
    check_audible(pa, fmt_a, da)
    check_audible(pb, fmt_b, db)


def main():
    if len(sys.argv) != 3:
        print("usage: same-audio.py A.wav B.wav", file=sys.stderr)
        return 2
    a, b = sys.argv[1], sys.argv[2]
    try:
        compare(a, b)
    except Fault as e:
        division = division_of(b, a)
        where = f" (division \"{division}\")" if division else ""
        print(f"same-audio: {a} and {b}{where}: {e}", file=sys.stderr)
        return 1
    print("same audio")
    return 0


sys.exit(main())
