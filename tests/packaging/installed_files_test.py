#!/usr/bin/env python3
"""The files of a staged `cmake --install` (a prefix of its own): the program folder with both programs
and their data, the links in bin/, the desktop entries (desktop-file-validate), the icons (identify,
xmllint), the project file type (xmllint, and the database update-mime-database built from it at the
install) and the match keys of the udev rules for the camera bridges and the uinput pointer."""

import argparse
import glob
import os
import re
import stat
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

from desktopentries import desktop_entry, exec_arguments

PROGRAMS = ("VexaPointer", "Scrivan")
MIME_TYPE = "application/x-scrivan-project"
MIME_NS = "{http://www.freedesktop.org/standards/shared-mime-info}"


class Checks:
    def __init__(self):
        self.failures = []

    def expect(self, condition, what):
        if not condition:
            self.failures.append(what)
        return condition


def tool(*args):
    result = subprocess.run(args, capture_output=True, text=True, timeout=60)
    return result.returncode, (result.stdout + result.stderr).strip()


def check_programs(c, staging):
    folder = os.path.join(staging, "lib", "vexakit")
    for name in PROGRAMS:
        link = os.path.join(staging, "bin", name)
        program = os.path.join(folder, name)
        if not c.expect(os.path.islink(link), "%s is no symbolic link" % link):
            continue
        c.expect(not os.path.isabs(os.readlink(link)), "%s points at an absolute path: the staged tree cannot move"
                 % link)
        c.expect(os.path.realpath(link) == os.path.realpath(program), "%s does not lead to %s" % (link, program))
        c.expect(os.path.isfile(program) and os.access(program, os.X_OK), "%s is no executable file" % program)
    # The EEPROM tool needs nothing beside itself; like every installed program it must load the system's
    # libusb, never the emulated bus the tests build.
    tool = os.path.join(staging, "bin", "vexa-eeprom")
    c.expect(os.path.isfile(tool) and os.access(tool, os.X_OK), "%s is no executable file" % tool)
    for program in [tool] + [os.path.join(folder, name) for name in PROGRAMS]:
        if os.path.isfile(program):
            dynamic = subprocess.run(["readelf", "-d", program], capture_output=True, text=True).stdout
            c.expect("usbemu" not in dynamic, "%s keeps the emulated USB bus on its run path" % program)


def check_data(c, staging, source):
    """Every language file, paper and clip-art picture of the sources lies in its folder beside the
    programs, unchanged and writable by its owner alone."""
    folder = os.path.join(staging, "lib", "vexakit")
    shipped = [
        ("language", os.path.join(source, "driver", "language"), "*.lng"),
        ("Language", os.path.join(source, "whiteboard", "Language"), "*.lng"),
        ("Paper", os.path.join(source, "whiteboard", "Paper"), "*.png"),
        ("Clipart", os.path.join(source, "whiteboard", "Clipart"), os.path.join("*", "*.svg")),
    ]
    for installed_name, source_folder, pattern in shipped:
        wanted = sorted(os.path.relpath(p, source_folder) for p in glob.glob(os.path.join(source_folder, pattern)))
        installed_folder = os.path.join(folder, installed_name)
        found = sorted(os.path.relpath(p, installed_folder) for p in glob.glob(os.path.join(installed_folder, pattern)))
        c.expect(wanted, "no %s in %s" % (pattern, source_folder))
        c.expect(found == wanted, "%s holds %s, the sources %s" % (installed_folder, found, wanted))
        for name in set(found) & set(wanted):
            path = os.path.join(installed_folder, name)
            with open(path, "rb") as a, open(os.path.join(source_folder, name), "rb") as b:
                c.expect(a.read() == b.read(), "%s differs from its source" % path)
            c.expect(not os.stat(path).st_mode & (stat.S_IWGRP | stat.S_IWOTH), "%s is writable by others" % path)


def check_desktop_entries(c, staging):
    applications = os.path.join(staging, "share", "applications")
    icons = os.path.join(staging, "share", "icons", "hicolor")
    for name, arguments in (("VexaPointer", []), ("Scrivan", ["%f"])):
        path = os.path.join(applications, name.lower() + ".desktop")
        if not c.expect(os.path.isfile(path), "no desktop entry " + path):
            continue
        code, output = tool("desktop-file-validate", path)
        c.expect(code == 0 and output == "", "desktop-file-validate on %s: exit %d, %s" % (path, code, output))
        keys = desktop_entry(path)
        c.expect(keys.get("Type") == "Application" and keys.get("Name") == name, "%s: type or name wrong" % path)
        c.expect(exec_arguments(keys.get("Exec", "")) == [os.path.join(staging, "bin", name)] + arguments,
                 "%s: Exec=%s does not start the installed %s" % (path, keys.get("Exec"), name))
        icon = keys.get("Icon", "")
        c.expect(glob.glob(os.path.join(icons, "*", "apps", icon + ".*")), "%s: no installed icon %r" % (path, icon))
        if name == "Scrivan":
            c.expect(MIME_TYPE in keys.get("MimeType", "").split(";"), "%s: no MimeType %s" % (path, MIME_TYPE))


def check_icons(c, staging):
    icons = os.path.join(staging, "share", "icons", "hicolor")
    png = os.path.join(icons, "128x128", "apps", "vexapointer.png")
    code, output = tool("identify", "-format", "%m %w %h", png)
    c.expect(code == 0 and output == "PNG 128 128", "%s: identify says %r" % (png, output))
    for name in ("vexapointer", "scrivan"):
        svg = os.path.join(icons, "scalable", "apps", name + ".svg")
        code, output = tool("xmllint", "--noout", svg)
        c.expect(code == 0, "%s: xmllint: %s" % (svg, output))
        if code == 0:
            c.expect(ElementTree.parse(svg).getroot().tag == "{http://www.w3.org/2000/svg}svg", svg + ": no SVG")


def check_mime(c, staging):
    mime = os.path.join(staging, "share", "mime")
    package = os.path.join(mime, "packages", "scrivan.xml")
    code, output = tool("xmllint", "--noout", package)
    if not c.expect(code == 0, "%s: xmllint: %s" % (package, output)):
        return
    root = ElementTree.parse(package).getroot()
    c.expect(root.tag == MIME_NS + "mime-info", package + ": root is " + root.tag)
    types = [t for t in root.findall(MIME_NS + "mime-type") if t.get("type") == MIME_TYPE]
    if c.expect(len(types) == 1, "%s: %s declared %d times" % (package, MIME_TYPE, len(types))):
        c.expect([g.get("pattern") for g in types[0].findall(MIME_NS + "glob")] == ["*.wbd"], package + ": glob")
        c.expect([s.get("type") for s in types[0].findall(MIME_NS + "sub-class-of")] == ["application/zip"],
                 package + ": a project file is a zip archive")

    # What the desktop reads: the database built from the package at the install, and the
    # type's entry in the desktop entries' MIME cache.
    def lines(path):
        return open(path).read().splitlines() if os.path.isfile(path) else []

    globs = [line for line in lines(os.path.join(mime, "globs2")) if line.endswith(":*.wbd")]
    c.expect([line.split(":")[1] for line in globs] == [MIME_TYPE], "globs2 maps *.wbd to %s" % globs)
    c.expect(MIME_TYPE + " application/zip" in lines(os.path.join(mime, "subclasses")), "subclasses lacks the type")
    cache = lines(os.path.join(staging, "share", "applications", "mimeinfo.cache"))
    c.expect(MIME_TYPE + "=scrivan.desktop;" in cache, "mimeinfo.cache does not open projects with scrivan.desktop")


UDEV_KEY = re.compile(r'\s*([A-Z]+(?:\{[A-Za-z_]+\})?)\s*(==|!=|\+=|-=|:=|=)\s*"([^"]*)"\s*(?:,|$)')


def check_udev_rule(c, staging):
    path = os.path.join(staging, "lib", "udev", "rules.d", "60-vexapointer.rules")
    if not c.expect(os.path.isfile(path), "no udev rule at " + path):
        return
    rules = []
    for line in open(path).read().splitlines():
        if line.strip() and not line.lstrip().startswith("#"):
            rules.append(line)
    bridge_rules, uinput_rules = [], []
    for rule in rules:
        keys, position = [], 0
        while position < len(rule):
            match = UDEV_KEY.match(rule, position)
            if not c.expect(match, "%s: cannot read %r" % (path, rule[position:])):
                break
            keys.append(match.groups())
            position = match.end()
        if ("ATTRS{idVendor}", "==", "0403") in keys:
            bridge_rules.append(keys)
        if ("KERNEL", "==", "uinput") in keys:
            uinput_rules.append(keys)
    # The pointer output's device: the console user's, and nobody else's (no mode or group widening it).
    if c.expect(len(uinput_rules) == 1, "%s: %d rules for uinput" % (path, len(uinput_rules))):
        keys = uinput_rules[0]
        c.expect(sorted(k for k in keys if k[1] == "==") == [("KERNEL", "==", "uinput"), ("SUBSYSTEM", "==", "misc")],
                 "%s: uinput matches %s" % (path, keys))
        c.expect(sorted(k for k in keys if k[1] != "==") ==
                 [("OPTIONS", "+=", "static_node=uinput"), ("TAG", "+=", "uaccess")],
                 "%s: uinput assigns %s" % (path, keys))
    if not c.expect(len(bridge_rules) == 1, "%s: %d rules for vendor 0403" % (path, len(bridge_rules))):
        return
    keys = bridge_rules[0]
    matches = sorted(k for k in keys if k[1] == "==")
    assignments = sorted(k for k in keys if k[1] != "==")
    c.expect(matches == [("ATTRS{idProduct}", "==", "6014"), ("ATTRS{idVendor}", "==", "0403"),
                         ("ENV{DEVTYPE}", "==", "usb_device"), ("SUBSYSTEM", "==", "usb")],
             "%s: matches %s" % (path, matches))
    c.expect(assignments == [("GROUP", "=", "plugdev"), ("MODE", "=", "0660"), ("TAG", "+=", "uaccess")],
             "%s: assigns %s" % (path, assignments))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--staging", required=True)
    parser.add_argument("--source", required=True)
    args = parser.parse_args()
    staging = os.path.realpath(args.staging)

    c = Checks()
    for name, check in (("programs and links", lambda: check_programs(c, staging)),
                        ("data beside the programs", lambda: check_data(c, staging, args.source)),
                        ("desktop entries", lambda: check_desktop_entries(c, staging)),
                        ("icons", lambda: check_icons(c, staging)),
                        ("project file type", lambda: check_mime(c, staging)),
                        ("udev rule", lambda: check_udev_rule(c, staging))):
        before = len(c.failures)
        check()
        print("%s: %s" % (name, "ok" if len(c.failures) == before else "FAILED"))
    for failure in c.failures:
        print("FAILED:", failure, file=sys.stderr)
    return 1 if c.failures else 0


if __name__ == "__main__":
    sys.exit(main())
