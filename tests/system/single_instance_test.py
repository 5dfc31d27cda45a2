#!/usr/bin/env python3
"""The driver started twice on a real X server with a tray host.

The second start shows the critical box titled "Quillex" (found by its window name; that its text is
M2 is checked in-process by the start-up unit test) and logs why, and once the box is dismissed it
ends with exit code 1 while the first driver runs on. The first then quits through the
last item of its tray menu (quit), which closes the controller: exit code 0, config.ini written, and
the diagnostics "main destroy", "maincontrol destroy", "share memory detach" in this order.

Run under dbus-run-session. The script starts its own Xvfb (with -displayfd, so parallel test runs
never race for a display number) and an XEmbed tray host (trayer).
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile

from drivertesting import (Failure, config_path, dismiss_box, driver_environment, exit_code, quit_from_tray,
                           start_tray_host, start_xvfb, tray_icon_window, visible_windows, wait_for)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--driver", required=True)
    parser.add_argument("--scene", required=True)
    args = parser.parse_args()

    root = tempfile.mkdtemp(prefix="vexa-system-")
    processes = []
    try:
        xvfb, display = start_xvfb()
        processes.append(xvfb)
        env = driver_environment(root, display, args.scene)
        processes.append(start_tray_host(env))

        first_err = open(os.path.join(root, "first.err"), "w+")
        first = subprocess.Popen([args.driver], env=env, stdout=subprocess.DEVNULL, stderr=first_err)
        processes.append(first)
        icon = wait_for("the first driver's tray icon", lambda: tray_icon_window(env))

        second_err = open(os.path.join(root, "second.err"), "w+")
        second = subprocess.Popen([args.driver], env=env, stdout=subprocess.DEVNULL, stderr=second_err)
        processes.append(second)
        box = wait_for('the second driver\'s box titled "Quillex"',
                       lambda: visible_windows(env, "--all", "--pid", str(second.pid), "--name", "^Quillex$"))[0]
        if second.poll() is not None:
            raise Failure("the second driver ended before its box was dismissed")

        second_err.seek(0)
        if "another driver of this user is running" not in second_err.read():
            raise Failure("the second driver did not say why it ends")

        dismiss_box(env, box)
        code = exit_code(second, "the second driver did not end after its box was dismissed")
        if code != 1:
            raise Failure("the second driver ended with %d, not 1" % code)
        if first.poll() is not None:
            raise Failure("the first driver ended with the second")
        print('second start: box "Quillex", exit code 1 once dismissed; the first driver runs on')

        # Quit: the tray menu's last item.
        code = quit_from_tray(env, first, icon)
        if code != 0:
            raise Failure("the first driver ended with %d, not 0" % code)

        first_err.seek(0)
        lines = [line.strip() for line in first_err.read().splitlines()]
        wanted = ["main destroy", "maincontrol destroy", "share memory detach"]
        positions = [lines.index(w) if w in lines else -1 for w in wanted]
        if -1 in positions or positions != sorted(positions):
            raise Failure("shut-down diagnostics %s at %s in:\n%s" % (wanted, positions, "\n".join(lines)))

        config = config_path(env)
        if not os.path.exists(config) or "[Sensor_Parameter]" not in open(config).read():
            raise Failure("quitting did not write the sensor values to " + config)
        print("first driver: quit from the tray, exit code 0, diagnostics in order, config.ini written")
        return 0
    except Failure as failure:
        print("FAILED:", failure, file=sys.stderr)
        for name in ("first.err", "second.err"):
            path = os.path.join(root, name)
            if os.path.exists(path):
                print("---- " + name, file=sys.stderr)
                print(open(path).read(), file=sys.stderr)
        return 1
    finally:
        for process in reversed(processes):
            if process.poll() is None:
                process.send_signal(signal.SIGKILL)
                process.wait()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
