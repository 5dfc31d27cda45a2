"""What the whiteboard's system tests share: Scrivan started on an X server of its own (with or without a
tray host) beside a listener on the session bus, screenshots and their pixels, the X pointer and keys
(XTest, through xdotool), the windows Scrivan shows, and the places of its toolbar buttons."""

import argparse
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

from drivertesting import (Failure, Lines, home_environment, run, screen_size, start_tray_host,  # noqa: E402
                           start_xvfb, visible_windows, wait_for, window_geometry)

# Centres of the toolbar buttons along the bottom edge (the start-up edge), from the bar's left end:
# the logo button is 70 pixels wide, the group buttons 40, the arrow buttons 12.
BAR_BUTTONS = {"logbtn": 35, "notebtn": 90, "notesubbtn": 116, "windowbtn": 142, "notelistbtn": 562}
# The note group's sub-buttons open in a column above the note button, 40 pixels apart.
NOTE_CHOICES = ["WhiteBoard", "BlackNote", "MusicNote", "EngNote", "GraphNote", "ManuNote", "ClipArt", "LoadImage"]


def board_arguments():
    """The programs a whiteboard test runs (--scrivan, --probe) and where its screenshots go (--out)."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--scrivan", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--out", required=True)
    return parser.parse_args()


def screenshot(env):
    """The root window as (width, height, RGB bytes)."""
    result = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], env=env, capture_output=True,
                            timeout=30)
    if result.returncode != 0:
        raise Failure("no screenshot: " + result.stderr.decode(errors="replace"))
    data = result.stdout
    fields = []
    position = 0
    while len(fields) < 4:  # magic, width, height, maximum
        while data[position:position + 1].isspace():
            position += 1
        if data[position:position + 1] == b"#":
            position = data.index(b"\n", position)
            continue
        end = position
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[position:end])
        position = end
    if fields[0] != b"P6" or fields[3] != b"255":
        raise Failure("unexpected screenshot format %r" % fields)
    return int(fields[1]), int(fields[2]), data[position + 1:]


def save_screenshot(env, path):
    """The root window as a PNG file, for a person to look at."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    run(env, "import", "-window", "root", path)


def pixel(shot, x, y):
    width, _, pixels = shot
    offset = 3 * (y * width + x)
    return tuple(pixels[offset:offset + 3])


def ink_near(shot, x, y, radius=3):
    """Some pixel within `radius` of (x, y) is dark: the strokes are black on white paper."""
    width, height, _ = shot
    for py in range(max(0, y - radius), min(height, y + radius + 1)):
        for px in range(max(0, x - radius), min(width, x + radius + 1)):
            if sum(pixel(shot, px, py)) < 3 * 160:
                return True
    return False


def near(colour, expected, tolerance=8):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, expected))


class Board:
    """One Scrivan run: its X server (with a tray host when asked), its environment in a home of its own,
    the listener that hears its status posts, and the process with its log."""

    def __init__(self, state, args, tray=False, config=None, folders=()):
        self.state = state
        self.args = args
        xvfb, display = start_xvfb()
        state.start(xvfb)
        self.env = home_environment(state.root, "scrivan.*.debug=true;vexa.*.debug=true")
        self.env["DISPLAY"] = display
        self.home = self.env["HOME"]
        for folder in folders:
            os.makedirs(os.path.join(self.home, folder), exist_ok=True)
        if config is not None:
            folder = os.path.join(self.env["XDG_CONFIG_HOME"], "Scrivan")
            os.makedirs(folder, exist_ok=True)
            with open(os.path.join(folder, "Config.ini"), "w") as ini:
                ini.write(config)
        if tray:
            state.start(start_tray_host(self.env))
        probe = state.start(subprocess.Popen([args.probe, "--listen"], env=self.env, stdout=subprocess.PIPE,
                                             stderr=subprocess.PIPE, text=True))
        self.heard = Lines(probe.stdout)
        probe_status = Lines(probe.stderr)
        wait_for("the probe to listen", lambda: probe_status.count("notify-probe: listening"))
        self.width, self.height = screen_size(self.env)
        self.process = None

    def launch(self):
        """Starts Scrivan, its log collected."""
        self.process = self.state.start(subprocess.Popen([self.args.scrivan], env=self.env, stdout=subprocess.DEVNULL,
                                                         stderr=subprocess.PIPE, text=True))
        self.state.log = Lines(self.process.stderr)

    def wait_started(self):
        """Waits until Scrivan has posted "Daroro" and its window covers the screen; returns the window."""
        wait_for('"Daroro" at the end of the start-up', lambda: self.heard.count("Status=Daroro"))
        return wait_for("the whiteboard window covering the screen", self.main_window)

    def start(self):
        self.launch()
        return self.wait_started()

    def windows(self):
        return visible_windows(self.env, "--pid", str(self.process.pid))

    def main_window(self):
        for window in self.windows():
            if window_geometry(self.env, window)[2:] == (self.width, self.height):
                return window
        return None

    def new_window(self, before, what):
        """A window of Scrivan's shown since `before` (a list of its windows then)."""
        return wait_for(what, lambda: [w for w in self.windows() if w not in before])[0]

    def named_window(self, name, what):
        return wait_for(what, lambda: self.windows_named(name))[0]

    def windows_named(self, name):
        return visible_windows(self.env, "--all", "--pid", str(self.process.pid), "--name", "^%s$" % name)

    def statuses(self, value):
        return self.heard.count("Status=" + value)

    def click(self, x, y, button=1):
        run(self.env, "xdotool", "mousemove", "--sync", str(x), str(y), "click", str(button))

    def stroke(self, points):
        """A drag of the left button through `points`, as a hand draws."""
        (x0, y0), *rest = points
        run(self.env, "xdotool", "mousemove", "--sync", str(x0), str(y0), "mousedown", "1")
        for x, y in rest:
            run(self.env, "xdotool", "mousemove", "--sync", str(x), str(y))
        run(self.env, "xdotool", "mouseup", "1")

    def wait_ink(self, x, y, what):
        """Waits for ink near (x, y) on the screen; returns the screenshot that shows it."""
        def inked():
            shot = screenshot(self.env)
            return shot if ink_near(shot, x, y) else None
        return wait_for(what, inked)

    def key(self, *names):
        for name in names:
            run(self.env, "xdotool", "key", name)

    def bar_button(self, name):
        """The centre of a toolbar button, on the bar at the bottom of the screen."""
        return BAR_BUTTONS[name], self.height - 20

    def press_bar_button(self, name):
        self.click(*self.bar_button(name))

    def choose_note_kind(self, kind):
        """Opens the note group's sub-buttons with their arrow button and presses the one of `kind`."""
        self.press_bar_button("notesubbtn")
        x, _ = self.bar_button("notebtn")
        self.click(x, self.height - 40 - 20 - 40 * NOTE_CHOICES.index(kind))

    def open_menu_entry(self, downs):
        """Opens the popup menu from the logo button and chooses its entry `downs` places down (separators
        are skipped), with the keyboard."""
        before = self.windows()
        self.press_bar_button("logbtn")
        self.new_window(before, "the popup menu")
        self.key(*(["Down"] * downs + ["Return"]))

    def in_window(self, window, x, y):
        """A point of `window` given in its own pixels, on the screen."""
        wx, wy, _, _ = window_geometry(self.env, window)
        return wx + x, wy + y


# The popup menu's entries, counted down from the top with the keyboard.
MENU_NOTE_SAVE = 5
MENU_PRINT = 6


def tray_icon(env):
    """Scrivan's icon window in the tray host's panel, or None."""
    panels = visible_windows(env, "--class", "^trayer$")
    for panel in panels:
        for line in run(env, "xwininfo", "-tree", "-id", str(panel)).stdout.splitlines():
            fields = line.split()
            if fields and fields[0].startswith("0x") and '"Scrivan")' in line:
                return int(fields[0], 16)
    return None
