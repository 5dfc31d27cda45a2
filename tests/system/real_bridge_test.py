#!/usr/bin/env python3
"""The driver program without a scene, on its real bridge bus (libftdi1), with the emulated USB bus
of tests/usbemu in place of the machine's libusb and libudev (LD_LIBRARY_PATH), on a real X server
with a tray host.

The emulated bus holds a serial adapter and a camera calibrated before. The driver lists and opens
the camera's bridge through libftdi1, takes the stored set-up from the bridge's EEPROM, runs the
background analysis and goes into tracking; the pen's tap clicks a window of the test's own. The
camera is pulled (udev reports it, the driver lets the camera go) and plugged back (the driver takes
it up again, into tracking, and the pen clicks again). A second run, in which this user may not open
the camera's bridge, says so on standard error naming the udev rule.

Run under dbus-run-session; the script starts its own Xvfb and tray host.
"""

import argparse
import os
import shutil
import sys

from drivertesting import (Failure, home_environment, pressed_near, quit_from_tray, run_scenario,
                           start_click_target, start_driver, start_tray_host, start_xvfb, tray_icon_window,
                           tray_icons, wait_for)

TAP_X, TAP_Y = 400, 400
TARGET = (250, 250, 300, 300)
TOLERANCE = 12
CAMERA = 1  # the camera's bridge in the scene


def session(state, args, extra):
    xvfb, display = start_xvfb()
    state.start(xvfb)
    env = home_environment(state.root, "default.debug=true;vexa.ftdi.debug=true")
    scene = os.path.join(state.root, os.path.basename(args.scene))
    shutil.copy(args.scene, scene)
    env.pop("VEXA_CAMSIM_SCENE", None)
    env.update({
        "DISPLAY": display,
        "LD_LIBRARY_PATH": os.pathsep.join([args.usbemu, args.usbemu_udev]),
        "VEXA_USBEMU_SCENE": scene,
    })
    env.update(extra)
    state.start(start_tray_host(env))
    return env


def log_after(log, start, text):
    return any(text in line for line in log.snapshot()[start:])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--driver", required=True)
    parser.add_argument("--target", required=True)
    parser.add_argument("--scene", required=True)
    parser.add_argument("--usbemu", required=True)
    parser.add_argument("--usbemu-udev", required=True)
    args = parser.parse_args()
    code = run_scenario("vexa-realbridge-", lambda state: plugged_camera(args, state))
    if code == 0:
        code = run_scenario("vexa-realbridge-denied-", lambda state: denied_camera(args, state))
    return code


def plugged_camera(args, state):
    control = os.path.join(state.root, "usbemu-control")
    os.mkfifo(control)
    env = session(state, args, {"VEXA_USBEMU_CONTROL": control})
    clicks = start_click_target(state, args.target, env, TARGET)
    driver = start_driver(state, args.driver, env)
    log = state.log
    icon = wait_for("the driver's tray icon", lambda: tray_icon_window(env))

    wait_for("the emulated bus", lambda: log_after(log, 0, "usbemu: 2 bridges from"))
    wait_for("the camera's bridge opened through libftdi1",
             lambda: log_after(log, 0, "camera bridge 0 at bus 1") and log_after(log, 0, "open"))
    if log_after(log, 0, "SER00001"):
        raise Failure("the serial adapter was looked at")
    wait_for("tracking after the stored set-up's analysis", lambda: log_after(log, 0, "Start Tracking"))
    print("the driver found the camera through libftdi1, restored its stored set-up and went into tracking")
    wait_for("the pen's press on the click target", lambda: pressed_near(clicks, TAP_X, TAP_Y, TOLERANCE))
    wait_for("the pen's release on the click target",
             lambda: pressed_near(clicks, TAP_X, TAP_Y, TOLERANCE, "release"))
    print("the pen clicked the test window")

    with open(control, "w") as fifo:
        mark = len(log.snapshot())
        fifo.write("pull %d\n" % CAMERA)
        fifo.flush()
        wait_for("the removal report", lambda: log_after(log, mark, "Device removed."))
        wait_for("the camera let go", lambda: log_after(log, mark, "device count : 0"))
        print("the camera was pulled and the driver let it go")

        clicks_before = len(clicks.snapshot())
        mark = len(log.snapshot())
        fifo.write("plug %d\n" % CAMERA)
        fifo.flush()
        wait_for("the arrival report", lambda: log_after(log, mark, "Device added."))
        wait_for("tracking again after the plug", lambda: log_after(log, mark, "Start Tracking"))
        wait_for("the pen's press after the plug",
                 lambda: any(line.startswith("press ") for line in clicks.snapshot()[clicks_before:]))
        print("the camera was plugged back, the driver went into tracking again and the pen clicked")

    # Each change rebuilt the tray: its icon is a new window now.
    icon = wait_for("the rebuilt tray icon", lambda: next((w for w in tray_icons(env)[::-1] if w != icon), None))
    code = quit_from_tray(env, driver, icon)
    if code != 0:
        raise Failure("the driver ended with %d, not 0" % code)
    print("quit from the tray with exit code 0")


def denied_camera(args, state):
    env = session(state, args, {"VEXA_USBEMU_DENIED": str(CAMERA)})
    driver = start_driver(state, args.driver, env)
    log = state.log
    icon = wait_for("the driver's tray icon", lambda: tray_icon_window(env))
    line = wait_for("the permission notice on standard error",
                    lambda: next((l for l in log.snapshot() if "may not open it" in l), None))
    if "60-vexapointer.rules" not in line or '"Real cameras"' not in line:
        raise Failure("the notice does not name the udev rule and the README section: " + line)
    print("a camera this user may not open is said on standard error:", line)
    code = quit_from_tray(env, driver, icon)
    if code != 0:
        raise Failure("the driver ended with %d, not 0" % code)


if __name__ == "__main__":
    sys.exit(main())
