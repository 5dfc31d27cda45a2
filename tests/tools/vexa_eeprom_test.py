#!/usr/bin/env python3
"""vexa-eeprom against the emulated USB bus (its libusb on LD_LIBRARY_PATH, the scene in
VEXA_USBEMU_SCENE): a serial adapter and a camera calibrated before. The tool prints the camera's
image in hex with its identity, a checksum that this script checks on its own, and the stored
set-up at the record's place; --save writes the same 256 bytes; a bridge that is not there is an
error, and so is a wrong command line."""

import argparse
import os
import subprocess
import sys
import tempfile


def checksum(image):
    """The FT232H's: 0xAAAA, then every word but the last xored in and the sum turned left by one."""
    value = 0xAAAA
    for i in range(0, 254, 2):
        value ^= image[i] | image[i + 1] << 8
        value = ((value << 1) | (value >> 15)) & 0xFFFF
    return value


def fail(why, output=""):
    print("FAILED:", why, file=sys.stderr)
    if output:
        print(output, file=sys.stderr)
    return 1


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    args = parser.parse_args()

    with tempfile.TemporaryDirectory(prefix="vexa-eeprom-") as folder:
        saved = os.path.join(folder, "camera.eeprom")
        run = subprocess.run([args.tool, "--save", saved], capture_output=True, text=True, timeout=60)
        out = run.stdout
        if run.returncode != 0:
            return fail("the tool ended with %d: %s" % (run.returncode, run.stderr), out)
        for expected in ["Camera bridge 0 of 1",
                         "0000: ",
                         "00f0: ",
                         "Identity: vendor 0403, product 6014",
                         'serial "VXEEP001"',
                         "Set-up record: 100 bytes at 0x20..0x83",
                         "holds a set-up: lens 1, ceiling 1, rear 0, point count 16, calibration action 3",
                         "Image saved to " + saved]:
            if expected not in out:
                return fail("the report lacks %r" % expected, out)
        image = open(saved, "rb").read()
        if len(image) != 256:
            return fail("the saved image has %d bytes" % len(image))
        stored = image[254] | image[255] << 8
        if stored != checksum(image):
            return fail("the saved image's checksum is wrong")
        if ("Checksum: stored %04x, computed %04x: right" % (stored, stored)) not in out:
            return fail("the report's checksum line does not match the image", out)
        first = " ".join("%02x" % b for b in image[:16])
        if ("0000: " + first) not in out:
            return fail("the hex dump does not show the saved bytes", out)
        print("the report shows the camera's image, identity, checksum and stored set-up; the saved image matches")

    missing = subprocess.run([args.tool, "--bridge", "1"], capture_output=True, text=True, timeout=60)
    if missing.returncode != 1 or "there is no camera bridge 1" not in missing.stderr:
        return fail("a bridge that is not there: exit %d, %s" % (missing.returncode, missing.stderr))
    wrong = subprocess.run([args.tool, "--bridge"], capture_output=True, text=True, timeout=60)
    if wrong.returncode != 2 or "usage:" not in wrong.stderr:
        return fail("a wrong command line: exit %d, %s" % (wrong.returncode, wrong.stderr))
    print("a missing bridge and a wrong command line are refused")
    return 0


if __name__ == "__main__":
    sys.exit(main())
