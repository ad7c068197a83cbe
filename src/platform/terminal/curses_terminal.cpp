// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/terminal/curses_terminal.h"

#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <map>
#include <stdexcept>

#include "platform/terminal/cp437.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/keys.h"
#include "platform/terminal/screen.h"
#include "platform/process/signals.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>

namespace cw {

bool haveTerminal() { return ::isatty(STDIN_FILENO) == 1 && ::isatty(STDOUT_FILENO) == 1; }

namespace {

constexpr int kNeedColumns = Screen::kColumns;
constexpr int kNeedRows = Screen::kScrollRows;

struct CrashGuard {
  CrashGuard() { armCrashRestore(STDIN_FILENO); }
  ~CrashGuard() { disarmCrashRestore(); }
  CrashGuard(const CrashGuard&) = delete;
  CrashGuard& operator=(const CrashGuard&) = delete;
};

// The curses screen, from newterm to endwin.
struct CursesSession {
  SCREEN* screen = nullptr;
  CursesSession() {
    screen = newterm(nullptr, stdout, stdin);
    if (!screen) {
      const char* term = std::getenv("TERM");
      throw std::runtime_error(std::string("cannot use this terminal (TERM=") + (term ? term : "") + ")");
    }
    const char* cup = tigetstr(const_cast<char*>("cup"));
    if (cup == nullptr || cup == reinterpret_cast<char*>(-1)) {
      endwin();
      delscreen(screen);
      throw std::runtime_error("this terminal cannot place its cursor; an 80x24 terminal such as xterm is needed");
    }
    // cbreak keeps ISIG, so Ctrl-C stays SIGINT and ends the program cleanly.
    cbreak();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    set_escdelay(30);
    // Ctrl-S would stop the output, and with it every write of the station's
    // single flow, the PTT included.
    struct termios modes;
    if (::tcgetattr(STDIN_FILENO, &modes) == 0) {
      modes.c_iflag &= ~static_cast<tcflag_t>(IXON);
      ::tcsetattr(STDIN_FILENO, TCSANOW, &modes);
      def_prog_mode();
    }
    curs_set(0);
  }
  ~CursesSession() {
    curs_set(1);
    endwin();
    delscreen(screen);
  }
  CursesSession(const CursesSession&) = delete;
  CursesSession& operator=(const CursesSession&) = delete;
};

bool validString(const char* s) { return s != nullptr && s != reinterpret_cast<const char*>(-1) && *s != '\0'; }

// ncurses key codes to key texts, from the capabilities the terminal describes.
std::map<int, std::string> buildKeyCodes() {
  std::map<int, std::string> codes;
  for (const std::string& name : keyCapabilities()) {
    const char* seq = tigetstr(const_cast<char*>(name.c_str()));
    if (!validString(seq)) continue;
    const int code = key_defined(seq);
    if (code > 0) codes.emplace(code, keyOfCapability(name));
  }
  // ncurses' fixed codes, for keys that it knows by other means than their name.
  static constexpr struct { int code; const char* cap; } fixed[] = {
      {KEY_UP, "kcuu1"},  {KEY_DOWN, "kcud1"}, {KEY_LEFT, "kcub1"}, {KEY_RIGHT, "kcuf1"},
      {KEY_HOME, "khome"}, {KEY_END, "kend"},  {KEY_PPAGE, "kpp"},  {KEY_NPAGE, "knp"},
      {KEY_IC, "kich1"},  {KEY_DC, "kdch1"},   {KEY_SR, "kri"},     {KEY_SF, "kind"},
      {KEY_SLEFT, "kLFT"}, {KEY_SRIGHT, "kRIT"}, {KEY_SHOME, "kHOM"}, {KEY_SEND, "kEND"},
      {KEY_SPREVIOUS, "kPRV"}, {KEY_SNEXT, "kNXT"}, {KEY_SIC, "kIC"}, {KEY_SDC, "kDC"},
      {KEY_BACKSPACE, "kbs"}, {KEY_ENTER, "kent"}, {KEY_BTAB, "kcbt"}};
  for (const auto& f : fixed) codes.emplace(f.code, keyOfCapability(f.cap));
  for (int n = 1; n <= 63; ++n) codes.emplace(KEY_F(n), keyOfCapability("kf" + std::to_string(n)));
  return codes;
}

// A machine notice as wide characters: invalid bytes and control codes become '?'.
std::wstring noticeText(std::string_view line) {
  std::wstring out;
  std::mbstate_t state{};
  std::size_t i = 0;
  while (i < line.size()) {
    wchar_t w = 0;
    const std::size_t n = std::mbrtowc(&w, line.data() + i, line.size() - i, &state);
    if (n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2) || n == 0) {
      state = std::mbstate_t{};
      w = L'?';
      i += 1;
    } else {
      i += n;
    }
    if (w < 0x20 || w == 0x7F || ::wcwidth(w) != 1) w = L'?';
    out.push_back(w);
  }
  return out;
}

}  // namespace

std::vector<std::wstring> noticeTurns(std::wstring_view text, int width) {
  static constexpr std::wstring_view kGoesOn = L" ...", kGoneOn = L"... ";
  const auto w = static_cast<std::size_t>(std::max(width, 1));
  // A row too narrow for the marks and a word is cut as it is.
  if (text.size() <= w || w < 4 * (kGoesOn.size() + kGoneOn.size())) return {std::wstring(text.substr(0, w))};
  std::vector<std::wstring> turns;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::wstring_view lead = turns.empty() ? L"" : kGoneOn;
    std::size_t n = text.size() - at;
    if (lead.size() + n > w) {
      n = w - lead.size() - kGoesOn.size();
      const std::size_t blank = text.rfind(L' ', at + n);
      if (blank != std::wstring_view::npos && blank > at) n = blank - at;
    }
    std::wstring turn(lead);
    turn += text.substr(at, n);
    at += n;
    while (at < text.size() && text[at] == L' ') ++at;
    if (at < text.size()) turn += kGoesOn;
    turns.push_back(std::move(turn));
  }
  return turns;
}

// How long a machine notice (each of its turns) holds the status row before
// the status comes back.
constexpr int kNoticeSeconds = 6;

// A moment at which the terminal changes of itself, kept by the program's
// loop, which wakes for it even while the station waits at the menu.
struct NoticeTimer {
  SteadyTime at = kNoTime;
  void start(std::chrono::nanoseconds after = std::chrono::seconds(kNoticeSeconds)) {
    at = std::chrono::steady_clock::now() + std::max<std::chrono::nanoseconds>(after, std::chrono::nanoseconds(1));
  }
  // True once when the time is over.
  bool expired(SteadyTime now) {
    if (at == kNoTime || now < at) return false;
    at = kNoTime;
    return true;
  }
};

struct CursesTerminal::Impl {
  SignalPipe signals;  // first, so that ncurses leaves SIGINT, SIGTERM and SIGWINCH to it
  CrashGuard crashGuard;
  CursesSession curses;

  bool utf8 = std::strcmp(::nl_langinfo(CODESET), "UTF-8") == 0;
  std::map<int, std::string> keyCodes = buildKeyCodes();

  Screen wanted;                  // the screen last handed to show()
  std::array<std::uint8_t, Screen::kColumns * Screen::kRows> drawn{};  // what the terminal holds
  bool drawnValid = false;
  bool askedToEnlarge = false;
  std::wstring notice;                // the turn of it shown now
  std::wstring noticeWhole;
  std::vector<std::wstring> noticeParts;
  std::size_t noticeTurn = 0;
  bool noticeChanged = false;
  NoticeTimer noticeTimer;
  // The status row counts bursts down many times a second: it is painted anew
  // about once a second, the newest text then.
  NoticeTimer statusTimer;
  std::chrono::steady_clock::time_point statusPainted{};
  std::wstring statusWaiting;  // newer than what the row shows; "" for none
  bool statusTimerSet = false;
  bool noticeShowing = false;  // the notice holds the status row
  std::wstring status;
  bool hungUp = false;
  std::u32string pending;         // characters of one read, for the decoder

  int rows() const { return getmaxy(stdscr); }
  int columns() const { return getmaxx(stdscr); }
  bool tooSmall() const { return rows() < kNeedRows || columns() < kNeedColumns; }

  void drawRow(int r) {
    const std::uint8_t* cells = wanted.cells.data() + (r - 1) * Screen::kColumns;
    if (utf8) {
      std::array<cchar_t, Screen::kColumns> line;
      for (int c = 0; c < Screen::kColumns; ++c) {
        const char32_t g = cp437ToUnicode(cells[c]);
        wchar_t w[2] = {g == 0 ? L' ' : static_cast<wchar_t>(g), L'\0'};
        setcchar(&line[static_cast<std::size_t>(c)], w, A_NORMAL, 0, nullptr);
      }
      mvadd_wchnstr(r - 1, 0, line.data(), Screen::kColumns);
    } else {
      std::array<chtype, Screen::kColumns + 1> line{};
      for (int c = 0; c < Screen::kColumns; ++c) {
        line[static_cast<std::size_t>(c)] = static_cast<unsigned char>(cp437AsciiStandIn(cells[c]));
      }
      mvaddchnstr(r - 1, 0, line.data(), Screen::kColumns);
    }
    std::memcpy(drawn.data() + (r - 1) * Screen::kColumns, cells, Screen::kColumns);
  }

  // Row 25: a fresh notice, else the status. On a terminal of 24 rows the
  // status is left out and a notice overlays the bottom row while it is blank.
  void drawNotice(int y) {
    move(y, 0);
    clrtoeol();
    const bool ownRow = y == Screen::kScrollRows;
    const bool showNotice = !notice.empty() && (noticeShowing || !ownRow || status.empty());
    const std::wstring& text = showNotice ? notice : status;
    const int room = std::min(columns() - 1, static_cast<int>(text.size()));
    if (room <= 0) return;
    if (showNotice) attron(A_BOLD);
    mvaddnwstr(y, 0, text.c_str(), room);
    if (showNotice) attroff(A_BOLD);
  }

  void drawEnlargeRequest() {
    erase();
    const std::string text = "Please enlarge this terminal to at least 80 columns by 24 rows (it has " +
                             std::to_string(columns()) + " by " + std::to_string(rows()) + ").";
    const auto width = static_cast<std::size_t>(std::max(1, columns() - 1));
    int y = 0;
    std::size_t at = 0;
    while (at < text.size() && y < rows()) {
      std::size_t n = std::min(width, text.size() - at);
      if (at + n < text.size()) {  // break between words where the line has a blank
        const std::size_t blank = text.rfind(' ', at + n);
        if (blank != std::string::npos && blank > at) n = blank - at;
      }
      mvaddnstr(y++, 0, text.c_str() + at, static_cast<int>(n));
      at += n;
      while (at < text.size() && text[at] == ' ') ++at;
    }
    curs_set(0);
  }

  bool rowBlank(int r) const {
    const auto* p = wanted.cells.data() + (r - 1) * Screen::kColumns;
    return std::all_of(p, p + Screen::kColumns, [](std::uint8_t b) { return b == ' '; });
  }

  // Draws what differs from what the terminal holds; everything when `full`.
  void paint(bool full) {
    if (tooSmall()) {
      if (!askedToEnlarge || full) drawEnlargeRequest();
      askedToEnlarge = true;
      drawnValid = false;
      refresh();
      return;
    }
    if (askedToEnlarge || full || !drawnValid) {
      erase();
      askedToEnlarge = false;
      full = true;
    }
    // Below the screen when the terminal has a 25th row; else over an empty
    // bottom row, until the station writes there.
    const bool ownRow = rows() > Screen::kScrollRows;
    for (int r = 1; r <= Screen::kScrollRows; ++r) {
      const bool changed =
          full || std::memcmp(drawn.data() + (r - 1) * Screen::kColumns,
                              wanted.cells.data() + (r - 1) * Screen::kColumns, Screen::kColumns) != 0;
      const bool overlayChanged = r == Screen::kScrollRows && !ownRow && noticeChanged;
      if (!changed && !overlayChanged) continue;
      drawRow(r);
      if (r == Screen::kScrollRows && !ownRow && !notice.empty() && rowBlank(r)) drawNotice(r - 1);
    }
    if (ownRow && (full || noticeChanged)) drawNotice(Screen::kScrollRows);
    noticeChanged = false;
    drawnValid = true;
    const int y = std::clamp(wanted.row, 1, Screen::kScrollRows) - 1;
    const int x = std::clamp(wanted.column, 1, Screen::kColumns) - 1;
    curs_set(wanted.cursorShown ? 1 : 0);
    move(y, x);
    refresh();
  }

  // The notice's turns for the row as wide as it is now, from the first.
  void splitNotice() {
    noticeParts = noticeTurns(noticeWhole, columns() - 1);
    noticeTurn = 0;
    notice = noticeParts.empty() ? std::wstring() : noticeParts.front();
    noticeChanged = true;
  }

  // A turn has had its time: the next turn, or the row back to the status.
  // A notice that keeps the row (no status to give it back to) goes round.
  void noticeTimeUp() {
    const bool keepsRow = rows() <= Screen::kScrollRows || status.empty();
    if (noticeTurn + 1 < noticeParts.size() || (keepsRow && noticeParts.size() > 1)) {
      noticeTurn = (noticeTurn + 1) % noticeParts.size();
      notice = noticeParts[noticeTurn];
      noticeChanged = true;
      noticeTimer.start();
      paint(false);
      return;
    }
    if (!noticeShowing) return;
    noticeShowing = false;
    if (!status.empty()) {
      noticeChanged = true;
      paint(false);
    }
  }

  void resized() {
    struct winsize ws{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
      resizeterm(ws.ws_row, ws.ws_col);
    }
    if (!noticeWhole.empty()) splitNotice();
    clearok(curscr, TRUE);
    paint(true);
  }

  void flush(std::vector<std::string>& keys) {
    if (pending.empty()) return;
    decodeInput(pending, keys);
    pending.clear();
  }

  // Whether a key, a signal or a hang-up waits: one call, where reading each
  // source would be two at every step boundary, and a busy run mode has a
  // hundred boundaries a second. ncurses holds no input of its own between
  // calls: every read of keys goes on until it has none. Between two sleeps
  // of the program (a batch of sounds handed over in a few microseconds) the
  // terminal is looked at once every couple of milliseconds; after input woke
  // the program at once.
  bool anythingWaiting() {
    const auto now = std::chrono::steady_clock::now();
    if (!mustLook && now - lookedAt < std::chrono::milliseconds(2)) return false;
    mustLook = false;
    lookedAt = now;
    struct pollfd set[] = {{STDIN_FILENO, POLLIN, 0}, {signals.readFd(), POLLIN, 0}};
    return ::poll(set, 2, 0) != 0;
  }
  bool mustLook = true;
  std::chrono::steady_clock::time_point lookedAt{};

  void paintStatus(std::wstring text, std::chrono::steady_clock::time_point now) {
    status = std::move(text);
    statusWaiting.clear();
    statusPainted = now;
    if (noticeShowing && !notice.empty()) return;
    noticeChanged = true;
    paint(false);
  }

  void checkHangUp() {
    struct pollfd p = {STDIN_FILENO, POLLIN, 0};
    if (::poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) hungUp = true;
  }
};

CursesTerminal::CursesTerminal() {
  if (!haveTerminal()) throw std::runtime_error("standard input and output must be a terminal");
  impl_ = std::make_unique<Impl>();
}

CursesTerminal::~CursesTerminal() = default;

void CursesTerminal::show(const Screen& screen) {
  impl_->wanted = screen;
  impl_->paint(false);
}

void CursesTerminal::notice(std::string_view line) {
  impl_->noticeWhole = noticeText(line);
  impl_->splitNotice();
  impl_->noticeShowing = true;
  impl_->noticeTimer.start();
  impl_->paint(false);
}

void CursesTerminal::status(std::string_view line) {
  Impl& t = *impl_;
  std::wstring text = noticeText(line);
  if (text == t.status) {
    t.statusWaiting.clear();
    return;
  }
  const auto now = std::chrono::steady_clock::now();
  const auto next = t.statusPainted + std::chrono::seconds(1);
  if (!t.status.empty() && now < next) {
    t.statusWaiting = std::move(text);
    if (!t.statusTimerSet) t.statusTimer.start(next - now);
    t.statusTimerSet = true;
    return;
  }
  t.paintStatus(std::move(text), now);
}

void CursesTerminal::readKeys(std::vector<std::string>& keys) {
  Impl& t = *impl_;
  if (!t.anythingWaiting()) return;
  if (t.signals.takeResize()) t.resized();
  wint_t ch = 0;
  int got;
  while ((got = get_wch(&ch)) != ERR) {
    if (got != KEY_CODE_YES) {
      t.pending.push_back(static_cast<char32_t>(ch));
      continue;
    }
    t.flush(keys);
    if (ch == KEY_RESIZE) {
      t.paint(true);
      continue;
    }
    const auto it = t.keyCodes.find(static_cast<int>(ch));
    if (it != t.keyCodes.end() && !it->second.empty()) keys.push_back(it->second);
  }
  t.flush(keys);
  t.checkHangUp();
}

void CursesTerminal::woke() { impl_->mustLook = true; }

void CursesTerminal::beep() { ::beep(); }

int CursesTerminal::quitSignal() {
  if (const int sig = impl_->signals.quitSignal()) return sig;
  return impl_->hungUp ? SIGHUP : 0;
}

std::vector<int> CursesTerminal::wakeFds() const { return {STDIN_FILENO, impl_->signals.readFd()}; }

SteadyTime CursesTerminal::nextChange() const { return std::min(impl_->noticeTimer.at, impl_->statusTimer.at); }

void CursesTerminal::timePassed() {
  Impl& t = *impl_;
  const auto now = std::chrono::steady_clock::now();
  if (t.statusTimer.expired(now)) {
    t.statusTimerSet = false;
    if (!t.statusWaiting.empty()) t.paintStatus(std::move(t.statusWaiting), now);
  }
  if (t.noticeTimer.expired(now)) t.noticeTimeUp();
}

}  // namespace cw
