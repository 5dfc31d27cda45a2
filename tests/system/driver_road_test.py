#!/usr/bin/env python3
"""The driver program on its own, from its start to its quit, on a real X server with a tray host.

The simulated camera holds a stored set-up (an automatic calibration of its view) and a pen that taps
one spot every three seconds. The driver restores the set-up, runs the background analysis and goes
into tracking by itself; the pen's tap clicks a window of the test's own (clicktarget) at that spot,
through XTest, which the driver says at its start it uses and why. Quitting through the tray menu's last item sends the stop command to the camera (the
simulated camera says "stream off"), writes the sensor values to config.ini and ends with code 0.

With --scale 2 the driver runs with QT_SCALE_FACTOR=2: its screen areas and the scene's pen are in
logical pixels, half the display's device pixels, and the tap must still land where the pen is on the
display (the pen at logical 200, 200 clicks device pixel 400, 400).

Run under dbus-run-session; the script starts its own Xvfb and tray host.
"""

import argparse
import os
import sys

from drivertesting import (NO_UINPUT, Failure, config_path, pressed_near, quit_from_tray, run_scenario,
                           start_click_target, start_driver, start_session, tray_icon_window, wait_for)

# Where the scene's pen taps (desktop pixels) and the window around it.
TAP_X, TAP_Y = 400, 400
TARGET = (250, 250, 300, 300)
# A tap lands within this many pixels of the pen: the calibration is exact, the pen tip is a few
# camera pixels wide and one camera pixel covers two screen pixels here.
TOLERANCE = 12


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--driver", required=True)
    parser.add_argument("--target", required=True)
    parser.add_argument("--scene", required=True)
    parser.add_argument("--scale", type=int, default=1)
    args = parser.parse_args()

    return run_scenario("vexa-road-", lambda state: scenario(args, state))


def scenario(args, state):
    env = start_session(state, args.scene, "default.debug=true;camsim.debug=true")

    clicks = start_click_target(state, args.target, env, TARGET)

    driver_env = env
    if args.scale != 1:
        # The scene's tap in the driver's logical pixels; the click target keeps device pixels.
        scene = env["VEXA_CAMSIM_SCENE"]
        with open(scene) as f:
            text = f.read()
        tap = "%d %d" % (TAP_X // args.scale, TAP_Y // args.scale)
        with open(scene, "w") as f:
            f.write(text.replace("%d %d\n" % (TAP_X, TAP_Y), tap + "\n"))
        driver_env = dict(env, QT_SCALE_FACTOR=str(args.scale))
    driver = start_driver(state, args.driver, driver_env)
    log = state.log
    icon = wait_for("the driver's tray icon", lambda: tray_icon_window(env))
    said = wait_for("the driver's word on its pointer output",
                    lambda: [line for line in log.snapshot() if line.startswith("vexa.app: pointer output:")])
    expected = ("vexa.app: pointer output: XTest - XTest on the X display %s (under Wayland it reaches XWayland windows "
                "only); no uinput pointer: cannot open %s for writing: " % (env["DISPLAY"], NO_UINPUT))
    if len(said) != 1 or not said[0].startswith(expected):
        raise Failure("the driver did not say once that it drives the cursor through XTest and why: %s" % said)
    print("the driver said: " + said[0])
    wait_for("tracking after the restored set-up's analysis",
             lambda: any("Start Tracking" in line for line in log.snapshot()))
    print("the driver restored the stored set-up and went into tracking by itself")

    press = wait_for("the pen's press on the click target", lambda: pressed_near(clicks, TAP_X, TAP_Y, TOLERANCE))
    release = wait_for("the pen's release on the click target",
                       lambda: pressed_near(clicks, TAP_X, TAP_Y, TOLERANCE, "release"))
    print("the pen clicked the test window: %s, %s (pen at %d %d)" % (press, release, TAP_X, TAP_Y))

    before = len(log.snapshot())
    code = quit_from_tray(env, driver, icon)
    if code != 0:
        raise Failure("the driver ended with %d, not 0" % code)
    after = log.snapshot()[before:]
    if not any(line.endswith("stream off") for line in after):
        raise Failure("quitting did not send the stop command to the camera")
    config = config_path(env)
    if not os.path.exists(config) or "[Sensor_Parameter]" not in open(config).read():
        raise Failure("quitting did not write the sensor values to " + config)
    print("quit from the tray: stop command sent, config.ini written, exit code 0")


if __name__ == "__main__":
    sys.exit(main())
