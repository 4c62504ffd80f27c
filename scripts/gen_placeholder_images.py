#!/usr/bin/env python3
"""Draws the stand-in images of the folder resources/Imagem.

Standard library only (zlib + struct PNG writer). The final drawings replace
these files under the same names; run this again only to restore the stand-ins:

    python3 scripts/gen_placeholder_images.py [output-folder]
"""
import os
import struct
import sys
import zlib

# 5x7 bitmap font for the few letters the stand-ins need.
FONT = {
    "0": ["01110", "10001", "10011", "10101", "11001", "10001", "01110"],
    "1": ["00100", "01100", "00100", "00100", "00100", "00100", "01110"],
    "3": ["11110", "00001", "00001", "01110", "00001", "00001", "11110"],
    "4": ["00010", "00110", "01010", "10010", "11111", "00010", "00010"],
    "7": ["11111", "00001", "00010", "00100", "01000", "01000", "01000"],
    "9": ["01110", "10001", "10001", "01111", "00001", "00010", "01100"],
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    "Q": ["01110", "10001", "10001", "10001", "10101", "10010", "01101"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "L": ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    "X": ["10001", "10001", "01010", "00100", "01010", "10001", "10001"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "I": ["01110", "00100", "00100", "00100", "00100", "00100", "01110"],
    "C": ["01111", "10000", "10000", "10000", "10000", "10000", "01111"],
    "N": ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    "F": ["11111", "10000", "10000", "11110", "10000", "10000", "10000"],
    "G": ["01111", "10000", "10000", "10011", "10001", "10001", "01111"],
    "!": ["00100", "00100", "00100", "00100", "00100", "00000", "00100"],
    " ": ["00000"] * 7,
}


class Canvas:
    def __init__(self, w, h, bg=(0, 0, 0, 0)):
        self.w, self.h = w, h
        self.px = [list(bg) for _ in range(w * h)]

    def put(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            a = c[3] / 255.0 if len(c) > 3 else 1.0
            p = self.px[y * self.w + x]
            for i in range(3):
                p[i] = int(p[i] * (1 - a) + c[i] * a)
            p[3] = max(p[3], int(255 * a))

    def rect(self, x0, y0, x1, y1, c):
        for y in range(max(0, y0), min(self.h, y1)):
            for x in range(max(0, x0), min(self.w, x1)):
                self.put(x, y, c)

    def frame(self, x0, y0, x1, y1, c, t=1):
        self.rect(x0, y0, x1, y0 + t, c)
        self.rect(x0, y1 - t, x1, y1, c)
        self.rect(x0, y0, x0 + t, y1, c)
        self.rect(x1 - t, y0, x1, y1, c)

    def disc(self, cx, cy, r, c, edge=None):
        for y in range(int(cy - r - 1), int(cy + r + 2)):
            for x in range(int(cx - r - 1), int(cx + r + 2)):
                d = ((x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2) ** 0.5
                if d <= r:
                    col = c
                    if edge and d > r - 1.5:
                        col = edge
                    self.put(x, y, col)

    def triangle(self, pts, c):
        (ax, ay), (bx, by), (cx, cy) = pts

        def side(px, py, x0, y0, x1, y1):
            return (px - x1) * (y0 - y1) - (x0 - x1) * (py - y1)

        for y in range(int(min(ay, by, cy)), int(max(ay, by, cy)) + 1):
            for x in range(int(min(ax, bx, cx)), int(max(ax, bx, cx)) + 1):
                d1 = side(x + 0.5, y + 0.5, ax, ay, bx, by)
                d2 = side(x + 0.5, y + 0.5, bx, by, cx, cy)
                d3 = side(x + 0.5, y + 0.5, cx, cy, ax, ay)
                neg = d1 < 0 or d2 < 0 or d3 < 0
                pos = d1 > 0 or d2 > 0 or d3 > 0
                if not (neg and pos):
                    self.put(x, y, c)

    def text(self, x, y, s, c, scale=1):
        for ch in s:
            glyph = FONT.get(ch, FONT[" "])
            for gy, row in enumerate(glyph):
                for gx, bit in enumerate(row):
                    if bit == "1":
                        self.rect(x + gx * scale, y + gy * scale,
                                  x + (gx + 1) * scale, y + (gy + 1) * scale, c)
            x += 6 * scale

    def png(self):
        raw = bytearray()
        for y in range(self.h):
            raw.append(0)
            for x in range(self.w):
                raw.extend(bytes(self.px[y * self.w + x]))

        def chunk(tag, data):
            body = tag + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        ihdr = struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr)
                + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def text_width(s, scale):
    return len(s) * 6 * scale - scale


def led(on):
    c = Canvas(20, 20)
    if on:
        c.disc(10, 10, 9, (20, 200, 40, 255), edge=(10, 90, 20, 255))
        c.disc(7, 7, 3, (200, 255, 200, 200))
    else:
        c.disc(10, 10, 9, (90, 90, 90, 255), edge=(40, 40, 40, 255))
        c.disc(7, 7, 3, (170, 170, 170, 160))
    return c


def logo():
    c = Canvas(32, 32)
    c.disc(16, 16, 15, (0, 70, 150, 255), edge=(0, 40, 90, 255))
    c.disc(16, 16, 8, (255, 255, 255, 255))
    c.disc(16, 16, 5, (0, 70, 150, 255))
    c.rect(14, 2, 18, 10, (255, 255, 255, 255))
    return c


def warning():
    c = Canvas(48, 48)
    c.triangle([(24, 2), (46, 44), (2, 44)], (230, 170, 0, 255))
    c.triangle([(24, 8), (41, 41), (7, 41)], (255, 215, 0, 255))
    c.rect(22, 16, 26, 32, (0, 0, 0, 255))
    c.rect(22, 35, 26, 39, (0, 0, 0, 255))
    return c


def play():
    c = Canvas(32, 32)
    c.disc(16, 16, 15, (20, 150, 40, 255))
    c.triangle([(12, 8), (24, 16), (12, 24)], (255, 255, 255, 255))
    return c


def pause():
    c = Canvas(32, 32)
    c.disc(16, 16, 15, (220, 150, 0, 255))
    c.rect(10, 9, 14, 23, (255, 255, 255, 255))
    c.rect(18, 9, 22, 23, (255, 255, 255, 255))
    return c


def stop():
    c = Canvas(32, 32)
    c.disc(16, 16, 15, (200, 30, 30, 255))
    c.rect(10, 10, 22, 22, (255, 255, 255, 255))
    return c


def panel(name, sensors):
    """Front panel of a relay, 490 x 460: display window, LEDs and four keys."""
    c = Canvas(490, 460, (60, 60, 66, 255))
    c.rect(6, 6, 484, 454, (215, 215, 220, 255))
    c.frame(6, 6, 484, 454, (120, 120, 128, 255), 3)
    c.text(30, 24, name, (0, 70, 150, 255), 5)
    c.text(330, 36, "OLTRIX", (0, 70, 150, 255), 3)
    # display window
    c.rect(200, 122, 412, 228, (30, 0, 0, 255))
    c.frame(200, 122, 412, 228, (20, 20, 20, 255), 4)
    # sensor LEDs and their places
    for i in range(min(sensors, 4)):
        x, y = [(72, 137), (121, 137), (172, 137), (72, 102)][i]
        c.disc(x, y, 12, (70, 70, 70, 255))
    c.disc(283, 102, 12, (70, 70, 70, 255))
    for x in (217, 280, 348, 413):
        c.disc(x, 273, 12, (70, 70, 70, 255))
    # keys
    for x0, y0, w, h in ((63, 340, 71, 51), (170, 340, 71, 51), (277, 347, 71, 41), (384, 340, 71, 51)):
        c.rect(x0, y0, x0 + w, y0 + h, (90, 90, 100, 255))
        c.frame(x0, y0, x0 + w, y0 + h, (40, 40, 48, 255), 2)
    c.triangle([(190, 372), (205, 352), (220, 372)], (230, 230, 230, 255))
    c.triangle([(297, 355), (312, 378), (327, 355)], (230, 230, 230, 255))
    return c


def config_button():
    c = Canvas(150, 150, (0, 0, 0, 0))
    c.disc(75, 70, 52, (90, 95, 110, 255), edge=(50, 50, 60, 255))
    for dx, dy in ((0, -60), (0, 60), (-60, 0), (60, 0), (42, 42), (-42, -42), (42, -42), (-42, 42)):
        c.disc(75 + dx * 0.9, 70 + dy * 0.9, 12, (90, 95, 110, 255))
    c.disc(75, 70, 22, (235, 235, 240, 255))
    label = "CONFIG"
    c.text(75 - text_width(label, 2) // 2, 134, label, (0, 70, 150, 255), 2)
    return c


def maker_logo():
    c = Canvas(160, 60, (255, 255, 255, 0))
    c.disc(30, 30, 24, (0, 70, 150, 255))
    c.disc(30, 30, 12, (255, 255, 255, 255))
    c.text(62, 19, "OLTRIX", (0, 70, 150, 255), 3)
    return c


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "resources", "Imagem")
    os.makedirs(out, exist_ok=True)
    images = {
        "led_on.png": led(True),
        "led_of.png": led(False),
        "logo_oltrix7.png": logo(),
        "warning.png": warning(),
        "Play.png": play(),
        "pause.png": pause(),
        "stop.png": stop(),
        "TQ3.png": panel("TQ3", 3),
        "TQ4.png": panel("TQ4", 4),
        "TQ9.png": panel("TQ9", 9),
        "Confi.png": config_button(),
        "oltrix_01.png": maker_logo(),
    }
    for name, canvas in images.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(canvas.png())
        print(name, canvas.w, "x", canvas.h)


if __name__ == "__main__":
    main()
