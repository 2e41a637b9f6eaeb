// ModemPort and the five line actions on the simulated serial line and on real files.
#include "modem/modem_port.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "console/console.h"
#include "control/errors.h"
#include "control/identity.h"
#include "modem/channel.h"
#include "program/dialing.h"
#include "settings/settings.h"
#include "support/headless_display.h"
#include "support/modem_on_settings.h"
#include "support/run_time_error.h"
#include "support/simulated_serial.h"
#include "support/temp_dir.h"

namespace quennick {
namespace {

using namespace std::chrono_literals;
using testing::ErrorFrom;
using testing::SimulatedDevice;
using testing::TextAt;

// Fixture for the tests in this file. Each test gets a reset display, a new simulated serial back
// end and a temporary folder, and the tests use relative file names, so that folder has to be the
// working directory while they run.
class ModemPort : public ::testing::Test {
 protected:
  // The order matters: the display is reset before the screen is initialised on it, and the
  // settings are reset before the known values go in. The expected byte strings below are built
  // from these values, so a changed phone number or setup string has to be changed there too.
  void SetUp() override {
    testing::ResetAll(&display);
    serial.emplace();
    // Asking for the device creates it in the new back end. A device that nobody asked for, such
    // as /dev/ttyNONE in the refusal table, fails to open with 68.
    Com2();
    InitScreen();
    InstallErrorHandler();
    ResetSettings();
    settings_file_name = "BANK.DAT";
    version_text = std::string(" V") + VersionNumber;
    settings.bank_phone = "5551234";
    settings.account_number = "12345678";
    settings.security_code = "9999";
    settings.modem_setup = "ATL3M2";
  }
  // Channels go first, while the back end that an open port works on still exists. The display is
  // detached last, because it is a member and is destroyed soon after this returns.
  void TearDown() override {
    ResetChannels();
    RemoveErrorHandler();
    serial.reset();
    UseDisplay(nullptr);
  }

  // The device behind COM2, opened with `options` after "COM2:19200,N,8,1".
  SimulatedDevice& Com2() { return serial->Device("/dev/ttyS1"); }
  // Returns the run-time error number of the open, 0 when it succeeded. `options` has to bring its
  // own leading comma. Com2() is called first because several tests replace `serial`, and the new
  // back end starts without the device.
  int Open(std::string_view options = "") {
    Com2();
    settings.port_spec = "COM2:19200,N,8,1" + std::string(options);
    return ErrorFrom(testing::OpenModemOnSettings);
  }
  // Everything that reached the modem once the port has closed.
  std::string BytesAfterClose() {
    // The close comes before the read because bytes may still wait in the transmit queue, and
    // closing drains it. The result starts with the setup line, which the open itself sends.
    ClosePort();
    return Com2().Bytes();
  }

  testing::HeadlessDisplay display;
  // Optional so that a test can put a fresh back end in place between its cases, and so that
  // TearDown can destroy it ahead of the other members.
  std::optional<testing::SimulatedSerial> serial;
  testing::TempDir directory{"quennick-modem"};
};

// One row of the byte table: an action run on a port opened with `options`, and what it must add
// to the line.
struct BytesCase {
  std::string_view name;
  std::string_view options;
  std::function<void()> action;
  std::string_view typed;  // for F8
  std::string expected;    // after the setup line
};

// The ^M here is two characters, a caret and an M, sent as they stand; the real carriage return is
// the \r after them. That makes 10 bytes, a length that the timing tests rely on.
const std::string SetupLine = "ATL3M2;^M\r";

// The rows also fix how the options combine: LF adds a line feed after each carriage return, BIN
// cancels LF, and ASC adds one Ctrl-Z (0x1a) at the close, after the last line.
TEST_F(ModemPort, EachActionSendsExactlyItsBytes) {
  // clang-format off
  const BytesCase cases[] = {
      {"open only", "", [] {}, "", ""},
      {"F4", "", HangUp, "", "ATH0^M\rATZ;^M\r"},
      {"F5", "", DialBank, "", "ATDT5551234;^M\r"},
      {"F6", "", SendAccountNumber, "", "ATDT12345678;^M\r"},
      {"F7", "", SendSecurityCode, "", "ATDT9999;^M\r"},
      {"F8 as typed", "", SendDigits, "12 ab,#\r", "ATDT12 ab,#;^M\r"},
      {"F8 empty", "", SendDigits, "\r", "ATDT;^M\r"},
      {"F4 with LF", ",LF", HangUp, "", "ATH0^M\r\nATZ;^M\r\n"},
      {"F5 with LF", ",LF", DialBank, "", "ATDT5551234;^M\r\n"},
      {"F6 with BIN and LF", ",BIN,LF", SendAccountNumber, "", "ATDT12345678;^M\r"},
      {"F7 with ASC: Ctrl-Z at the close", ",ASC", SendSecurityCode, "", "ATDT9999;^M\r\x1a"},
      {"F4 with ASC and LF", ",ASC,LF", HangUp, "", "ATH0^M\r\nATZ;^M\r\n\x1a"},
  };
  // clang-format on
  for (const BytesCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The simulated device keeps all the bytes it ever received, so each case needs a new one to
    // compare against.
    serial.emplace();
    std::string setup = SetupLine;
    // The setup line follows the same rule as the action's lines: with LF it ends in CR LF, unless
    // BIN is given too.
    if (c.options.find("LF") != std::string_view::npos &&
        c.options.find("BIN") == std::string::npos)
      setup = "ATL3M2;^M\r\n";
    ASSERT_EQ(Open(c.options), 0);
    // The keys are queued before the action runs, because F8 reads its digits from the keyboard up
    // to the Enter key. The other rows queue nothing.
    testing::Type(c.typed);
    EXPECT_EQ(ErrorFrom(c.action), 0);
    EXPECT_EQ(BytesAfterClose(), setup + c.expected);
    EXPECT_FALSE(Com2().Claimed());
    EXPECT_FALSE(Com2().Dtr());
    EXPECT_FALSE(Com2().Rts());
  }
}

// Rows and columns count from 1. DialBank has three rows in the table because it writes three
// pieces of text, each in its own colour.
TEST_F(ModemPort, EachActionLeavesItsStatusText) {
  struct StatusCase {
    std::function<void()> action;
    int row, column, colour;
    std::string_view text;
  };
  const StatusCase cases[] = {
      {HangUp, 21, 30, 3, "Modem Line Terminated!"},
      {DialBank, 21, 31, 6, "Pick up your Phone"},
      {DialBank, 22, 18, 4, "Dialing Bank Telephone Number:"},
      {DialBank, 22, 49, 5, "5551234"},
      {SendAccountNumber, 21, 24, 5, "Your Account Number has been sent"},
      {SendSecurityCode, 21, 24, 6, "Your Security Code has been sent"},
  };
  ASSERT_EQ(Open(), 0);
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(c.text);
    // Without this, text left by an earlier case could satisfy the check. DialBank runs three
    // times in a row, for instance.
    ClearScreen();
    c.action();
    EXPECT_EQ(TextAt(c.row, c.column, static_cast<int>(c.text.size())), c.text);
    EXPECT_EQ(testing::ColourAt(c.row, c.column), c.colour);
    EXPECT_EQ(TextAt(4, 27, static_cast<int>(ProgramName.size())), ProgramName)
        << "the menu is drawn again";
  }
  // F8 clears the screen before the menu: its prompt and digits are gone.
  testing::Type("42\r");
  SendDigits();
  // 53 columns from column 14 reach column 66, on both rows that the prompt and the digits could
  // have used.
  EXPECT_EQ(TextAt(21, 14, 53), std::string(53, ' '));
  EXPECT_EQ(TextAt(22, 14, 53), std::string(53, ' '));
}

// F5 writes before it sends; F6 and F4 send first, and a failure stops the rest of the action.
TEST_F(ModemPort, AFailedSendStopsTheActionWhereItFails) {
  // CS110 limits the wait for CTS to 110 ms, so the three failing sends below stay quick.
  ASSERT_EQ(Open(",CS110"), 0);
  // The setup line must have left before CTS drops. Otherwise part of it would still be queued,
  // and the sends below would meet a queue that is not empty.
  ASSERT_TRUE(Com2().WaitForBytes(SetupLine.size(), 2s));
  Com2().SetCts(false);
  EXPECT_EQ(ErrorFrom(DialBank), 24);
  EXPECT_EQ(TextAt(21, 31, 18), "Pick up your Phone");
  // DialBank left its text on row 21, the row that the next two checks expect to be blank.
  ClearScreen();
  EXPECT_EQ(ErrorFrom(SendAccountNumber), 24);
  EXPECT_EQ(TextAt(21, 24, 33), std::string(33, ' '));
  EXPECT_EQ(ErrorFrom(HangUp), 24);
  EXPECT_EQ(TextAt(21, 30, 22), std::string(22, ' '));
  Com2().SetCts(true);
  // With CTS up again the close could still send what is queued, so this shows that the three
  // failed sends left nothing behind.
  EXPECT_EQ(BytesAfterClose(), SetupLine);
}

// The second set of options watches no line at all, so there the error cannot come from a
// time-out. Both sets must give 57, the error of a lost device, and not 24, the time-out.
TEST_F(ModemPort, ALineThatHasGoneFailsEverySendAtOnceWatchedOrNot) {
  for (std::string_view options : {"", ",RS,CS0,DS0,CD0"}) {
    SCOPED_TRACE(options);
    serial.emplace();
    ASSERT_EQ(Open(options), 0);
    // Vanish has to come after the setup line is out, or the comparison at the end would depend on
    // timing.
    ASSERT_TRUE(Com2().WaitForBytes(SetupLine.size(), 2s));
    Com2().Vanish();
    ClearScreen();
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ErrorFrom(SendAccountNumber), 57);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s) << "no wait for the lines";
    EXPECT_EQ(TextAt(21, 24, 33), std::string(33, ' ')) << "nothing said sent";
    EXPECT_EQ(ErrorFrom(HangUp), 57);
    EXPECT_EQ(TextAt(21, 30, 22), std::string(22, ' '));
    EXPECT_EQ(BytesAfterClose(), SetupLine);
    EXPECT_FALSE(Com2().Claimed());
  }
}

TEST_F(ModemPort, WithoutDsrTheOpenFailsAfterItsTimeOutAndDropsTheLines) {
  Com2().SetDsr(false);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Open(",OP220"), 24);
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, 220ms);  // four whole ticks
  EXPECT_LT(waited, 1s);
  EXPECT_EQ(Channel1(), nullptr);
  EXPECT_FALSE(Com2().Claimed());
  EXPECT_FALSE(Com2().Dtr());
  EXPECT_FALSE(Com2().Rts());
  // Not even the setup line may go out before the open has seen DSR.
  EXPECT_EQ(Com2().Bytes(), "");
  // DSR coming up within the time-out opens the port.
  std::thread raise([&] {
    std::this_thread::sleep_for(100ms);
    Com2().SetDsr(true);
  });
  // The helper thread raises DSR after 100 ms, which leaves about 900 ms of the 1000 ms limit.
  EXPECT_EQ(Open(",OP1000"), 0);
  raise.join();
}

// A time-out discards the bytes of the failed send alone: ABC went out earlier and stays, DEF
// never reaches the modem even after CTS returns.
TEST_F(ModemPort, ASendWithCtsDownFailsAfterItsTimeOutAndTheBytesBeforeAreSent) {
  ASSERT_EQ(Open(",CS220"), 0);
  EXPECT_EQ(ErrorFrom([] { PortWrite("ABC"); }), 0);
  // Waits for 13 bytes, the 10 of the setup line and ABC, so that CTS drops on an empty queue.
  ASSERT_TRUE(Com2().WaitForBytes(SetupLine.size() + 3, 2s));
  Com2().SetCts(false);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ErrorFrom([] { PortWriteLine("DEF"); }), 24);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 220ms);
  EXPECT_NE(Channel1(), nullptr) << "a failed send leaves the channel open";
  Com2().SetCts(true);
  EXPECT_EQ(BytesAfterClose(), SetupLine + "ABC");
}

TEST_F(ModemPort, ClosingWithCtsDownGivesUpDrainingAndDropsTheLines) {
  // The low speed keeps bytes in the queue: 10 bits a byte at 300 bit/s is 33 ms, so the setup
  // line needs about 333 ms and is still going out when CTS drops.
  settings.port_spec = "COM2:300,N,8,1,CS220";
  Com2();
  ASSERT_EQ(ErrorFrom(testing::OpenModemOnSettings), 0);
  Com2().SetCts(false);
  auto start = std::chrono::steady_clock::now();
  ClosePort();
  auto waited = std::chrono::steady_clock::now() - start;
  // The lower bound is the CTS limit of 220 ms from the port specification. The upper one shows
  // that the close does not wait for CTS without end.
  EXPECT_GE(waited, 220ms);
  EXPECT_LT(waited, 1500ms);
  EXPECT_LT(Com2().Bytes().size(), SetupLine.size());
  EXPECT_FALSE(Com2().Claimed());
  EXPECT_FALSE(Com2().Dtr());
  EXPECT_FALSE(Com2().Rts());
}

// RS leaves RTS down and, with no CS option, also turns off the watch on CTS; DS0 does the same
// for DSR. So an open and a send succeed with CTS, DSR and DCD all down.
TEST_F(ModemPort, RsAndDs0WatchNoLineAndNeverTimeOut) {
  Com2().SetCts(false);
  Com2().SetDsr(false);
  Com2().SetDcd(false);
  ASSERT_EQ(Open(",RS,DS0"), 0);
  EXPECT_TRUE(Com2().Dtr());
  EXPECT_FALSE(Com2().Rts());
  EXPECT_EQ(ErrorFrom(HangUp), 0);
  EXPECT_EQ(BytesAfterClose(), SetupLine + "ATH0^M\rATZ;^M\r");
  // Looks through the recorded changes and not just the state at the end, so a short pulse on RTS
  // would show as well.
  for (const auto& change : Com2().Changes()) EXPECT_FALSE(change.line == 'R' && change.up);
}

TEST_F(ModemPort, AFullQueueKeepsTheBytesInOrderAndSendWaitsForRoom) {
  std::string text;
  // The letters run A to Z over and over, so a lost, doubled or swapped byte changes the text.
  for (int i = 0; i < 300; ++i) text += static_cast<char>('A' + i % 26);
  // TB4 makes the transmit queue four bytes long, far less than the 300 bytes written at once.
  ASSERT_EQ(Open(",TB4"), 0);
  EXPECT_EQ(ErrorFrom([&] { PortWrite(text); }), 0);
  // With four bytes of queue the send returns only once all but a few have left.
  EXPECT_GE(Com2().Bytes().size(), SetupLine.size() + text.size() - 8);
  EXPECT_EQ(BytesAfterClose(), SetupLine + text);
  auto sent = Com2().Sent();
  for (std::size_t i = 1; i < sent.size(); ++i) EXPECT_LE(sent[i - 1].time, sent[i].time);
}

TEST_F(ModemPort, TheReopenAfterASaveHoldsDtrLowLongEnoughForTheModemToHangUp) {
  ASSERT_EQ(Open(), 0);
  // F3's and F9's save: the port closes for the file, then opens again.
  ASSERT_EQ(ErrorFrom([] {
              WriteSettings();
              ReadSettings();
              testing::OpenModemOnSettings();
            }),
            0);
  EXPECT_TRUE(Com2().Dtr());
  std::vector<testing::ControlChange> dtr;
  for (const auto& change : Com2().Changes()) {
    // 'D' marks a change of DTR, 'R' one of RTS.
    if (change.line == 'D') dtr.push_back(change);
  }
  // Up at the first open, down at the close, up again at the reopen. The gap between the last two
  // is the time that the modem sees DTR low.
  ASSERT_EQ(dtr.size(), 3u);
  EXPECT_FALSE(dtr[1].up);
  EXPECT_GE(dtr[2].time - dtr[1].time, 500ms);
}

// Nothing here reads the port. The 200 bytes of OK lines and the 5000 bytes of x must neither
// block a send nor add to what is sent.
TEST_F(ModemPort, TheModemsAnswersChangeNothing) {
  ASSERT_EQ(Open(), 0);
  for (int i = 0; i < 50; ++i) Com2().Answer("OK\r\n");
  EXPECT_EQ(ErrorFrom(DialBank), 0);
  for (int i = 0; i < 50; ++i) Com2().Answer(std::string(100, 'x'));
  EXPECT_EQ(ErrorFrom(HangUp), 0);
  EXPECT_EQ(BytesAfterClose(), SetupLine + "ATDT5551234;^M\rATH0^M\rATZ;^M\r");
}

TEST_F(ModemPort, TabsColumnsAndLineFeedsUnderAsc) {
  ASSERT_EQ(Open(",ASC"), 0);
  // The setup line's carriage return puts the column back to 1. The first tab gives 8 blanks, up
  // to column 9. After A the column is 10, so the next tab gives 7, up to 17. BC and the backspace
  // leave it at 18, so the third gives 7 again. The line feed after the carriage return is
  // dropped, and the last tab starts from column 1 with 8.
  PortWrite("\tA\tBC\b\tD\r\n\tE");
  EXPECT_EQ(BytesAfterClose(), SetupLine + std::string(8, ' ') + "A" + std::string(7, ' ') +
                                   "BC\b" + std::string(7, ' ') + "D\r" + std::string(8, ' ') +
                                   "E\x1a");
}

// The open blocks this thread while it waits for DSR, so the keys have to come from a second one.
TEST_F(ModemPort, CtrlBreakWhileTheOpenWaitsEndsTheProgram) {
  Com2().SetDsr(false);
  settings.port_spec = "COM2:19200,N,8,1";
  std::thread user([] {
    std::this_thread::sleep_for(150ms);
    testing::Press(CtrlBreak);
    // Polls for the prompt before pressing the key that answers it. The loop ends after 100 rounds
    // of 20 ms, so the join below returns even if the prompt never shows.
    for (int i = 0; i < 100 && TextAt(2, 1, 31) != "Hit any key to return to system"; ++i)
      std::this_thread::sleep_for(20ms);
    testing::Press(Char(' '));
  });
  EXPECT_THROW(testing::OpenModemOnSettings(), ProgramEnd);
  user.join();
  EXPECT_EQ(TextAt(1, 1, 7), "*Break*");
  // Leaving the open by an exception must give the device back and drop DTR, just as a failed open
  // does.
  EXPECT_FALSE(Com2().Claimed());
  EXPECT_FALSE(Com2().Dtr());
}

TEST_F(ModemPort, OpeningAndSendingRefusals) {
  struct RefusalCase {
    std::string_view port_spec;
    int error;
  };
  // COM3: is not taken as a port but as a file name, and its colon makes that a bad one. The three
  // COM2 rows parse, and are refused for line settings that the port cannot have. NODIR is a
  // folder that does not exist.
  const RefusalCase cases[] = {
      {"", 52},
      {"KYBD:", 54},
      {"PIPE:", 68},
      {"COM3:2400", 64},
      {"COM2:2401", 64},
      {"COM2:2400,E,8,1", 64},
      {"COM2:2400,N,8,1.5", 64},
      {"/dev/ttyNONE:2400", 68},
      {"LPT3:", 68},
      {"NODIR/MODEM.TXT", 76},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.port_spec);
    settings.port_spec = c.port_spec;
    EXPECT_EQ(ErrorFrom(testing::OpenModemOnSettings), c.error);
    EXPECT_EQ(Channel1(), nullptr);
    EXPECT_FALSE(Com2().Claimed());
  }
  // After the refusals no channel is open, so a write gives 52.
  EXPECT_EQ(ErrorFrom([] { PortWrite("AT"); }), 52);
  Com2().open_error = ErrorNumber::PermissionDenied;
  EXPECT_EQ(Open(), 70);
  Com2().open_error.reset();
  ASSERT_EQ(Open(), 0);
  // A second open while the first still holds the channel gives 55.
  EXPECT_EQ(ErrorFrom(testing::OpenModemOnSettings), 55);
}

TEST_F(ModemPort, AFileChannelIsEmptiedAtTheOpenAndWrittenInPlaceInBlocksOf512Bytes) {
  settings.port_spec = "MODEM.TXT";
  // Longer than everything written below, so old bytes would show behind the new ones if the file
  // were not emptied.
  directory.WriteFile("MODEM.TXT", std::string(2000, 'o'));
  ASSERT_EQ(ErrorFrom(testing::OpenModemOnSettings), 0);
  EXPECT_EQ(directory.ReadFile("MODEM.TXT"), "") << "emptied at the open";
  EXPECT_EQ(ErrorFrom(DialBank), 0);
  std::string digits(600, '7');  // more than one block of 512 bytes
  settings.account_number = digits;
  EXPECT_EQ(ErrorFrom(SendAccountNumber), 0);
  std::string lines = "ATL3M2;^M\r\nATDT5551234;^M\r\nATDT" + digits + ";^M\r\n";
  // The three lines are 11, 16 and 609 bytes, 636 in all. The first 512 are on the disk after the
  // send, and the other 124 follow at the close. A file gets CR LF without the LF option.
  EXPECT_EQ(directory.ReadFile("MODEM.TXT"), lines.substr(0, 512)) << "the first block";
  ClosePort();
  EXPECT_EQ(directory.ReadFile("MODEM.TXT"), lines);
  std::filesystem::remove("MODEM.TXT");
  ASSERT_EQ(ErrorFrom(testing::OpenModemOnSettings), 0);
  ClosePort();
  struct stat status {};
  ASSERT_EQ(stat("MODEM.TXT", &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  // One entry in the folder: the channel leaves no lock file or temporary file beside its own.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), {}), 1);
}

TEST_F(ModemPort, AFileChannelTakenByAnotherCopyIsRefusedAndKeepsItsLines) {
  settings.port_spec = "MODEM.TXT";
  directory.WriteFile("MODEM.TXT", "ATDT1;^M\r\n");
  int other = ::open("MODEM.TXT", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  // flock belongs to the open file and not to the process, so this second descriptor shuts out the
  // program's channel although both are in one process.
  ASSERT_EQ(::flock(other, LOCK_EX), 0);  // as the other copy's channel holds it
  EXPECT_EQ(ErrorFrom(testing::OpenModemOnSettings), 70);
  EXPECT_EQ(Channel1(), nullptr);
  // The lock must be tried before the file is emptied, or a refused open would wipe the other
  // copy's lines.
  EXPECT_EQ(directory.ReadFile("MODEM.TXT"), "ATDT1;^M\r\n");
  ::close(other);
  EXPECT_EQ(ErrorFrom(testing::OpenModemOnSettings), 0);
}

TEST_F(ModemPort, AFileChannelKeepsItsLockBetweenACloseAndTheReopen) {
  settings.port_spec = "MODEM.TXT";
  ASSERT_EQ(ErrorFrom(testing::OpenModemOnSettings), 0);
  ClosePort();  // as the setup's save closes the port before it opens it again
  int other = ::open("MODEM.TXT", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  // LOCK_NB makes the call return at once with an error; a plain LOCK_EX would hang the test here.
  EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0) << "another copy could take the file";
  ::close(other);
  EXPECT_EQ(ErrorFrom(testing::OpenModemOnSettings), 0) << "the session opens it again";
  ClosePort();
}

TEST_F(ModemPort, ANewPortFileIs0600WhateverTheUmaskAndOpensAgain) {
  settings.port_spec = "MODEM.TXT";
  // This mask would turn a mode of 0600 into 0400, and the owner could then not open the file for
  // writing a second time.
  mode_t old_umask = ::umask(0277);
  int first = ErrorFrom(testing::OpenModemOnSettings);
  ClosePort();
  int again = ErrorFrom(testing::OpenModemOnSettings);  // the setup's reopen, or the next start
  ClosePort();
  ::umask(old_umask);
  // The results are checked after the old mask is back, so that no check runs under the odd one.
  EXPECT_EQ(first, 0);
  EXPECT_EQ(again, 0);
  struct stat status {};
  ASSERT_EQ(stat("MODEM.TXT", &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0600u);
}

TEST_F(ModemPort, ANewPortFileWithNoFreeInodeIs67) {
  std::filesystem::create_directory("disk");
  // A tiny file system whose inodes soon run out. Mounting takes privileges that a test run may
  // lack, hence the skip.
  if (::mount("tmpfs", "disk", "tmpfs", 0, "size=1m,nr_inodes=4") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here";
  }
  // Unmounts however the test ends, and before the fixture removes its folder. MNT_DETACH works
  // even while something in there is still open.
  struct Unmount {
    ~Unmount() { ::umount2("disk", MNT_DETACH); }
  } unmount;
  // No count is needed: the loop ends at the first file that cannot be created, which is the state
  // that the port's open must meet.
  for (int i = 0;; ++i) {
    int fd =
        ::open(("disk/filler" + std::to_string(i)).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) break;
    ::close(fd);
  }
  settings.port_spec = "disk/MODEM.TXT";
  EXPECT_EQ(ErrorFrom(testing::OpenModemOnSettings), 67);
  EXPECT_EQ(Channel1(), nullptr);
}

// The port named as the settings file, by any of its names: refused before anything is written,
// so that BANK.DAT keeps the password hash, the account number and the security code.
TEST_F(ModemPort, APortThatIsTheSettingsFileIsRefusedWith75AndTheFileKept) {
  const std::string record = "\"\",\"5551234\",\"12345678\",\"9999\",\"BANK.DAT\",\"ATZ\"\r\n";
  directory.WriteFile("BANK.DAT", record);
  std::filesystem::create_directory("sub");
  std::filesystem::create_symlink("BANK.DAT", "LINK.DAT");
  // A hard link shares no part of its path with BANK.DAT and is not a link that can be resolved,
  // so comparing names is not enough; the files themselves have to be compared.
  std::filesystem::create_hard_link("BANK.DAT", "sub/HARD.DAT");
  for (const std::string& name : {std::string("BANK.DAT"), std::string("./sub/../BANK.DAT"),
                                  (directory.Path() / "BANK.DAT").string(), std::string("LINK.DAT"),
                                  std::string("sub/HARD.DAT")}) {
    SCOPED_TRACE(name);
    settings.port_spec = name;
    EXPECT_EQ(ErrorFrom(testing::OpenModemOnSettings), 75);
    EXPECT_EQ(Channel1(), nullptr);
    // A close after the refusal must not write to the file either, such as a buffered setup line.
    ClosePort();
    EXPECT_EQ(directory.ReadFile("BANK.DAT"), record);
  }
}

// The terminal the program shows its screen on and reads its keys from is no modem: a port
// on it would take the user's keys and set its own line settings on it.
TEST_F(ModemPort, APortThatIsTheProgramsOwnTerminalIsRefusedWith68) {
  int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string terminal = ::ptsname(master);
  int slave = ::open(terminal.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(slave, 0);
  int old_input = ::dup(STDIN_FILENO);
  ASSERT_GE(old_input, 0);
  // Standard input becomes the new terminal, so the program under test takes that one as its own.
  // The old descriptor is kept to put back at the end.
  ASSERT_EQ(::dup2(slave, STDIN_FILENO), STDIN_FILENO);
  for (const std::string& device : {std::string("/dev/tty"), terminal, std::string("/dev/stdin")}) {
    SCOPED_TRACE(device);
    // Without this line the back end would not know the device, and the 68 below could come from
    // that instead of from the refusal.
    serial->Device(device);  // a line the simulated back end would open
    settings.port_spec = device + ":2400,N,8,1";
    EXPECT_EQ(ErrorFrom(testing::OpenModemOnSettings), 68);
    EXPECT_EQ(Channel1(), nullptr);
    ClosePort();
    // The refusal has to come before the device is opened, since opening it could already change
    // the terminal.
    EXPECT_EQ(serial->Device(device).Opens(), 0);
  }
  ::dup2(old_input, STDIN_FILENO);
  for (int fd : {old_input, slave, master}) ::close(fd);
}

// The setup line starts at the cursor, row 5 column 3, in the current colour. Its line end moves
// the next line to column 1 of row 6.
TEST_F(ModemPort, TheScreenChannelWritesAtTheCursor) {
  settings.port_spec = "SCRN:";
  PlaceCursor(5, 3);
  SetColour(12);
  ASSERT_EQ(ErrorFrom(testing::OpenModemOnSettings), 0);
  PortWriteLine("ATH0");
  EXPECT_EQ(TextAt(5, 3, 9), "ATL3M2;^M");
  EXPECT_EQ(testing::ColourAt(5, 3), 12);
  EXPECT_EQ(TextAt(6, 1, 4), "ATH0");
}

}  // namespace
}  // namespace quennick
