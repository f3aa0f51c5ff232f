// The sysop's terminal drawn with ncursesw: the only file that includes
// curses. Each Draw copies the whole model; curses sends only what changed.
#include <cstdio>
#include <curses.h>
#include <poll.h>
#include <unistd.h>

#include <clocale>
#include <vector>

#include "platform/cp437.h"
#include "platform/key_decoding.h"
#include "platform/presenter.h"

namespace {

// PC colour order (black blue green cyan red magenta brown white) in curses numbers.
constexpr short kCursesColourOfPc[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                        COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// Pair 0 is the terminal's own pair, set to light grey on black; the
// numbering makes that the PC's default attribute 07h.
short PairOf(int foreground, int background) { return static_cast<short>(background * 8 + (foreground ^ 7)); }

// Keys read in one pump at most, so a flood cannot hold the door.
constexpr int kKeysPerPump = 256;

TerminalKey TerminalKeyOf(int status, wint_t key) {
  if (status == OK) return {TerminalKeyKind::kCharacter, static_cast<char32_t>(key)};
  switch (key) {
    case KEY_UP: return {TerminalKeyKind::kUp, 0};
    case KEY_DOWN: return {TerminalKeyKind::kDown, 0};
    case KEY_LEFT: return {TerminalKeyKind::kLeft, 0};
    case KEY_RIGHT: return {TerminalKeyKind::kRight, 0};
    case KEY_HOME: return {TerminalKeyKind::kHome, 0};
    case KEY_END: return {TerminalKeyKind::kEnd, 0};
    case KEY_PPAGE: return {TerminalKeyKind::kPageUp, 0};
    case KEY_NPAGE: return {TerminalKeyKind::kPageDown, 0};
    case KEY_IC: return {TerminalKeyKind::kInsert, 0};
    case KEY_DC: return {TerminalKeyKind::kDelete, 0};
    case KEY_BACKSPACE: return {TerminalKeyKind::kBackspace, 0};
    case KEY_ENTER: return {TerminalKeyKind::kEnter, 0};
    default: break;
  }
  if (key >= static_cast<wint_t>(KEY_F(1)) && key <= static_cast<wint_t>(KEY_F(12)))
    return {TerminalKeyKind::kFunction, static_cast<char32_t>(key - KEY_F0)};
  return {TerminalKeyKind::kOther, 0};
}

class CursesPresenter : public Presenter {
 public:
  CursesPresenter() {
    std::setlocale(LC_CTYPE, "");
    terminal_ = newterm(nullptr, stdout, stdin);
    if (terminal_ == nullptr) return;  // an unknown terminal: nothing drawn, no keys
    // Input at end of file reads as ready for ever: only a terminal is a keyboard.
    keyboard_ = isatty(STDIN_FILENO) == 1;
    set_term(terminal_);
    raw();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    set_escdelay(25);
    StartColours();
  }
  ~CursesPresenter() override { Restore(); }

  void Draw(const ScreenModel& screen) override {
    if (!Active()) return;
    for (int row = 1; row <= kScreenRows; ++row)
      for (int col = 1; col <= kScreenColumns; ++col) DrawCell(row, col, CellAt(screen, row, col));
    if (screen.bellCount != bellsSounded_) beep();
    bellsSounded_ = screen.bellCount;
    curs_set(screen.cursorVisible ? 1 : 0);
    move(screen.cursorRow - 1, screen.cursorCol - 1);
    refresh();
  }

  int KeyFd() const override { return Active() && keyboard_ ? STDIN_FILENO : -1; }

  void PumpKeys(std::deque<std::string>& keys) override {
    if (!Active() || !keyboard_) return;
    std::vector<TerminalKey> batch;
    wint_t key = 0;
    for (int n = 0; n < kKeysPerPump; ++n) {
      int status = wget_wch(stdscr, &key);
      if (status == ERR) break;
      if (status == KEY_CODE_YES && key == static_cast<wint_t>(KEY_RESIZE)) continue;
      batch.push_back(TerminalKeyOf(status, key));
    }
    if (batch.empty()) NoticeHangUp();
    QueueLocalKeys(keys, DecodeTerminalKeys(batch));
  }

  void Suspend() override {
    if (!Active()) return;
    def_prog_mode();
    endwin();
    // The sysop's shell starts on a clear screen, not on what the terminal
    // showed before the door.
    std::fputs("\x1b[H\x1b[2J", stdout);
    std::fflush(stdout);
    suspended_ = true;
  }

  void Resume() override {
    if (terminal_ == nullptr || ended_ || !suspended_) return;
    reset_prog_mode();
    clearok(stdscr, TRUE);
    refresh();
    suspended_ = false;
  }

  void Restore() override {
    if (terminal_ == nullptr || ended_) return;
    ended_ = true;
    if (!suspended_) endwin();
  }

 private:
  bool Active() const { return terminal_ != nullptr && !ended_ && !suspended_; }

  // A terminal that hung up stays readable for ever; the door stops
  // waiting on it (its SIGHUP, when one comes, ends the door).
  void NoticeHangUp() {
    pollfd in{STDIN_FILENO, POLLIN, 0};
    if (poll(&in, 1, 0) == 1 && (in.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) keyboard_ = false;
  }

  void StartColours() {
    if (!has_colors() || start_color() == ERR) return;
    assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    colours_ = COLOR_PAIRS >= 64;
    if (!colours_) return;
    for (int background = 0; background < 8; ++background)
      for (int foreground = 0; foreground < 8; ++foreground)
        if (PairOf(foreground, background) != 0)
          init_pair(PairOf(foreground, background), kCursesColourOfPc[foreground], kCursesColourOfPc[background]);
  }

  void DrawCell(int row, int col, const ScreenCell& cell) {
    wchar_t text[2] = {static_cast<wchar_t>(UnicodeOfCp437(cell.character)), L'\0'};
    attr_t attributes = A_NORMAL;
    if (cell.attribute & 0x08) attributes |= A_BOLD;
    if (cell.attribute & 0x80) attributes |= A_BLINK;
    short pair = PairOf(cell.attribute & 0x07, (cell.attribute >> 4) & 0x07);
    if (!colours_) {
      if ((cell.attribute & 0x70) != 0) attributes |= A_REVERSE;
      pair = 0;
    }
    cchar_t glyph;
    setcchar(&glyph, text, attributes, pair, nullptr);
    mvadd_wch(row - 1, col - 1, &glyph);
  }

  SCREEN* terminal_ = nullptr;
  bool colours_ = false;
  bool keyboard_ = false;
  bool suspended_ = false;
  bool ended_ = false;
  unsigned bellsSounded_ = 0;
};

}  // namespace

std::unique_ptr<Presenter> MakeCursesPresenter() { return std::make_unique<CursesPresenter>(); }
