#!/usr/bin/env python3
"""A first run of the driver, walked through its setup wizard with real X input, on a real X server.

The simulated camera's set-up area is cleared (firstrun.scene), so the driver opens the setup wizard
with lens TA and ceiling mounting preset. The test clicks Next on the lens page and on the camera page
(which starts the first background analysis), then Auto on the calibration page: the calibration window
shows its black, white and circle screens to the simulated camera, which sees them through its lens,
and the automatic calibration finds the sixteen circles, stores the set-up in the camera's EEPROM and
goes on through the analysis into tracking. OK ends the wizard and writes config.ini.

Then the driver is quit and started again on the same camera with a pen that taps one spot: it restores
the stored set-up by itself and the tap clicks a window of the test's own there, which shows the
automatic calibration's accuracy end to end.

Run under dbus-run-session; the script starts its own Xvfb and tray host.
"""

import argparse
import json
import os
import sys

from drivertesting import (Failure, config_path, pressed_near, quit_from_tray, run, run_scenario,
                           start_click_target, start_driver, start_session, tray_icon_window,
                           visible_windows, wait_for, window_geometry)

WIZARD_SIZE = (560, 450)
# Button centres in the wizard window (the form's geometry: the pages lie 110 pixels down, the
# calibration buttons inside their group box).
NEXT = (505, 425)
AUTO = (200, 345)
# The second run's pen and the window around it (desktop pixels); a tap lands within TOLERANCE of it.
TAP_X, TAP_Y = 400, 400
TARGET = (250, 250, 300, 300)
TOLERANCE = 15


def wizard_window(env, driver):
    for window in visible_windows(env, "--pid", str(driver.pid)):
        if window_geometry(env, window)[2:] == WIZARD_SIZE:
            return window
    return None


def click(env, window, at):
    x, y, _, _ = window_geometry(env, window)
    run(env, "xdotool", "mousemove", str(x + at[0]), str(y + at[1]), "click", "1")


def stored_area(state_path):
    if not os.path.exists(state_path):
        return None
    try:
        areas = json.load(open(state_path))["userAreas"]
    except (ValueError, KeyError):
        return None
    for key, value in areas.items():
        if key.endswith(":VXFIRST1"):
            return bytes.fromhex(value.replace(" ", ""))
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--driver", required=True)
    parser.add_argument("--target", required=True)
    parser.add_argument("--scene", required=True)
    args = parser.parse_args()

    return run_scenario("vexa-firstrun-", lambda state: scenario(args, state))


def scenario(args, state):
    env = start_session(state, args.scene)

    driver = start_driver(state, args.driver, env)
    log = state.log
    icon = wait_for("the driver's tray icon", lambda: tray_icon_window(env))
    wizard = wait_for("the setup wizard of the first run", lambda: wizard_window(env, driver))
    print("first run: the setup wizard opened")

    click(env, wizard, NEXT)
    analyses = log.count("Start Analisys")
    click(env, wizard, NEXT)
    wait_for("the first run's background analysis", lambda: log.count("Start Analisys") > analyses)
    wait_for("tracking after it", lambda: log.count("Start Tracking") >= 1)
    print("lens page and camera page: Next; the first analysis ran")

    tracking = log.count("Start Tracking")
    click(env, wizard, AUTO)
    wait_for("the automatic calibration's circles", lambda: log.count("total success count") >= 1)
    wait_for("tracking after the calibration's analysis", lambda: log.count("Start Tracking") > tracking)
    if log.count("auto calibration failed"):
        raise Failure("the automatic calibration failed %d times first" % log.count("auto calibration failed"))
    state_file = os.path.join(state.root, "firstrun.state")
    area = wait_for("the set-up in the camera's EEPROM", lambda: stored_area(state_file))
    if list(area[:5]) != [1, 1, 0, 16, 3]:
        raise Failure("the stored set-up head is %s, not TA, ceiling, 16 points, automatic" % list(area[:5]))
    print("Auto: the sixteen circles were found, the set-up stored, tracking runs")

    wizard = wait_for("the wizard back after the calibration", lambda: wizard_window(env, driver))
    click(env, wizard, NEXT)
    wait_for("the wizard to close on OK", lambda: wizard_window(env, driver) is None)
    wait_for("config.ini", lambda: os.path.exists(config_path(env)))
    code = quit_from_tray(env, driver, icon)
    if code != 0:
        raise Failure("the driver ended with %d, not 0" % code)
    print("OK ended the wizard; quit from the tray with 0")

    # The next start, with a pen that taps: the stored set-up alone brings it to the right place.
    tapping = os.path.join(state.root, "firstrun-tapping.scene")
    with open(tapping, "w") as out:
        out.write(open(args.scene).read())
        out.write("\n[contacts]\nunit=seconds\nloop=3\ncoordinates=pixels\nstroke1=tap 1 1.0 0.25  %d %d\n"
                  % (TAP_X, TAP_Y))
    env["VEXA_CAMSIM_SCENE"] = tapping
    clicks = start_click_target(state, args.target, env, TARGET)
    driver = start_driver(state, args.driver, env)
    log = state.log
    icon = wait_for("the driver's tray icon", lambda: tray_icon_window(env))
    wait_for("tracking from the stored set-up", lambda: log.count("Start Tracking") >= 1)

    press = wait_for("the pen's press near %d %d" % (TAP_X, TAP_Y),
                     lambda: pressed_near(clicks, TAP_X, TAP_Y, TOLERANCE))
    print("second start: the stored calibration clicks the test window (%s, pen at %d %d)" % (press, TAP_X, TAP_Y))
    code = quit_from_tray(env, driver, icon)
    if code != 0:
        raise Failure("the second driver ended with %d, not 0" % code)


if __name__ == "__main__":
    sys.exit(main())
