#include "settings/setup_dialog.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "console/console.h"
#include "console/display.h"
#include "control/errors.h"
#include "control/identity.h"
#include "control/key.h"
#include "modem/channel.h"
#include "settings/settings.h"
#include "support/headless_display.h"
#include "support/temp_dir.h"

namespace quennick {
namespace {

namespace fs = std::filesystem;
using testing::ColourAt;
using testing::Press;
using testing::TextAt;
using testing::Type;

// A program run that met an error at its start: the error's text stands at the top left, and
// a key leads to the setup screen.
void AnswerTheErrorIntoTheSetup(testing::ProgramRun& run, const std::string& text) {
  run.Settle();
  EXPECT_EQ(TextAt(1, 1, static_cast<int>(text.size())), text);
  Press(Char(' '));
  run.Settle();
  EXPECT_EQ(TextAt(3, 26, 14), "Quennick Setup");
}

// A key answers the prompt in the status window and the fresh start shows the menu, which
// Escape and a key at the closing screen leave with status 0.
void AnswerIntoTheMenuAndLeave(testing::ProgramRun& run) {
  testing::AnswerIntoTheMenu(run);
  EXPECT_EQ(testing::LeaveByEscape(run), 0);
}

constexpr const char* BankFile =
    "\"\",\"5551234\",\"12345678\",\"12\",\"COM2:2400\",\"ATL3M2\"\r\n";

struct Prompt {
  int row;
  int colour;
  std::string text;
  int value_column;
  std::string shown;  // the current value as the screen shows it
};

const Prompt Prompts[] = {
    {7, 1, "Enter Your Bank's Telephone Number", 48, "5551234"},
    {9, 2, "Enter Your Bank Account Number", 44, "12345678"},
    {11, 3, "Your Security Code or Password etc.", 49, "**"},
    {13, 4, "Modem Com Port & Baud Rate. (EXAMPLE) COM2:2400", 61, "COM2:2400"},
    {15, 5, "Modem Speaker Setting or Commnands. (EXAMPLE) ATL3M2", 66, "ATL3M2"},
};

ino_t InodeOf(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(stat(path.c_str(), &status), 0);
  return status.st_ino;
}

// The program at its menu with BankFile, then F3.
class SetupScreen : public ::testing::Test {
 protected:
  void OpenSetup(const char* bank_file = BankFile) {
    run.WriteFile("BANK.DAT", bank_file);
    run.Start();
    run.Settle();
    Press(FunctionKey(3));
    run.Settle();
  }
  // The text and colour of a prompt and its "? " that the editor waits after.
  static void ExpectPrompt(int row, int column, int colour, const std::string& text) {
    EXPECT_EQ(TextAt(row, column, static_cast<int>(text.size()) + 2), text + "? ");
    EXPECT_EQ(ColourAt(row, column), colour);
  }

  testing::ProgramRun run;
};

TEST_F(SetupScreen, ShowsEachValueInYellowThenItsPromptAndEnterKeepsEveryValue) {
  OpenSetup();
  ino_t old_file = InodeOf(run.Directory() / "BANK.DAT");
  EXPECT_EQ(TextAt(3, 26, 14), "Quennick Setup");
  EXPECT_EQ(ColourAt(3, 26), 15);
  for (const Prompt& prompt : Prompts) {
    SCOPED_TRACE(prompt.text);
    ExpectPrompt(prompt.row, 12, prompt.colour, prompt.text);
    // The editor's mark stands on the value's first cell.
    int length = static_cast<int>(prompt.shown.size());
    EXPECT_EQ(TextAt(prompt.row, prompt.value_column + 1, length - 1), prompt.shown.substr(1));
    EXPECT_EQ(ColourAt(prompt.row, prompt.value_column), 14);
    EXPECT_EQ(ColourAt(prompt.row, prompt.value_column + length - 1), 14);
    EXPECT_EQ(TextAt(prompt.row + 2, 1, 80), std::string(80, ' '))
        << "the next row is not drawn yet";
    Press(Char(13));
    run.Settle();
  }
  EXPECT_EQ(TextAt(18, 19, 43), "Setup Complete, Writing Information to Disk");
  EXPECT_EQ(ColourAt(18, 19), 6);
  EXPECT_EQ(TextAt(19, 22, 37), "Guard you BANK.DAT file from Hackers!");
  EXPECT_EQ(ColourAt(19, 22), 15);
  EXPECT_EQ(TextAt(22, 28, 24), " Press a key to continue");
  // Written again: a new file in the old one's place, with the same bytes.
  EXPECT_EQ(run.ReadFile("BANK.DAT"), BankFile);
  EXPECT_NE(InodeOf(run.Directory() / "BANK.DAT"), old_file);
  testing::AnswerIntoTheMenu(run);
  EXPECT_EQ(TextAt(3, 26, 14), std::string(14, ' '));
  EXPECT_EQ(testing::LeaveByEscape(run), 0);
}

TEST_F(SetupScreen, TypedValuesAreSavedAndTheSecurityCodeIsTypedUnseen) {
  OpenSetup("\"\",\"5551234\",\"12345678\",\"12\",\"COM2:2400\",\"ATL3M2S0=0S7=60X4&C1\"\r\n");
  Type("5559876\r");
  Type("   \r");  // blanks only keep the old value
  Type("4321");
  run.Settle();
  EXPECT_EQ(TextAt(11, 49, 4), "****");
  EXPECT_EQ(ColourAt(11, 49), 3);
  Type("\r\r");
  run.Settle();
  // Too long for the rest of row 15: the value stands on row 16, and the entry starts empty.
  EXPECT_EQ(TextAt(16, 1, 20), "ATL3M2S0=0S7=60X4&C1");
  EXPECT_EQ(ColourAt(16, 1), 14);
  EXPECT_EQ(TextAt(15, 67, 14), std::string(14, ' '));
  Type("ATM0\r");
  run.Settle();
  EXPECT_EQ(run.ReadFile("BANK.DAT"),
            "\"\",\"5559876\",\"12345678\",\"4321\",\"COM2:2400\",\"ATM0\"\r\n");
  EXPECT_EQ(settings.security_code, "4321");
  AnswerIntoTheMenuAndLeave(run);
}

// A value too long for the rest of its row stands from column 1 of the next rows; once an entry
// is taken in its place, none of it is left there. Enter alone keeps it standing.
TEST_F(SetupScreen, AnEntryTakenBlanksTheOldValuesRestOnTheRowsBelow) {
  const std::string phone(120, '5');  // row 8 whole and 40 columns of row 9
  const std::string code(40, '9');    // shown as 40 stars on row 12
  OpenSetup(("\"\",\"" + phone + "\",\"12345678\",\"" + code + "\",\"COM2:2400\",\"ATL3M2\"\r\n")
                .c_str());
  EXPECT_EQ(TextAt(8, 1, 80), std::string(80, '5'));
  Type("777\r");
  run.Settle();
  EXPECT_EQ(TextAt(8, 1, 80), std::string(80, ' '));
  EXPECT_EQ(TextAt(9, 1, 11), std::string(11, ' '));
  EXPECT_EQ(TextAt(9, 45, 7), "2345678");  // the editor's mark stands on its first cell
  Type("\r");
  run.Settle();
  EXPECT_EQ(TextAt(12, 1, 40), std::string(40, '*'));
  Type("1\r");
  run.Settle();
  EXPECT_EQ(TextAt(12, 1, 40), std::string(40, ' '));
  EXPECT_EQ(TextAt(11, 49, 1), "*");
  Type("\r\r");
  run.Settle();
  EXPECT_EQ(run.ReadFile("BANK.DAT"),
            "\"\",\"777\",\"12345678\",\"1\",\"COM2:2400\",\"ATL3M2\"\r\n");
  Press(Char(13));
  run.Settle();
  Press(Char(27));
  Press(Char(' '));  // ends the closing screen
  EXPECT_EQ(run.Finish(), 0);
}

TEST_F(SetupScreen, ACommaOutsideQuotesAndACtrlZAreRefusedWithRedoFromStartAndAQuoteIsKept) {
  OpenSetup();
  Type("\r\r\r");
  Type("COM2:2400,E,7,1\r");
  run.Settle();
  EXPECT_EQ(TextAt(15, 1, 15), "Redo from start");
  ExpectPrompt(16, 1, 4, Prompts[3].text);
  Type("\"COM2:2400,E,7,1\"\r");
  Type("AT\x1a\r");  // a Ctrl-Z the file could not carry
  run.Settle();
  // The row below the refused entry is left as it was.
  EXPECT_EQ(TextAt(16, 1, 66), Prompts[3].text + "? \"COM2:2400,E,7,1\"");
  EXPECT_EQ(TextAt(17, 1, 15), "Redo from start");
  ExpectPrompt(18, 1, 5, Prompts[4].text);
  Type("AT\"X3\r");  // a quote it can, unquoted
  run.Settle();
  EXPECT_EQ(run.ReadFile("BANK.DAT"),
            "\"\",\"5551234\",\"12345678\",\"12\",\"COM2:2400,E,7,1\",AT\"X3\r\n");
  EXPECT_EQ(settings.modem_setup, "AT\"X3");
  AnswerIntoTheMenuAndLeave(run);
}

TEST(FirstRun, AMissingFileLeadsToSetupWhichCreatesItForItsOwnerOnly) {
  testing::ProgramRun run;
  run.Start();
  AnswerTheErrorIntoTheSetup(run, "File BANK.DAT Not Found");
  Type("5551234\r12345678\r9999\rCOM2:2400\rATL3M2\r");
  run.Settle();
  EXPECT_EQ(run.ReadFile("BANK.DAT"),
            "\"\",\"5551234\",\"12345678\",\"9999\",\"COM2:2400\",\"ATL3M2\"\r\n");
  struct stat status {};
  ASSERT_EQ(stat((run.Directory() / "BANK.DAT").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0600u);
  // Back to a fresh start, which now finds the file and shows the menu.
  AnswerIntoTheMenuAndLeave(run);
}

// Another program holding a write lease on `path`: the next open of it fails (error 70, the file
// locked by another program) and the holder then lets go, so that the file is there, whole, and
// writable, but was not read.
class LeaseHolder {
 public:
  explicit LeaseHolder(const fs::path& path) {
    int ready[2];
    EXPECT_EQ(pipe(ready), 0);
    child_ = fork();
    if (child_ == 0) {
      sigset_t io;
      sigemptyset(&io);
      sigaddset(&io, SIGIO);
      sigprocmask(SIG_BLOCK, &io, nullptr);
      int fd = open(path.c_str(), O_RDONLY);
      char held = fd >= 0 && fcntl(fd, F_SETLEASE, F_WRLCK) == 0 ? 'y' : 'n';
      if (write(ready[1], &held, 1) != 1 || held != 'y') _exit(1);
      int signal_number = 0;
      sigwait(&io, &signal_number);  // the lease is being broken: someone opened the file
      fcntl(fd, F_SETLEASE, F_UNLCK);
      _exit(0);
    }
    close(ready[1]);
    char held = 'n';
    held_ = read(ready[0], &held, 1) == 1 && held == 'y';
    close(ready[0]);
  }
  ~LeaseHolder() { WaitUntilLetGo(); }
  bool Held() const { return held_; }
  // Returns once the holder has let go of the lease, so that the file can be written again.
  void WaitUntilLetGo() {
    if (child_ <= 0) return;
    int status = 0;
    waitpid(child_, &status, 0);
    child_ = -1;
  }

 private:
  pid_t child_ = -1;
  bool held_ = false;
};

TEST(UnreadFile, EnterAtThePromptsLeavesItsBytesAndSaysWhyAndAWholeNewRecordReplacesIt) {
  struct Case {
    const char* name;
    const char* typed;
    std::string file_after;
  };
  const Case cases[] = {
      {"Enter at every prompt", "\r\r\r\r\r", BankFile},
      {"all but one typed", "5559876\r87654321\r\rCOM1:1200\rATM0\r", BankFile},
      {"every one typed", "5559876\r87654321\r4321\rCOM1:1200\rATM0\r",
       "\"\",\"5559876\",\"87654321\",\"4321\",\"COM1:1200\",\"ATM0\"\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ProgramRun run;
    run.WriteFile("BANK.DAT", BankFile);
    LeaseHolder lease(run.Directory() / "BANK.DAT");
    ASSERT_TRUE(lease.Held()) << "no lease on this file system";
    run.Start();
    AnswerTheErrorIntoTheSetup(run, "Permission denied");
    EXPECT_EQ(TextAt(7, 49, 6), std::string(6, ' ')) << "a value shown that was never read";
    lease.WaitUntilLetGo();
    Type(c.typed);
    run.Settle();
    EXPECT_EQ(run.ReadFile("BANK.DAT"), c.file_after);
    bool saved = c.file_after != BankFile;
    if (saved) {
      EXPECT_EQ(TextAt(18, 19, 43), "Setup Complete, Writing Information to Disk");
    } else {
      EXPECT_EQ(TextAt(18, 15, 51), "BANK.DAT Could Not Be Read, Nothing Written to Disk");
      EXPECT_EQ(ColourAt(18, 15), 12);
      EXPECT_EQ(TextAt(19, 16, 48), "Type All Five Settings to Replace the Whole File");
    }
    EXPECT_EQ(TextAt(22, 28, 24), " Press a key to continue");
    // The next start reads the file, the lease gone.
    AnswerIntoTheMenuAndLeave(run);
  }
}

std::string FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Notes, after every console operation, when row 22 first shows "Checking Modem Please Wait",
// and what the settings file and channel 1 were then.
class WatchingDisplay : public testing::HeadlessDisplay {
 public:
  void ScreenChanged() override {
    std::string text = TextAt(22, 28, 26);
    if (text == "Checking Modem Please Wait" && checking_colour < 0) {
      checking_colour = ColourAt(22, 28);
      file_then = FileBytes("BANK.DAT");
      channel_closed_then = Channel1() == nullptr;
    }
    if (text.starts_with(" Press a key") && checking_colour >= 0) key_prompt_after = true;
  }

  int checking_colour = -1;
  std::string file_then;
  bool channel_closed_then = false;
  bool key_prompt_after = false;
};

TEST(SetupDialogSteps, ChecksTheModemAfterSavingAndBeforeTheKeyPrompt) {
  testing::TempDir directory("quennick-setup");
  WatchingDisplay display;
  testing::ResetAll(&display);
  InitScreen();
  InstallErrorHandler();
  ResetSettings();
  settings_file_name = "BANK.DAT";
  version_text = std::string(" V") + VersionNumber;
  settings.password = "$argon2id$v=19$m=131072,t=3,p=1$c2FsdHNhbHQ$aGFzaGhhc2hoYXNoaGFzaA";
  settings.port_spec = "COM1:1200";
  Type("\r\r\r\r\r ");  // five prompts and the key that ends the wait
  SetupDialog();
  EXPECT_EQ(display.checking_colour, 7);
  EXPECT_EQ(display.file_then,
            "\"" + settings.password + "\",\"\",\"\",\"\",\"COM1:1200\",\"\"\r\n");
  EXPECT_TRUE(display.channel_closed_then);
  EXPECT_TRUE(display.key_prompt_after);
  EXPECT_EQ(TextAt(4, 27, static_cast<int>(ProgramName.size())), ProgramName);
  RemoveErrorHandler();
  UseDisplay(nullptr);
}

}  // namespace
}  // namespace quennick
