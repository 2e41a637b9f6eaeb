#include "console/terminal/terminal.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "console/display.h"
#include "console/front_end.h"
#include "console/private/console_private.h"
#include "console/screen.h"
#include "console/terminal/cell_picture.h"
#include "console/terminal/escape_parser.h"
#include "console/terminal/terminfo_check.h"
#include "control/identity.h"
#include "control/text_catalogue.h"
#include "control/text_format.h"

namespace quennick {
namespace {

using Clock = std::chrono::steady_clock;
// Output at most about 60 times a second, as a display refresh would show it.
constexpr auto FrameInterval = std::chrono::milliseconds(16);
// The longest a key after an Escape waits for the program to act on the Escape: far more than
// the program needs to leave the menu, short enough that a busy program does not seem to hang.
constexpr auto EscapeActionWait = std::chrono::milliseconds(500);
constexpr auto BellInterval = std::chrono::milliseconds(250);
// The rows a terminal needs: rows 1 to 24 are all the program ever writes to. Row 25 lies
// outside the scrolling area and would hold only Ctrl+T's function-key labels, of which the
// program defines none; it is shown when the terminal has it. 80 x 24 is xterm's own size.
constexpr int RowsNeeded = ScrollRows;
constexpr std::uint8_t DarkGrey = 8;
// xterm's metaSendsEscape (private mode 1036): saved (XTSAVE) and set; reset and restored
// (XTRESTORE). Terminals without the mode ignore both.
constexpr const char* MetaSendsEscapeOn = "\x1b[?1036s\x1b[?1036h";
constexpr const char* MetaSendsEscapeRestore = "\x1b[?1036l\x1b[?1036r";

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
      .count();
}

// A resize of the terminal (SIGWINCH) comes to the terminal thread through this pipe. The signals
// that end the program never reach a handler here: they are blocked in every thread and taken by
// the one thread that asks for the end (platform.cpp).
int signal_pipe[2] = {-1, -1};
// Wakes the terminal thread when the program thread has something for it.
int wake_pipe[2] = {-1, -1};

constexpr std::array<int, 1> HandledSignals = {SIGWINCH};

void OnSignal(int number) {
  int saved = errno;
  auto byte = static_cast<unsigned char>(number);
  [[maybe_unused]] ssize_t written = write(signal_pipe[1], &byte, 1);
  errno = saved;
}

// A crash signal hands the terminal back before the program dies of it: the settings found at
// the first open and the terminal's own strings that leave the screen are kept ready here, since
// the handler may only use async-signal-safe calls (write, tcsetattr). It then raises the signal
// again under the handling found before, so that the status, a core dump and a sanitizer's
// report stay as they would have been.
constexpr std::array<int, 7> CrashSignals = {SIGABRT, SIGSEGV, SIGBUS, SIGFPE,
                                             SIGILL,  SIGTRAP, SIGSYS};
std::array<struct sigaction, CrashSignals.size()> crash_previous{};
termios found_settings{};
std::atomic<bool> settings_changed{false};  // the terminal is not as it was found
std::array<char, 256> leave_screen{};
std::atomic<std::size_t> leave_screen_length{0};  // 0 while the screen is not ours

void OnCrash(int number) {
  if (std::size_t length = leave_screen_length.exchange(0)) {
    [[maybe_unused]] ssize_t written = write(STDOUT_FILENO, leave_screen.data(), length);
  }
  if (settings_changed.exchange(false)) tcsetattr(STDIN_FILENO, TCSANOW, &found_settings);
  for (std::size_t i = 0; i < CrashSignals.size(); ++i) {
    if (CrashSignals[i] == number) sigaction(number, &crash_previous[i], nullptr);
  }
  raise(number);
}

// Keeps ready what a crash writes to leave the screen: attributes off, the cursor shown, the
// keypad's own mode and the screen as it was before the program.
void KeepLeaveScreen() {
  std::string bytes;
  for (const char* name : {"sgr0", "cnorm", "rmkx", "rmcup"}) {
    const char* text = tigetstr(name);
    if (text != nullptr && text != reinterpret_cast<char*>(-1)) bytes += text;
  }
  std::size_t length = std::min(bytes.size(), leave_screen.size());
  std::copy_n(bytes.data(), length, leave_screen.data());
  leave_screen_length = length;
}

void Wake() {
  char byte = 0;
  [[maybe_unused]] ssize_t written = write(wake_pipe[1], &byte, 1);
}

bool MakePipe(int (&fds)[2]) {
  if (pipe(fds) != 0) return false;
  for (int fd : fds) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  return true;
}

void ClosePipe(int (&fds)[2]) {
  for (int& fd : fds) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

// A text about the terminal's size: the size needed, and the one it has.
std::string WithSizes(std::string_view pattern) {
  return FormatText(pattern, {{"columns", std::to_string(Columns)},
                              {"rows", std::to_string(RowsNeeded)},
                              {"width", std::to_string(COLS)},
                              {"height", std::to_string(LINES)}});
}

void Drain(int fd) {
  char buffer[64];
  while (read(fd, buffer, sizeof buffer) > 0) {
  }
}

// Why terminfo cannot show the screen on the terminal that TERM names, in a phrase.
std::string UnusableTerminal() {
  const char* name = std::getenv("TERM");
  if (name == nullptr || *name == '\0') return std::string(text::TermNotSet);
  return FormatText(text::TerminalUnusable, {{"name", name}});
}

// Wide characters need a UTF-8 locale; the C locale would show them as question marks.
void UseUtf8Locale() {
  std::setlocale(LC_ALL, "");
  if (std::string_view(nl_langinfo(CODESET)) != "UTF-8") std::setlocale(LC_CTYPE, "C.UTF-8");
}

// The terminal's title while the program runs, and the one it had back at the end through
// xterm's title stack: CSI 22;0 t pushes the window and icon titles, OSC 2 sets the window's,
// CSI 23;0 t pops them. Only where the terminal has a title that it keeps on that stack: TERM
// xterm* or tmux*, screen* inside tmux (its old default TERM), or a terminfo status line that is
// an OSC title (rxvt, foot...). GNU screen sets its own title from OSC 2 but keeps no stack, so
// outside tmux screen* is left alone, as are the console and terminals without a title. Called
// with ncurses' terminal set up, so that terminfo answers for it.
bool TerminalKeepsTitles() {
  const char* term = std::getenv("TERM");
  const std::string_view name = term != nullptr ? term : "";
  if (name.starts_with("xterm") || name.starts_with("tmux")) return true;
  if (name.starts_with("screen")) return std::getenv("TMUX") != nullptr;
  const char* status_line = tigetstr("tsl");
  return status_line != nullptr && status_line != reinterpret_cast<char*>(-1) &&
         std::string_view(status_line).starts_with("\x1b]");
}

// Pushes the terminal's titles and shows the program's; false where the terminal keeps none.
bool ShowProgramTitle() {
  if (!TerminalKeepsTitles()) return false;
  std::fputs(("\x1b[22;0t\x1b]2;" + ProgramName + "\x07").c_str(), stdout);
  std::fflush(stdout);
  return true;
}

// Pops the titles that ShowProgramTitle pushed.
void RestoreTitle() {
  std::fputs("\x1b[23;0t", stdout);
  std::fflush(stdout);
}

// The terminal's colour for each of the 16 colours: the PC's order of blue, green and red bits
// differs from the terminal's order of red, green and blue.
constexpr std::array<short, 8> TerminalColour = {COLOR_BLACK,  COLOR_BLUE, COLOR_GREEN,
                                                 COLOR_CYAN,   COLOR_RED,  COLOR_MAGENTA,
                                                 COLOR_YELLOW, COLOR_WHITE};

// The terminal's key definitions that the parser takes before its built-in xterm forms.
std::vector<KeySequence> TerminalKeys() {
  struct Definition {
    const char* name;
    HostKey key;
    KeyModifiers modifiers;
  };
  std::vector<Definition> definitions = {
      {"kcuu1", HostKey::Up, {}},
      {"kcud1", HostKey::Down, {}},
      {"kcub1", HostKey::Left, {}},
      {"kcuf1", HostKey::Right, {}},
      {"khome", HostKey::Home, {}},
      {"kend", HostKey::End, {}},
      {"kpp", HostKey::PageUp, {}},
      {"knp", HostKey::PageDown, {}},
      {"kich1", HostKey::Insert, {}},
      {"kdch1", HostKey::Delete, {}},
      {"kcbt", HostKey::Tab, {.shift = true}},
      {"kent", HostKey::Enter, {}},
      {"ka1", HostKey::Home, {}},
      {"ka3", HostKey::PageUp, {}},
      {"kc1", HostKey::End, {}},
      {"kc3", HostKey::PageDown, {}},
  };
  constexpr std::array<HostKey, 12> FunctionKeys = {
      HostKey::F1, HostKey::F2, HostKey::F3, HostKey::F4,  HostKey::F5,  HostKey::F6,
      HostKey::F7, HostKey::F8, HostKey::F9, HostKey::F10, HostKey::F11, HostKey::F12};
  std::array<std::string, 12> function_names;
  for (int n = 1; n <= 12; ++n) {
    function_names[n - 1] = "kf" + std::to_string(n);
    definitions.push_back({function_names[n - 1].c_str(), FunctionKeys[n - 1], {}});
  }
  // ncurses' extended names for modified cursor keys: the digit is the xterm modifier.
  struct Base {
    const char* name;
    HostKey key;
  };
  constexpr std::array<Base, 10> Bases = {{{"kLFT", HostKey::Left},
                                           {"kRIT", HostKey::Right},
                                           {"kUP", HostKey::Up},
                                           {"kDN", HostKey::Down},
                                           {"kHOM", HostKey::Home},
                                           {"kEND", HostKey::End},
                                           {"kPRV", HostKey::PageUp},
                                           {"kNXT", HostKey::PageDown},
                                           {"kIC", HostKey::Insert},
                                           {"kDC", HostKey::Delete}}};
  std::vector<std::string> modified_names;
  modified_names.reserve(Bases.size() * 6);
  for (const Base& base : Bases) {
    for (int modifier = 2; modifier <= 7; ++modifier) {
      modified_names.push_back(base.name + std::to_string(modifier));
      definitions.push_back(
          {modified_names.back().c_str(), base.key, XtermModifiers(modifier - 1)});
    }
  }
  std::vector<KeySequence> keys;
  for (const Definition& definition : definitions) {
    const char* bytes = tigetstr(definition.name);
    if (bytes == nullptr || bytes == reinterpret_cast<char*>(-1)) continue;
    // Only escape sequences need the table; single bytes (kbs) are read as they are.
    if (bytes[0] != '\x1b' || bytes[1] == '\0') continue;
    keys.push_back({bytes, definition.key, definition.modifiers});
  }
  return keys;
}

// The back end as the program thread sees it. Open and Restore are carried out by the terminal
// thread, since ncurses may be used from one thread only; the program thread waits for them.
class TerminalDisplay : public DisplayBackEnd {
 public:
  bool Open() override { return Ask(open_asked_, open_answered_, &open_result_); }
  void ScreenChanged() override {
    if (!changed.exchange(true)) Wake();
  }
  void Bell() override {
    if (bells.fetch_add(1) == 0) Wake();
  }
  void Restore() override { Ask(restore_asked_, restore_answered_, nullptr); }

  // Terminal thread: carries out what was asked.
  template <typename OpenAction, typename RestoreAction>
  void Serve(OpenAction open, RestoreAction restore) {
    std::lock_guard lock(lock_);
    if (open_asked_) {
      open_asked_ = false;
      open_result_ = open();
      open_answered_ = true;
    }
    if (restore_asked_) {
      restore_asked_ = false;
      restore();
      restore_answered_ = true;
    }
    answered_.notify_all();
  }

  std::atomic<bool> changed{false};
  std::atomic<int> bells{0};  // rung and not yet sent, each its own
  std::atomic<bool> program_done{false};

 private:
  bool Ask(bool& asked, bool& answered, bool* result) {
    std::unique_lock lock(lock_);
    asked = true;
    answered = false;
    Wake();
    answered_.wait(lock, [&] { return answered; });
    return result ? *result : true;
  }

  std::mutex lock_;
  std::condition_variable answered_;
  bool open_asked_ = false, open_answered_ = false, open_result_ = false;
  bool restore_asked_ = false, restore_answered_ = false;
};

// The terminal thread's side: ncurses, the input bytes and what the terminal shows.
class Terminal {
 public:
  explicit Terminal(TerminalDisplay& display) : display_(display) {}

  // Why the user ended the program before the grid was ever shown; empty when it was.
  const std::string& NeverShown() const { return never_shown_; }

  bool Open() {
    if (!found_kept_ && tcgetattr(STDIN_FILENO, &found_settings) == 0) found_kept_ = true;
    // ncurses keeps memory of a failed newterm, so the entry is checked first on its own.
    if (TerminfoCanShowScreen()) screen_ = newterm(nullptr, stdout, stdin);
    if (screen_ == nullptr) {
      if (!said_unusable_) {
        std::fputs(FormatText(text::ProblemLine, {{"problem", UnusableTerminal()}}).c_str(),
                   stderr);
        said_unusable_ = true;
      }
      return false;
    }
    set_term(screen_);
    raw();
    noecho();
    nonl();
    meta(stdscr, TRUE);
    keypad(stdscr, TRUE);  // the cursor keys send what terminfo says they do
    typeahead(-1);         // input is ours to read; ncurses must not look at it
    curs_set(0);
    settings_changed = found_kept_;
    KeepLeaveScreen();
    title_shown_ = ShowProgramTitle();
    if (has_colors()) {
      start_color();
      colour_ = true;
      bright_colours_ = COLORS >= 16;
      // Bright colours are bold on 8 colours, but bold black is black on many terminals: dark
      // grey is then dim white where the terminal can dim.
      dim_grey_ = !bright_colours_ && (termattrs() & A_DIM) != 0;
      for (short c = 0; c < 16; ++c) {
        short terminal = TerminalColour[c & 7];
        if (c >= 8 && bright_colours_) terminal = static_cast<short>(terminal + 8);
        if (c == DarkGrey && dim_grey_) terminal = COLOR_WHITE;
        init_pair(static_cast<short>(c + 1), terminal, COLOR_BLACK);
      }
    }
    // Alt plus a key as Escape and the key, which the parser reads as Alt: xterm's default
    // sends it as an 8-bit character instead ("á" for Alt+A). The setting found is saved first.
    putp(MetaSendsEscapeOn);
    std::fflush(stdout);  // putp writes through standard output, not ncurses' own buffer
    parser_ = EscapeParser{};
    parser_.terminal_keys = TerminalKeys();
    open_ = true;
    input_open_ = true;
    Layout();
    return true;
  }

  void Close() {
    if (!open_) return;
    open_ = false;
    // The saved setting back; off where the terminal keeps no saved settings.
    putp(MetaSendsEscapeRestore);
    std::fflush(stdout);
    endwin();
    leave_screen_length = 0;
    settings_changed = false;
    delscreen(screen_);
    screen_ = nullptr;
    std::fflush(stdout);
    if (std::exchange(title_shown_, false)) RestoreTitle();
    TakeKeysAfterClose();
  }

  // The terminal's own settings again, as endwin left them, once keys are no longer read.
  void EndKeysAfterClose() {
    if (!keys_after_close_) return;
    keys_after_close_ = false;
    tcsetattr(STDIN_FILENO, TCSADRAIN, &settings_after_close_);
    settings_changed = false;
  }

  // The loop of the terminal thread, until the program thread has ended.
  void Run() {
    auto last_frame = Clock::now() - FrameInterval;
    for (;;) {
      display_.Serve([this] { return Open(); }, [this] { Close(); });
      if (display_.program_done) {
        EndKeysAfterClose();
        return;
      }
      int timeout_ms = -1;
      if (open_ && display_.bells > 0) {
        // One bell at a time, far enough apart that xterm, which by default drops a bell that
        // comes within 200 ms of the last, rings each.
        auto now = Clock::now();
        if (now >= next_bell_) {
          --display_.bells;
          beep();
          next_bell_ = now + BellInterval;
        }
        if (display_.bells > 0) {
          timeout_ms = static_cast<int>(
              std::chrono::ceil<std::chrono::milliseconds>(next_bell_ - now).count());
        }
      }

      if (open_ && !too_small_ && display_.changed) {
        auto due = last_frame + FrameInterval;
        auto now = Clock::now();
        if (now >= due) {
          display_.changed = false;
          Present(false);
          last_frame = now;
        } else {
          int frame_ms =
              static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(due - now).count());
          if (timeout_ms < 0 || frame_ms < timeout_ms) timeout_ms = frame_ms;
        }
      }
      std::int64_t parser_wait = ParserWaitMs(parser_, NowMs());
      if (parser_wait >= 0 && (timeout_ms < 0 || parser_wait < timeout_ms)) {
        timeout_ms = static_cast<int>(parser_wait);
      }

      pollfd fds[3] = {
          {wake_pipe[0], POLLIN, 0}, {signal_pipe[0], POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
      nfds_t count = (open_ || keys_after_close_) && input_open_ ? 3 : 2;
      if (poll(fds, count, timeout_ms) < 0) {
        if (errno != EINTR) {
          // Nothing can be waited for any more: the program is asked to end, and the loop
          // stays to carry out its Restore.
          RequestEnd();
          input_open_ = false;
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        continue;
      }
      if (fds[0].revents & POLLIN) Drain(wake_pipe[0]);
      if (fds[1].revents & POLLIN) TakeSignals();
      if (count == 3 && fds[2].revents) ReadInput(fds[2].revents);
      Deliver(ParseInput(parser_, {}, NowMs()));
    }
  }

 private:
  // The program may still wait for a key on the normal screen once the display has been handed
  // back (the fatal report's prompt): the keys are read unechoed, one at a time, until it ends.
  void TakeKeysAfterClose() {
    if (display_.program_done || !input_open_) return;
    if (tcgetattr(STDIN_FILENO, &settings_after_close_) != 0) return;
    termios keys = settings_after_close_;
    keys.c_lflag &= ~tcflag_t(ICANON | ECHO);
    keys.c_cc[VMIN] = 1;
    keys.c_cc[VTIME] = 0;
    settings_changed = found_kept_;
    if (tcsetattr(STDIN_FILENO, TCSADRAIN, &keys) != 0) return;
    keys_after_close_ = true;
    too_small_ = false;
  }

  void TakeSignals() {
    unsigned char numbers[16];
    ssize_t n;
    while ((n = read(signal_pipe[0], numbers, sizeof numbers)) > 0) {
      if (open_) Resize();
    }
  }

  void ReadInput(short events) {
    if (events & POLLIN) {
      char bytes[4096];
      ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
      if (n > 0) {
        Deliver(ParseInput(parser_, std::string_view(bytes, static_cast<std::size_t>(n)), NowMs()));
        return;
      }
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    }
    // The terminal has gone: nobody is left to answer the program, so it ends.
    input_open_ = false;
    RequestEnd();
  }

  void Deliver(const std::vector<Key>& keys) {
    for (std::size_t i = 0; i < keys.size(); ++i) {
      Key key = keys[i];
      // While the terminal is too small the user cannot see what a key would act on; only
      // Ctrl+C, which the request offers, ends the program.
      if (!too_small_) {
        KeyDown(key);
        // A lone Escape is known only by the key that follows it, so both come at once. An
        // extended key after it waits until the program has acted on the Escape and waits for
        // input again, as it would have in the window: then it meets the trap states that the
        // Escape left (the menu's exit disarms the function keys first). A program that does
        // not come back to a wait for keys gets the key after EscapeActionWait.
        if (key == Char(27) && i + 1 < keys.size() && keys[i + 1].character == 0) {
          WaitUntilProgramWaits(EscapeActionWait);
        }
      } else if (key.character == 3) {
        if (!grid_shown_) {
          never_shown_ = WithSizes(text::TerminalNeverLarge);
        }
        RequestEnd();
      }
    }
  }

  void Resize() {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
      resize_term(size.ws_row, size.ws_col);
    }
    Layout();
  }

  // Shows the grid when it fits the terminal, the request to enlarge it when not.
  void Layout() {
    too_small_ = LINES < RowsNeeded || COLS < Columns;
    werase(stdscr);
    if (too_small_) {
      attrset(A_BOLD);
      int row = ShowWrapped(0, WithSizes(text::TerminalTooSmall));
      attrset(A_NORMAL);
      ShowWrapped(row, text::CtrlCEnds);
      wnoutrefresh(stdscr);
      doupdate();
      return;
    }
    grid_shown_ = true;
    clearok(curscr, TRUE);
    Present(true);
  }

  // Writes `text` from the start of `row`, broken between words to fit the terminal's width;
  // returns the row after it.
  int ShowWrapped(int row, std::string_view text) {
    while (!text.empty() && row < LINES) {
      std::size_t width = static_cast<std::size_t>(std::max(COLS, 1));
      std::size_t length = text.size();
      if (length > width) {
        std::size_t space = text.rfind(' ', width);
        length = space == std::string_view::npos || space == 0 ? width : space;
      }
      mvaddnstr(row, 0, text.data(), static_cast<int>(length));
      text.remove_prefix(length);
      while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
      ++row;
    }
    return row;
  }

  // Copies what changed on the screen model to the terminal. A drawn line's picture depends on
  // the pixels around its cell, so the cells next to the damage are looked at again too.
  void Present(bool everything) {
    std::array<CellPicture, Rows * Columns> pictures;
    int first_row = 1, last_row = 0, first_column = 1, last_column = 0;
    TakeScreen([&](const ScreenView& view) {
      PixelRect area = everything ? PixelRect{0, 0, ScreenWidth, ScreenHeight} : view.damage;
      if (area.Empty()) return;
      first_row = std::max(1, area.y0 / 8);
      last_row = std::min({Rows, LINES, (area.y1 - 1) / 8 + 2});
      first_column = std::max(1, area.x0 / 8);
      last_column = std::min(Columns, (area.x1 - 1) / 8 + 2);
      for (int row = first_row; row <= last_row; ++row) {
        for (int column = first_column; column <= last_column; ++column) {
          pictures[(row - 1) * Columns + column - 1] = PictureOfCell(view, row, column);
        }
      }
    });
    for (int row = first_row; row <= last_row; ++row) {
      for (int column = first_column; column <= last_column; ++column) {
        std::size_t at = (row - 1) * Columns + column - 1;
        if (!everything && pictures[at] == shown_[at]) continue;
        shown_[at] = pictures[at];
        Draw(row, column, pictures[at]);
      }
    }
    wnoutrefresh(stdscr);
    doupdate();
  }

  void Draw(int row, int column, const CellPicture& picture) {
    wchar_t text[2] = {static_cast<wchar_t>(picture.character), L'\0'};
    if (wcwidth(text[0]) != 1) text[0] = L'?';
    attr_t attributes = picture.reverse ? A_REVERSE : A_NORMAL;
    if (picture.underline) attributes |= A_UNDERLINE;
    if (picture.colour == DarkGrey && dim_grey_) {
      attributes |= A_DIM;
    } else if (picture.colour >= 8 && !bright_colours_) {
      attributes |= A_BOLD;
    }
    short pair = colour_ ? static_cast<short>(picture.colour + 1) : 0;
    cchar_t cell;
    setcchar(&cell, text, attributes, pair, nullptr);
    mvwadd_wch(stdscr, row - 1, column - 1, &cell);
  }

  TerminalDisplay& display_;
  SCREEN* screen_ = nullptr;
  bool open_ = false;
  bool said_unusable_ = false;
  bool found_kept_ = false;   // found_settings holds the terminal's settings before the first open
  bool title_shown_ = false;  // the terminal's titles pushed, to be popped at the close
  bool input_open_ = false;
  bool keys_after_close_ = false;
  termios settings_after_close_{};
  bool too_small_ = false;
  bool grid_shown_ = false;        // the grid has been on the terminal once
  Clock::time_point next_bell_{};  // the earliest the next bell may go out
  std::string never_shown_;        // why the user ended before it ever was
  bool colour_ = false;
  bool bright_colours_ = false;
  bool dim_grey_ = false;
  EscapeParser parser_;
  std::array<CellPicture, Rows * Columns> shown_{};
};

}  // namespace

std::string TerminalProblem() {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    return std::string(text::NotATerminal);
  }
  if (!TerminfoCanShowScreen()) return UnusableTerminal();
  return {};
}

namespace {

// Owns the pipes, the signal handlers (resize and crash) and both sides of the terminal for one
// run.
class TerminalFrontEnd final : public FrontEnd {
 public:
  TerminalFrontEnd() {
    // Installed before ncurses starts, so that ncurses leaves the resize to us.
    for (std::size_t i = 0; i < HandledSignals.size(); ++i) {
      struct sigaction action {};
      action.sa_handler = OnSignal;
      sigemptyset(&action.sa_mask);
      action.sa_flags = SA_RESTART;
      sigaction(HandledSignals[i], &action, &previous_[i]);
    }
    for (std::size_t i = 0; i < CrashSignals.size(); ++i) {
      struct sigaction action {};
      action.sa_handler = OnCrash;
      sigemptyset(&action.sa_mask);
      action.sa_flags = SA_NODEFER;
      sigaction(CrashSignals[i], &action, &crash_previous[i]);
    }
  }
  ~TerminalFrontEnd() override {
    terminal_.Close();
    terminal_.EndKeysAfterClose();
    for (std::size_t i = 0; i < HandledSignals.size(); ++i) {
      sigaction(HandledSignals[i], &previous_[i], nullptr);
    }
    for (std::size_t i = 0; i < CrashSignals.size(); ++i) {
      sigaction(CrashSignals[i], &crash_previous[i], nullptr);
    }
    ClosePipe(signal_pipe);
    ClosePipe(wake_pipe);
  }
  TerminalFrontEnd(const TerminalFrontEnd&) = delete;
  TerminalFrontEnd& operator=(const TerminalFrontEnd&) = delete;

  DisplayBackEnd& Display() override { return display_; }
  void Serve() override { terminal_.Run(); }
  void ProgramDone() override {
    display_.program_done = true;
    Wake();
  }
  std::string NeverShown() const override { return terminal_.NeverShown(); }

 private:
  TerminalDisplay display_;
  Terminal terminal_{display_};
  std::array<struct sigaction, HandledSignals.size()> previous_{};
};

}  // namespace

std::unique_ptr<FrontEnd> OpenTerminal() {
  UseUtf8Locale();
  if (!MakePipe(signal_pipe) || !MakePipe(wake_pipe)) {
    ClosePipe(signal_pipe);
    ClosePipe(wake_pipe);
    return nullptr;
  }
  return std::make_unique<TerminalFrontEnd>();
}

}  // namespace quennick
