#!/usr/bin/env python3
"""Draws the whiteboard's note papers (1024 x 768 RGB PNG files) into this folder.

The pictures are committed; run this again only to change them. Standard library only.
"""
import os
import struct
import zlib

WIDTH, HEIGHT = 1024, 768
HERE = os.path.dirname(os.path.abspath(__file__))


def write_png(name, pixel):
    rows = bytearray()
    for y in range(HEIGHT):
        rows.append(0)  # filter: none
        for x in range(WIDTH):
            rows.extend(pixel(x, y))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9))
    png += chunk(b"IEND", b"")
    with open(os.path.join(HERE, name + ".png"), "wb") as out:
        out.write(png)


WHITE = (255, 255, 255)


def whiteboard(x, y):
    return WHITE


def blackboard(x, y):
    edge = min(x, y, WIDTH - 1 - x, HEIGHT - 1 - y)
    return (92, 64, 40) if edge < 12 else (30, 42, 36)


def music(x, y):
    # Staves of five lines, 10 pixels apart, one every 96 pixels.
    if 48 <= x < WIDTH - 48:
        offset = (y - 60) % 96
        if y >= 60 and offset <= 40 and offset % 10 == 0:
            return (40, 40, 40)
    return WHITE


def english(x, y):
    # Groups of four writing lines: top and bottom blue, the middle one dashed, the base line red.
    offset = (y - 64) % 80
    if y < 64 or offset > 48:
        return WHITE
    if offset in (0, 48):
        return (120, 150, 220)
    if offset == 16 and (x // 8) % 2 == 0:
        return (170, 190, 230)
    if offset == 32:
        return (220, 90, 90)
    return WHITE


def graph(x, y):
    if x % 80 == 0 or y % 80 == 0:
        return (110, 170, 210)
    if x % 16 == 0 or y % 16 == 0:
        return (200, 225, 240)
    return WHITE


def manuscript(x, y):
    # Rows of square writing boxes (horizontal writing), 32 pixels, with a gap between rows.
    left, top, size, gap = 32, 40, 32, 12
    columns = (WIDTH - 2 * left) // size
    if not (left <= x <= left + columns * size):
        return WHITE
    row_pitch = size + gap
    offset = (y - top) % row_pitch
    if y < top or offset > size or (y - top) // row_pitch >= (HEIGHT - 2 * top) // row_pitch:
        return WHITE
    if offset in (0, size) or (x - left) % size == 0:
        return (90, 160, 110)
    return WHITE


for name, pixel in [("WhiteBoard", whiteboard), ("BlackBoard", blackboard), ("MusicNote", music),
                    ("EnglishNote", english), ("GraphNote", graph), ("ManuScriptH", manuscript)]:
    write_png(name, pixel)
