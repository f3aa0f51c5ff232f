#!/usr/bin/env python3
"""Draws the bank's five screens into demo/: title.ans, main.ans, bkgrnd.ans,
help.ans and safe.ans.

The door clears the screen before each one and then writes its own texts over
the picture, so every picture leaves room of the right colour where the door
writes: the rows and columns noted beside each drawing below. Nothing is drawn
on row 23 (the door's "Press (ENTER) to Continue" line).

Run it from anywhere: python3 demo/tools/make_screens.py
"""
import os
import sys

sys.dont_write_bytecode = True  # leave no cache beside the screens
from ansi_canvas import (Canvas, centre_column, BLACK, BLUE, GREEN, CYAN, RED,
                         MAGENTA, BROWN, LGREY, DGREY, LBLUE, LGREEN, LCYAN,
                         LRED, LMAGENTA, YELLOW, WHITE)

DEMO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Block letters, 7 pixels high, for the name of the bank.
GLYPHS = {
    'H': ["XX...XX", "XX...XX", "XX...XX", "XXXXXXX", "XX...XX", "XX...XX", "XX...XX"],
    'O': [".XXXXX.", "XX...XX", "XX...XX", "XX...XX", "XX...XX", "XX...XX", ".XXXXX."],
    'U': ["XX...XX", "XX...XX", "XX...XX", "XX...XX", "XX...XX", "XX...XX", ".XXXXX."],
    'R': ["XXXXXX.", "XX...XX", "XX...XX", "XXXXXX.", "XX.XX..", "XX..XX.", "XX...XX"],
    'A': ["..XXX..", ".XX.XX.", "XX...XX", "XX...XX", "XXXXXXX", "XX...XX", "XX...XX"],
    'D': ["XXXXX..", "XX..XX.", "XX...XX", "XX...XX", "XX...XX", "XX..XX.", "XXXXX.."],
    '!': ["XX", "XX", "XX", "XX", "XX", "..", "XX"],
}
GOLD = [YELLOW, YELLOW, YELLOW, YELLOW, BROWN, BROWN, BROWN]


def logo(canvas, row):
    """"HOURHOARD!" in gold block letters on rows row to row + 3."""
    word = "HOURHOARD!"
    width = sum(len(GLYPHS[ch][0]) + 1 for ch in word) - 1
    x = (80 - width) // 2
    y = (row - 1) * 2
    for ch in word:
        canvas.bitmap(y, x, GLYPHS[ch], {'X': GOLD}, shadow=DGREY)
        x += len(GLYPHS[ch][0]) + 1
    canvas.flush_pixels()


def plaque(canvas, row, col1, col2):
    """A rounded light-grey name plate whose middle row is row."""
    canvas.fill(row - 1, col1 + 1, row - 1, col2 - 1, '▄', LGREY, BLACK)
    canvas.fill(row, col1, row, col2, ' ', LGREY, LGREY)
    canvas.fill(row + 1, col1 + 1, row + 1, col2 - 1, '▀', LGREY, BLACK)
    canvas.put(row, col1 + 1, '■', DGREY)
    canvas.put(row, col2 - 1, '■', DGREY)


def hourglass(canvas, row, col):
    """An hourglass running with gold sand, 13 columns by 6 rows, top left at row, col."""
    art = [
        "WWWWWWWWWWWWW",
        ".C.........C.",
        "..CSSSSSSSC..",
        "...CSSSSSC...",
        "....CSSSC....",
        ".....CSC.....",
        ".....CSC.....",
        "....C.S.C....",
        "...C..S..C...",
        "..C..SSS..C..",
        ".CSSSSSSSSSC.",
        "WWWWWWWWWWWWW",
    ]
    canvas.bitmap((row - 1) * 2, col - 1, art,
                  {'W': BROWN, 'C': LCYAN, 'S': YELLOW})
    canvas.flush_pixels()


def coins(canvas, row, col, heights):
    """Stacks of coins standing on row, heights in coins (two per cell row)."""
    x = col - 1
    for h in heights:
        for i in range(h):
            y = row * 2 - 1 - i
            colour = YELLOW if i % 2 == 0 else BROWN
            for dx in range(5):
                canvas.plot(y, x + dx, colour)
        x += 6
    canvas.flush_pixels()


def title_screen():
    # The door writes its version centred on row 16 in red on light grey.
    c = Canvas()
    logo(c, 2)
    c.centre(7, "T H E   B A N K   O F   O N L I N E   M I N U T E S", LCYAN)
    hourglass(c, 9, 34)
    coins(c, 14, 21, [2, 4, 3])
    coins(c, 14, 49, [3, 4, 2])
    c.text(10, 6, "Save today's minutes", LGREY)
    c.text(11, 6, "for a slower day.", LGREY)
    c.text(10, 53, "Borrow when time is short,", LGREY)
    c.text(11, 53, "pay back when it is not.", LGREY)
    plaque(c, 16, 26, 54)
    line = ["Deposit", "Withdraw", "Borrow", "Pay back", "Crack the safe"]
    text = " · ".join(line)
    col = centre_column(text)
    for i, word in enumerate(line):
        c.text(19, col, word, WHITE)
        col += len(word)
        if i < len(line) - 1:
            c.text(19, col, " · ", DGREY)
            col += 3
    c.centre(21, "Your minutes are safe with us.", CYAN)
    return c


def menu_item(canvas, row, col, key, label):
    canvas.text(row, col, "[", LBLUE)
    canvas.text(row, col + 1, key, YELLOW)
    canvas.text(row, col + 2, "]", LBLUE)
    canvas.text(row, col + 4, label, WHITE)


def main_screen():
    # The door writes its version centred on row 7 (red on light grey) and the
    # statistics at rows 17-19 from column 22, values ending in column 54, in
    # dark grey, black and red on light grey.
    c = Canvas()
    logo(c, 1)
    plaque(c, 7, 28, 52)
    c.panel(9, 11, 14, 70, BLUE, LBLUE, LBLUE, double=True)
    c.text(9, 34, " Make your choice ", LCYAN, BLUE)
    menu_item(c, 10, 16, "1", "Deposit minutes")
    menu_item(c, 11, 16, "2", "Withdraw minutes")
    menu_item(c, 12, 16, "3", "Borrow minutes")
    menu_item(c, 10, 44, "4", "Pay back a loan")
    menu_item(c, 11, 44, "5", "Crack the safe")
    menu_item(c, 12, 44, "6", "Help")
    menu_item(c, 13, 33, "Q", "Quit the bank")
    statistics_box(c, 16, 20, 19, 60)
    c.centre(22, "Press the key of your choice", DGREY)
    return c


def statistics_box(canvas, row1, row2, col1, col2):
    canvas.panel(row1, col1, row2, col2, LGREY, WHITE, DGREY)


def background_screen():
    # The door writes, over this picture:
    #   row 5, centred: the greeting (black on light grey);
    #   rows 8-9, centred: the door's name and version (yellow on light grey);
    #   rows 17-19 from column 22: the caller's limits (dark grey on light grey);
    #   rows 9, 11, 13, 15 from column 22: labels (black on light grey) and,
    #     ending in column 57, their values on black;
    #   row 17 from column 22: the question (black on light grey), up to column 59;
    #   row 18 from column 42: the amount typed (white on black);
    #   rows 12 and 14, centred: the safe's "You've cracked the safe!" (blue on grey).
    c = Canvas()
    c.fill(1, 1, 22, 80, '░', BLUE, BLACK)
    title = " HOURHOARD!  ·  MINUTE BANK "
    col = centre_column(title)
    c.text(2, col - 1, "▐", DGREY, BLACK)
    c.text(2, col, title, YELLOW, BLUE)
    c.text(2, col + len(title), "▌", DGREY, BLACK)
    c.fill(5, 65, 21, 66, ' ', LGREY, BLACK)      # the box's shadow
    c.fill(21, 19, 21, 66, ' ', LGREY, BLACK)
    c.panel(4, 17, 20, 64, LGREY, WHITE, DGREY)
    c.fill(6, 20, 6, 61, '─', DGREY, LGREY)
    c.fill(16, 20, 16, 50, '─', DGREY, LGREY)
    display(c, 9, 15, 53, 58)
    c.fill(18, 42, 18, 49, ' ', LGREY, BLACK)
    return c


def display(canvas, row1, row2, col1, col2):
    """A black read-out with a dark bezel for the values of the transactions."""
    canvas.fill(row1, col1, row2, col2, ' ', LGREY, BLACK)
    canvas.fill(row1 - 1, col1, row1 - 1, col2, '▄', DGREY, LGREY)
    canvas.fill(row2 + 1, col1, row2 + 1, col2, '▀', DGREY, LGREY)
    canvas.fill(row1, col1 - 1, row2, col1 - 1, '▐', DGREY, LGREY)
    canvas.fill(row1, col2 + 1, row2, col2 + 1, '▌', DGREY, LGREY)


HELP = [
    ("1", "Deposit", ["Put some of today's minutes into your savings. They come off",
                      "your time now and wait there for a later call."]),
    ("2", "Withdraw", ["Take saved minutes out again: they add to your time today."]),
    ("3", "Borrow", ["Short of time? Borrow minutes on credit, up to your credit",
                     "limit, when your sysop allows loans."]),
    ("4", "Pay back", ["Repay borrowed minutes from today's time; the loan shrinks."]),
    ("5", "The safe", ["Once a day you may try to crack the bank's safe. Guess its",
                       "three-digit combination one digit at a time; you get three",
                       "tries, and the digits you got right light up after each.",
                       "Open it and the whole jackpot is added to your time today.",
                       "Every caller who fails adds 5 minutes to the jackpot."]),
]


def help_screen():
    # The door shows "Press (ENTER) to Continue" on row 23 afterwards: rows 22
    # and 23 stay empty.
    c = Canvas()
    c.fill(1, 1, 1, 80, ' ', WHITE, BLUE)
    c.centre(1, "HOURHOARD!  ·  HOW THE MINUTE BANK WORKS", YELLOW, BLUE)
    row = 3
    for key, name, lines in HELP:
        c.text(row, 4, "[", LBLUE)
        c.text(row, 5, key, YELLOW)
        c.text(row, 6, "]", LBLUE)
        c.text(row, 8, name, LCYAN)
        for line in lines:
            c.text(row, 18, line, LGREY)
            row += 1
        row += 1
    c.fill(row - 1, 4, row - 1, 77, '─', BLUE)
    c.text(row, 4, "Your security level decides how much you may keep in savings and how", CYAN)
    c.text(row + 1, 4, "much you may owe; the bank shows both when you come in. The interest", CYAN)
    c.text(row + 2, 4, "rates it shows are set by your sysop.", CYAN)
    return c


def safe_screen():
    # The door writes, over this picture:
    #   row 2, centred: "Can you crack the safe?" (yellow on black);
    #   rows 8-9, centred: the last winner and date (magenta on light grey);
    #   rows 11 and 14, columns 30, 37, 44: "?", blanks and digits (white on
    #     black, yellow on red);
    #   row 19, centred: the jackpot (light green on light grey), columns 21-59;
    #   row 21, centred: the digit prompts (yellow on black), columns 19-59;
    #   row 23: "Press R to redraw screen." and the door's prompts.
    c = Canvas()
    c.panel(3, 13, 20, 67, LGREY, DGREY, DGREY, double=True)
    c.frame(4, 17, 18, 63, WHITE, DGREY, LGREY)
    for row in (6, 7, 15, 16):                     # hinges
        c.text(row, 14, "█▌", DGREY, LGREY)
    for row, col in ((4, 15), (4, 65), (20, 15), (20, 65)):
        c.put(row, col, '■', DGREY)                # bolts in the frame
    c.centre(5, " HOURHOARD!  VAULT ", LGREY, BLUE)
    c.centre(7, "last opened by", DGREY)
    for col in (30, 37, 44):
        window(c, 11, col)
        window(c, 14, col)
    c.text(11, 20, "Lock", DGREY)
    c.text(14, 20, "Guess", DGREY)
    c.text(11, 25, "»", DGREY)
    c.text(14, 26, "»", DGREY)
    dial(c, 56, 12)
    c.centre(17, "three tries a day", DGREY)
    for col in (15, 62):                           # feet
        c.fill(21, col, 21, col + 3, '▀', DGREY, BLACK)
    return c


def window(canvas, row, col):
    """A red window around the door's digit at row, col."""
    canvas.fill(row - 1, col - 2, row - 1, col + 2, '▄', RED, LGREY)
    canvas.fill(row, col - 2, row, col + 2, ' ', RED, RED)
    canvas.fill(row + 1, col - 2, row + 1, col + 2, '▀', RED, LGREY)
    canvas.put(row, col, ' ', WHITE, BLACK)


def dial(canvas, col, row):
    """The combination dial, centred on column col between rows row and row + 1."""
    cx, cy = col - 1 + 0.5, row * 2 - 0.5 + 0.5
    for y in range(cy.__int__() - 8, cy.__int__() + 9):
        for x in range(int(cx) - 8, int(cx) + 9):
            d = ((x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2) ** 0.5
            if d <= 6.5:
                colour = DGREY if d > 5.2 else BLACK
                if d <= 2.0:
                    colour = LGREY
                canvas.plot(y, x, colour)
    for (dx, dy) in ((0, -5), (5, 0), (0, 4), (-6, 0)):   # marks at 12, 3, 6, 9
        canvas.plot(int(cy) + dy, int(cx) + dx, WHITE)
    canvas.plot(int(cy) - 3, int(cx), YELLOW)             # the pointer
    canvas.flush_pixels()


SCREENS = {
    "title.ans": title_screen,
    "main.ans": main_screen,
    "bkgrnd.ans": background_screen,
    "help.ans": help_screen,
    "safe.ans": safe_screen,
}


def main():
    for name, draw in SCREENS.items():
        with open(os.path.join(DEMO, name), "wb") as f:
            f.write(draw().ansi())


if __name__ == "__main__":
    main()
