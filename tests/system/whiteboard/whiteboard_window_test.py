"""The whiteboard program Scrivan on its own X server and session bus (started under xvfb-run and
dbus-run-session): it announces "Daroro" on the bus, a stroke dragged with the X pointer and a pen stroke
posted as the driver posts it both show as ink on a screenshot, a second start is refused with exit code 1,
and a close request (WM_DELETE_WINDOW, as a window manager's close button sends) ends it with "Close" on
the bus and exit code 0."""

import argparse
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

from boardtesting import ink_near, screenshot  # noqa: E402
from drivertesting import (Failure, Lines, dismiss_box, exit_code, home_environment, run, run_scenario,  # noqa: E402
                           screen_size, visible_windows, wait_for, window_geometry)

MOUSE_STROKE = [(200, 200), (250, 225), (300, 250)]
PEN_STROKE = [(600, 400), (650, 425), (700, 450)]
BLANK_SPOT = (450, 320)  # between the two strokes


def scenario(args):
    def body(state):
        env = home_environment(state.root, "scrivan.*.debug=true")

        probe = state.start(subprocess.Popen([args.probe, "--listen"], env=env, stdout=subprocess.PIPE,
                                             stderr=subprocess.PIPE, text=True))
        heard = Lines(probe.stdout)
        probe_status = Lines(probe.stderr)
        wait_for("the probe to listen", lambda: probe_status.count("notify-probe: listening"))

        scrivan = state.start(subprocess.Popen([args.scrivan], env=env, stdout=subprocess.DEVNULL,
                                               stderr=subprocess.PIPE, text=True))
        state.log = Lines(scrivan.stderr)
        wait_for('"Daroro" at the end of the start-up', lambda: heard.count("Status=Daroro"))

        width, height = screen_size(env)

        def main_window():
            for window in visible_windows(env, "--pid", str(scrivan.pid)):
                if window_geometry(env, window)[2:] == (width, height):
                    return window
            return None

        window = wait_for("the whiteboard window covering the screen", main_window)

        (x0, y0), *rest = MOUSE_STROKE
        run(env, "xdotool", "mousemove", "--sync", str(x0), str(y0))
        run(env, "xdotool", "mousedown", "1")
        for x, y in rest:
            run(env, "xdotool", "mousemove", "--sync", str(x), str(y))
        run(env, "xdotool", "mouseup", "1")

        # Pen 101, as the driver sends it: press, moves and release in screen pixels.
        codes = [10] + [20] * (len(PEN_STROKE) - 1) + [30]
        points = PEN_STROKE + [PEN_STROKE[-1]]
        for code, (x, y) in zip(codes, points):
            posted = run(env, args.probe, "--post", "101", "%d-%d-%d" % (code, x, y))
            if posted.returncode != 0:
                raise Failure("the probe could not post: " + posted.stderr)

        def both_inked():
            shot = screenshot(env)
            return ink_near(shot, *MOUSE_STROKE[1]) and ink_near(shot, *PEN_STROKE[1])

        wait_for("ink along the mouse stroke and the pen stroke", both_inked)
        if ink_near(screenshot(env), *BLANK_SPOT, radius=10):
            raise Failure("ink at %s, where nothing was drawn" % (BLANK_SPOT,))
        print("mouse stroke and pen stroke both on the screen")

        second = state.start(subprocess.Popen([args.scrivan], env=env, stdout=subprocess.DEVNULL,
                                              stderr=subprocess.PIPE, text=True))
        second_log = Lines(second.stderr)
        box = wait_for('the second start\'s box titled "Scrivan"',
                       lambda: visible_windows(env, "--all", "--pid", str(second.pid), "--name", "^Scrivan$"))[0]
        dismiss_box(env, box)
        code = exit_code(second, "the second start did not end once its box was dismissed")
        if code != 1:
            raise Failure("the second start ended with %d, not 1: %s" % (code, "\n".join(second_log.snapshot())))
        if scrivan.poll() is not None:
            raise Failure("the first whiteboard ended with the second")
        print("second start refused with exit code 1")

        if run(env, args.closer, str(window)).returncode != 0:
            raise Failure("the close request was not sent")
        # The strokes are unsaved: the close button asks first; No closes without saving.
        box = wait_for("the save question", lambda: [w for w in visible_windows(env, "--pid", str(scrivan.pid))
                                                     if w != window])[0]
        run(env, "xdotool", "windowfocus", "--sync", str(box))
        run(env, "xdotool", "key", "n")
        wait_for('"Close" on the bus', lambda: heard.count("Status=Close"))
        code = exit_code(scrivan, "the whiteboard did not end after its window closed")
        if code != 0:
            raise Failure("the whiteboard ended with %d, not 0" % code)
        if heard.count("Status=Close") != 1 or heard.count("Status=Daroro") != 1:
            raise Failure("status posts: %s" % heard.snapshot())
        print('closed: "Close" posted once, exit code 0')

    return body


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--scrivan", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--closer", required=True)
    args = parser.parse_args()
    return run_scenario("scrivan-system-", scenario(args))


if __name__ == "__main__":
    sys.exit(main())
