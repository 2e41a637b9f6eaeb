#include "password/password.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "control/identity.h"
#include "control/key.h"
#include "settings/password_hash.h"
#include "sound/speaker.h"
#include "support/headless_display.h"
#include "support/recording_speaker.h"
#include "support/simulated_serial.h"

namespace quennick {
namespace {

using testing::ColourAt;
using testing::Press;
using testing::RowText;
using testing::TextAt;
using testing::Type;

constexpr const char* OtherFields =
    "\"5551234\",\"12345678\",\"9999\",\"COM2:2400\",\"ATL3M2\"\r\n";
// What the modem receives each time the port opens.
constexpr const char* SetupLine = "ATL3M2;^M\r";

std::string BankFile(const std::string& stored_password) {
  return "\"" + stored_password + "\"," + OtherFields;
}

std::string StoredPassword(const std::string& bank_file) {
  std::size_t end = bank_file.find('"', 1);
  return end == std::string::npos ? "" : bank_file.substr(1, end - 1);
}

// Records the tune and what the screen showed when it began.
class WatchingSpeaker : public testing::RecordingSpeaker {
 public:
  void Play(int frequency_hz, int duration_ticks) override {
    if (Events().empty()) screen_at_tune = testing::ScreenPixels();
    RecordingSpeaker::Play(frequency_hz, duration_ticks);
  }
  std::string screen_at_tune;
};

class Password : public ::testing::Test {
 protected:
  void SetUp() override {
    serial.emplace();
    UseSpeaker(&speaker);
  }
  void TearDown() override { UseSpeaker(nullptr); }

  void StartWith(const std::string& stored_password) {
    Modem();
    run.WriteFile("BANK.DAT", BankFile(stored_password));
    run.Start();
    run.Settle();
  }
  void AtMenu() {
    EXPECT_EQ(TextAt(4, 27, static_cast<int>(ProgramName.size())), ProgramName);
    EXPECT_TRUE(run.Running());
  }
  // Type a line and let the program take it.
  void Enter(const std::string& text) {
    Type(text + "\r");
    run.Settle();
  }
  // The intruder ending: the tune over the screen of the wrong entry, then "Welcome to DOS!"
  // alone at row 5, column 33 in yellow for about a second, then status 0 with the display
  // handed back and BANK.DAT as it was.
  void ExpectIntruderEnding(const std::string& typed, const std::string& file_before,
                            const std::string& modem_bytes) {
    std::string prompt_screen = testing::ScreenPixels();
    Type(typed + "\r");
    auto typed_at = std::chrono::steady_clock::now();
    bool shown = false;
    for (int i = 0; i < 400 && !shown; ++i) {
      shown = TextAt(5, 33, 15) == "Welcome to DOS!";
      if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(shown) << RowText(5);
    EXPECT_EQ(ColourAt(5, 33), 14);
    for (int row : {1, 10, 25}) EXPECT_EQ(RowText(row), std::string(80, ' ')) << row;
    EXPECT_EQ(run.Finish(), 0);
    auto took = std::chrono::steady_clock::now() - typed_at;
    EXPECT_GE(took, std::chrono::milliseconds(900));
    EXPECT_EQ(run.display.restores, 1);
    ASSERT_EQ(speaker.Events().size(), 20u);
    // The prompt with its stars stands on the screen while the tune plays.
    EXPECT_NE(speaker.screen_at_tune, prompt_screen);
    EXPECT_EQ(run.ReadFile("BANK.DAT"), file_before);
    // The port is closed, and the modem got nothing but what it had before.
    EXPECT_FALSE(Modem().Claimed());
    EXPECT_EQ(Modem().Bytes(), modem_bytes);
  }
  testing::SimulatedDevice& Modem() { return serial->Device("/dev/ttyS1"); }

  WatchingSpeaker speaker;
  // Made once the run has wired a quiet line of its own, and gone only after the run.
  std::optional<testing::SimulatedSerial> serial;
  testing::ProgramRun run;
};

TEST_F(Password, LoginPromptIsMaskedAndTheRightPasswordInAnyCaseOpensTheMenu) {
  StartWith(HashPassword("Open Sesame"));
  EXPECT_EQ(TextAt(5, 10, 21), "Enter Your Password :");
  EXPECT_EQ(ColourAt(5, 10), 10);
  Type("oPEN sESAME");
  run.Settle();
  EXPECT_EQ(TextAt(5, 31, 11), std::string(11, '*'));
  EXPECT_EQ(TextAt(5, 43, 38), std::string(38, ' ')) << "no \"? \", nothing typed shows";
  Enter("");
  AtMenu();
  EXPECT_TRUE(speaker.Events().empty());
}

struct WrongLogin {
  const char* name;
  const char* typed;
};

class WrongLoginEntry : public Password, public ::testing::WithParamInterface<WrongLogin> {};

TEST_P(WrongLoginEntry, EndsAsAnIntruder) {
  const std::string stored = HashPassword("Open Sesame");
  StartWith(stored);
  ExpectIntruderEnding(GetParam().typed, BankFile(stored), "");
  EXPECT_EQ(Modem().Opens(), 0);
}

// The login line is taken whole: only the case of the letters a to z may differ.
INSTANTIATE_TEST_SUITE_P(Login, WrongLoginEntry,
                         ::testing::Values(WrongLogin{"BlankBefore", " Open Sesame"},
                                           WrongLogin{"BlankAfter", "Open Sesame "},
                                           WrongLogin{"BlankDoubled", "Open  Sesame"},
                                           WrongLogin{"LetterMissing", "Open Sesam"},
                                           WrongLogin{"Nothing", ""}),
                         [](const auto& entry) { return std::string(entry.param.name); });

TEST_F(Password, TheThreeF9PromptsAreMaskedAndTheChangeIsSavedAndTheMenuRedrawn) {
  StartWith(HashPassword("Open Sesame"));
  Enter("open sesame");
  Press(FunctionKey(9));
  run.Settle();
  EXPECT_EQ(TextAt(10, 5, 25), "Enter Your OLD Password? ");
  EXPECT_EQ(ColourAt(10, 5), 2);
  Type("x");
  run.Settle();
  EXPECT_EQ(TextAt(10, 30, 1), "*");
  Type("\b");
  // Blanks around the entry are dropped by the field read.
  Enter("  OPEN SESAME  ");
  EXPECT_EQ(TextAt(10, 5, 25), "Enter Your NEW Password? ");
  EXPECT_EQ(ColourAt(10, 5), 4);
  EXPECT_EQ(RowText(5), std::string(80, ' '));
  // A comma outside quotes is refused and asked for again; inside quotes it is kept.
  Enter("a, b");
  EXPECT_EQ(TextAt(12, 1, 15), "Redo from start");
  EXPECT_EQ(TextAt(13, 1, 25), "Enter Your NEW Password? ");
  Enter("\" Ab, c \"");
  EXPECT_EQ(TextAt(10, 5, 22), "Verify Your Password? ");
  EXPECT_EQ(ColourAt(10, 5), 3);
  Type("\" aB, C \"");
  run.Settle();
  EXPECT_EQ(TextAt(10, 27, 9), std::string(9, '*'));
  Enter("");
  AtMenu();
  EXPECT_EQ(TextAt(21, 14, 53), std::string(53, ' '));
  std::string stored = StoredPassword(run.ReadFile("BANK.DAT"));
  EXPECT_TRUE(IsHashText(stored));
  EXPECT_TRUE(PasswordMatches(" ab, c ", stored));
  EXPECT_FALSE(PasswordMatches("ab, c", stored));
  EXPECT_EQ(run.ReadFile("BANK.DAT").substr(stored.size() + 3), OtherFields);
  // The port was opened again after the save and sent its setup line once more.
  EXPECT_EQ(Modem().Opens(), 2);
  EXPECT_TRUE(Modem().Claimed());
  Modem().WaitForBytes(2 * std::string(SetupLine).size(), std::chrono::seconds(5));
  EXPECT_EQ(Modem().Bytes(), std::string(SetupLine) + SetupLine);
  // The keys are armed again.
  Press(Char(27));
  Press(Char(' '));  // ends the closing screen
  EXPECT_EQ(run.Finish(), 0);
}

TEST_F(Password, WithNoPasswordF9TakesTheEmptyOldEntryAndAnEmptyNewOneRemovesThePrompt) {
  StartWith("");
  AtMenu();
  Press(FunctionKey(9));
  run.Settle();
  Enter("   ");  // blanks only: the field read gives the empty entry
  Enter("Secret");
  Enter("SECRET");
  AtMenu();
  Press(FunctionKey(9));
  run.Settle();
  Enter("secret");
  Enter("");
  Enter("");
  AtMenu();
  EXPECT_EQ(StoredPassword(run.ReadFile("BANK.DAT")), "");
  Press(Char(27));
  Press(Char(' '));  // ends the closing screen
  EXPECT_EQ(run.Finish(), 0);
}

TEST_F(Password, WithNoPasswordAnyOldEntryThatIsNotEmptyEndsAsAnIntruder) {
  StartWith("");
  Press(FunctionKey(9));
  run.Settle();
  ExpectIntruderEnding("x", BankFile(""), SetupLine);
}

TEST_F(Password, AWrongOldPasswordEndsAsAnIntruder) {
  const std::string stored = HashPassword("Open Sesame");
  StartWith(stored);
  Enter("Open Sesame");
  Press(FunctionKey(9));
  run.Settle();
  ExpectIntruderEnding("Open Sesame!", BankFile(stored), SetupLine);
}

TEST_F(Password, AVerifyFailureSavesNothingAndRestartsFromTheOldPassword) {
  const std::string stored = HashPassword("Open Sesame");
  StartWith(stored);
  Enter("Open Sesame");
  Press(FunctionKey(9));
  run.Settle();
  Enter("Open Sesame");
  Enter("one");
  Enter("two");
  EXPECT_EQ(TextAt(10, 15, 54), "Password Verify Failure, Please Re-Enter your password");
  EXPECT_EQ(ColourAt(10, 15), 3);
  EXPECT_EQ(TextAt(22, 28, 24), " Press a key to continue");
  EXPECT_EQ(ColourAt(22, 29), 1);
  EXPECT_EQ(run.ReadFile("BANK.DAT"), BankFile(stored));
  // Function keys are off: F10 is only the key that continues.
  Press(FunctionKey(10));
  run.Settle();
  EXPECT_EQ(TextAt(10, 5, 25), "Enter Your OLD Password? ");
  EXPECT_EQ(ColourAt(10, 5), 2);
  EXPECT_EQ(RowText(22), std::string(80, ' '));
  Enter("open sesame");
  Enter("two");
  Enter("two");
  AtMenu();
  EXPECT_TRUE(PasswordMatches("TWO", StoredPassword(run.ReadFile("BANK.DAT"))));
  Press(Char(27));
  Press(Char(' '));  // ends the closing screen
  EXPECT_EQ(run.Finish(), 0);
}

TEST_F(Password, AStoredHashWithCostsNoCheckRunsSaysHowToResetItAndEnds) {
  // Four thousand million passes: hours of work at 100% of a core for any entry.
  std::string stored = HashPassword("Open Sesame");
  stored.replace(stored.find("t=3"), 3, "t=4294967295");
  StartWith(stored);
  EXPECT_EQ(RowText(5),
            std::string(9, ' ') + "The stored password cannot be checked." + std::string(33, ' '));
  EXPECT_EQ(ColourAt(5, 10), 10);
  EXPECT_EQ(TextAt(7, 10, 68),
            "To reset it, empty the first field of BANK.DAT, so that it reads \"\".");
  EXPECT_EQ(TextAt(8, 10, 62), "The program then starts without a password; F9 sets a new one.");
  EXPECT_EQ(TextAt(22, 28, 24), " Press a key to continue");
  Press(Char(' '));
  EXPECT_EQ(run.Finish(), 0);
  EXPECT_EQ(run.display.restores, 1);
  EXPECT_EQ(run.ReadFile("BANK.DAT"), BankFile(stored));
  EXPECT_TRUE(speaker.Events().empty()) << "no intruder ending";
  EXPECT_EQ(Modem().Opens(), 0);
}

TEST(EntriesMatch, TurnsOnlyTheLettersAToZIntoCapitals) {
  struct Case {
    const char* first;
    const char* second;
    bool match;
  };
  const Case cases[] = {
      {"", "", true},           {"abc xyz", "ABC XYZ", true},
      {"a b", "a  b", false},   {"abc", "abc ", false},
      {"\x82", "\x90", false},  {"\x82", "\x82", true},
      {"[", "{", false},        {"@", "`", false},
      {"12-Az", "12-aZ", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " / " + c.second);
    EXPECT_EQ(EntriesMatch(c.first, c.second), c.match);
    EXPECT_EQ(EntriesMatch(c.second, c.first), c.match);
  }
}

}  // namespace
}  // namespace quennick
