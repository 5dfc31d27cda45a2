#!/usr/bin/env python3
"""The driver program on its own, from its start to its quit, on a real X server with a tray host.

The simulated camera holds a stored set-up (an automatic calibration of its view) and a pen that taps
one spot every three seconds. The driver restores the set-up, runs the background analysis and goes
into tracking by itself; the pen's tap clicks a window of the test's own (clicktarget) at that spot,
through XTest. Quitting through the tray menu's last item sends the stop command to the camera (the
simulated camera says "stream off"), writes the sensor values to config.ini and ends with code 0.

Run under dbus-run-session; the script starts its own Xvfb and tray host.
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading

from drivertesting import (Failure, config_path, driver_environment, quit_from_tray, start_tray_host, start_xvfb,
                           tray_icon_window, wait_for)

# Where the scene's pen taps (desktop pixels) and the window around it.
TAP_X, TAP_Y = 400, 400
TARGET = (250, 250, 300, 300)
# A tap lands within this many pixels of the pen: the calibration is exact, the pen tip is a few
# camera pixels wide and one camera pixel covers two screen pixels here.
TOLERANCE = 12


class Lines:
    """The lines a process writes, collected on a thread of their own."""

    def __init__(self, stream):
        self.lines = []
        self.lock = threading.Lock()
        threading.Thread(target=self._read, args=(stream,), daemon=True).start()

    def _read(self, stream):
        for line in stream:
            with self.lock:
                self.lines.append(line.rstrip("\n"))

    def snapshot(self):
        with self.lock:
            return list(self.lines)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--driver", required=True)
    parser.add_argument("--target", required=True)
    parser.add_argument("--scene", required=True)
    args = parser.parse_args()

    root = tempfile.mkdtemp(prefix="vexa-road-")
    processes = []
    log = None
    try:
        xvfb, display = start_xvfb()
        processes.append(xvfb)
        env = driver_environment(root, display, args.scene, "default.debug=true;camsim.debug=true")
        processes.append(start_tray_host(env))

        target = subprocess.Popen([args.target] + [str(v) for v in TARGET], env=env, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, text=True)
        processes.append(target)
        clicks = Lines(target.stdout)
        wait_for("the click target's window", lambda: "shown 0 0" in clicks.snapshot())

        driver = subprocess.Popen([args.driver], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                  text=True)
        processes.append(driver)
        log = Lines(driver.stderr)
        icon = wait_for("the driver's tray icon", lambda: tray_icon_window(env))
        wait_for("tracking after the restored set-up's analysis",
                 lambda: any("Start Tracking" in line for line in log.snapshot()))
        print("the driver restored the stored set-up and went into tracking by itself")

        def landed(kind):
            for line in clicks.snapshot():
                fields = line.split()
                if fields[0] == kind and abs(int(fields[1]) - TAP_X) <= TOLERANCE and \
                        abs(int(fields[2]) - TAP_Y) <= TOLERANCE:
                    return line
            return None

        press = wait_for("the pen's press on the click target", lambda: landed("press"))
        release = wait_for("the pen's release on the click target", lambda: landed("release"))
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
        return 0
    except Failure as failure:
        print("FAILED:", failure, file=sys.stderr)
        if log is not None:
            print("---- driver log (last 80 lines)", file=sys.stderr)
            print("\n".join(log.snapshot()[-80:]), file=sys.stderr)
        return 1
    finally:
        for process in reversed(processes):
            if process.poll() is None:
                process.send_signal(signal.SIGKILL)
                process.wait()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
