#!/usr/bin/env python3
"""The driver's tray menu and About window on a real X server with a real tray host (trayer).

The simulated camera holds a stored set-up, so the driver goes into tracking by itself. The test opens
the tray menu, takes its picture, and chooses About with the keyboard: the About window appears with
the title of the About item at its fixed size, above the rest, and Escape closes it. Then it chooses
the laser mode item: config.ini gets the new mode, the tray is rebuilt and the tray host holds exactly
one icon of the driver (the old one went), and the rebuilt menu is pictured. Quitting from the tray
ends the driver with code 0.

Pictures go to --out: tray_menu.png, about.png, tray_menu_laser.png, with the driver's log (driver.log).
Run under dbus-run-session; the script starts its own Xvfb and tray host.
"""

import argparse
import configparser
import os
import shutil
import signal
import subprocess
import sys
import tempfile

from drivertesting import (Failure, Lines, config_path, driver_environment, open_tray_menu, quit_from_tray, run,
                           start_tray_host, start_xvfb, tray_icons, visible_windows, wait_for, window_geometry)

ABOUT_TITLE = "About VexaPointer"  # T9 of the English language file
ABOUT_SIZE = (400, 210)


def screenshot(env, path):
    result = run(env, "import", "-window", "root", path)
    if result.returncode != 0 or not os.path.exists(path):
        raise Failure("could not take the picture " + path + ": " + result.stderr)


def tracking_count(log):
    return sum(1 for line in log.snapshot() if "Start Tracking" in line)


def pen_mode(env):
    path = config_path(env)
    if not os.path.exists(path):
        return None
    config = configparser.ConfigParser()
    config.read(path)
    return config.get("Configuration", "Pen_Touch_Mode", fallback=None)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--driver", required=True)
    parser.add_argument("--scene", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)

    root = tempfile.mkdtemp(prefix="vexa-tray-")
    processes = []
    log = None
    try:
        xvfb, display = start_xvfb()
        processes.append(xvfb)
        env = driver_environment(root, display, args.scene)
        processes.append(start_tray_host(env))

        driver = subprocess.Popen([args.driver], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                  text=True)
        processes.append(driver)
        log = Lines(driver.stderr)
        icon = wait_for("the driver's tray icon", lambda: (tray_icons(env) or [None])[0])
        wait_for("tracking after the restored set-up's analysis", lambda: tracking_count(log) >= 1)

        # The menu, pictured as it opens.
        menu = open_tray_menu(env, driver, icon)
        _, _, width, height = window_geometry(env, menu)
        if height < 10 * 16 or width < 100:
            raise Failure("the tray menu is %dx%d, too small for its ten items" % (width, height))
        screenshot(env, os.path.join(args.out, "tray_menu.png"))
        print("tray menu open (%dx%d)" % (width, height))

        # About: the second item from the bottom.
        run(env, "xdotool", "key", "Up", "Up", "Return")
        about = wait_for("the About window", lambda: visible_windows(env, "--name", "^" + ABOUT_TITLE + "$"))[0]
        _, _, width, height = window_geometry(env, about)
        if (width, height) != ABOUT_SIZE:
            raise Failure("the About window is %dx%d, not %dx%d" % ((width, height) + ABOUT_SIZE))
        screenshot(env, os.path.join(args.out, "about.png"))
        print("About window shown: %dx%d, titled %r" % (width, height, ABOUT_TITLE))
        run(env, "xdotool", "windowfocus", "--sync", str(about))
        run(env, "xdotool", "key", "Escape")
        wait_for("the About window to close on Escape",
                 lambda: not visible_windows(env, "--name", "^" + ABOUT_TITLE + "$"))
        print("Escape closed the About window")

        # Laser mode: the sixth item from the top.
        if pen_mode(env) not in (None, "0"):
            raise Failure("the driver did not start in pen mode")
        open_tray_menu(env, driver, icon)
        run(env, "xdotool", "key", "Down", "Down", "Down", "Down", "Down", "Down", "Return")
        wait_for("Pen_Touch_Mode 1 in config.ini", lambda: pen_mode(env) == "1")
        wait_for("tracking after the laser mode's analysis", lambda: tracking_count(log) >= 2)
        icons = wait_for("the rebuilt tray icon", lambda: [i for i in tray_icons(env) if i != icon])
        if len(tray_icons(env)) != 1:
            raise Failure("the tray host holds %d icons of the driver after the rebuild" % len(tray_icons(env)))
        icon = icons[0]
        print("laser mode: config.ini written, tray rebuilt with one icon")

        open_tray_menu(env, driver, icon)
        screenshot(env, os.path.join(args.out, "tray_menu_laser.png"))
        run(env, "xdotool", "key", "Escape")

        code = quit_from_tray(env, driver, icon)
        if code != 0:
            raise Failure("the driver ended with %d, not 0" % code)
        print("quit from the tray: exit code 0")
        return 0
    except Failure as failure:
        print("FAILED:", failure, file=sys.stderr)
        if log is not None:
            print("---- driver log (last 60 lines)", file=sys.stderr)
            print("\n".join(log.snapshot()[-60:]), file=sys.stderr)
        return 1
    finally:
        if log is not None:
            with open(os.path.join(args.out, "driver.log"), "w") as out:
                out.write("\n".join(log.snapshot()) + "\n")
        for process in reversed(processes):
            if process.poll() is None:
                process.send_signal(signal.SIGKILL)
                process.wait()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
