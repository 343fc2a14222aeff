#!/usr/bin/env python3
"""Writes the small PNG files used by the imaging tests and as the PNG fuzz seed corpus.

Each file is built by hand (zlib + struct) so that it covers one colour type, bit depth or
layout of the format. Usage: make_png_corpus.py OUTPUT_DIR
"""
import os
import struct
import sys
import zlib


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png(width, height, bit_depth, colour_type, rows, extra=(), interlace=0, level=9):
    """rows: list of bytes objects (unfiltered scanlines) or, for interlaced images, the raw
    filtered stream of every pass already joined."""
    ihdr = struct.pack(">IIBBBBB", width, height, bit_depth, colour_type, 0, 0, interlace)
    raw = rows if isinstance(rows, bytes) else b"".join(b"\x00" + r for r in rows)
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr)
    for kind, data in extra:
        out += chunk(kind, data)
    out += chunk(b"IDAT", zlib.compress(raw, level)) + chunk(b"IEND", b"")
    return out


def rgba_pixel(x, y):
    return (x * 40 % 256, y * 60 % 256, (x + y) * 25 % 256, (255, 128, 0, 200)[(x + y) % 4])


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "corpus", "png")
    os.makedirs(out_dir, exist_ok=True)
    files = {}

    # 4 by 3 RGBA, 8 bits: every pixel known (the tests check rgba_pixel exactly).
    files["rgba8_4x3.png"] = png(4, 3, 8, 6, [bytes(c for x in range(4) for c in rgba_pixel(x, y)) for y in range(3)])
    # 3 by 2 RGB, 8 bits: opaque.
    files["rgb8_3x2.png"] = png(3, 2, 8, 2, [bytes(c for x in range(3) for c in rgba_pixel(x, y)[:3]) for y in range(2)])
    # 5 by 1 grey, 8 bits.
    files["grey8_5x1.png"] = png(5, 1, 8, 0, [bytes([0, 64, 128, 192, 255])])
    # 2 by 2 grey + alpha, 8 bits.
    files["greya8_2x2.png"] = png(2, 2, 8, 4, [bytes([10, 255, 20, 0]), bytes([30, 128, 40, 64])])
    # 4 by 2 palette, 2 bits per pixel, with transparency for entry 1.
    plte = bytes([255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255])
    files["pal2_4x2.png"] = png(4, 2, 2, 3, [bytes([0b00011011]), bytes([0b11100100])],
                                extra=[(b"PLTE", plte), (b"tRNS", bytes([255, 0]))])
    # 2 by 2 RGBA, 16 bits.
    files["rgba16_2x2.png"] = png(2, 2, 16, 6, [struct.pack(">8H", 65535, 0, 0, 65535, 0, 65535, 0, 65535),
                                                struct.pack(">8H", 0, 0, 65535, 65535, 32768, 32768, 32768, 0)])
    # 1 by 1 grey, 1 bit.
    files["grey1_1x1.png"] = png(1, 1, 1, 0, [bytes([0x80])])
    # 8 by 8 RGBA, Adam7 interlaced: a pass per 7 sub-images, each with filter byte 0.
    def interlaced(w, h, pix):
        passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
        data = b""
        for x0, y0, dx, dy in passes:
            xs = list(range(x0, w, dx))
            ys = list(range(y0, h, dy))
            if not xs or not ys:
                continue
            for y in ys:
                data += b"\x00" + bytes(c for x in xs for c in pix(x, y))
        return data
    files["rgba8_8x8_adam7.png"] = png(8, 8, 8, 6, interlaced(8, 8, rgba_pixel), interlace=1)
    # 16 by 16 RGB with every filter type on some row (rows filtered as None, but tagged so
    # the decoder runs each filter: the data is chosen so the result is still valid).
    rows = b""
    for y in range(16):
        rows += bytes([y % 5]) + bytes((x * 16 + y) % 256 for x in range(16) for _ in range(3))
    files["rgb8_16x16_filters.png"] = png(16, 16, 8, 2, rows)

    for name, data in sorted(files.items()):
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
