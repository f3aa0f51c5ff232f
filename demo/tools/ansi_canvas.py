"""An 80 x 23 canvas of CP437 cells that writes itself out as an ANSI screen.

The screens are built from plain text, boxes and "pixels" (two per cell, drawn
with the half-block characters), then written with nothing but cursor
addressing (ESC [ row ; col H) and colour (ESC [ ... m), which every ANSI.SYS
style terminal understands.
"""

COLS, ROWS = 80, 23

BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN, LGREY = range(8)
DGREY, LBLUE, LGREEN, LCYAN, LRED, LMAGENTA, YELLOW, WHITE = range(8, 16)

_ANSI_COLOUR = [0, 4, 2, 6, 1, 5, 3, 7]  # PC colour number -> ANSI colour digit


def centre_column(text):
    """The column where the door starts a centred text."""
    pad = COLS - len(text)
    return pad // 2 if pad > 1 else 1


class Canvas:
    def __init__(self):
        self.cells = [[(' ', LGREY, BLACK) for _ in range(COLS)] for _ in range(ROWS)]
        self.pixels = {}

    # -- cells --------------------------------------------------------------
    def put(self, row, col, ch, fg=None, bg=None):
        if not (1 <= row <= ROWS and 1 <= col <= COLS):
            raise ValueError(f"cell {row},{col} is off the screen")
        old = self.cells[row - 1][col - 1]
        self.cells[row - 1][col - 1] = (ch, old[1] if fg is None else fg,
                                        old[2] if bg is None else bg)

    def bg_at(self, row, col):
        return self.cells[row - 1][col - 1][2]

    def text(self, row, col, s, fg=None, bg=None):
        for i, ch in enumerate(s):
            self.put(row, col + i, ch, fg, bg)

    def centre(self, row, s, fg=None, bg=None):
        self.text(row, centre_column(s), s, fg, bg)

    def fill(self, row1, col1, row2, col2, ch=' ', fg=LGREY, bg=BLACK):
        for r in range(row1, row2 + 1):
            for c in range(col1, col2 + 1):
                self.put(r, c, ch, fg, bg)

    def frame(self, row1, col1, row2, col2, light, dark, bg, double=False):
        """A box outline, lit from the top left: top and left edges in the
        light colour, bottom and right edges in the dark one."""
        h, v, tl, tr, bl, br = ('═', '║', '╔', '╗', '╚', '╝') if double else \
                               ('─', '│', '┌', '┐', '└', '┘')
        for c in range(col1 + 1, col2):
            self.put(row1, c, h, light, bg)
            self.put(row2, c, h, dark, bg)
        for r in range(row1 + 1, row2):
            self.put(r, col1, v, light, bg)
            self.put(r, col2, v, dark, bg)
        self.put(row1, col1, tl, light, bg)
        self.put(row1, col2, tr, dark, bg)
        self.put(row2, col1, bl, light, bg)
        self.put(row2, col2, br, dark, bg)

    def panel(self, row1, col1, row2, col2, bg, light, dark, double=False):
        self.fill(row1, col1, row2, col2, ' ', light, bg)
        self.frame(row1, col1, row2, col2, light, dark, bg, double)

    # -- pixels: two per cell, stacked ---------------------------------------
    def plot(self, y, x, colour):
        """Pixel (y, x), 0-based: cell row y // 2 + 1, column x + 1."""
        if 0 <= y < ROWS * 2 and 0 <= x < COLS:
            self.pixels[(y, x)] = colour

    def bitmap(self, y, x, rows, colours, shadow=None):
        """Plots a picture given as text rows; colours maps a character to a
        colour (or a list of colours, one per picture row)."""
        if shadow is not None:
            for dy, line in enumerate(rows):
                for dx, ch in enumerate(line):
                    if ch in colours:
                        self.plot(y + dy + 1, x + dx + 1, shadow)
        for dy, line in enumerate(rows):
            for dx, ch in enumerate(line):
                if ch in colours:
                    c = colours[ch]
                    self.plot(y + dy, x + dx, c[dy] if isinstance(c, list) else c)

    def flush_pixels(self):
        """Turns the plotted pixels into half-block cells over the cell colours."""
        touched = {(y // 2, x) for (y, x) in self.pixels}
        for (r, c) in touched:
            under = self.cells[r][c][2]
            top = self.pixels.get((2 * r, c), under)
            bottom = self.pixels.get((2 * r + 1, c), under)
            self.cells[r][c] = _half_block(top, bottom)
        self.pixels = {}

    # -- output ---------------------------------------------------------------
    def ansi(self):
        if self.pixels:
            self.flush_pixels()
        ch, _, bg = self.cells[ROWS - 1][COLS - 1]
        if (ch, bg) != (' ', BLACK):
            raise ValueError("writing row 23, column 80 would scroll the screen")
        out = []
        state = None  # (fg, bg) of the terminal after the last colour sequence
        for r in range(ROWS):
            row = self.cells[r]
            col = 0
            cursor = None
            while col < COLS:
                ch, fg, bg = row[col]
                if ch == ' ' and bg == BLACK:
                    col += 1
                    continue
                if cursor != col:
                    out.append(f'\x1b[{r + 1};{col + 1}H')
                if ch == ' ' and state is not None:
                    fg = state[0]  # a blank shows no foreground: keep it
                seq, state = _colour_change(state, fg, bg)
                out.append(seq)
                out.append(ch)
                col += 1
                cursor = col
        out.append('\x1b[0m')
        data = ''.join(out).encode('cp437')
        for b in data:
            if b < 0x20 and b != 0x1b or b == 0x7f:
                raise ValueError(f"control byte {b:#x} in the picture")
        return data


def _half_block(top, bottom):
    if top == bottom:
        return ('█', top, BLACK) if top != BLACK else (' ', LGREY, BLACK)
    if bottom < 8:
        return ('▀', top, bottom)
    if top < 8:
        return ('▄', bottom, top)
    return ('▀', top, bottom - 8)  # two bright halves: the lower one dims


def _colour_change(state, fg, bg):
    want_bold, want_fg = fg >= 8, _ANSI_COLOUR[fg & 7]
    want_bg = _ANSI_COLOUR[bg]
    if state == (fg, bg):
        return '', state
    parts = []
    if state is None or (state[0] >= 8 and not want_bold):
        parts = ['0'] + (['1'] if want_bold else []) + [f'3{want_fg}', f'4{want_bg}']
    else:
        if want_bold and state[0] < 8:
            parts.append('1')
        if _ANSI_COLOUR[state[0] & 7] != want_fg:
            parts.append(f'3{want_fg}')
        if state[1] != bg:
            parts.append(f'4{want_bg}')
    return '\x1b[' + ';'.join(parts) + 'm', (fg, bg)
