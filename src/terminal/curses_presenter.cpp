// The sysop's terminal drawn with ncursesw: the only file that includes
// curses. Each Draw copies the whole model; curses sends only what changed.
#include <cstdio>
#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <vector>

#include "terminal/cp437.h"
#include "terminal/key_decoding.h"
#include "terminal/presenter.h"
#include "terminal/terminal_view.h"

namespace {

// Set by SIGWINCH. The signal also cuts the door's poll short, and every
// wait draws before it blocks again, so the repaint follows at once.
volatile sig_atomic_t terminalResized = 0;

void OnTerminalResized(int) { terminalResized = 1; }

bool LocaleIsUtf8() { return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0; }

// The sysop's own locale when it is UTF-8; a bare "C" or "POSIX" (often
// just an unset LANG) gives way to C.UTF-8 when the system has it. Any
// other locale is the sysop's choice, and the art is drawn in ASCII.
bool ChooseUtf8Locale() {
  const char* chosen = std::setlocale(LC_CTYPE, "");
  if (LocaleIsUtf8()) return true;
  bool bare = chosen == nullptr || std::strcmp(chosen, "C") == 0 || std::strcmp(chosen, "POSIX") == 0;
  if (bare && std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr && LocaleIsUtf8()) return true;
  if (chosen == nullptr) std::setlocale(LC_CTYPE, "C");
  return false;
}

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

// A monitor's top row while the door's own display is off: what the sysop
// sees is still the caller's screen, and F9 here turns the display on.
constexpr const char* kLocalDisplayOffNote = "Local display off (F9 turns it on): the caller's screen";

class CursesPresenter : public Presenter {
 public:
  explicit CursesPresenter(CursesTerminal whose) : whose_(whose) {
    utf8_ = ChooseUtf8Locale();
    // Ours before curses starts, so curses leaves SIGWINCH to us.
    struct sigaction resized {};
    resized.sa_handler = OnTerminalResized;
    sigemptyset(&resized.sa_mask);
    sigaction(SIGWINCH, &resized, &previousWinch_);
    terminal_ = newterm(nullptr, stdout, stdin);
    if (terminal_ == nullptr) {  // an unknown terminal: nothing drawn, no keys
      sigaction(SIGWINCH, &previousWinch_, nullptr);
      return;
    }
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

  void Draw(const ScreenModel& model) override {
    if (!Active()) return;
    // The door's own terminal shows what the PC showed with the display
    // off: a blank screen without a cursor.
    bool blank = !localDisplayOn_ && whose_ == CursesTerminal::kDoorsOwn;
    ScreenModel blankScreen;
    blankScreen.cursorVisible = false;
    blankScreen.bellCount = model.bellCount;
    const ScreenModel& screen = blank ? blankScreen : model;
    lastScreen_ = screen;
    drawn_ = true;
    if (terminalResized) FollowTerminalSize();
    bool noted = !localDisplayOn_ && whose_ == CursesTerminal::kMonitor;
    TerminalView view = FitScreenToTerminal(LINES, COLS, screen.cursorRow, noted ? kLocalDisplayOffNote : "");
    if (view.note != drawnNote_) erase();  // the rows move when a note comes or goes
    drawnNote_ = view.note;
    int cursorLine = -1;
    for (int line = 0; line < static_cast<int>(view.modelRowOfTerminalRow.size()); ++line) {
      int row = view.modelRowOfTerminalRow[line];
      if (row == 0) continue;
      for (int col = 1; col <= kScreenColumns && col <= COLS; ++col) DrawCell(line, col, CellAt(screen, row, col));
      if (row == screen.cursorRow) cursorLine = line;
    }
    if (!view.note.empty()) {
      attrset(A_REVERSE);
      mvaddnstr(0, 0, view.note.c_str(), COLS);
      clrtoeol();
      attrset(A_NORMAL);
    }
    if (screen.bellCount != bellsSounded_) beep();
    bellsSounded_ = screen.bellCount;
    curs_set(screen.cursorVisible && cursorLine >= 0 ? 1 : 0);
    if (cursorLine >= 0) move(cursorLine, std::min(screen.cursorCol, COLS) - 1);
    refresh();
  }

  bool ShowsScreen() const override {
    return terminal_ != nullptr && !ended_ && (localDisplayOn_ || whose_ == CursesTerminal::kMonitor);
  }

  int KeyFd() const override { return Active() && keyboard_ ? STDIN_FILENO : -1; }

  void Describe(const NodeStatus& status) override { localDisplayOn_ = status.localDisplayOn; }

  // Keys that find the door's queue full wait here, and the terminal is
  // not read until they are taken: the rest of a paste stays in the
  // terminal's input, never lost.
  void PumpKeys(std::deque<std::string>& keys) override {
    if (!Active() || !keyboard_) return;
    waiting_ = QueueLocalKeys(keys, waiting_);
    if (!waiting_.empty()) return;
    // When no key waits this costs one look at the terminal, not curses'
    // read and a hang-up check.
    if (!cursesMayHoldKeys_ && !KeyMayWait()) return;
    std::vector<TerminalKey> batch;
    wint_t key = 0;
    cursesMayHoldKeys_ = false;
    for (int n = 0; n < kKeysPerPump; ++n) {
      int status = wget_wch(stdscr, &key);
      if (status == ERR) break;
      // Curses may have read more of a paste than this pump takes.
      cursesMayHoldKeys_ = n + 1 == kKeysPerPump;
      if (status == KEY_CODE_YES && key == static_cast<wint_t>(KEY_RESIZE)) {
        terminalResized = 1;
        continue;
      }
      batch.push_back(TerminalKeyOf(status, key));
    }
    if (batch.empty()) NoticeHangUp();
    waiting_ = QueueLocalKeys(keys, DecodeTerminalKeys(batch));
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
    terminalResized = 1;  // the shell's terminal may have changed size
    clearok(stdscr, TRUE);
    refresh();
    suspended_ = false;
  }

  // The door's last screen stays readable on its terminal, as it did on
  // the PC: the farewell or an error screen must not vanish with curses.
  // A monitor's sysop gets his terminal back as it was before.
  void Restore() override {
    if (terminal_ == nullptr || ended_) return;
    ended_ = true;
    if (!suspended_) {
      endwin();
      if (drawn_ && whose_ == CursesTerminal::kDoorsOwn) {
        std::string printout = ScreenPrintout(lastScreen_, utf8_, colours_);
        std::fwrite(printout.data(), 1, printout.size(), stdout);
        std::fflush(stdout);
      }
    }
    sigaction(SIGWINCH, &previousWinch_, nullptr);
  }

 private:
  bool Active() const { return terminal_ != nullptr && !ended_ && !suspended_; }

  // A terminal that hung up stays readable for ever; the door stops
  // waiting on it (its SIGHUP, when one comes, ends the door).
  void FollowTerminalSize() {
    terminalResized = 0;
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
      resize_term(size.ws_row, size.ws_col);
    // Everything again, cells outside the door's screen blanked.
    erase();
    clearok(curscr, TRUE);
  }

  void NoticeHangUp() {
    pollfd in{STDIN_FILENO, POLLIN, 0};
    if (poll(&in, 1, 0) == 1 && (in.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) keyboard_ = false;
  }

  // Readable or hung up: either way curses must look.
  bool KeyMayWait() {
    pollfd in{STDIN_FILENO, POLLIN, 0};
    return poll(&in, 1, 0) == 1;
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

  void DrawCell(int line, int col, const ScreenCell& cell) {
    char32_t shown = utf8_ ? UnicodeOfCp437(cell.character) : static_cast<char32_t>(AsciiStandInOfCp437(cell.character));
    wchar_t text[2] = {static_cast<wchar_t>(shown), L'\0'};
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
    mvadd_wch(line, col - 1, &glyph);
  }

  CursesTerminal whose_;
  bool localDisplayOn_ = true;
  std::string drawnNote_;
  SCREEN* terminal_ = nullptr;
  struct sigaction previousWinch_ {};
  bool utf8_ = false;
  bool colours_ = false;
  bool keyboard_ = false;
  bool cursesMayHoldKeys_ = false;  // the last pump stopped before curses ran dry
  bool suspended_ = false;
  bool ended_ = false;
  unsigned bellsSounded_ = 0;
  std::vector<std::string> waiting_;
  ScreenModel lastScreen_;
  bool drawn_ = false;
};

}  // namespace

std::unique_ptr<Presenter> MakeCursesPresenter(CursesTerminal whose) { return std::make_unique<CursesPresenter>(whose); }
