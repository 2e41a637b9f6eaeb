/*
 * Drives the real keyboard and screen model from tests and can run the whole program on a second
 * thread. Keys go in through KeyDown, and the readers copy what they need out of the view that
 * PeekScreen lends to their callback. A ProgramRun resets every subsystem first, then Start
 * launches the program, Settle waits until it wants a key, and Finish collects the exit status. A
 * listener registered at start-up saves a screen picture for failed tests.
 */
#include "support/headless_display.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "console/console.h"
#include "console/keyboard.h"
#include "console/private/console_private.h"
#include "console/screen.h"
#include "console/terminal/cell_picture.h"
#include "control/errors.h"
#include "control/identity.h"
#include "control/key_trap.h"
#include "modem/channel.h"
#include "program/startup.h"
#include "screen_png.h"
#include "settings/settings.h"
#include "support/simulated_serial.h"

namespace quennick::testing {

void Press(Key key) {
  KeyDown(key);
}

void Type(std::string_view characters) {
  // The cast keeps bytes above 127 positive: '\xE1' becomes 225, not a negative number where char
  // is signed.
  for (char c : characters) KeyDown(Char(static_cast<std::uint8_t>(c)));
}

std::string RowText(int row) {
  return TextAt(row, 1, Columns);
}

// The range is cut at the last column, so the result can be shorter than `length`: with 80
// columns, column 79 and length 5 give two characters.
std::string TextAt(int row, int column, int length) {
  std::string text;
  PeekScreen([&](const ScreenView& view) {
    for (int c = column; c < column + length && c <= Columns; ++c) {
      text +=
          view.CellShowsCharacter(row, c) ? static_cast<char>(view.Cell(row, c).character) : '\x7f';
    }
  });
  return text;
}

int ColourAt(int row, int column) {
  int colour = -1;
  PeekScreen([&](const ScreenView& view) { colour = view.Cell(row, column).colour; });
  return colour;
}

int PixelAt(int x, int y) {
  int colour = -1;
  PeekScreen([&](const ScreenView& view) { colour = view.Pixel(x, y); });
  return colour;
}

std::string ScreenPixels() {
  std::string pixels;
  PeekScreen(
      [&](const ScreenView& view) { pixels.assign(view.pixels.begin(), view.pixels.end()); });
  return pixels;
}

namespace {

// Encodes in one to three bytes, so `c` must lie below 0x10000. For example, U+2588 becomes E2 96
// 88.
void AppendUtf8(std::string& text, char32_t c) {
  if (c < 0x80) {
    text += static_cast<char>(c);
  } else if (c < 0x800) {
    text += static_cast<char>(0xC0 | (c >> 6));
    text += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    text += static_cast<char>(0xE0 | (c >> 12));
    text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Every cell's picture, row after row, with `cell` appending each one to the text.
template <typename Show>
std::string EveryCell(Show cell) {
  std::string text;
  PeekScreen([&](const ScreenView& view) {
    for (int row = 1; row <= Rows; ++row) {
      for (int column = 1; column <= Columns; ++column) {
        cell(text, PictureOfCell(view, row, column));
      }
      text += '\n';
    }
  });
  return text;
}

}  // namespace

std::string ScreenText() {
  std::string cells = EveryCell(
      [](std::string& out, const CellPicture& picture) { AppendUtf8(out, picture.character); });
  // Blanks at the end of a line are dropped, so that a test's literal needs none.
  std::string trimmed;
  // Working on bytes is enough here: each byte of a multi-byte UTF-8 character is 0x80 or above,
  // so none can pass for a blank or a newline.
  for (char c : cells) {
    if (c == '\n') {
      while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
    }
    trimmed += c;
  }
  return trimmed;
}

std::string ScreenColours() {
  return EveryCell([](std::string& text, const CellPicture& picture) {
    // Only a picture equal to the default one counts as empty; a blank that differs from it in
    // colour still shows its digit.
    bool empty = picture == CellPicture{};
    text += empty ? '.' : "0123456789ABCDEF"[picture.colour & 15];
  });
}

namespace {

// Writes a picture of the screen for every failed test that used the console.
class PictureOnFailure : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo& info) override {
    if (!info.result()->Failed()) return;
    const char* dir = std::getenv("QUENNICK_ARTIFACTS");
    std::filesystem::path base = dir ? dir : std::filesystem::temp_directory_path();
    std::filesystem::create_directories(base);
    std::string name = std::string(info.test_suite_name()) + "." + info.name() + ".png";
    // Parameterised tests have slashes in their names, which the path would take for directories:
    // "All/Menu.Opens/0.png" becomes "All_Menu.Opens_0.png".
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    WriteScreenPicture(base / name);
    std::printf("screen picture: %s\n", (base / name).c_str());
  }
};

// The initialiser runs before main, so no test program has to register the listener itself. The
// listener list takes ownership of the object.
const bool picture_listener_added = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new PictureOnFailure);
  return true;
}();

}  // namespace

void WriteScreenPicture(const std::filesystem::path& path) {
  std::string png = ScreenPng(ScreenWidth, ScreenHeight);
  std::ofstream(path, std::ios::binary).write(png.data(), static_cast<std::streamsize>(png.size()));
}

void ResetAll(HeadlessDisplay* display) {
  ResetProgramState();
  ResetConsole();
  ResetKeyboard();
  ScreenClear();
  UseDisplay(display);
  UseQuietSerial();
}

ProgramRun::ProgramRun() {
  // The members are already built here, so the temporary directory is the current one when the
  // subsystems are reset.
  ResetAll(&display);
}

ProgramRun::~ProgramRun() {
  // Destroying a joinable std::thread would end the process, so a program still running is asked
  // to end and then joined. The display is unwired only after that, while it still exists.
  if (thread_.joinable()) {
    RequestEnd();
    thread_.join();
  }
  UseDisplay(nullptr);
}

void ProgramRun::WriteFile(const std::string& name, std::string_view bytes) const {
  directory_.WriteFile(name, bytes);
}

std::string ProgramRun::ReadFile(const std::string& name) const {
  return directory_.ReadFile(name);
}

void ProgramRun::Start() {
  thread_ = std::thread([this] {
    // The status is stored before the flag, so a thread that sees `done_` set reads the final
    // status.
    status_ = RunProgram();
    done_ = true;
  });
}

void ProgramRun::Settle() {
  // A failed ASSERT returns from Settle alone; the calling helper carries on with its next step.
  ASSERT_TRUE(WaitUntilProgramWaits(std::chrono::seconds(10)))
      << "the program did not come to wait for a key";
}

int ProgramRun::Finish() {
  // Polls for about ten seconds (1000 times 10 ms). After a timeout the thread stays joinable for
  // the destructor to end; after a success it is joined, so Finish must not be called again.
  for (int i = 0; i < 1000 && !done_; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (!done_) return -1;
  thread_.join();
  return status_;
}

void AnswerIntoTheMenu(ProgramRun& run) {
  Press(Char(' '));
  run.Settle();
  EXPECT_EQ(TextAt(4, 27, static_cast<int>(ProgramName.size())), ProgramName);
}

int LeaveByEscape(ProgramRun& run) {
  Press(Char(27));
  // The closing screen must be waiting before the next key is pressed, so that the blank is the
  // answer to it.
  run.Settle();
  Press(Char(' '));  // ends the closing screen
  return run.Finish();
}

}  // namespace quennick::testing
