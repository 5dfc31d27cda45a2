"""A lesson saved and opened again by the whiteboard program Scrivan on its own X server (under xvfb-run
and dbus-run-session), driven as a user drives it: a stroke dragged with the X pointer, a second note from
the note button with a stroke on it, a picture loaded onto it through the note group's picture entry and
its file dialog; the window's close button (WM_DELETE_WINDOW) asks the save question, Yes saves under a name
typed without ".wbd", and the program ends once the archive is in place. The archive passes `unzip -t` and
Python's zipfile, its entries lie under the lesson's folder name. Started again with the file, both notes
come back with their strokes and the picture; a stroke drawn then and closed with No is not in the file."""

import argparse
import os
import subprocess
import sys
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

from drivertesting import (Failure, Lines, exit_code, home_environment, run, run_scenario,  # noqa: E402
                           screen_size, visible_windows, wait_for, window_geometry)
from whiteboard_window_test import ink_near, screenshot  # noqa: E402

# The toolbar lies along the bottom edge, 40 pixels high, its widgets packed from the left: the logo (70),
# then 40-pixel buttons and 12-pixel arrows.
BAR_Y = 20  # from the bottom
NOTE_BUTTON_X = 70 + 20
NOTE_ARROW_X = 110 + 6
NEXT_NOTE_X = 450 + 20
# The note group's sub-buttons open upwards from the note button, 40 pixels each; the picture entry is
# the eighth.
PICTURE_ENTRY_Y = 40 + 7 * 40 + 20  # from the bottom

FIRST_STROKE = [(200, 200), (260, 230), (320, 260)]
SECOND_STROKE = [(200, 600), (260, 630), (320, 660)]
UNSAVED_STROKE = [(900, 150), (960, 180), (1020, 210)]
PICTURE_COLOUR = (220, 30, 30)
PICTURE_SIZE = (200, 100)


def drag(env, points):
    (x0, y0), *rest = points
    run(env, "xdotool", "mousemove", "--sync", str(x0), str(y0))
    run(env, "xdotool", "mousedown", "1")
    for x, y in rest:
        run(env, "xdotool", "mousemove", "--sync", str(x), str(y))
    run(env, "xdotool", "mouseup", "1")


def click(env, x, y):
    run(env, "xdotool", "mousemove", "--sync", str(x), str(y))
    run(env, "xdotool", "click", "1")


def close_keyboards(env):
    """Ends the on-screen keyboard that the first save starts (it is this run's, on this run's own X
    server): its window would lie over the board the screenshots look at."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "onboard"], env=env,
                           capture_output=True, text=True, timeout=30)
    for window in found.stdout.split():
        pid = subprocess.run(["xdotool", "getwindowpid", window], env=env, capture_output=True, text=True,
                             timeout=30).stdout.strip()
        if pid.isdigit():
            try:
                os.kill(int(pid), 15)
            except ProcessLookupError:
                pass


def board_shot(env):
    """A screenshot of the board with nothing of this run's lying over it."""
    close_keyboards(env)
    return screenshot(env)


def colour_at(shot, x, y):
    width, _, pixels = shot
    offset = 3 * (y * width + x)
    return tuple(pixels[offset:offset + 3])


def near(colour, expected, tolerance=40):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, expected))


def write_picture(path):
    """A plain red PNG, written with ImageMagick."""
    run({"PATH": os.environ["PATH"]}, "convert", "-size", "%dx%d" % PICTURE_SIZE,
        "xc:rgb(%d,%d,%d)" % PICTURE_COLOUR, path)


def other_window(env, pid, main, what):
    """A window of the process besides its main window: the box or dialog it shows now. Tooltips, which
    the toolbar's buttons show after a while, are windows too, but small ones."""
    def height(window):
        try:
            return window_geometry(env, window)[3]
        except (KeyError, ValueError):
            return 0  # gone meanwhile

    def found():
        windows = [w for w in visible_windows(env, "--pid", str(pid)) if w != main and height(w) >= 80]
        return windows[-1] if windows else None
    return wait_for(what, found)


def answer_box(env, pid, main, key):
    """Presses `key` (a button's mnemonic) in the message box the process shows."""
    box = other_window(env, pid, main, "a message box")
    run(env, "xdotool", "windowfocus", "--sync", str(box))
    run(env, "xdotool", "key", key)
    wait_for("the box to close", lambda: box not in visible_windows(env, "--pid", str(pid)))


def fill_file_dialog(env, pid, main, path):
    """Types `path` into the file dialog the process shows and confirms it."""
    dialog = other_window(env, pid, main, "a file dialog")
    run(env, "xdotool", "windowfocus", "--sync", str(dialog))
    run(env, "xdotool", "key", "ctrl+a")
    run(env, "xdotool", "type", "--delay", "5", path)
    run(env, "xdotool", "key", "Return")
    wait_for("the file dialog to close", lambda: dialog not in visible_windows(env, "--pid", str(pid)))


def check_archive(path):
    tested = subprocess.run(["unzip", "-t", path], capture_output=True, text=True, timeout=60)
    if tested.returncode != 0:
        raise Failure("unzip -t refused the project:\n" + tested.stdout + tested.stderr)
    with zipfile.ZipFile(path) as archive:
        broken = archive.testzip()
        if broken is not None:
            raise Failure("Python's zipfile finds %s damaged" % broken)
        names = archive.namelist()
    folder = os.path.splitext(os.path.basename(path))[0] + "/"
    if any(not name.startswith(folder) or ".." in name for name in names):
        raise Failure("entries outside the lesson's folder: %s" % names)
    for needed in ("Notes.xml", "FreePts.xml", "EM_0.xml", "ED_0.xml", "StrData.dat"):
        if folder + needed not in names:
            raise Failure("the archive lacks %s: %s" % (needed, names))
    if not any(name.endswith(".png") for name in names):
        raise Failure("the picture is not in the archive: %s" % names)


def scenario(args):
    def body(state):
        env = home_environment(state.root, "scrivan.*.debug=true")
        width, height = screen_size(env)
        lesson = os.path.join(state.root, "lesson")
        picture = os.path.join(state.root, "red.png")
        write_picture(picture)

        def start(*arguments):
            scrivan = state.start(subprocess.Popen([args.scrivan, *arguments], env=env, stdout=subprocess.DEVNULL,
                                                   stderr=subprocess.PIPE, text=True))
            state.log = Lines(scrivan.stderr)

            def main_window():
                for window in visible_windows(env, "--pid", str(scrivan.pid)):
                    if window_geometry(env, window)[2:] == (width, height):
                        return window
                return None

            return scrivan, wait_for("the whiteboard window covering the screen", main_window)

        def close_and_answer(scrivan, window, key):
            if run(env, args.closer, str(window)).returncode != 0:
                raise Failure("the close request was not sent")
            answer_box(env, scrivan.pid, window, key)

        # Draw, add a note and draw on it, load a picture onto it as an object.
        scrivan, window = start()
        drag(env, FIRST_STROKE)
        click(env, NOTE_BUTTON_X, height - BAR_Y)
        # The note button acts once it is found released, a moment after the click.
        wait_for("the new, empty note", lambda: not ink_near(board_shot(env), *FIRST_STROKE[1]))
        drag(env, SECOND_STROKE)
        click(env, NOTE_ARROW_X, height - BAR_Y)
        click(env, NOTE_BUTTON_X, height - PICTURE_ENTRY_Y)
        fill_file_dialog(env, scrivan.pid, window, picture)
        answer_box(env, scrivan.pid, window, "n")  # No: an object on this note, not a note of its own
        centre = (width // 2, height // 2)
        wait_for("the picture in the middle of the board",
                 lambda: near(colour_at(board_shot(env), *centre), PICTURE_COLOUR))
        print("drawn: a stroke, a second note with a stroke and a picture")

        # The close button asks; Yes saves under a name without the extension, then the program ends.
        close_and_answer(scrivan, window, "y")
        fill_file_dialog(env, scrivan.pid, window, lesson)
        code = exit_code(scrivan, "the whiteboard did not end after saving")
        if code != 0:
            raise Failure("the whiteboard ended with %d, not 0" % code)
        saved = lesson + ".wbd"
        if not os.path.isfile(saved):
            raise Failure("no %s after the save: %s" % (saved, os.listdir(state.root)))
        check_archive(saved)
        print("saved as lesson.wbd; unzip -t and Python's zipfile pass")

        # Opened again: the first note with its stroke, the second with its picture and stroke.
        scrivan, window = start(saved)
        wait_for("the first note's stroke", lambda: ink_near(board_shot(env), *FIRST_STROKE[1]))
        if near(colour_at(board_shot(env), *centre), PICTURE_COLOUR):
            raise Failure("the picture shows on the first note")
        click(env, NEXT_NOTE_X, height - BAR_Y)
        wait_for("the second note's picture and stroke",
                 lambda: (lambda shot: near(colour_at(shot, *centre), PICTURE_COLOUR) and
                          ink_near(shot, *SECOND_STROKE[1]))(board_shot(env)))
        print("opened again: both notes, both strokes and the picture are there")

        # A stroke drawn now and closed with No is not saved.
        before = open(saved, "rb").read()
        drag(env, UNSAVED_STROKE)
        close_and_answer(scrivan, window, "n")
        code = exit_code(scrivan, "the whiteboard did not end after No")
        if code != 0:
            raise Failure("the whiteboard ended with %d, not 0" % code)
        if open(saved, "rb").read() != before:
            raise Failure("closing with No changed the project file")
        scrivan, window = start(saved)
        wait_for("the first note's stroke", lambda: ink_near(board_shot(env), *FIRST_STROKE[1]))
        if ink_near(board_shot(env), *UNSAVED_STROKE[1]):
            raise Failure("the stroke closed with No came back")
        if run(env, args.closer, str(window)).returncode != 0:
            raise Failure("the close request was not sent")
        code = exit_code(scrivan, "the unchanged lesson did not close without a question")
        if code != 0:
            raise Failure("the whiteboard ended with %d, not 0" % code)
        print("closed with No: the file is unchanged, and an unchanged lesson closes without a question")

    return body


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--scrivan", required=True)
    parser.add_argument("--closer", required=True)
    args = parser.parse_args()
    return run_scenario("scrivan-project-", scenario(args))


if __name__ == "__main__":
    sys.exit(main())
