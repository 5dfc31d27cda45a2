"""What the driver's system tests share: their own Xvfb, the environment of a driver run in a
temporary home, the XEmbed tray host (trayer), finding the driver's tray icon and quitting the driver
through the last item of its tray menu. Waits are conditions polled with deadlines."""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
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

    def count(self, text):
        return sum(1 for line in self.snapshot() if text in line)


class Run:
    """One scenario's temporary folder, the processes it started (killed at its end, last first) and
    the driver log shown when it fails."""

    def __init__(self, root):
        self.root = root
        self.processes = []
        self.log = None

    def start(self, process):
        self.processes.append(process)
        return process


def run_scenario(prefix, scenario, log_lines=80):
    """Runs `scenario(run)` in a fresh temporary folder: 0 when it returns, 1 on a Failure (said on
    standard error with the end of the driver log); everything it started ends with it."""
    state = Run(tempfile.mkdtemp(prefix=prefix))
    try:
        scenario(state)
        return 0
    except Failure as failure:
        print("FAILED:", failure, file=sys.stderr)
        if state.log is not None:
            print("---- driver log (last %d lines)" % log_lines, file=sys.stderr)
            print("\n".join(state.log.snapshot()[-log_lines:]), file=sys.stderr)
        return 1
    finally:
        for process in reversed(state.processes):
            if process.poll() is None:
                process.send_signal(signal.SIGKILL)
                process.wait()
        shutil.rmtree(state.root, ignore_errors=True)


def start_driver(state, driver, env):
    """The driver with its standard error collected into state.log."""
    process = state.start(subprocess.Popen([driver], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                           text=True))
    state.log = Lines(process.stderr)
    return process


def start_click_target(state, program, env, geometry):
    """The test's own window (clicktarget) at x, y, width, height; its lines once it is shown."""
    target = state.start(subprocess.Popen([program] + [str(v) for v in geometry], env=env, stdout=subprocess.PIPE,
                                          stderr=subprocess.DEVNULL, text=True))
    clicks = Lines(target.stdout)
    wait_for("the click target's window", lambda: "shown 0 0" in clicks.snapshot())
    return clicks


def pressed_near(clicks, x, y, tolerance, kind="press"):
    """The first press (or release) line of a click target within `tolerance` of (x, y), or None."""
    for line in clicks.snapshot():
        fields = line.split()
        if fields[0] == kind and abs(int(fields[1]) - x) <= tolerance and abs(int(fields[2]) - y) <= tolerance:
            return line
    return None


def start_session(state, scene, logging_rules="default.debug=true"):
    """Xvfb and the tray host of a scenario, and the environment of a driver run on `scene`."""
    xvfb, display = start_xvfb()
    state.start(xvfb)
    env = driver_environment(state.root, display, scene, logging_rules)
    state.start(start_tray_host(env))
    return env


def run(env, *args, timeout=30.0):
    """A helper command (xdotool, xwininfo, import); one that hangs fails the test instead."""
    try:
        return subprocess.run(args, env=env, capture_output=True, text=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        raise Failure("%s did not return within %g s" % (" ".join(args), timeout))


def start_xvfb(width=1280, height=800):
    """An Xvfb of its own (with -displayfd, so parallel test runs never race for a display number)."""
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "%dx%dx24" % (width, height), "-nolisten", "tcp"],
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


def home_environment(root, logging_rules="default.debug=true"):
    """The environment of a program run in a home of its own in `root` on the X display already set:
    private XDG and temporary folders, and the Qt log (`logging_rules`) on standard error."""
    home = os.path.join(root, "home")
    runtime = os.path.join(root, "runtime")
    os.makedirs(home, exist_ok=True)
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    env = dict(os.environ)
    env.update({
        "HOME": home,
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "XDG_CACHE_HOME": os.path.join(home, ".cache"),
        "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
        # The single-instance guards' key files lie in the runtime folder: a private one keeps the test
        # apart from the user's programs and from parallel test runs, while every start of one test
        # shares it.
        "XDG_RUNTIME_DIR": runtime,
        "TMPDIR": os.path.join(root, "tmp"),
        "QT_QPA_PLATFORM": "xcb",
        "QT_FORCE_STDERR_LOGGING": "1",
        "QT_LOGGING_RULES": logging_rules,
    })
    # The programs' language follows the system's message locale, and the texts these tests look for are
    # English; a run under another locale (the French one that catches decimal commas) keeps it for every
    # other category, so the programs still read and write numbers in it.
    run_locale = env.pop("LC_ALL", None)
    if run_locale:
        env["LANG"] = run_locale
    env["LC_MESSAGES"] = "C"
    os.makedirs(env["TMPDIR"], exist_ok=True)
    return env


NO_UINPUT = "/nonexistent/vexa-test-uinput"


def driver_environment(root, display, scene, logging_rules="default.debug=true"):
    """The environment of a driver run: a home of its own in `root`, the X display, the Qt log on
    standard error, and a copy of `scene` (the simulated camera keeps its state file beside it)."""
    env = home_environment(root, logging_rules)
    copy = os.path.join(root, os.path.basename(scene))
    shutil.copy(scene, copy)
    # A uinput pointer would move the machine's own cursor, not the test display's: XTest it is.
    env.update({"DISPLAY": display, "VEXA_CAMSIM_SCENE": copy, "VEXA_UINPUT_DEVICE": NO_UINPUT})
    return env


def config_path(env):
    return os.path.join(env["XDG_CONFIG_HOME"], "VexaPointer", "config.ini")


def start_tray_host(env, attempts=3):
    """An XEmbed tray host (trayer) on the test's display. A host that ends before its panel shows
    (seen when several start at once on a loaded machine) is started again."""
    for _ in range(attempts):
        tray = subprocess.Popen(["trayer", "--edge", "top", "--align", "right", "--widthtype", "request"],
                                env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)

        def panel_or_end():
            if '("panel" "trayer")' in run(env, "xwininfo", "-root", "-tree").stdout:
                return "panel"
            return "ended" if tray.poll() is not None else None

        if wait_for("the tray host's panel", panel_or_end) == "panel":
            return tray
        print("the tray host ended before its panel showed:", tray.stderr.read().strip(), file=sys.stderr)
    raise Failure("the tray host does not start")


def visible_windows(env, *criteria):
    result = run(env, "xdotool", "search", "--onlyvisible", *criteria)
    return [int(w) for w in result.stdout.split()]


def screen_size(env):
    """The X screen's width and height in pixels."""
    out = run(env, "xdotool", "getdisplaygeometry").stdout.split()
    return int(out[0]), int(out[1])


def dismiss_box(env, box):
    """Presses Return (the default button) in a message box window."""
    run(env, "xdotool", "windowfocus", "--sync", str(box))
    run(env, "xdotool", "key", "Return")


def exit_code(process, failure, timeout=WAIT_S):
    """The exit code of `process` once it ends; Failure(`failure`) when it has not within `timeout` s."""
    try:
        return process.wait(timeout)
    except subprocess.TimeoutExpired:
        raise Failure(failure)


def window_geometry(env, window):
    out = run(env, "xdotool", "getwindowgeometry", "--shell", str(window)).stdout
    values = dict(line.split("=", 1) for line in out.split() if "=" in line)
    return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])


def tray_icons(env):
    """The driver's icon windows embedded in trayer's panel."""
    icons = []
    in_panel = None
    for line in run(env, "xwininfo", "-root", "-tree").stdout.splitlines():
        indent = len(line) - len(line.lstrip())
        if '("panel" "trayer")' in line:
            in_panel = indent
            continue
        if in_panel is not None:
            if indent <= in_panel:
                in_panel = None
            elif '"VexaPointer"' in line:
                icons.append(int(line.split()[0], 16))
    return icons


def tray_icon_window(env):
    """The driver's (first) icon window in the tray host, or None."""
    icons = tray_icons(env)
    return icons[0] if icons else None


def pointer_state(env):
    """Where the X server has the pointer and which buttons it holds (XQueryPointer), as (x, y, mask), or
    None when the helper is not there."""
    helper = env.get("VEXA_POINTER_STATE")
    if not helper:
        return None
    out = run(env, helper).stdout.split()
    return (int(out[0]), int(out[1]), int(out[2])) if len(out) == 3 else None


def describe_pointer(env):
    state = pointer_state(env)
    if state is None:
        return "pointer state unknown"
    held = [name for bit, name in ((256, "left"), (512, "middle"), (1024, "right")) if state[2] & bit]
    return "pointer at %d,%d, buttons held: %s" % (state[0], state[1], ", ".join(held) or "none")


def open_tray_menu(env, driver, icon, timeout=WAIT_S, retry=True):
    """Right-clicks the tray icon and returns the menu's window (it has no name of its own: it is the
    driver's window that the click maps). A click that a busy driver missed is made again (unless
    `retry` is false), and each retry says so with the pointer's state: a held button that swallows
    the click is a fault, not a busy driver."""
    deadline = time.monotonic() + timeout
    while True:
        before = set(visible_windows(env, "--pid", str(driver.pid)))
        run(env, "xdotool", "mousemove", "--window", str(icon), "8", "8", "click", "3")
        try:
            return wait_for("the tray menu", lambda: [w for w in visible_windows(env, "--pid", str(driver.pid))
                                                       if w not in before and w != icon], timeout=3.0)[0]
        except Failure:
            if not retry or driver.poll() is not None or time.monotonic() > deadline:
                raise Failure("the tray menu did not open on a click of the icon (%s)" % describe_pointer(env))
            print("retrying the tray click: no menu within 3 s (%s)" % describe_pointer(env), file=sys.stderr)


def quit_from_tray(env, driver, icon, attempts=5):
    """Chooses the last item of the tray menu (quit) and returns the driver's exit code. The menu is
    opened again when something else (a pen that moves the cursor) closed it before the click."""
    for attempt in range(attempts):
        try:
            menu = open_tray_menu(env, driver, icon, timeout=10.0)
        except Failure as failure:
            if driver.poll() is not None:
                break
            print("quit attempt %d: %s" % (attempt + 1, failure), file=sys.stderr)
            continue
        x, y, width, height = window_geometry(env, menu)
        run(env, "xdotool", "mousemove", str(x + width // 2), str(y + height - 10))
        run(env, "xdotool", "click", "1")
        try:
            return driver.wait(10.0)
        except subprocess.TimeoutExpired:
            print("quit attempt %d: the driver still runs 10 s after the quit item's click (%s)"
                  % (attempt + 1, describe_pointer(env)), file=sys.stderr)
            continue
    try:
        return driver.wait(WAIT_S)
    except subprocess.TimeoutExpired:
        raise Failure("the driver did not end through its tray menu's quit item")
