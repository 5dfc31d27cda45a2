#!/usr/bin/env python3
"""Scrivan as a teacher meets it at the board, on an X server of its own with and without a tray host,
driven with the X pointer and keys (XTest) while a listener on the session bus hears its status posts:

- the splash is painted during the start-up wait, not left black;
- a Config.ini whose paper colour is no colour gives white paper on which the ink shows;
- Return, Enter and Space on the board after the toolbar was used press no toolbar button;
- window mode without a tray leaves a button on top that brings the board back; with a tray host the
  board waits behind the tray icon and comes back through its menu;
- exporting notes into a folder that does not exist says so in a box and the dialog stays open;
- the print dialog without printers says that no printer is available, and stays open.

Run under dbus-run-session. Screenshots of the splash and of window mode go to --out.
"""

import os
import sys

from boardtesting import (MENU_NOTE_SAVE, MENU_PRINT, Board, board_arguments, near, pixel, save_screenshot, screenshot,
                          tray_icon)
from drivertesting import Failure, dismiss_box, run, run_scenario, wait_for, window_geometry

SPLASH_SIZE = (555, 270)
SPLASH_PAPER = (0xf7, 0xf7, 0xf2)  # the splash picture's background
WHITE = (255, 255, 255)


def splash_and_paper(board, out):
    """Starts Scrivan with a paper colour that is no colour; the splash shows painted, then white paper."""
    board.launch()

    def splash():
        for window in board.windows():
            if window_geometry(board.env, window)[2:] == SPLASH_SIZE:
                return window
        return None

    window = wait_for("the splash", splash)
    x, y, _, _ = window_geometry(board.env, window)
    # The start-up wait blocks the program for two seconds once the splash is on the screen: what the
    # screen shows of it now is what it shows for the whole wait.
    shot = screenshot(board.env)
    save_screenshot(board.env, os.path.join(out, "splash.png"))
    if board.main_window() is not None:
        raise Failure("the board was up before the splash was looked at")
    if not near(pixel(shot, x + 20, y + 20), SPLASH_PAPER):
        raise Failure("the splash is not painted: %s at its corner" % (pixel(shot, x + 20, y + 20),))
    print("splash painted during the start-up wait")

    board.wait_started()
    board.stroke([(300, 300), (350, 320), (400, 340)])
    shot = board.wait_ink(350, 320, "the stroke on the board")
    if pixel(shot, 640, 200) != WHITE:
        raise Failure("paper of colour %s from a colour name that is no colour" % (pixel(shot, 640, 200),))
    print("a colour name that is no colour gives white paper, and the ink shows on it")


def keys_press_no_toolbar_button(board):
    """The logo button opens the menu; after it, and after a click on the board, keys do nothing."""
    main = board.main_window()
    before = board.windows()
    board.press_bar_button("logbtn")
    menu = board.new_window(before, "the popup menu")
    board.key("Escape")
    wait_for("the menu to close", lambda: menu not in board.windows())

    def keys_do_nothing(after, mark_y):
        board.key("Return", "KP_Enter", "space")
        # The X server hands the program its input in order: once the stroke drawn after the keys shows,
        # the keys have been handled. A menu opened by them would have taken the stroke's press.
        board.stroke([(500, mark_y), (560, mark_y + 10), (620, mark_y + 20)])
        board.wait_ink(560, mark_y + 10, "the stroke drawn after the keys, on the board")
        extra = [w for w in board.windows() if w != main]
        if extra or board.main_window() != main:
            raise Failure("the keys after %s opened %s or hid the board" % (after, extra))
        if board.statuses("Window"):
            raise Failure("a key after %s put the board into window mode" % after)

    keys_do_nothing("the menu button", 450)
    board.click(640, 300)
    keys_do_nothing("a click on the board", 550)
    print("Return, Enter and Space after the toolbar press no button")


def window_mode_without_tray(board, out):
    windows_before = board.windows()
    board.press_bar_button("windowbtn")
    wait_for("window mode", lambda: board.main_window() is None)
    wait_for('"Window" on the bus', lambda: board.statuses("Window"))
    way_back = board.new_window([w for w in windows_before if w != board.main_window()], "the way-back button")
    x, y, width, height = window_geometry(board.env, way_back)
    bar_x, bar_y = board.bar_button("windowbtn")
    if not (x <= bar_x - 20 < x + width and y <= board.height and y + height <= board.height):
        raise Failure("the way-back button at %s, not where the window button was" % ((x, y, width, height),))
    save_screenshot(board.env, os.path.join(out, "window-mode-without-tray.png"))
    daroro = board.statuses("Daroro")
    board.click(x + height // 2, y + height // 2)
    wait_for("the board back", board.main_window)
    wait_for('"Daroro" on the bus', lambda: board.statuses("Daroro") > daroro)
    if way_back in board.windows():
        raise Failure("the way-back button stayed after the board came back")
    print("window mode without a tray: a button on top brings the board back")


def failed_export_says_so(board):
    board.open_menu_entry(MENU_NOTE_SAVE)
    dialog = board.named_window("Note Save", "the note export dialog")
    board.click(*board.in_window(dialog, 225, 311))  # Ok
    box = wait_for("a box saying the export failed",
                   lambda: [w for w in board.windows() if w not in (dialog, board.main_window())])[0]
    wait_for("the log to say what was not written", lambda: board.state.log.count("note export: cannot write"))
    dismiss_box(board.env, box)
    wait_for("the box to close", lambda: box not in board.windows())
    if dialog not in board.windows():
        raise Failure("the export dialog closed as if the export had worked")
    desktop = os.path.join(board.home, "Desktop")
    if os.path.exists(desktop):
        raise Failure("the export made a folder of its own: " + desktop)
    board.click(*board.in_window(dialog, 335, 311))  # Cancel
    wait_for("the export dialog to close", lambda: dialog not in board.windows())
    print("an export into a folder that does not exist says so and keeps the dialog open")


def print_without_printers_says_so(board, out):
    board.open_menu_entry(MENU_PRINT)
    dialog = board.named_window("Print", "the print dialog")
    save_screenshot(board.env, os.path.join(out, "print-without-printers.png"))
    board.click(*board.in_window(dialog, 100, 140))  # the first note's thumbnail
    board.click(*board.in_window(dialog, 205, 413))  # Ok
    box = wait_for("a box saying there is no printer",
                   lambda: [w for w in board.windows() if w not in (dialog, board.main_window())])[0]
    wait_for("the log to say why nothing was printed", lambda: board.state.log.count("no printer to print on"))
    dismiss_box(board.env, box)
    wait_for("the box to close", lambda: box not in board.windows())
    if dialog not in board.windows():
        raise Failure("the print dialog closed as if it had printed")
    board.click(*board.in_window(dialog, 315, 413))  # Cancel
    wait_for("the print dialog to close", lambda: dialog not in board.windows())
    print("the print dialog without printers says so and stays open")


def window_mode_with_tray(board):
    board.start()
    board.press_bar_button("windowbtn")
    wait_for("window mode", lambda: board.main_window() is None)
    icon = wait_for("Scrivan's icon in the tray", lambda: tray_icon(board.env))
    if board.windows_named("Scrivan Window Mode"):
        raise Failure("with a tray host window mode shows the way-back button too")
    daroro = board.statuses("Daroro")
    before = board.windows()
    run(board.env, "xdotool", "mousemove", "--window", str(icon), "8", "8", "click", "3")
    board.new_window(before, "the tray menu")
    board.key("Down", "Return")  # its first entry: annotation mode
    wait_for("the board back", board.main_window)
    wait_for('"Daroro" on the bus', lambda: board.statuses("Daroro") > daroro)
    print("window mode with a tray host: the tray menu brings the board back")


def main():
    args = board_arguments()

    def without_tray(state):
        # A Config.ini without a language reads index 0 (Korean); the checks below look for English texts.
        board = Board(state, args, config="[Normal]\nlanguage=1\n[Note]\ncolor=notacolour\n[Option]\ncursor=true\n")
        splash_and_paper(board, args.out)
        keys_press_no_toolbar_button(board)
        window_mode_without_tray(board, args.out)
        failed_export_says_so(board)
        print_without_printers_says_so(board, args.out)

    def with_tray(state):
        window_mode_with_tray(Board(state, args, tray=True))

    return run_scenario("scrivan-faults-", without_tray) or run_scenario("scrivan-tray-", with_tray)


if __name__ == "__main__":
    sys.exit(main())
