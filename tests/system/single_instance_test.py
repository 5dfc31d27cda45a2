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
import time

WAIT_S = 60.0


class Failure(Exception):
    pass


def wait_for(what, condition, timeout=WAIT_S):
    """Polls `condition` until it returns something true, or fails after `timeout` seconds."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure("timed out waiting for " + what)
        time.sleep(0.05)


def run(env, *args):
    return subprocess.run(args, env=env, capture_output=True, text=True)


def start_xvfb():
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
        pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    number = b""
    with os.fdopen(read_fd, "rb") as pipe:
        while not number.endswith(b"\n"):
            chunk = pipe.read(1)
            if not chunk:
                raise Failure("Xvfb did not report its display")
            number += chunk
    return xvfb, ":" + number.decode().strip()


def visible_windows(env, *criteria):
    result = run(env, "xdotool", "search", "--onlyvisible", *criteria)
    return [int(w) for w in result.stdout.split()]


def window_geometry(env, window):
    out = run(env, "xdotool", "getwindowgeometry", "--shell", str(window)).stdout
    values = dict(line.split("=", 1) for line in out.split() if "=" in line)
    return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])


def tray_icon_window(env):
    """The driver's icon window embedded in trayer's panel, or None."""
    tree = run(env, "xwininfo", "-root", "-tree").stdout.splitlines()
    in_panel = None
    for line in tree:
        indent = len(line) - len(line.lstrip())
        if '("panel" "trayer")' in line:
            in_panel = indent
            continue
        if in_panel is not None:
            if indent <= in_panel:
                in_panel = None
            elif '"VexaPointer"' in line:
                return int(line.split()[0], 16)
    return None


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
        home = os.path.join(root, "home")
        runtime = os.path.join(root, "runtime")
        os.makedirs(home)
        os.makedirs(runtime, mode=0o700)
        # A copy of the scene: the simulated camera keeps its state file beside the scene file.
        scene = os.path.join(root, os.path.basename(args.scene))
        shutil.copy(args.scene, scene)
        env = dict(os.environ)
        env.update({
            "DISPLAY": display,
            "HOME": home,
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
            "XDG_RUNTIME_DIR": runtime,
            # The single-instance segment's key file lies in the temporary folder: a private one keeps
            # this test apart from a driver the user runs, while both starts here share it.
            "TMPDIR": os.path.join(root, "tmp"),
            "QT_QPA_PLATFORM": "xcb",
            "QT_FORCE_STDERR_LOGGING": "1",
            "QT_LOGGING_RULES": "default.debug=true",
            "VEXA_CAMSIM_SCENE": scene,
        })
        os.makedirs(env["TMPDIR"])

        tray = subprocess.Popen(["trayer", "--edge", "top", "--align", "right", "--widthtype", "request"],
                                env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        processes.append(tray)
        wait_for("the tray host's panel", lambda: '("panel" "trayer")' in run(env, "xwininfo", "-root", "-tree").stdout)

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

        run(env, "xdotool", "windowfocus", "--sync", str(box))
        run(env, "xdotool", "key", "Return")
        try:
            code = second.wait(WAIT_S)
        except subprocess.TimeoutExpired:
            raise Failure("the second driver did not end after its box was dismissed")
        if code != 1:
            raise Failure("the second driver ended with %d, not 1" % code)
        if first.poll() is not None:
            raise Failure("the first driver ended with the second")
        print('second start: box "Quillex", exit code 1 once dismissed; the first driver runs on')

        # Quit: the tray menu's last item.
        # The popup menu has no name of its own; it is the first driver's window that the click maps.
        before = set(visible_windows(env, "--pid", str(first.pid)))
        run(env, "xdotool", "mousemove", "--window", str(icon), "8", "8", "click", "3")
        menu = wait_for("the tray menu", lambda: [w for w in visible_windows(env, "--pid", str(first.pid))
                                                   if w not in before and w != icon])[0]
        x, y, width, height = window_geometry(env, menu)
        run(env, "xdotool", "mousemove", str(x + width // 2), str(y + height - 10))
        run(env, "xdotool", "click", "1")
        try:
            code = first.wait(WAIT_S)
        except subprocess.TimeoutExpired:
            raise Failure("the first driver did not end through its tray menu's quit item")
        if code != 0:
            raise Failure("the first driver ended with %d, not 0" % code)

        first_err.seek(0)
        lines = [line.strip() for line in first_err.read().splitlines()]
        wanted = ["main destroy", "maincontrol destroy", "share memory detach"]
        positions = [lines.index(w) if w in lines else -1 for w in wanted]
        if -1 in positions or positions != sorted(positions):
            raise Failure("shut-down diagnostics %s at %s in:\n%s" % (wanted, positions, "\n".join(lines)))

        config = os.path.join(env["XDG_CONFIG_HOME"], "VexaPointer", "config.ini")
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
