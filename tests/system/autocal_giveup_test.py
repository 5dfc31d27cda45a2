#!/usr/bin/env python3
"""A failing automatic calibration in the running driver, on a real X server with a tray host.

The simulated camera never sees the screen (blind.scene), so the automatic calibration started from the
tray menu finds no pattern. The driver tries four times in all, then shows the give-up box M14 with its
single button; once that is pressed it runs the background analysis and opens the manual calibration,
whose screen shows the red target marker on the first target (column by column from the top left,
inset 70 pixels for the sixteen targets of lens TA). Escape ends it, and the driver quits from the tray
with code 0.

Run under dbus-run-session; the script starts its own Xvfb and tray host.
"""

import argparse
import os
import subprocess
import sys

from drivertesting import (Failure, open_tray_menu, quit_from_tray, run, run_scenario,
                           start_driver, start_session, tray_icon_window, visible_windows, wait_for)

FAILED_ATTEMPT = "auto calibration failed, attempt"
# The marker's centre lies on the first manual target, at (70, 70) of the screen area.
MARKER_BOX = (14, 14, 113, 113)


def window_name(env, window):
    return run(env, "xdotool", "getwindowname", str(window)).stdout.strip()


def red_pixels(env, path, box):
    """How many clearly red pixels the rectangle of a screenshot holds."""
    x, y, w, h = box
    out = subprocess.run(["convert", path, "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage", "-depth", "8", "rgb:-"],
                         env=env, check=True, capture_output=True).stdout
    return sum(1 for i in range(0, len(out) - 2, 3) if out[i] > 180 and out[i + 1] < 90 and out[i + 2] < 90)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--driver", required=True)
    parser.add_argument("--scene", required=True)
    args = parser.parse_args()

    return run_scenario("vexa-giveup-", lambda state: scenario(args, state))


def scenario(args, state):
    env = start_session(state, args.scene)

    driver = start_driver(state, args.driver, env)
    log = state.log
    icon = wait_for("the driver's tray icon", lambda: tray_icon_window(env))
    wait_for("tracking after the restored set-up's analysis", lambda: log.count("Start Tracking") >= 1)

    # Automatic calibration: the third item of the menu.
    open_tray_menu(env, driver, icon)
    run(env, "xdotool", "key", "Down", "Down", "Down", "Return")

    def give_up_box():
        # Titled with the controller's empty title, which the X window takes the program's name for;
        # the only window of the driver beside its icon and the calibration window.
        for window in visible_windows(env, "--pid", str(driver.pid)):
            if window != icon and window_name(env, window) in ("", "VexaPointer"):
                return window
        return None

    box = wait_for("the give-up box", give_up_box)
    failures = log.count(FAILED_ATTEMPT)
    if failures != 4:
        raise Failure("the give-up box came after %d failed attempts, not 4" % failures)
    print("automatic calibration failed 4 times, then the give-up box showed")

    analyses = log.count("Start Analisys")
    # Real key input (XTest) into the focused box; there is no window manager to activate it.
    run(env, "xdotool", "windowfocus", "--sync", str(box))
    run(env, "xdotool", "key", "Return")
    wait_for("the box to close", lambda: give_up_box() is None)
    wait_for("the analysis after the give-up", lambda: log.count("Start Analisys") > analyses)
    shot = os.path.join(state.root, "manual.png")

    def marker_shown():
        if not visible_windows(env, "--all", "--pid", str(driver.pid), "--name", "^CalibDlg$"):
            return False
        run(env, "import", "-window", "root", shot)
        return os.path.exists(shot) and red_pixels(env, shot, MARKER_BOX) > 200

    wait_for("the manual calibration's first target marker", marker_shown)
    if log.count(FAILED_ATTEMPT) != failures:
        raise Failure("the automatic calibration ran again after the give-up")
    print("the give-up box's button led to the analysis and the manual calibration's first target")

    calib = visible_windows(env, "--all", "--pid", str(driver.pid), "--name", "^CalibDlg$")[0]
    # Real key input (XTest) into the focused calibration window; there is no window manager.
    run(env, "xdotool", "windowfocus", "--sync", str(calib))
    run(env, "xdotool", "key", "Escape")
    wait_for("the calibration window to go on Escape",
             lambda: not visible_windows(env, "--all", "--pid", str(driver.pid), "--name", "^CalibDlg$"))
    code = quit_from_tray(env, driver, icon)
    if code != 0:
        raise Failure("the driver ended with %d, not 0" % code)
    print("Escape ended the manual calibration; quit from the tray: exit code 0")


if __name__ == "__main__":
    sys.exit(main())
