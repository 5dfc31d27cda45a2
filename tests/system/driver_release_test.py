#!/usr/bin/env python3
"""What the driver holds of the X server's pointer, in two runs on a real X server with a tray host.

--case laser: the camera sees a lamp inside the screen area (laser.scene). Laser Pointer Mode is chosen
from the tray menu; after the mode's background analysis tracking runs, the lamp never becomes a
pointer: no press is posted, the X server holds no button, the pointer stays where the test put it and
the tray menu opens on the first click.

--case sigterm: a pen is down and moving (held.scene) when the driver gets SIGTERM, as at log-out. The
driver quits as through its tray's quit item: exit code 0, the stop command sent to the camera,
config.ini written, the X server's left button released (XQueryPointer), and a new driver starts (the
single-instance segment was detached).

Run under dbus-run-session; the script starts its own Xvfb and tray host.
"""

import argparse
import os
import signal
import sys

from drivertesting import (Failure, config_path, exit_code, open_tray_menu, pointer_state, quit_from_tray, run,
                           run_scenario, start_driver, start_session, tray_icon_window, wait_for)

LEFT = 256
RIGHT = 1024


def tracking_count(log):
    return log.count("Start Tracking")


def laser(args, state):
    env = start_session(state, args.scene)
    env["VEXA_POINTER_STATE"] = args.pointer_state
    driver = start_driver(state, args.driver, env)
    log = state.log
    icon = wait_for("the driver's tray icon", lambda: tray_icon_window(env))
    wait_for("tracking after the restored set-up's analysis", lambda: tracking_count(log) >= 1)

    open_tray_menu(env, driver, icon)
    # Laser Pointer Mode: the sixth item from the top.
    run(env, "xdotool", "key", "Down", "Down", "Down", "Down", "Down", "Down", "Return")
    wait_for("tracking after the laser mode's analysis", lambda: tracking_count(log) >= 2)
    since = len(log.snapshot())
    print("laser mode chosen; tracking runs after its analysis")

    # The cursor is the user's: put somewhere, it stays there with no button held.
    run(env, "xdotool", "mousemove", "200", "150")
    wait_for("the pointer at 200,150", lambda: (pointer_state(env) or (0, 0, 0))[:2] == (200, 150))
    icon = wait_for("the rebuilt tray icon", lambda: tray_icon_window(env))
    menu = open_tray_menu(env, driver, icon, retry=False)
    print("the tray menu opened on the first click (window 0x%x)" % menu)
    run(env, "xdotool", "key", "Escape")
    run(env, "xdotool", "mousemove", "200", "150")
    x, y, mask = pointer_state(env)
    presses = [line for line in log.snapshot()[since:] if "1-down" in line or "2-down" in line]
    if presses:
        raise Failure("the lamp became a pointer in laser mode: %s" % presses[0])
    if mask & (LEFT | RIGHT):
        raise Failure("the X server holds a button (mask %d) in laser mode" % mask)
    if (x, y) != (200, 150):
        raise Failure("the pointer moved to %d,%d by itself" % (x, y))
    print("no press in laser mode, no button held, the pointer stays at 200,150")

    code = quit_from_tray(env, driver, icon)
    if code != 0:
        raise Failure("the driver ended with %d, not 0" % code)


def sigterm(args, state):
    env = start_session(state, args.scene)
    env["VEXA_POINTER_STATE"] = args.pointer_state
    driver = start_driver(state, args.driver, env)
    log = state.log
    wait_for("the driver's tray icon", lambda: tray_icon_window(env))
    wait_for("the pen's press", lambda: log.count("1-down") >= 1)
    wait_for("the left button held in the X server", lambda: (pointer_state(env) or (0, 0, 0))[2] & LEFT)
    print("pen down: the X server holds the left button")

    before = len(log.snapshot())
    driver.send_signal(signal.SIGTERM)
    code = exit_code(driver, "the driver did not end after SIGTERM")
    if code != 0:
        raise Failure("the driver ended with %d after SIGTERM, not 0" % code)
    _, _, mask = pointer_state(env)
    if mask & (LEFT | RIGHT):
        raise Failure("the X server still holds a button after the driver ended (mask %d)" % mask)
    after = log.snapshot()[before:]
    if not any(line.endswith("stream off") for line in after):
        raise Failure("the driver ended without sending the stop command to the camera")
    config = config_path(env)
    if not os.path.exists(config) or "[Sensor_Parameter]" not in open(config).read():
        raise Failure("the driver ended without writing the sensor values to " + config)
    print("SIGTERM: exit code 0, stream off, config.ini written, no button held")

    # The segment was detached: a new driver takes the lock and builds its tray.
    again = start_driver(state, args.driver, env)
    icon = wait_for("the next driver's tray icon", lambda: tray_icon_window(env))
    if again.poll() is not None:
        raise Failure("the next driver ended with %d: the single-instance segment stayed" % again.returncode)
    again.send_signal(signal.SIGINT)
    code = exit_code(again, "the next driver did not end after SIGINT")
    if code != 0:
        raise Failure("the next driver ended with %d after SIGINT, not 0" % code)
    print("a new driver started after it and ended on SIGINT with code 0")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--driver", required=True)
    parser.add_argument("--scene", required=True)
    parser.add_argument("--pointer-state", required=True)
    parser.add_argument("--case", choices=("laser", "sigterm"), required=True)
    args = parser.parse_args()
    scenario = laser if args.case == "laser" else sigterm
    return run_scenario("vexa-release-", lambda state: scenario(args, state))


if __name__ == "__main__":
    sys.exit(main())
