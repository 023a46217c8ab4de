#!/usr/bin/env python3
"""Draws the three PNG images of the web client into assets/img/.

Run from anywhere: python3 assets/tools/make_images.py. The output is deterministic, so the committed
images can be checked by running this again and comparing.
"""
import math
import os
import struct
import zlib

ACCENT = (0xFF, 0x83, 0x54)


def write_png(path, width, height, pixels):
    """pixels: a list of rows, each a list of (r, g, b, a) tuples."""
    raw = bytearray()
    for row in pixels:
        raw.append(0)  # filter type None
        for r, g, b, a in row:
            raw += bytes((r, g, b, a))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def hr_line():
    width, height = 487, 23
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            if 11 <= y <= 13 and x >= 5:
                alpha = round(255 * (width - 1 - x) / (width - 1 - 5))
                row.append(ACCENT + (alpha,))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return width, height, rows


def gradient():
    width, height = 10, 400
    rows = []
    for y in range(height):
        alpha = round(128 * (height - 1 - y) / (height - 1))
        rows.append([ACCENT + (alpha,)] * width)
    return width, height, rows


def logo():
    """A rounded orange tile with a white projection screen on a stand and a play triangle."""
    size, samples = 100, 4

    def inside_rounded_rect(px, py, x0, y0, x1, y1, radius):
        cx = min(max(px, x0 + radius), x1 - radius)
        cy = min(max(py, y0 + radius), y1 - radius)
        return (px - cx) ** 2 + (py - cy) ** 2 <= radius ** 2 and x0 <= px <= x1 and y0 <= py <= y1

    def inside_triangle(px, py, a, b, c):
        def side(p, q, r):
            return (p[0] - r[0]) * (q[1] - r[1]) - (q[0] - r[0]) * (p[1] - r[1])
        d1, d2, d3 = side((px, py), a, b), side((px, py), b, c), side((px, py), c, a)
        has_neg = d1 < 0 or d2 < 0 or d3 < 0
        has_pos = d1 > 0 or d2 > 0 or d3 > 0
        return not (has_neg and has_pos)

    def colour_at(px, py):
        if not inside_rounded_rect(px, py, 2, 2, 98, 98, 18):
            return None
        if inside_triangle(px, py, (42, 30), (42, 58), (64, 44)):
            return (0xA4, 0x4F, 0x30)
        if inside_rounded_rect(px, py, 16, 18, 84, 70, 4):
            return (0xFF, 0xFF, 0xFF)
        if 47 <= px <= 53 and 70 <= py <= 84:
            return (0xFF, 0xFF, 0xFF)
        if inside_rounded_rect(px, py, 32, 82, 68, 88, 3):
            return (0xFF, 0xFF, 0xFF)
        shade = 0.85 + 0.15 * (1 - py / size)
        return tuple(min(255, int(c * shade)) for c in ACCENT)

    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(samples):
                for sx in range(samples):
                    c = colour_at(x + (sx + 0.5) / samples, y + (sy + 0.5) / samples)
                    if c is not None:
                        acc[0] += c[0]
                        acc[1] += c[1]
                        acc[2] += c[2]
                        acc[3] += 1
            if acc[3] == 0:
                row.append((0, 0, 0, 0))
            else:
                n = acc[3]
                row.append((acc[0] // n, acc[1] // n, acc[2] // n, math.floor(255 * n / samples ** 2)))
        rows.append(row)
    return size, size, rows


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "img")
    os.makedirs(out, exist_ok=True)
    for name, make in (("powerpoint-logo.png", logo), ("hr-line.png", hr_line), ("gradient1.png", gradient)):
        width, height, rows = make()
        write_png(os.path.join(out, name), width, height, rows)


if __name__ == "__main__":
    main()
