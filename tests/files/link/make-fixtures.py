#!/usr/bin/env python3
"""Writes the user-area fixtures of the camera-link tests, byte by byte from the layout, so that
the tests compare the C++ code with an independent writing of the same layout."""

import random
from pathlib import Path

HERE = Path(__file__).resolve().parent


def area(lens, ceiling, rear, count, action, offset, points, roi):
    b = bytearray(100)
    b[0:7] = bytes([lens, ceiling, rear, count, action, 0, offset])
    for i, (x, y) in enumerate(points):
        x &= 0xFFFF
        y &= 0xFFFF
        b[10 + 2 * i], b[50 + 2 * i] = x >> 8, x & 0xFF
        b[11 + 2 * i], b[51 + 2 * i] = y >> 8, y & 0xFF
    for k, v in enumerate(roi):
        b[82 + k], b[86 + k] = v >> 8, v & 0xFF
    return bytes(b)


NINE = [(300, 25), (320, 240), (-12, 5), (639, 479), (100, -3), (50, 60), (600, 20), (20, 460), (330, 250)]
SIXTEEN = [(-40 + 230 * c, -25 + 170 * r) for r in range(4) for c in range(4)]

fixtures = {
    # lens TB, ceiling, manual nine-point calibration
    "userarea-tb-manual-9.bin": area(0, 1, 0, 9, 2, 0, NINE, (16, 8, 608, 464)),
    # lens TA, ceiling and rear, automatic sixteen-point calibration, offset correction set
    "userarea-ta-auto-16.bin": area(1, 1, 1, 16, 3, 1, SIXTEEN, (0, 40, 640, 400)),
}
rng = random.Random(1234)
fixtures["userarea-random.bin"] = bytes(rng.randrange(256) for _ in range(100))

for name, data in fixtures.items():
    (HERE / name).write_bytes(data)
