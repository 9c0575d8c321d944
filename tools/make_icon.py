#!/usr/bin/env python3
"""Draws the program's icon and writes it as a Windows .ico file.

    make_icon.py OUTPUT

Two 32 x 32 images: 16 colours (4 bits per pixel) and 256 colours (8 bits per
pixel). The picture is a blue disc with a white upward arrow. Drawing is
plain integer arithmetic, so the output is the same on every run.
"""
import struct
import sys

SIZE = 32

# The 16-colour Windows palette, as (red, green, blue).
VGA = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
VGA_BLACK, VGA_NAVY, VGA_BLUE, VGA_WHITE = 0, 4, 12, 15

# 256 colours: the 16 above, a 6x6x6 colour cube, then 24 greys.
CUBE_LEVELS = [0, 51, 102, 153, 204, 255]
PALETTE_256 = (VGA + [(r, g, b) for r in CUBE_LEVELS for g in CUBE_LEVELS for b in CUBE_LEVELS]
               + [(8 + 10 * i,) * 3 for i in range(24)])
assert len(PALETTE_256) == 256


def cube_index(r, g, b):
    return 16 + 36 * CUBE_LEVELS.index(r) + 6 * CUBE_LEVELS.index(g) + CUBE_LEVELS.index(b)


def shape_at(x, y):
    """What lies under pixel (x, y), y growing downwards: None (outside),
    'rim', 'disc' or 'arrow'."""
    # distances doubled so the centre (15.5, 15.5) falls on whole numbers
    dx, dy = 2 * x - 31, 2 * y - 31
    r2 = dx * dx + dy * dy
    if r2 > 31 * 31:
        return None
    if r2 > 27 * 27:
        return "rim"
    head = 6 <= y <= 15 and abs(dx) <= 2 * (y - 5)
    shaft = 16 <= y <= 25 and abs(dx) <= 7
    return "arrow" if head or shaft else "disc"


def colour_16(x, y):
    return {None: VGA_BLACK, "rim": VGA_NAVY, "disc": VGA_BLUE, "arrow": VGA_WHITE}[shape_at(x, y)]


def colour_256(x, y):
    shape = shape_at(x, y)
    if shape is None:
        return VGA_BLACK
    if shape == "arrow":
        return VGA_WHITE
    if shape == "rim":
        return cube_index(0, 0, 102)
    # disc: lighter towards the top
    return cube_index(0, 102, 255) if y < 11 else cube_index(0, 51, 204) if y < 22 else cube_index(0, 0, 204)


def and_mask():
    rows = []
    for y in reversed(range(SIZE)):  # bitmaps are stored bottom-up
        bits = 0
        for x in range(SIZE):
            if shape_at(x, y) is None:
                bits |= 1 << (SIZE - 1 - x)
        rows.append(struct.pack(">I", bits))
    return b"".join(rows)


def xor_bitmap(colour, bits_per_pixel):
    rows = []
    for y in reversed(range(SIZE)):
        if bits_per_pixel == 8:
            row = bytes(colour(x, y) for x in range(SIZE))
        else:
            row = bytes(colour(x, y) << 4 | colour(x + 1, y) for x in range(0, SIZE, 2))
        rows.append(row)  # 16 or 32 bytes: already a multiple of four
    return b"".join(rows)


def dib(colour, bits_per_pixel, palette):
    pixels = xor_bitmap(colour, bits_per_pixel) + and_mask()
    # height counts the colour bitmap and the mask together
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, 2 * SIZE, 1, bits_per_pixel, 0, len(pixels),
                         0, 0, 0, 0)
    quads = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette)
    return header + quads + pixels


def icon_file():
    images = [
        (16, 4, dib(colour_16, 4, VGA)),
        (0, 8, dib(colour_256, 8, PALETTE_256)),  # 0 means 256 or more colours
    ]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for colour_count, bits_per_pixel, data in images:
        out += struct.pack("<BBBBHHII", SIZE, SIZE, colour_count, 0, 1, bits_per_pixel,
                           len(data), offset)
        offset += len(data)
    return out + b"".join(data for _, _, data in images)


def main(argv):
    if len(argv) != 1:
        sys.stderr.write(__doc__)
        return 2
    with open(argv[0], "wb") as f:
        f.write(icon_file())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
