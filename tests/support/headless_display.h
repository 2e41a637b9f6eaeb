#pragma once
// The headless back end: the real screen model and keyboard without a device. Keys are pressed
// as a user would press them (through the interception, at the moment of the call); the screen
// is read back as pixels and as the text of each cell.
#include <atomic>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>

#include "console/display.h"
#include "control/key.h"
#include "support/temp_dir.h"

namespace quennick::testing {

class HeadlessDisplay : public DisplayBackEnd {
 public:
  bool Open() override { return open_ok; }
  void Bell() override { ++bells; }
  void Restore() override { ++restores; }

  bool open_ok = true;
  std::atomic<int> bells{0};
  std::atomic<int> restores{0};
};

// Keys as a user presses them.
void Press(Key key);
void Type(std::string_view characters);

// The screen as a user sees it. A cell whose pixels are not its character reads as '\x7f'.
std::string RowText(int row);
std::string TextAt(int row, int column, int length);
int ColourAt(int row, int column);  // the colour of the character written there
int PixelAt(int x, int y);
// Every pixel of the screen, row after row.
std::string ScreenPixels();
// The whole screen as a terminal pictures it: 25 lines of up to 80 cells in UTF-8, each without
// its trailing blanks and ended by '\n'.
// A cell shows its character, the line editor's mark as a block and drawn lines as box-drawing
// characters (terminal/cell_picture.h).
std::string ScreenText();
// The colour of each cell's picture in the same layout: a hex digit 0 to F, '.' for an empty
// cell.
std::string ScreenColours();

// Writes the screen as a PNG picture.
void WriteScreenPicture(const std::filesystem::path& path);

// A fresh program run on the headless display in a temporary directory of its own, which is
// the current directory until the run is destroyed. Start() runs RunProgram on its own thread.
class ProgramRun {
 public:
  ProgramRun();
  ~ProgramRun();
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  const std::filesystem::path& Directory() const { return directory_.Path(); }
  // Writes `bytes` to a file of the run's directory.
  void WriteFile(const std::string& name, std::string_view bytes) const;
  std::string ReadFile(const std::string& name) const;
  void Start();
  // Waits until the program waits for a key with nothing left to do; fails the test otherwise.
  void Settle();
  // Waits for the program to end; returns its exit status, or -1 when it has not ended in time.
  int Finish();
  bool Running() const { return thread_.joinable() && !done_; }

  HeadlessDisplay display;

 private:
  TempDir directory_;
  std::thread thread_;
  std::atomic<bool> done_{false};
  std::atomic<int> status_{-1};
};

// A key at a key prompt, which the fresh start answers with the menu: its title is checked.
void AnswerIntoTheMenu(ProgramRun& run);
// From the menu: Escape, then a key at the closing screen; returns the exit status.
int LeaveByEscape(ProgramRun& run);

// Resets every subsystem as a new run of the program finds it (settings, channels, the error
// handler, key traps, console, keyboard, the screen model) and wires in `display`, or the null
// display for nullptr, and a serial line that records nothing.
void ResetAll(HeadlessDisplay* display = nullptr);

}  // namespace quennick::testing
