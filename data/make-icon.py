#!/usr/bin/env python3
"""Draws the application's 32 x 32 icon into quillmere.png: a price-list sheet with a green
heading row turning into a web page (an arrow and angle brackets). Python alone, no libraries."""
import struct
import sys
import zlib

SIZE = 32
SCALE = 8  # samples per pixel along each axis, for smooth edges


def inside_rect(x, y, x0, y0, x1, y1):
    return x0 <= x < x1 and y0 <= y < y1


def inside_round_rect(x, y, x0, y0, x1, y1, r):
    if not inside_rect(x, y, x0, y0, x1, y1):
        return False
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def near_segment(x, y, ax, ay, bx, by, half):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    px, py = ax + t * dx, ay + t * dy
    return (x - px) ** 2 + (y - py) ** 2 <= half * half


def in_triangle(x, y, a, b, c):
    def side(p, q):
        return (x - q[0]) * (p[1] - q[1]) - (p[0] - q[0]) * (y - q[1])
    d1, d2, d3 = side(a, b), side(b, c), side(c, a)
    neg = d1 < 0 or d2 < 0 or d3 < 0
    pos = d1 > 0 or d2 > 0 or d3 > 0
    return not (neg and pos)


GREEN = (33, 130, 70, 255)
GREEN_DARK = (20, 90, 45, 255)
PAPER = (250, 250, 246, 255)
GRID = (150, 170, 160, 255)
BLUE = (30, 90, 200, 255)
BLUE_DARK = (20, 55, 140, 255)
ORANGE = (240, 140, 20, 255)


def colour_at(x, y):
    """The colour of one sample point, painted back to front; None is transparent."""
    c = None
    # The sheet, back left.
    if inside_round_rect(x, y, 1, 2, 20, 27, 1.5):
        c = GREEN_DARK
    if inside_rect(x, y, 2, 3, 19, 26):
        c = PAPER
        if y < 8:
            c = GREEN
        elif any(abs(y - g) < 0.5 for g in (12, 16, 20, 24)) or any(abs(x - g) < 0.5 for g in (8, 13)):
            c = GRID
    # The web page, front right.
    if inside_round_rect(x, y, 13, 11, 31, 31, 1.5):
        c = BLUE_DARK
    if inside_rect(x, y, 14, 12, 30, 30):
        c = PAPER
        if y < 15:
            c = BLUE
    # Angle brackets on the page.
    for a, b in (((20, 18), (17, 21.5)), ((17, 21.5), (20, 25)), ((24, 18), (27, 21.5)), ((27, 21.5), (24, 25))):
        if near_segment(x, y, *a, *b, 1.0):
            c = BLUE
    # The arrow from sheet to page.
    if near_segment(x, y, 5, 14, 10.5, 19.5, 1.3) or in_triangle(x, y, (13.5, 22.5), (8, 21.5), (12.5, 16)):
        c = ORANGE
    return c


def render():
    rows = []
    for py in range(SIZE):
        row = bytearray([0])  # filter type 0
        for px in range(SIZE):
            acc = [0, 0, 0, 0]
            for sy in range(SCALE):
                for sx in range(SCALE):
                    c = colour_at(px + (sx + 0.5) / SCALE, py + (sy + 0.5) / SCALE)
                    if c:
                        for i in range(3):
                            acc[i] += c[i] * c[3]
                        acc[3] += c[3]
            n = SCALE * SCALE
            alpha = acc[3] / n
            if acc[3]:
                row += bytes(round(acc[i] / acc[3]) for i in range(3)) + bytes([round(alpha)])
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return b"".join(rows)


def png(raw):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


if __name__ == "__main__":
    target = sys.argv[1] if len(sys.argv) > 1 else "quillmere.png"
    with open(target, "wb") as f:
        f.write(png(render()))
