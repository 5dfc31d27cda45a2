#!/usr/bin/env python3
"""A lesson on Scrivan from its start to the export of all its notes, on an X server of its own without a
tray host, driven with the X pointer and keys (XTest):

- on the first note a stroke and a picture loaded as an image object (the file dialog, then "No" to the
  question whether it becomes a note), which shows centred;
- a second note from the note button, with a clip-art picture inserted from the clip-art dialog;
- a screen capture from window mode (through the way-back button's menu), which becomes a third note
  showing the screen as it was, the board hidden;
- the export of all notes as JPG pictures, each checked with `identify`: its format, its size and a
  pixel that tells the note apart;
- the note list, whose first thumbnail brings the first note back.

Run under dbus-run-session. A screenshot of each stage goes to --out.
"""

import os
import subprocess
import sys

from boardtesting import MENU_NOTE_SAVE, Board, board_arguments, near, pixel, save_screenshot, screenshot
from drivertesting import Failure, run, run_scenario, wait_for, window_geometry

PICTURE = (0xc0, 0x30, 0x80)  # the picture loaded as an image object
PICTURE_SIZE = (200, 120)
WHITE = (255, 255, 255)


def centre_colour(board):
    return pixel(screenshot(board.env), board.width // 2, board.height // 2)


def wait_centre(board, what, test):
    """Waits until the screen's centre pixel passes `test`; returns it."""
    return wait_for(what, lambda: (lambda c: c if test(c) else None)(centre_colour(board)))


def first_note_with_a_picture(board, picture):
    board.stroke([(200, 200), (250, 220), (300, 240)])
    board.wait_ink(250, 220, "the stroke on the first note")
    board.choose_note_kind("LoadImage")
    chooser = board.named_window("Load picture", "the picture dialog")
    # The file dialog opens with its file name field in focus.
    run(board.env, "xdotool", "type", "--delay", "20", picture)
    board.key("Return")
    wait_for("the picture dialog to close", lambda: chooser not in board.windows())
    question = board.named_window("Load picture", "the question whether the picture becomes a note")
    board.key("n")  # No: an object on this note
    wait_for("the question to close", lambda: question not in board.windows())
    wait_centre(board, "the picture in the middle of the board", lambda c: near(c, PICTURE))
    print("first note: a stroke and the picture as an image object, centred")


def second_note_with_clip_art(board):
    before = board.windows()
    board.choose_note_kind("WhiteBoard")
    wait_centre(board, "a fresh second note", lambda c: c == WHITE)
    if [w for w in board.windows() if w not in before]:
        raise Failure("choosing a white-board note opened a window")
    board.choose_note_kind("ClipArt")
    dialog = board.named_window("Clip Art", "the clip-art dialog")
    board.click(*board.in_window(dialog, 11, 25))  # opens the folder tree
    board.click(*board.in_window(dialog, 64, 53))  # its second folder, Shapes
    first = board.in_window(dialog, 210 + 85, 85)  # the first picture of the list

    def listed():
        return near(pixel(screenshot(board.env), *first), WHITE, 0) is False
    wait_for("the clip-art pictures", listed)
    run(board.env, "xdotool", "mousemove", "--sync", *map(str, first), "click", "--repeat", "2", "1")
    board.click(*board.in_window(dialog, 154, 441))  # Close
    wait_for("the clip-art dialog to close", lambda: dialog not in board.windows())
    wait_centre(board, "the clip art in the middle of the second note", lambda c: c != WHITE)
    print("second note: clip art inserted from the clip-art dialog")


def third_note_from_a_screen_capture(board):
    board.press_bar_button("windowbtn")
    wait_for("window mode", lambda: board.main_window() is None)
    way_back = board.named_window("Scrivan Window Mode", "the way-back button")
    x, y, width, height = window_geometry(board.env, way_back)
    board.click(x + width - 4, y + height // 2)  # its arrow: the tray menu
    daroro = board.statuses("Daroro")
    board.key("Down", "Down", "Return")  # the whole-screen capture
    wait_for("the board back after the capture", board.main_window)
    wait_for('"Daroro" after the capture', lambda: board.statuses("Daroro") > daroro)
    # The grab shows the screen without the board: this X server's black root window.
    wait_centre(board, "the captured screen as the third note", lambda c: near(c, (0, 0, 0)))
    print("third note: the whole screen captured from window mode")


def export_all_notes(board):
    board.open_menu_entry(MENU_NOTE_SAVE)
    dialog = board.named_window("Note Save", "the note export dialog")
    board.click(*board.in_window(dialog, 60, 270))  # All Note
    board.click(*board.in_window(dialog, 225, 311))  # Ok
    wait_for("the export dialog to close", lambda: dialog not in board.windows())
    desktop = os.path.join(board.home, "Desktop")
    names = sorted(os.listdir(desktop))
    if names != ["noname_1.jpg", "noname_2.jpg", "noname_3.jpg"]:
        raise Failure("exported %s" % names)
    centre = "%d,%d" % (board.width // 2, board.height // 2)
    expected = [PICTURE, None, (0, 0, 0)]  # None: the clip art, anything but the white paper
    for name, colour in zip(names, expected):
        path = os.path.join(desktop, name)
        result = subprocess.run(["identify", "-format", "%m %w %h %[pixel:p{" + centre + "}]", path],
                                capture_output=True, text=True, timeout=30)
        if result.returncode != 0:
            raise Failure("identify cannot read %s: %s" % (name, result.stderr))
        kind, width, height, value = result.stdout.split(" ", 3)
        if (kind, int(width), int(height)) != ("JPEG", board.width, board.height):
            raise Failure("%s is %s %sx%s, not a JPEG of the board's size" % (name, kind, width, height))
        seen = srgb(value)
        if colour is None and near(seen, WHITE, 16) or colour is not None and not near(seen, colour, 24):
            raise Failure("%s shows %s at its centre, not %s" % (name, seen, colour or "the clip art"))
    print("all three notes exported; identify reads JPEG pictures of the board's size with their contents")


def srgb(value):
    """(r, g, b) from ImageMagick's "srgb(192,48,128)" (or a colour name it prints instead)."""
    value = value.strip()
    if value.startswith("srgb(") or value.startswith("rgb("):
        return tuple(int(float(part)) for part in value[value.index("(") + 1:-1].split(",")[:3])
    names = {"black": (0, 0, 0), "white": (255, 255, 255)}
    if value not in names:
        raise Failure("identify printed the colour %r" % value)
    return names[value]


def note_list_brings_the_first_note_back(board):
    before = board.windows()
    board.press_bar_button("notelistbtn")
    dialog = board.named_window("Note List", "the note list")
    if dialog in before:
        raise Failure("the note list was open already")
    # The first thumbnail, in the list's top left corner; a double click chooses its note.
    x, y = board.in_window(dialog, 180, 155)
    run(board.env, "xdotool", "mousemove", "--sync", str(x), str(y), "click", "--repeat", "2", "1")
    wait_for("the note list to close", lambda: dialog not in board.windows())
    wait_centre(board, "the first note back, with its picture", lambda c: near(c, PICTURE))
    print("the note list brings the first note back")


def main():
    args = board_arguments()

    def lesson(state):
        board = Board(state, args, folders=("Desktop",))
        picture = os.path.join(state.root, "picture.png")
        run(board.env, "convert", "-size", "%dx%d" % PICTURE_SIZE, "xc:#%02x%02x%02x" % PICTURE, picture)
        board.start()
        stages = [("first-note", lambda: first_note_with_a_picture(board, picture)),
                  ("second-note", lambda: second_note_with_clip_art(board)),
                  ("third-note", lambda: third_note_from_a_screen_capture(board)),
                  ("exported", lambda: export_all_notes(board)),
                  ("note-list", lambda: note_list_brings_the_first_note_back(board))]
        for name, stage in stages:
            stage()
            save_screenshot(board.env, os.path.join(args.out, "paths-%s.png" % name))

    return run_scenario("scrivan-paths-", lesson)


if __name__ == "__main__":
    sys.exit(main())
