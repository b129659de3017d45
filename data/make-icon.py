#!/usr/bin/env python3
"""Draws the application's icon: a price-list sheet with a green heading row turning into a web
page (an arrow and angle brackets). Python alone, no libraries.

    make-icon.py FILE.png [SIZE]   a square PNG of SIZE pixels (default 32)
    make-icon.py FILE.svg          the same drawing as scalable vector graphics

The drawing is laid out on a 32 x 32 grid; both forms paint the same shapes back to front."""
import struct
import sys
import zlib

GRID_SIZE = 32

GREEN = (33, 130, 70)
GREEN_DARK = (20, 90, 45)
PAPER = (250, 250, 246)
GRID = (150, 170, 160)
BLUE = (30, 90, 200)
BLUE_DARK = (20, 55, 140)
ORANGE = (240, 140, 20)


class Rect:
    def __init__(self, x0, y0, x1, y1, colour, radius=0.0):
        self.x0, self.y0, self.x1, self.y1, self.colour, self.r = x0, y0, x1, y1, colour, radius

    def covers(self, x, y):
        if not (self.x0 <= x < self.x1 and self.y0 <= y < self.y1):
            return False
        if not self.r:
            return True
        cx = min(max(x, self.x0 + self.r), self.x1 - self.r)
        cy = min(max(y, self.y0 + self.r), self.y1 - self.r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= self.r * self.r

    def svg(self):
        corner = f' rx="{self.r}"' if self.r else ""
        return (f'<rect x="{self.x0}" y="{self.y0}" width="{self.x1 - self.x0}" '
                f'height="{self.y1 - self.y0}"{corner} fill="{hex_colour(self.colour)}"/>')


class Stroke:
    """A straight line of the given half width with round ends."""

    def __init__(self, a, b, half, colour):
        self.a, self.b, self.half, self.colour = a, b, half, colour

    def covers(self, x, y):
        (ax, ay), (bx, by) = self.a, self.b
        dx, dy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
        px, py = ax + t * dx, ay + t * dy
        return (x - px) ** 2 + (y - py) ** 2 <= self.half * self.half

    def svg(self):
        (ax, ay), (bx, by) = self.a, self.b
        return (f'<line x1="{ax}" y1="{ay}" x2="{bx}" y2="{by}" stroke="{hex_colour(self.colour)}" '
                f'stroke-width="{2 * self.half}" stroke-linecap="round"/>')


class Triangle:
    def __init__(self, a, b, c, colour):
        self.points, self.colour = (a, b, c), colour

    def covers(self, x, y):
        def side(p, q):
            return (x - q[0]) * (p[1] - q[1]) - (p[0] - q[0]) * (y - q[1])
        a, b, c = self.points
        d = (side(a, b), side(b, c), side(c, a))
        return not (any(v < 0 for v in d) and any(v > 0 for v in d))

    def svg(self):
        points = " ".join(f"{x},{y}" for x, y in self.points)
        return f'<polygon points="{points}" fill="{hex_colour(self.colour)}"/>'


def hex_colour(colour):
    return "#%02x%02x%02x" % colour


def shapes():
    drawn = [
        # The sheet, back left: frame, paper, heading row, grid lines.
        Rect(1, 2, 20, 27, GREEN_DARK, 1.5),
        Rect(2, 3, 19, 26, PAPER),
        Rect(2, 3, 19, 8, GREEN),
    ]
    drawn += [Rect(2, g - 0.5, 19, g + 0.5, GRID) for g in (12, 16, 20, 24)]
    drawn += [Rect(g - 0.5, 8, g + 0.5, 26, GRID) for g in (8, 13)]
    # The web page, front right, with its title bar.
    drawn += [Rect(13, 11, 31, 31, BLUE_DARK, 1.5), Rect(14, 12, 30, 30, PAPER),
              Rect(14, 12, 30, 15, BLUE)]
    # Angle brackets on the page.
    for a, b in (((20, 18), (17, 21.5)), ((17, 21.5), (20, 25)),
                 ((24, 18), (27, 21.5)), ((27, 21.5), (24, 25))):
        drawn.append(Stroke(a, b, 1.0, BLUE))
    # The arrow from sheet to page.
    drawn += [Stroke((5, 14), (10.5, 19.5), 1.3, ORANGE),
              Triangle((13.5, 22.5), (8, 21.5), (12.5, 16), ORANGE)]
    return drawn


def colour_at(drawn, x, y):
    """The colour of one point of the grid, painted back to front; None is transparent."""
    colour = None
    for shape in drawn:
        if shape.covers(x, y):
            colour = shape.colour
    return colour


def render(size):
    drawn = shapes()
    samples = max(2, 256 // size)  # per pixel along each axis, for smooth edges
    step = GRID_SIZE / size
    rows = []
    for py in range(size):
        row = bytearray([0])  # filter type 0
        for px in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(samples):
                for sx in range(samples):
                    c = colour_at(drawn, (px + (sx + 0.5) / samples) * step,
                                  (py + (sy + 0.5) / samples) * step)
                    if c:
                        for i in range(3):
                            acc[i] += c[i]
                        acc[3] += 1
            if acc[3]:
                row += bytes(round(acc[i] / acc[3]) for i in range(3))
                row += bytes([round(255 * acc[3] / (samples * samples))])
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return b"".join(rows)


def png(size, raw):
    def chunk(kind, data):
        crc = zlib.crc32(kind + data) & 0xFFFFFFFF
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", crc)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def svg():
    body = "\n  ".join(shape.svg() for shape in shapes())
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{GRID_SIZE}" height="{GRID_SIZE}" '
            f'viewBox="0 0 {GRID_SIZE} {GRID_SIZE}">\n  {body}\n</svg>\n')


if __name__ == "__main__":
    target = sys.argv[1] if len(sys.argv) > 1 else "quillmere.png"
    if target.endswith(".svg"):
        with open(target, "w", encoding="utf-8") as f:
            f.write(svg())
    else:
        size = int(sys.argv[2]) if len(sys.argv) > 2 else GRID_SIZE
        with open(target, "wb") as f:
            f.write(png(size, render(size)))
