#!/usr/bin/env python3
"""The programs of a staged `cmake --install`, started from the staging prefix on a real X server
(Xvfb, a tray host) with a private session bus, the driver on the simulated demo camera (its scripted
pen left out).

The driver, started through its link in bin/, reads its texts from the installed language folder: the
log names the file, and the About window carries the title of the English file's About item. Its tray
item starts the installed whiteboard beside it. Then the whiteboard, started as its desktop entry's
Exec line starts it for a double-clicked project (the project in a folder with a space in its name),
reads its installed language file and opens the project: its note's paper, saved by another
installation, comes from the installed Paper/ folder, and its picture, a clip-art picture of this
installation that the project file does not carry, is drawn from the installed Clipart/ folder.

Run under dbus-run-session; the script starts its own Xvfb and tray host."""

import argparse
import os
import subprocess
import sys
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "system"))

from desktopentries import desktop_entry, exec_arguments  # noqa: E402

from drivertesting import (Failure, Lines, exit_code, home_environment, open_tray_menu, quit_from_tray,  # noqa: E402
                          run, run_scenario, screen_size, start_driver, start_session, tray_icon_window,
                          visible_windows, wait_for, window_geometry)

ABOUT_TITLE = "About VexaPointer"  # T9 of the driver's English language file
BOARD_COLOUR = (30, 42, 36)  # the inside of the BlackBoard paper (whiteboard/Paper/make-paper.py)
STAR_COLOUR = (255, 204, 0)  # the fill of Clipart/Shapes/star.svg
STAR_BOX = (500, 200, 700, 400)  # where the project's picture lies, window pixels
STAR_INSIDE = (600, 300)
BOARD_SPOT = (300, 600)


def pixel(env, x, y):
    """The colour of the screen at (x, y)."""
    result = subprocess.run(["import", "-window", "root", "-crop", "1x1+%d+%d" % (x, y), "-depth", "8", "rgb:-"],
                            env=env, capture_output=True, timeout=30)
    if result.returncode != 0 or len(result.stdout) < 3:
        raise Failure("no screenshot: " + result.stderr.decode(errors="replace"))
    return tuple(result.stdout[:3])


def near(colour, wanted, tolerance=12):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, wanted))


def write_project(path, star, screen):
    """A project of one BlackBoard note with the installed star on it, as another installation (with
    its papers in /opt/elsewhere) saved it; the archive carries no copy of the star."""
    work = os.path.splitext(os.path.basename(path))[0]
    stamp = "20250105101500123"
    x0, y0, x1, y1 = STAR_BOX
    files = {
        "Notes.xml": '<?xml version="1.0" encoding="UTF-8"?>\n<NoteList>\n'
                     '    <NoteInfo Type="1" Name="BlackBoard" Create="%s" Path="/opt/elsewhere/Paper/BlackBoard.png"/>\n'
                     '</NoteList>\n' % stamp,
        "EM_0.xml": '<?xml version="1.0" encoding="UTF-8"?>\n<EventMaster ClassName="%s.wbd" makedate="2025-01-05">\n'
                    '    <EMInfo TEventKind="2" MediaPos="0" StrData="0" EventID="0" Scale="1" VScroll="0" HScroll="0"'
                    ' NoteName="%s" TouchIndex="0"/>\n</EventMaster>\n' % (work, stamp),
        "ED_0.xml": '<?xml version="1.0" encoding="UTF-8"?>\n<EventDetail>\n'
                    '    <EDInfo EventID="0" osP.X="{0}" osP.Y="{1}" oeP.X="{2}" oeP.Y="{3}" msP.X="{0}" msP.Y="{1}"'
                    ' meP.X="{2}" meP.Y="{3}" OriginRT.X="0" OriginRT.Y="0" OriginRT.Width="0" OriginRT.Height="0"'
                    ' BoundRT.X="0" BoundRT.Y="0" BoundRT.Width="0" BoundRT.Height="0" PenColor="#000000"'
                    ' PenWidth="1" Angle="0" Deleted="0" Transparent="255" NoteWidth="{4}" NoteHeight="{5}"/>\n'
                    '</EventDetail>\n'.format(x0, y0, x1, y1, *screen),
        "FreePts.xml": '<?xml version="1.0" encoding="UTF-8"?>\n<FreePenPoints/>\n',
        "StrData.dat": star + "\n",
    }
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with zipfile.ZipFile(path, "w") as archive:
        for name, text in files.items():
            archive.writestr(work + "/" + name, text)


def quiet_copy(scene, folder):
    """The scene without its scripted pen, whose clicks would close the tray menu the test works in."""
    os.makedirs(folder)
    copy = os.path.join(folder, os.path.basename(scene))
    with open(scene) as source, open(copy, "w") as out:
        section = None
        for line in source:
            if line.startswith("["):
                section = line.strip()
            if section != "[contacts]":
                out.write(line)
    return copy


def scrivan_windows(env, width, height):
    return [w for w in visible_windows(env, "--class", "^Scrivan$") if window_geometry(env, w)[2:] == (width, height)]


def close_whiteboard(env, closer, window, heard, closes):
    if run(env, closer, str(window)).returncode != 0:
        raise Failure("the close request was not sent")
    wait_for('"Close" from the whiteboard', lambda: heard.count("Status=Close") >= closes)


def scenario(args):
    staging = os.path.realpath(args.staging)
    program_folder = os.path.join(staging, "lib", "vexakit")

    def body(state):
        env = start_session(state, quiet_copy(args.scene, os.path.join(state.root, "scene")))
        width, height = screen_size(env)
        probe = state.start(subprocess.Popen([args.probe, "--listen"], env=env, stdout=subprocess.PIPE,
                                             stderr=subprocess.PIPE, text=True))
        heard = Lines(probe.stdout)
        probe_status = Lines(probe.stderr)
        wait_for("the probe to listen", lambda: probe_status.count("notify-probe: listening"))

        # The driver through its link: its texts come from the folder of the program the link leads to.
        driver = start_driver(state, os.path.join(staging, "bin", "VexaPointer"), env)
        icon = wait_for("the driver's tray icon", lambda: tray_icon_window(env))
        wait_for("tracking after the restored set-up's analysis", lambda: state.log.count("Start Tracking"))
        language_file = os.path.join(program_folder, "language", "ENU.lng")
        if not state.log.count('language texts from "%s"' % language_file):
            raise Failure("the driver did not read " + language_file)
        if state.log.count("language file missing"):
            raise Failure("the driver missed a language file")
        open_tray_menu(env, driver, icon)
        run(env, "xdotool", "key", "Up", "Up", "Return")  # About: the second item from the bottom
        about = wait_for("the About window", lambda: visible_windows(env, "--name", "^" + ABOUT_TITLE + "$"))[0]
        run(env, "xdotool", "windowfocus", "--sync", str(about))
        run(env, "xdotool", "key", "Escape")
        wait_for("the About window to close", lambda: not visible_windows(env, "--name", "^" + ABOUT_TITLE + "$"))
        print("driver: started through its link, read %s, About titled %r" % (language_file, ABOUT_TITLE))

        # The whiteboard item (third from the bottom) starts the whiteboard beside the driver.
        open_tray_menu(env, driver, icon)
        run(env, "xdotool", "key", "Up", "Up", "Up", "Return")
        wait_for('"Daroro" from the whiteboard the driver started', lambda: heard.count("Status=Daroro") >= 1)
        window = wait_for("the whiteboard window", lambda: scrivan_windows(env, width, height))[0]
        pid = run(env, "xdotool", "getwindowpid", str(window)).stdout.strip()
        started = os.path.realpath("/proc/%s/exe" % pid)
        if started != os.path.join(program_folder, "Scrivan"):
            raise Failure("the driver started %s, not the installed whiteboard" % started)
        close_whiteboard(env, args.closer, window, heard, 1)
        wait_for("the first whiteboard to end", lambda: not os.path.exists("/proc/" + pid))
        print("driver's whiteboard item: started", started)
        code = quit_from_tray(env, driver, icon)
        if code != 0:
            raise Failure("the driver ended with %d, not 0" % code)

        # The whiteboard as the desktop opens a project with it.
        project = os.path.join(state.root, "my lessons", "stars and boards.wbd")
        write_project(project, os.path.join(program_folder, "Clipart", "Shapes", "star.svg"), (width, height))
        entry = desktop_entry(os.path.join(staging, "share", "applications", "scrivan.desktop"))
        command = exec_arguments(entry["Exec"], project)
        scrivan_env = home_environment(state.root, "scrivan.*.debug=true")
        scrivan_env["DISPLAY"] = env["DISPLAY"]
        scrivan = state.start(subprocess.Popen(command, env=scrivan_env, stdout=subprocess.DEVNULL,
                                               stderr=subprocess.PIPE, text=True))
        state.log = Lines(scrivan.stderr)
        wait_for('"Daroro" from the whiteboard opening the project', lambda: heard.count("Status=Daroro") >= 2)
        window = wait_for("the whiteboard window", lambda: scrivan_windows(env, width, height))[0]
        language_file = os.path.join(program_folder, "Language", "ENU.lng")
        if not state.log.count('language texts from "%s"' % language_file):
            raise Failure("the whiteboard did not read " + language_file)
        wait_for("the project's star on its BlackBoard paper",
                 lambda: near(pixel(env, *STAR_INSIDE), STAR_COLOUR) and near(pixel(env, *BOARD_SPOT), BOARD_COLOUR))
        if state.log.count("opened with problems"):
            raise Failure("the project did not open cleanly")
        print("whiteboard from its desktop entry: read %s, opened %r with the installed paper and clip art"
              % (language_file, project))
        close_whiteboard(env, args.closer, window, heard, 2)
        code = exit_code(scrivan, "the whiteboard did not end after its window closed")
        if code != 0:
            raise Failure("the whiteboard ended with %d, not 0" % code)

    return body


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--staging", required=True)
    parser.add_argument("--scene", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--closer", required=True)
    args = parser.parse_args()
    return run_scenario("vexa-installed-", scenario(args))


if __name__ == "__main__":
    sys.exit(main())
