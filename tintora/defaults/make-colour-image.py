#!/usr/bin/env python3
"""Draws the colour page's preview picture, resources/images/ColorImage.bmp: a 24-bit bitmap of a
small scene (sky, sun, hills, a house, a tree) above a strip of hue swatches and a grey ramp, so
that a change of hue or saturation shows at a glance. Run it again after changing the drawing:
    python3 tintora/defaults/make-colour-image.py resources/images/ColorImage.bmp
"""
import colorsys
import math
import struct
import sys

WIDTH, HEIGHT = 200, 150


def pixel(x, y):
    # Swatches along the bottom: twelve hues, then a grey ramp.
    if y >= 126:
        if y >= 140:
            v = int(255 * x / (WIDTH - 1))
            return (v, v, v)
        r, g, b = colorsys.hsv_to_rgb((x * 12 // WIDTH) / 12.0, 0.85, 0.95)
        return (int(r * 255), int(g * 255), int(b * 255))
    # Sun.
    if (x - 160) ** 2 + (y - 28) ** 2 <= 14 ** 2:
        return (255, 214, 64)
    # House: walls, roof and door.
    if 40 <= x <= 84 and 70 <= y <= 108:
        if 56 <= x <= 66 and y >= 88:
            return (110, 62, 30)
        if (46 <= x <= 52 or 72 <= x <= 78) and 78 <= y <= 86:
            return (170, 210, 240)
        return (222, 86, 64)
    if 34 <= x <= 90 and 46 <= y < 70 and abs(x - 62) <= (y - 46) * 28 // 24:
        return (150, 40, 44)
    # Tree: trunk and crown.
    if 128 <= x <= 134 and 86 <= y <= 108:
        return (120, 80, 40)
    if (x - 131) ** 2 + (y - 74) ** 2 <= 16 ** 2:
        return (46, 140, 60)
    # Hills.
    hill = 96 + 10 * math.sin(x / 23.0) + 6 * math.sin(x / 9.0)
    if y >= hill:
        shade = min(1.0, (y - hill) / 40.0)
        return (int(84 - 30 * shade), int(168 - 40 * shade), int(72 - 20 * shade))
    # Sky: deep blue at the top to pale near the hills.
    t = y / 100.0
    return (int(70 + 150 * t), int(130 + 100 * t), int(220 + 30 * t))


def main(path):
    row_size = (WIDTH * 3 + 3) // 4 * 4
    pixels = bytearray()
    for y in range(HEIGHT - 1, -1, -1):  # bottom-up rows
        row = bytearray()
        for x in range(WIDTH):
            r, g, b = pixel(x, y)
            row += bytes((b, g, r))
        row += bytes(row_size - len(row))
        pixels += row
    info = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    header = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(pixels), 0, 0, 14 + len(info))
    with open(path, "wb") as f:
        f.write(header + info + pixels)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "ColorImage.bmp")
