#!/usr/bin/env python3
"""The live camera view on a real X server, driven with real X input (XTEST through xdotool).

One camera: the view window covers the screen with its black frame and shows the simulated camera's
picture pixel for pixel (the screenshot against the picture the window holds); F10 opens the engineer
dialog in the middle of the screen; dragging its gain slider saves the new value, writes the gain
register of the camera and makes the next pictures brighter on the screen; a register address that
does not fit the frame is refused with a warning box and nothing reaches the camera, a valid one does;
Escape ends the view and the program.

Two cameras on one screen: camera 0's view covers the left half; Escape hands over to camera 1's view on
the right half; Escape again ends the program.

Run under Xvfb with a 1920 x 1080 screen, for example
    xvfb-run -a -s "-screen 0 1920x1080x24" python3 liveview_test.py --probe ... --scene ... --out DIR
The screenshots stay in DIR.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

WAIT_S = 60.0
SCREEN_W, SCREEN_H = 1920, 1080


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)


class Probe:
    """The probe program, its report lines and its command input."""

    def __init__(self, command, log_path):
        self.log = open(log_path, "w")
        self.proc = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self.log,
                                     text=True, bufsize=1)
        self.lines = []
        self.cursor = 0
        self.cond = threading.Condition()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            with self.cond:
                self.lines.append(line.rstrip("\n"))
                self.cond.notify_all()
        with self.cond:
            self.lines.append(None)
            self.cond.notify_all()

    def expect(self, word, condition=lambda fields: True, timeout=WAIT_S):
        """The next report line after the cursor that starts with `word` and meets `condition`."""
        deadline = time.monotonic() + timeout
        with self.cond:
            while True:
                while self.cursor < len(self.lines):
                    line = self.lines[self.cursor]
                    self.cursor += 1
                    if line is None:
                        raise Failure("the probe ended while waiting for '%s'" % word)
                    fields = line.split(" ")
                    if fields[0] == word and condition(fields[1:]):
                        return fields[1:]
                left = deadline - time.monotonic()
                if left <= 0:
                    raise Failure("timed out waiting for '%s'" % word)
                self.cond.wait(left)

    def seen(self, word, since):
        with self.cond:
            return [l for l in self.lines[since:] if l is not None and l.split(" ")[0] == word]

    def mark(self):
        with self.cond:
            return len(self.lines)

    def send(self, command):
        self.proc.stdin.write(command + "\n")
        self.proc.stdin.flush()

    def pictures(self):
        return int(self.expect("pictures")[0])

    def wait_pictures(self, more_than):
        self.expect("pictures", lambda f: int(f[0]) > more_than)

    def finish(self, timeout=WAIT_S):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            raise Failure("the probe did not end")
        finally:
            self.log.close()


def xdotool(*args):
    subprocess.run(["xdotool"] + [str(a) for a in args], check=True, capture_output=True)


def screenshot(path):
    subprocess.run(["import", "-window", "root", path], check=True)
    return path


def red_channel(path, x, y, w, h):
    """The red channel of a rectangle of a PNG, row by row, one byte per pixel."""
    out = subprocess.run(["convert", path, "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage", "-channel", "R",
                          "-separate", "-depth", "8", "gray:-"], check=True, capture_output=True).stdout
    check(len(out) == w * h, "crop of %s has %d bytes, not %d" % (path, len(out), w * h))
    return out


def rgb_at(path, x, y):
    out = subprocess.run(["convert", path, "-crop", "1x1+%d+%d" % (x, y), "+repage", "-depth", "8", "rgb:-"],
                         check=True, capture_output=True).stdout
    return tuple(out[:3])


def mean(data):
    return sum(data) / len(data)


def matches_picture(shot, label_x, label_y, picture_png):
    """True when the screen shows the picture inside the label, pixel for pixel (an inner part, so the
    label's own frame does not count; the picture may sit up to 3 pixels off the label's corner)."""
    inset, w, h = 8, 640 - 16, 480 - 16
    picture = red_channel(picture_png, inset, inset, w, h)
    for dy in range(-3, 4):
        for dx in range(-3, 4):
            if red_channel(shot, label_x + inset + dx, label_y + inset + dy, w, h) == picture:
                return True
    return False


def frame_band(shot, left, top, width, height):
    """Checks the black band 25 to 75 pixels inside the area's left and top edges, at a row and a column
    clear of the picture."""
    row, column = top + height // 4, left + width // 8
    for d in (30, 50, 70):
        check(rgb_at(shot, left + d, row) == (0, 0, 0), "%s: no black band %d px inside the left edge" % (shot, d))
        check(rgb_at(shot, column, top + d) == (0, 0, 0), "%s: no black band %d px inside the top edge" % (shot, d))
    for d in (10, 90):
        check(rgb_at(shot, left + d, row) != (0, 0, 0), "%s: black %d px inside the left edge" % (shot, d))


def focus_view():
    ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^AlignmentDlg$"], capture_output=True,
                         text=True).stdout.split()
    check(ids, "no visible view window")
    xdotool("windowfocus", "--sync", ids[-1])


def paused_picture(probe, out, name):
    """Stops the camera, waits until every queued picture is drawn, and has the probe write the
    window's picture."""
    probe.send("pause")
    probe.expect("paused")
    path = os.path.join(out, name)
    probe.send("dump " + path)
    probe.expect("dumped")
    return path


def one_camera(args, scene, out):
    probe = Probe([args.probe, "--scene", scene, "--first-run", "--lens", "1"], os.path.join(out, "one-camera.log"))
    view = probe.expect("view")
    check(view == ["0", "0", "0", str(SCREEN_W), str(SCREEN_H)], "camera 0's view on the whole screen: %s" % view)
    probe.wait_pictures(10)

    # The picture of the screen, as the camera sends it.
    before_png = paused_picture(probe, out, "picture-before.png")
    shot = screenshot(os.path.join(out, "liveview.png"))
    label_x, label_y = SCREEN_W // 2 - 320, SCREEN_H // 2 - 240
    check(matches_picture(shot, label_x, label_y, before_png), "the screen does not show the camera's picture")
    before = mean(red_channel(shot, label_x + 8, label_y + 8, 624, 464))
    check(5 < before < 200, "the picture's mean grey %.1f is no camera picture" % before)
    frame_band(shot, 0, 0, SCREEN_W, SCREEN_H)
    probe.send("resume")

    # F10: the engineer dialog, 400 x 327, in the middle of the screen.
    focus_view()
    xdotool("key", "F10")
    engineer = [int(v) for v in probe.expect("engineer")]
    gain_x, gain_y, ok_x, ok_y, addr_x, addr_y, value_x, value_y, send_x, send_y = engineer
    time.sleep(0.3)  # let the dialog's first paint reach the screen; the probe reports it shown before that
    screenshot(os.path.join(out, "engineer.png"))
    check(abs(gain_y - (377 + 152)) <= 2, "the gain slider is not where the dialog's form puts it: y %d" % gain_y)

    # Drag the gain slider's handle to the right and let go.
    xdotool("mousemove", gain_x, gain_y, "mousedown", "1", "sleep", "0.1", "mousemove", gain_x + 15, gain_y,
            "sleep", "0.1", "mousemove", gain_x + 30, gain_y, "sleep", "0.1", "mouseup", "1")
    saved = probe.expect("saved")
    new_gain = int(saved[3])
    check(saved[0] == "0" and new_gain > 30, "the new gain was not saved for camera 0: %s" % saved)
    probe.expect("register", lambda f: f[0] == "0" and f[1] == "0000" and int(f[2], 16) == new_gain)
    xdotool("mousemove", ok_x, ok_y, "click", "1")  # the dialog's OK: out of the picture's way

    shown = probe.pictures()
    probe.wait_pictures(shown + 6)
    after_png = paused_picture(probe, out, "picture-after.png")
    shot = screenshot(os.path.join(out, "liveview-brighter.png"))
    check(matches_picture(shot, label_x, label_y, after_png), "the screen does not show the new picture")
    after = mean(red_channel(shot, label_x + 8, label_y + 8, 624, 464))
    check(after > before + 20, "gain %d: the picture's mean grey went from %.1f to %.1f only" % (new_gain, before, after))
    probe.send("resume")

    # The register fields lie below the dialog's first height: enlarge it, then send.
    focus_view()
    xdotool("key", "F10")
    probe.expect("engineer")
    ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Engineer Mode$"], capture_output=True,
                         text=True).stdout.split()
    check(ids, "no visible engineer dialog")
    xdotool("windowsize", "--sync", ids[-1], 400, 400)
    mark = probe.mark()
    for x, y, text in ((addr_x, addr_y, "1a6"), (value_x, value_y, "36")):
        xdotool("mousemove", x, y, "click", "--repeat", "3", "1")
        xdotool("type", text)
    xdotool("mousemove", send_x, send_y, "click", "1")
    refusal = probe.expect("refusal")
    time.sleep(0.3)
    screenshot(os.path.join(out, "register-refused.png"))
    xdotool("mousemove", refusal[0], refusal[1], "click", "1")
    check("1a6" in " ".join(refusal[2:]), "the warning does not name the address: %s" % refusal[2:])

    xdotool("mousemove", addr_x, addr_y, "click", "--repeat", "3", "1")
    xdotool("type", "a6")
    xdotool("mousemove", send_x, send_y, "click", "1")
    probe.expect("register", lambda f: f[1] == "00a6")
    writes = [l for l in probe.seen("register", mark) if l.split(" ")[2] in ("01a6", "00a6")]
    check(writes == ["register 0 00a6 24"], "register writes after the refusal: %s" % writes)

    focus_view()
    xdotool("key", "Escape")
    probe.expect("done")
    code = probe.finish()
    check(code == 0, "the probe ended with %s" % code)
    with open(os.path.join(out, "one-camera.log")) as log:
        check("alignment destroy" in log.read(), "the view window was not released")
    print("one camera: mean grey %.1f at gain 30, %.1f at gain %d" % (before, after, new_gain))


def two_cameras(args, scene, out):
    probe = Probe([args.probe, "--scene", scene, "--first-run", "--lens", "1"], os.path.join(out, "two-cameras.log"))
    half = SCREEN_W // 2
    check(probe.expect("view") == ["0", "0", "0", str(half), str(SCREEN_H)], "camera 0's view on the left half")
    probe.wait_pictures(5)
    shot = screenshot(os.path.join(out, "two-cameras-view0.png"))
    frame_band(shot, 0, 0, half, SCREEN_H)
    label_y = SCREEN_H // 2 - 240
    left_mean = mean(red_channel(shot, half // 2 - 320 + 8, label_y + 8, 624, 464))
    check(5 < left_mean < 200, "camera 0's picture is missing (mean grey %.1f)" % left_mean)

    focus_view()
    xdotool("key", "Escape")
    check(probe.expect("view") == ["1", str(half), "0", str(SCREEN_W), str(SCREEN_H)],
          "camera 1's view on the right half")
    shown = probe.pictures()
    probe.wait_pictures(shown + 5)
    picture = paused_picture(probe, out, "picture-camera1.png")
    shot = screenshot(os.path.join(out, "two-cameras-view1.png"))
    frame_band(shot, half, 0, half, SCREEN_H)
    check(matches_picture(shot, half + half // 2 - 320, label_y, picture), "camera 1's picture is not on the right half")
    probe.send("resume")

    focus_view()
    xdotool("key", "Escape")
    probe.expect("done")
    check(probe.finish() == 0, "the probe did not end with 0")
    with open(os.path.join(out, "two-cameras.log")) as log:
        check(log.read().count("alignment destroy") == 2, "both view windows are released")
    print("two cameras: camera 0 on the left half, then camera 1 on the right half")


def write_scene(source, folder, cameras):
    with open(source) as f:
        text = f.read()
    check("pacing=realtime" in text, "the scene sets no real-time pacing to replace")
    # Stepped: the probe queues pictures in batches (see the probe's header).
    text = text.replace("pacing=realtime", "pacing=stepped")
    if cameras == 2:
        start = text.index("[bridge0]")
        second = text[start:].replace("[bridge0]", "[bridge1]").replace("VX000001", "VX000002")
        text = text + "\n" + second
    path = os.path.join(folder, "liveview%d.scene" % cameras)
    with open(path, "w") as f:
        f.write(text)
    return path


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--probe", required=True)
    parser.add_argument("--scene", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    check(os.environ.get("DISPLAY"), "no X display: run under xvfb-run")
    for tool in ("xdotool", "import", "convert"):
        check(shutil.which(tool), tool + " is missing")
    os.makedirs(args.out, exist_ok=True)
    with tempfile.TemporaryDirectory() as folder:
        env_home = os.path.join(folder, "home")
        os.makedirs(env_home)
        os.environ["HOME"] = env_home
        os.environ["XDG_CONFIG_HOME"] = os.path.join(env_home, "config")
        os.environ["XDG_CACHE_HOME"] = os.path.join(env_home, "cache")
        os.environ["QT_QPA_PLATFORM"] = "xcb"
        one_camera(args, write_scene(args.scene, folder, 1), args.out)
        two_cameras(args, write_scene(args.scene, folder, 2), args.out)
    print("screenshots in", args.out)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Failure as failure:
        print("FAILED:", failure, file=sys.stderr)
        sys.exit(1)
