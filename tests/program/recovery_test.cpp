// Error recovery, the fatal report and the endings, through the whole program on the headless
// display with the simulated serial line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

#include "console/display.h"
#include "control/identity.h"
#include "control/key.h"
#include "support/headless_display.h"
#include "support/simulated_serial.h"

namespace quennick {
namespace {

using testing::ColourAt;
using testing::Press;
using testing::SimulatedDevice;
using testing::TextAt;
using testing::Type;

std::string BankFile(const std::string& port) {
  return "\"\",\"5551234\",\"12345678\",\"9999\",\"" + port + "\",\"ATL3M2\"\r\n";
}

constexpr const char* SetupPrompt = "Enter Your Bank's Telephone Number? ";
constexpr const char* KeyPrompt = " Press a key to continue";
// Row 3 after an error that opening the port met.
const std::string WithoutModem =
    "Without a modem, type the port TONE: (the sound card) or SIP: (a SIP account)";

// The run is made first, since its reset wires in the quiet serial back end, and ended before
// the simulated line goes.
void EndRun(testing::ProgramRun& run) {
  if (!run.Running()) return;
  RequestEnd();
  run.Finish();
}

class Recovery : public ::testing::Test {
 protected:
  void SetUp() override { Com1(); }
  void TearDown() override { EndRun(run); }
  SimulatedDevice& Com1() { return serial.Device("/dev/ttyS0"); }
  // Waits for the program, then expects `text` at row 1, column 1 in colour 2 and the key
  // prompt.
  void ExpectMessage(const std::string& text) {
    run.Settle();
    EXPECT_EQ(TextAt(1, 1, static_cast<int>(text.size()) + 1), text + " ");
    EXPECT_EQ(ColourAt(1, 1), 2);
    EXPECT_EQ(TextAt(22, 28, 24), KeyPrompt);
  }
  void ExpectSetupScreen() {
    run.Settle();
    EXPECT_EQ(TextAt(7, 12, 36), SetupPrompt);
  }
  void ExpectMenu() {
    run.Settle();
    EXPECT_EQ(TextAt(4, 27, static_cast<int>(ProgramName.size())), ProgramName);
  }

  testing::ProgramRun run;
  testing::SimulatedSerial serial;
};

struct MessageCase {
  const char* name;
  std::optional<std::string> port;  // nothing: no BANK.DAT
  const char* message;
  bool port_error = true;    // met by opening the port: row 3 names the ports without a modem
  bool stdout_full = false;  // standard output is /dev/full, which reports a write fault
};

// What a run shows: the first row's start, its colour, the key prompt, and after a key the
// setup screen's first prompt.
struct Shown {
  std::string message;
  int colour = -1;
  std::string prompt;
  std::string row_3;
  std::string setup;
};

Shown RunToTheSetup(const MessageCase& c) {
  testing::ProgramRun one;
  testing::SimulatedSerial line;
  line.Device("/dev/ttyS0").SetDsr(false);
  if (c.port) one.WriteFile("BANK.DAT", BankFile(*c.port));
  one.Start();
  one.Settle();
  Shown shown;
  shown.message = TextAt(1, 1, static_cast<int>(std::string(c.message).size()) + 1);
  shown.colour = ColourAt(1, 1);
  shown.prompt = TextAt(22, 28, 24);
  shown.row_3 = testing::RowText(3);
  Press(Char(' '));
  one.Settle();
  shown.setup = TextAt(7, 12, 36);
  EndRun(one);
  return shown;
}

TEST_F(Recovery, EachOfTheFiveMessagesIsFollowedByTheSetupScreen) {
  // clang-format off
  const MessageCase cases[] = {
      {"an empty port specification", "",                          "Modem Settings Incorrect"},
      {"no BANK.DAT",                 std::nullopt,                "File BANK.DAT Not Found", false},
      {"a third serial port",         "COM3:2400",                 "File Name Incorrect"},
      {"a modem without DSR",         "COM1:2400,N,8,1,OP110",     "Wrong Com Port or Inactive"},
      {"a device write fault",        "CONS:",                     "Device Fault or Speaker Setting Incorrect", true, true},
  };
  // clang-format on
  for (const MessageCase& c : cases) {
    SCOPED_TRACE(c.name);
    Shown shown;
    if (c.stdout_full) {
      // The console channel writes to standard output; the test's own output waits meanwhile.
      std::fflush(stdout);
      int kept = dup(STDOUT_FILENO);
      int full = open("/dev/full", O_WRONLY);
      ASSERT_GE(kept, 0);
      ASSERT_GE(full, 0);
      dup2(full, STDOUT_FILENO);
      close(full);
      shown = RunToTheSetup(c);
      std::fflush(stdout);
      dup2(kept, STDOUT_FILENO);
      close(kept);
    } else {
      shown = RunToTheSetup(c);
    }
    EXPECT_EQ(shown.message, std::string(c.message) + " ");
    EXPECT_EQ(shown.colour, 2);
    EXPECT_EQ(shown.prompt, KeyPrompt);
    EXPECT_EQ(shown.row_3.substr(0, WithoutModem.size()),
              c.port_error ? WithoutModem : std::string(WithoutModem.size(), ' '));
    EXPECT_EQ(shown.setup, SetupPrompt);
  }
}

// A first run with Enter at every prompt saves an empty port, which the setup's reopen refuses:
// its text again, the ports without a modem, and the setup again, as often as the port typed is
// refused by its text, until one opens.
TEST_F(Recovery, APortThatTheFirstRunsSetupCannotOpenLeadsBackToTheSetup) {
  ::testing::internal::CaptureStdout();
  run.Start();
  ExpectMessage("File BANK.DAT Not Found");
  Press(Char(' '));
  ExpectSetupScreen();
  for (int field = 0; field < 5; ++field) Press(Char(13));
  ExpectMessage("Modem Settings Incorrect");
  EXPECT_EQ(TextAt(3, 1, static_cast<int>(WithoutModem.size())), WithoutModem);
  EXPECT_EQ(run.ReadFile("BANK.DAT"), "\"\",\"\",\"\",\"\",\"\",\"\"\r\n");
  Press(Char(' '));
  ExpectSetupScreen();
  for (int field = 0; field < 3; ++field) Press(Char(13));
  Type("COM3:2400\r\r");
  ExpectMessage("File Name Incorrect");
  EXPECT_EQ(TextAt(3, 1, static_cast<int>(WithoutModem.size())), WithoutModem);
  Press(Char(' '));
  ExpectSetupScreen();
  for (int field = 0; field < 3; ++field) Press(Char(13));
  Type("MODEM.TXT\r\r");
  run.Settle();
  testing::AnswerIntoTheMenu(run);
  ExpectMenu();
  EXPECT_EQ(testing::LeaveByEscape(run), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << "no fatal report";
}

TEST_F(Recovery, ASecondTimeoutDuringTheSetupEndsWithTheFatalReportAndStatus0) {
  Com1().SetDsr(false);
  run.WriteFile("BANK.DAT", BankFile("COM1:2400,N,8,1,OP110"));
  ::testing::internal::CaptureStdout();
  run.Start();
  ExpectMessage("Wrong Com Port or Inactive");
  Press(Char(' '));
  ExpectSetupScreen();
  for (int field = 0; field < 5; ++field) Press(Char(13));  // saved; the port fails again
  run.Settle();
  const std::string report =
      "Device timeout in line No line number in module QUENNICK at address 0005:0005";
  std::string screen = testing::RowText(24) + testing::RowText(23) + testing::RowText(22);
  EXPECT_NE(screen.find(report), std::string::npos) << screen;
  EXPECT_EQ(testing::RowText(24).substr(0, 31), "Hit any key to return to system");
  EXPECT_FALSE(Com1().Dtr());
  EXPECT_TRUE(run.Running());
  Press(FunctionKey(5));  // disarmed: it answers the prompt like any key
  EXPECT_EQ(run.Finish(), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "\r\n" + report + "\r\n");
  EXPECT_EQ(run.display.restores, 1);
}

TEST_F(Recovery, AShortBankFileShowsItsTextAndTheSetupThenAMendedPortReachesTheMenu) {
  run.WriteFile("BANK.DAT", "\"\",\"5551234\"\r\n");
  run.Start();
  ExpectMessage("Input past end of file");
  Press(Char(' '));
  ExpectSetupScreen();
  Press(Char(13));
  Press(Char(13));
  Press(Char(13));
  Type("MODEM.TXT");
  Press(Char(13));
  Press(Char(13));
  run.Settle();
  testing::AnswerIntoTheMenu(run);
  EXPECT_EQ(testing::LeaveByEscape(run), 0);
}

TEST_F(Recovery, AMissingPortShowsItsTextAndTheSetupInsteadOfCycling) {
  run.WriteFile("BANK.DAT", BankFile("COM2:2400"));  // no device behind COM2
  run.Start();
  ExpectMessage("Device unavailable");
  Press(Char(' '));
  ExpectSetupScreen();
}

struct SaveCase {
  const char* name;
  const char* text;
  // Readies the run's directory; false when the machine does not allow it (no tmpfs mount).
  bool (*prepare)(const std::filesystem::path& directory, const std::string& bank_file);
};

// A small tmpfs at directory/disk holding BANK.DAT, which is where the program then runs.
bool MountDisk(const std::filesystem::path& directory, const std::string& bank_file) {
  std::filesystem::path disk = directory / "disk";
  std::filesystem::create_directory(disk);
  if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0) return false;
  std::ofstream(disk / "BANK.DAT", std::ios::binary) << bank_file;
  std::filesystem::current_path(disk);
  return true;
}

TEST_F(Recovery, F3SavingWhereItCannotWriteShowsTheTextThenTheMenuWithTheOldValues) {
  // clang-format off
  const SaveCase cases[] = {
      {"a read-only BANK.DAT", "Path/File access error",
       [](const std::filesystem::path& directory, const std::string& bank_file) {
         std::ofstream(directory / "BANK.DAT", std::ios::binary) << bank_file;
         return chmod((directory / "BANK.DAT").c_str(), 0444) == 0;
       }},
      {"a read-only file system", "Permission denied",
       [](const std::filesystem::path& directory, const std::string& bank_file) {
         return MountDisk(directory, bank_file) &&
                mount(nullptr, (directory / "disk").c_str(), nullptr, MS_REMOUNT | MS_RDONLY,
                      nullptr) == 0;
       }},
      {"a full file system", "Disk full",
       [](const std::filesystem::path& directory, const std::string& bank_file) {
         if (!MountDisk(directory, bank_file)) return false;
         std::ofstream filler("FILLER", std::ios::binary);
         std::string block(4096, 'x');
         while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
         }
         return true;
       }},
  };
  // clang-format on
  const std::string old_file = BankFile("COM1:2400");
  for (const SaveCase& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ProgramRun one;
    testing::SimulatedSerial line;
    line.Device("/dev/ttyS0");
    // Unmounted before the run's directory goes; a failed unmount is a disk that was not there.
    struct Unmount {
      const testing::ProgramRun& run;
      ~Unmount() {
        std::filesystem::current_path(run.Directory());
        umount2("disk", MNT_DETACH);
      }
    } unmount{one};
    if (!c.prepare(one.Directory(), old_file)) {
      std::cout << "skipped " << c.name << ": cannot mount a tmpfs here\n";
      continue;
    }
    one.Start();
    one.Settle();
    EXPECT_EQ(TextAt(4, 27, static_cast<int>(ProgramName.size())), ProgramName);
    Press(FunctionKey(3));
    one.Settle();
    EXPECT_EQ(TextAt(7, 12, 36), SetupPrompt);
    Type("777");
    for (int field = 0; field < 5; ++field) Press(Char(13));
    one.Settle();
    std::string text = c.text;
    EXPECT_EQ(TextAt(1, 1, static_cast<int>(text.size()) + 1), text + " ");
    EXPECT_EQ(ColourAt(1, 1), 2);
    EXPECT_EQ(TextAt(22, 28, 24), KeyPrompt);
    Press(Char(' '));
    one.Settle();
    EXPECT_EQ(TextAt(4, 27, static_cast<int>(ProgramName.size())), ProgramName);
    std::ifstream in("BANK.DAT", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), old_file);
    // The old values are what the program uses: F5 dials the old number.
    Press(FunctionKey(5));
    one.Settle();
    std::string status = testing::RowText(21) + testing::RowText(22);
    EXPECT_NE(status.find("5551234"), std::string::npos) << status;
    EXPECT_EQ(line.Device("/dev/ttyS0").Bytes().find("777"), std::string::npos);
    EndRun(one);
  }
}

TEST_F(Recovery, AnErrorInsideF5AbandonsTheActionAndShowsTheSetup) {
  run.WriteFile("BANK.DAT", BankFile("COM1:300,N,8,1,DS110"));
  run.Start();
  ExpectMenu();
  Com1().SetDsr(false);
  Press(FunctionKey(5));
  ExpectMessage("Wrong Com Port or Inactive");
  EXPECT_EQ(Com1().Bytes().find("ATDT"), std::string::npos) << "the dial went on";
  Press(Char(' '));
  ExpectSetupScreen();
}

TEST_F(Recovery, EscapeAndF10ShowTheClosingScreenAndSendTheSameBytes) {
  std::string bytes[2];
  Key exits[2] = {Char(27), FunctionKey(10)};
  for (int i = 0; i < 2; ++i) {
    testing::ProgramRun one;
    testing::SimulatedSerial line;
    SimulatedDevice& com1 = line.Device("/dev/ttyS0");
    one.WriteFile("BANK.DAT", BankFile("COM1:2400"));
    one.Start();
    one.Settle();
    Press(exits[i]);
    one.Settle();
    EXPECT_EQ(TextAt(5, 17, 21 + static_cast<int>(ProgramName.size())),
              "Thanks for using the " + ProgramName);
    EXPECT_EQ(ColourAt(5, 17), 10);
    EXPECT_EQ(ColourAt(5, 50), 10);
    EXPECT_EQ(TextAt(7, 25, 28), "Created to keep Orlan Happy!");
    EXPECT_EQ(ColourAt(7, 25), 14);
    EXPECT_EQ(TextAt(22, 28, 24), KeyPrompt);
    EXPECT_EQ(ColourAt(22, 29), 1);
    EXPECT_EQ(testing::RowText(1), std::string(80, ' '));
    EXPECT_FALSE(com1.Dtr()) << "the port is closed before the closing screen";
    EXPECT_TRUE(one.Running());
    Press(FunctionKey(3));  // disarmed: it ends the wait like any key
    EXPECT_EQ(one.Finish(), 0);
    bytes[i] = com1.Bytes();
    EndRun(one);
  }
  EXPECT_EQ(bytes[0], "ATL3M2;^M\rATH0;^M\rATZ^M\r");
  EXPECT_EQ(bytes[1], bytes[0]);
}

// The fresh start after the text meets the same error at its own open: the user has read it
// once, so the setup follows at once.
TEST_F(Recovery, F3ReopeningAPortThatFailsShowsItsTextOnceThenTheSetup) {
  run.WriteFile("BANK.DAT", BankFile("MODEM.TXT"));
  run.Start();
  ExpectMenu();
  Press(FunctionKey(3));
  ExpectSetupScreen();
  for (int field = 0; field < 3; ++field) Press(Char(13));
  Type("NOWHERE/MODEM.TXT");
  Press(Char(13));
  Press(Char(13));  // saved; the reopen fails
  ExpectMessage("Path not found");
  Press(Char(' '));
  ExpectSetupScreen();
  for (int field = 0; field < 3; ++field) Press(Char(13));
  Type("MODEM.TXT");
  Press(Char(13));
  Press(Char(13));
  run.Settle();
  testing::AnswerIntoTheMenu(run);  // the setup's own key wait after its reopen
  EXPECT_EQ(testing::LeaveByEscape(run), 0);
}

TEST_F(Recovery, AFailedExitSendStartsTheProgramAgain) {
  run.WriteFile("BANK.DAT", BankFile("COM1:2400,N,8,1,CS110"));
  run.Start();
  ExpectMenu();
  Com1().SetCts(false);
  Press(Char(27));
  ExpectMessage("Wrong Com Port or Inactive");
  EXPECT_TRUE(run.Running());
  Press(Char(' '));
  ExpectSetupScreen();
}

TEST_F(Recovery, AnEndFromOutsideSendsTheExitLinesDropsDtrAndRestores) {
  run.WriteFile("BANK.DAT", BankFile("COM1:2400"));
  run.Start();
  ExpectMenu();
  ASSERT_TRUE(Com1().Dtr());
  RequestEnd();  // the window closed, or SIGTERM, SIGHUP or SIGINT
  EXPECT_EQ(run.Finish(), 0);
  EXPECT_EQ(Com1().Bytes(), "ATL3M2;^M\rATH0;^M\rATZ^M\r");
  EXPECT_FALSE(Com1().Dtr());
  EXPECT_EQ(run.display.restores, 1);
}

TEST_F(Recovery, AnEndAskedAgainWhileTheExitLinesGoOutStillSendsThemAll) {
  run.WriteFile("BANK.DAT", BankFile("COM1:300"));  // the exit's 16 bytes take half a second
  run.Start();
  ExpectMenu();
  // One close of the window comes as a close and a quit; one hang-up of the terminal as its
  // signal and its lost input.
  std::atomic<bool> ended{false};
  std::thread again([&] {
    while (!ended) {
      RequestEnd();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  EXPECT_EQ(run.Finish(), 0);
  ended = true;
  again.join();
  EXPECT_EQ(Com1().Bytes(), "ATL3M2;^M\rATH0;^M\rATZ^M\r");
  EXPECT_FALSE(Com1().Dtr());
}

TEST_F(Recovery, AnEndFromOutsideGivesUpOnALineThatNeverClears) {
  run.WriteFile("BANK.DAT", BankFile("COM1:2400,N,8,1,CS60000"));
  run.Start();
  ExpectMenu();
  Com1().SetCts(false);  // watched for a minute: the send would wait that long
  auto start = std::chrono::steady_clock::now();
  RequestEnd();
  EXPECT_EQ(run.Finish(), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(6));
  EXPECT_FALSE(Com1().Dtr());
}

}  // namespace
}  // namespace quennick
