// ModemPort on "SIP:": the Hayes lines of F4 to F8 read into calls, touch-tone steps and
// hang-ups on a recording SIP line, and the call's progress in the status window.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/keyboard.h"
#include "console/main_screen.h"
#include "control/errors.h"
#include "modem/channel.h"
#include "modem/modem_port.h"
#include "modem/sip_account.h"
#include "modem/sip_line.h"
#include "program/dialing.h"
#include "settings/settings.h"
#include "support/headless_display.h"
#include "support/modem_on_settings.h"
#include "support/recording_sip.h"
#include "support/run_time_error.h"
#include "support/temp_dir.h"

namespace quennick {
namespace {

using testing::ErrorFrom;

// Runs the Hayes and dialing code against a recording line and a headless display, and compares
// what reached the line and what stands on the screen. A test sets the settings, opens the port
// with OpenModemOnSettings, calls the functions behind the keys and plays the far end with
// sip.SetCall. A change of the call is drawn when ShowPortProgress runs, so that comes before
// reading Status. The account file lives under a temporary XDG_CONFIG_HOME. The record of dials,
// accounts and closes grows across ResetChannels, so loops compare counts or look at the last
// entries.
class SipPort : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // The optional keeps unset apart from set but empty, and the copy outlives setenv, which may
    // invalidate the pointer from getenv.
    saved_config_ = config ? std::optional<std::string>(config) : std::nullopt;
    // Must come before a port opens: the account file is looked up under this directory, and the
    // one of the user who runs the tests must not be read.
    setenv("XDG_CONFIG_HOME", directory.Path().c_str(), 1);
    testing::ResetAll(&display);
    InitScreen();
    InstallErrorHandler();
    ResetSettings();
    settings.port_spec = "SIP:sip:bank@127.0.0.1:5062";
    settings.modem_setup = "ATL3M2";
    settings.bank_phone = "5551234";
    // Three tones, and below two tones with a comma between them; the step lists and the counts in
    // the tests rest on these.
    settings.account_number = "12#";
    settings.security_code = "9,9";
    UseSip(&sip);
  }
  void TearDown() override {
    // Comes first, while the line is still in place, since it closes the channel and with it the
    // line. The line and the display are members of the fixture and die after TearDown, so the
    // program has to let go of them here.
    ResetChannels();
    RemoveErrorHandler();
    UseSip(nullptr);
    UseDisplay(nullptr);
    if (saved_config_) {
      setenv("XDG_CONFIG_HOME", saved_config_->c_str(), 1);
    } else {
      unsetenv("XDG_CONFIG_HOME");
    }
  }

  // Puts the file where the port looks for it under XDG_CONFIG_HOME. The mode is set after the
  // write, so the umask has no say in it.
  void WriteAccount(std::string_view line, mode_t mode) {
    std::filesystem::create_directories(directory.Path() / "quennick");
    directory.WriteFile("quennick/sip-account", line);
    chmod((directory.Path() / "quennick/sip-account").c_str(), mode);
  }

  // The status window's first line as the user reads it, without the blanks around it.
  static std::string Status(int row = 21) {
    std::string text = testing::TextAt(row, 14, 53);
    // On a blank row find_first_not_of gives npos and the erase empties the text. On the next line
    // npos + 1 wraps to 0 and erases nothing more, so a blank row reads as "".
    text.erase(0, text.find_first_not_of(' '));
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }

  testing::HeadlessDisplay display;
  testing::RecordingSip sip;
  testing::TempDir directory{"quennick-sip-port"};
  std::optional<std::string> saved_config_;
};

// A touch tone of the length that S11 has by default, 95 ms.
constexpr DialStep Tone(char digit) {
  return {digit, 95};
}
// Silence is a step whose digit is '\0'. The default length is that of the gap after a tone; a
// comma is a longer one, 2000 ms unless S8 says otherwise.
constexpr DialStep Gap(int ms = 95) {
  return {'\0', ms};
}

TEST_F(SipPort, F5CallsAndTheDialsOfTheAnsweredCallSendTheirDigitsOnIt) {
  ASSERT_EQ(ErrorFrom(testing::OpenModemOnSettings), 0);
  EXPECT_EQ(ErrorFrom(DialBank), 0);
  // Digits are refused until the call is connected, so the answer must come before the sends.
  sip.SetCall(CallState::Connected);
  EXPECT_EQ(ErrorFrom(SendAccountNumber), 0);
  EXPECT_EQ(ErrorFrom(SendSecurityCode), 0);
  // The keys have to be waiting before SendDigits reads them.
  testing::Type("7\r");
  EXPECT_EQ(ErrorFrom(SendDigits), 0);
  testing::RecordingSip::Record record = sip.Recorded();
  ASSERT_EQ(record.dials.size(), 1u);
  EXPECT_EQ(record.dials[0].target, "sip:bank@127.0.0.1:5062");
  // The number dialled is not sent as tones; the rest are, each with its S11 gap, and a
  // comma is S8 seconds.
  const std::vector<DialStep> steps = {Tone('1'), Gap(),     Tone('2'), Gap(),     Tone('#'),
                                       Gap(),     Tone('9'), Gap(),     Gap(2000), Tone('9'),
                                       Gap(),     Tone('7'), Gap()};
  // "12#" makes six steps, "9,9" five and "7" two, thirteen in all.
  EXPECT_EQ(record.steps, steps);
  EXPECT_EQ(record.hang_ups, 0);
}

// The first code goes out under S11=60 and S8=1: a tone and a gap of 60 ms, then a comma of 1000
// ms. The hang-up's reset brings back 95 ms and 2000 ms, and the second F5 does not apply the
// modem setup again, so the second code is sent with the defaults.
TEST_F(SipPort, S11AndS8SetTheStepsAndZPutsThemBack) {
  settings.modem_setup = "ATS11=60S8=1";
  settings.security_code = "4,";
  ASSERT_EQ(ErrorFrom(testing::OpenModemOnSettings), 0);
  DialBank();
  sip.SetCall(CallState::Connected);
  SendSecurityCode();
  HangUp();  // its ATZ puts S11 and S8 back
  DialBank();
  sip.SetCall(CallState::Connected);
  SendSecurityCode();
  testing::RecordingSip::Record record = sip.Recorded();
  const std::vector<DialStep> steps = {{'4', 60}, Gap(60), Gap(1000), Tone('4'), Gap(), Gap(2000)};
  EXPECT_EQ(record.steps, steps);
  EXPECT_EQ(record.dials.size(), 2u);
}

TEST_F(SipPort, F4HangsUpAndTheNextF5CallsAgain) {
  ASSERT_EQ(ErrorFrom(testing::OpenModemOnSettings), 0);
  DialBank();
  HangUp();
  EXPECT_EQ(sip.Recorded().hang_ups, 1);
  DialBank();
  EXPECT_EQ(sip.Recorded().dials.size(), 2u);
  EXPECT_TRUE(sip.Recorded().steps.empty());
  // A hang-up with no call up asks nothing of the line.
  HangUp();
  // This one finds no call, so the count goes from 1 to 2 and not to 3.
  HangUp();
  EXPECT_EQ(sip.Recorded().hang_ups, 2);
}

TEST_F(SipPort, OnlyF5PlacesACallAndNothingIsSentBeforeTheAnswer) {
  struct RefusalCase {
    std::string_view name;
    CallState state;
    void (*action)();
    std::string headline;
    std::string advice;
  };
  // clang-format off
  const RefusalCase cases[] = {
      {"F6 at the menu",          CallState::Idle,    SendAccountNumber, "No call is up",
       "F5 dials the bank"},
      {"F7 at the menu",          CallState::Idle,    SendSecurityCode,  "No call is up",
       "F5 dials the bank"},
      {"F8 at the menu",          CallState::Idle,    SendDigits,        "No call is up",
       "F5 dials the bank"},
      {"F7 after the call ended", CallState::Ended,   SendSecurityCode,  "No call is up",
       "F5 dials the bank"},
      {"F5 while it calls",       CallState::Calling, DialBank,          "Wait for the bank to answer",
       "Nothing was sent"},
      {"F5 while it rings",       CallState::Ringing, DialBank,          "Wait for the bank to answer",
       "Nothing was sent"},
      {"F6 while it rings",       CallState::Ringing, SendAccountNumber, "Wait for the bank to answer",
       "Nothing was sent"},
      {"F8 while it rings",       CallState::Ringing, SendDigits,        "Wait for the bank to answer",
       "Nothing was sent"},
  };
  // clang-format on
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    ResetChannels();
    ASSERT_EQ(ErrorFrom(testing::OpenModemOnSettings), 0);
    // An Idle row places no call; the other states need one to belong to.
    if (c.state != CallState::Idle) {
      DialBank();
      sip.SetCall(c.state, c.state == CallState::Ended ? CallEnd::HungUpThere : CallEnd::None);
    }
    // Draws the change of state now, so that the text read below is the refusal's and not a late
    // "Ringing".
    ShowPortProgress();
    // Counted after the row's own DialBank, as the record still holds the dials of earlier rows.
    std::size_t dials = sip.Recorded().dials.size();
    testing::Type("4\r");
    EXPECT_EQ(ErrorFrom(c.action), 0);
    // The refusal must survive a further pass of the progress drawing.
    ShowPortProgress();
    EXPECT_EQ(Status(), c.headline);
    EXPECT_EQ(Status(22), c.advice);
    EXPECT_EQ(sip.Recorded().dials.size(), dials) << "a call placed";
    EXPECT_TRUE(sip.Recorded().steps.empty()) << "digits queued";
    // When the call is answered, nothing of what was refused follows.
    sip.SetCall(CallState::Connected);
    EXPECT_TRUE(sip.Recorded().steps.empty());
  }
}

TEST_F(SipPort, TheSecondLineCountsTheTonesDownAndTheSentTextWaitsUntilTheyHaveGoneOut) {
  struct SentCase {
    void (*action)();
    // Tones alone are counted: "9,9" is 2 and "4,56" is 3, as a comma is a pause.
    int tones;
    std::string sent;
  };
  const SentCase cases[] = {
      {SendAccountNumber, 3, "Your Account Number has been sent"},
      {SendSecurityCode, 2, "Your Security Code has been sent"},
      {[] {
         testing::Type("4,56\r");
         SendDigits();
       },
       3, "Your digits have been sent"},
  };
  ASSERT_EQ(ErrorFrom(testing::OpenModemOnSettings), 0);
  DialBank();
  sip.SetCall(CallState::Connected);
  ShowPortProgress();
  StepsProgress steps;
  // The lambda holds a reference, so each assignment to steps changes what the line reports next.
  // The first member says that everything has gone out, pauses included; the second is the number
  // of tones still to go.
  sip.AnswerSteps([&] { return steps; });
  for (const SentCase& c : cases) {
    SCOPED_TRACE(c.sent);
    // Steps answers as the line does: nothing to go before the dial, its tones after it.
    steps = {};
    EXPECT_EQ(ErrorFrom(c.action), 0);
    steps = {false, c.tones};
    // The action is over, the keys are live, and the digits still go.
    EXPECT_EQ(Status(), "");
    ShowPortProgress();
    EXPECT_EQ(Status(), "");
    std::string all = std::to_string(c.tones);
    EXPECT_EQ(Status(22), all + " of " + all + " to go");
    steps = {false, 1};
    ShowPortProgress();
    EXPECT_EQ(Status(22), "1 of " + all + " to go");
    // The last tone's packets have gone, the pause after it not yet: the count stands.
    steps = {false, 0};
    ShowPortProgress();
    EXPECT_EQ(Status(22), "1 of " + all + " to go");
    // The flag brings the sent text, not the count of 0, which was already there a step earlier.
    steps = {true, 0};
    ShowPortProgress();
    EXPECT_EQ(Status(), c.sent);
    EXPECT_EQ(Status(22), "");
  }
  // A dial while tones still go counts on from them, and says sent once all have gone.
  SendSecurityCode();
  steps = {false, 2};
  ShowPortProgress();
  EXPECT_EQ(Status(22), "2 of 2 to go");
  // Two tones are still to go and three are added, so the total becomes 5; with one of them gone
  // the window reads 4 of 5.
  SendAccountNumber();
  steps = {false, 4};
  ShowPortProgress();
  EXPECT_EQ(Status(22), "4 of 5 to go");
  steps = {true, 0};
  ShowPortProgress();
  // The text is that of the last dial, although the security code's tones went out in the same
  // run.
  EXPECT_EQ(Status(), "Your Account Number has been sent");
  // A call that ends while they go says so, and never that they were sent; the count leaves.
  SendAccountNumber();
  steps = {false, 3};
  ShowPortProgress();
  EXPECT_EQ(Status(22), "3 of 3 to go");
  // The end of the call and the finished steps are seen in the same pass here, and the end wins.
  sip.SetCall(CallState::Ended, CallEnd::LineLost);
  steps = {true, 0};
  ShowPortProgress();
  EXPECT_EQ(Status(), "Line lost");
  EXPECT_EQ(Status(22), "");
  bool gone = false;
  // Two tones stay to go until gone is set, so the hang-up below falls in the middle of the code.
  sip.AnswerSteps([&] { return StepsProgress{gone, gone ? 0 : 2}; });
  sip.SetCall(CallState::Idle);
  DialBank();
  sip.SetCall(CallState::Connected);
  gone = false;
  SendSecurityCode();
  HangUp();
  // Steps that finish after the hang-up must not turn into a sent text.
  gone = true;
  ShowPortProgress();
  EXPECT_EQ(Status(), "Modem Line Terminated!");
}

// S7 counts seconds. A value of 0 does not mean no wait: it gives the same 30 s as a setup without
// S7, while 255 is taken as it stands. The reply limit stays at 4 s whatever S7 is.
TEST_F(SipPort, S7IsTheWaitForTheAnswer) {
  struct RingCase {
    std::string_view modem_setup;
    std::chrono::milliseconds ring_limit;
  };
  const RingCase cases[] = {
      {"ATL3M2", std::chrono::seconds(30)},
      {"ATS7=3", std::chrono::seconds(3)},
      {"ATS7=255", std::chrono::seconds(255)},
      {"ATS7=0", std::chrono::seconds(30)},
  };
  for (const RingCase& c : cases) {
    SCOPED_TRACE(c.modem_setup);
    // The modem setup takes effect when the port opens, so each S7 needs a new opening.
    ResetChannels();
    settings.modem_setup = c.modem_setup;
    ASSERT_EQ(ErrorFrom(testing::OpenModemOnSettings), 0);
    DialBank();
    EXPECT_EQ(sip.Recorded().dials.back().ring_limit, c.ring_limit);
    EXPECT_EQ(sip.Recorded().dials.back().reply_limit, std::chrono::seconds(4));
  }
}

// The URI in the port spec names whom to call, so the phone number is not needed to place the
// call.
TEST_F(SipPort, AnEmptyNumberStillCallsTheUri) {
  settings.bank_phone = "";
  ASSERT_EQ(ErrorFrom(testing::OpenModemOnSettings), 0);
  DialBank();
  EXPECT_EQ(sip.Recorded().dials.size(), 1u);
}

TEST_F(SipPort, TheStatusWindowFollowsTheCall) {
  struct ProgressCase {
    CallState state;
    CallEnd end;
    // Shown for Refused, and there when it is not 0: 403 gives "Call failed (403)", while 486 with
    // Busy reads just "Busy".
    int code;
    std::string shown;
  };
  // clang-format off
  const ProgressCase cases[] = {
      {CallState::Calling,   CallEnd::None,        0,   "Calling"},
      {CallState::Ringing,   CallEnd::None,        0,   "Ringing"},
      {CallState::Connected, CallEnd::None,        0,   "Connected"},
      {CallState::Ended,     CallEnd::Busy,        486, "Busy"},
      {CallState::Ended,     CallEnd::NotFound,    404, "Not found"},
      {CallState::Ended,     CallEnd::NoAnswer,    0,   "No answer"},
      {CallState::Ended,     CallEnd::LineLost,    0,   "Line lost"},
      {CallState::Ended,     CallEnd::HungUpThere, 0,   "Hung up"},
      {CallState::Ended,     CallEnd::Declined,    603, "Declined"},
      {CallState::Ended,     CallEnd::Refused,     403, "Call failed (403)"},
      {CallState::Ended,     CallEnd::Refused,     0,   "Call failed"},
  };
  // clang-format on
  ASSERT_EQ(ErrorFrom(testing::OpenModemOnSettings), 0);
  DrawMainScreen();
  for (const ProgressCase& c : cases) {
    SCOPED_TRACE(c.shown);
    // Without this, DialBank after a Calling or Ringing row would be refused and place no call.
    sip.SetCall(CallState::Idle);
    DialBank();
    sip.SetCall(c.state, c.end, c.code);
    // The change wakes the idle loop, which draws it.
    WaitForInput();
    ShowPortProgress();
    EXPECT_EQ(Status(), c.shown);
    // Drawn once: F2 blanks it, and it stays blank until the call changes again.
    ClearStatus();
    ShowPortProgress();
    EXPECT_EQ(Status(), "");
  }
}

TEST_F(SipPort, AHangUpHereLeavesTheHangUpsOwnText) {
  ASSERT_EQ(ErrorFrom(testing::OpenModemOnSettings), 0);
  DialBank();
  sip.SetCall(CallState::Connected);
  // Draws "Connected" first, so that the pass after HangUp has no older change left to draw.
  ShowPortProgress();
  HangUp();
  ShowPortProgress();
  EXPECT_EQ(Status(), "Modem Line Terminated!");
}

// The progress is drawn between the idle loop's steps: what is written next (a Ctrl+C's
// "*Break*") still goes where the menu left the cursor, in its colour.
TEST_F(SipPort, TheProgressLeavesTheCursorAndColourAsTheMenuLeftThem) {
  ASSERT_EQ(ErrorFrom(testing::OpenModemOnSettings), 0);
  DialBank();
  sip.SetCall(CallState::Ringing);
  ShowPortProgress();
  // An ASSERT, since the checks below prove nothing about the cursor unless the progress was
  // drawn.
  ASSERT_EQ(Status(), "Ringing");
  WriteText("X");
  EXPECT_EQ(testing::TextAt(20, 1, 1), "X");
  EXPECT_EQ(testing::ColourAt(20, 1), 14);
}

// With a bare "SIP:" the target is made of the dialled number and the account's domain: "+1 (555)
// 123-4" loses its blanks and punctuation but keeps the "+". The transport travels in the account
// and not in the target.
TEST_F(SipPort, AnAccountCallsTheDialledNumberAtItsDomain) {
  WriteAccount("<sip:me@sip.example.org;transport=tls>;auth_pass=pw;regint=0\n", 0600);
  settings.port_spec = "SIP:";
  settings.bank_phone = "+1 (555) 123-4";
  ASSERT_EQ(ErrorFrom(testing::OpenModemOnSettings), 0);
  DialBank();
  // A "#" is escaped in the Request-URI's user part.
  HangUp();
  ResetChannels();
  settings.bank_phone = "*31#0800";
  ASSERT_EQ(ErrorFrom(testing::OpenModemOnSettings), 0);
  DialBank();
  testing::RecordingSip::Record record = sip.Recorded();
  ASSERT_EQ(record.dials.size(), 2u);
  EXPECT_EQ(record.dials[0].target, "sip:+15551234@sip.example.org");
  EXPECT_EQ(record.dials[1].target, "sip:*31%230800@sip.example.org");
  // The line gets an account at each opening of the port, and this test opens it twice.
  ASSERT_EQ(record.accounts.size(), 2u);
  EXPECT_EQ(record.accounts[1].address, "sip:me@sip.example.org");
  EXPECT_EQ(record.accounts[1].transport, SipTransport::Tls);
}

// With regint=0 there is no registration, so the line is opened with the password left out and
// gets it anew with each dial. With regint=60 the line holds it as well, and the dials still carry
// it.
TEST_F(SipPort, ThePasswordGoesToEachCallAndOnlyARegistrationKeepsIt) {
  struct PasswordCase {
    std::string_view line;
    std::string kept_by_the_line;
  };
  const PasswordCase cases[] = {
      {"<sip:me@127.0.0.1>;auth_pass=pw;regint=0\n", ""},
      {"<sip:me@127.0.0.1>;auth_pass=pw;regint=60\n", "pw"},
  };
  for (const PasswordCase& c : cases) {
    SCOPED_TRACE(c.line);
    ResetChannels();
    WriteAccount(c.line, 0600);
    ASSERT_EQ(ErrorFrom(testing::OpenModemOnSettings), 0);
    DialBank();
    HangUp();
    DialBank();
    testing::RecordingSip::Record record = sip.Recorded();
    EXPECT_EQ(record.accounts.back().password.Text(), c.kept_by_the_line);
    ASSERT_GE(record.dials.size(), 2u);
    EXPECT_EQ(record.dials.back().password.Text(), "pw");
    // The record holds the earlier row's dials too; this row's two are the last ones.
    EXPECT_EQ(record.dials[record.dials.size() - 2].password.Text(), "pw");
  }
  // A file opened to others after the start stops the next call, and one mended after a
  // refusal lets the next F5 call: the file is read afresh at each.
  chmod((directory.Path() / "quennick/sip-account").c_str(), 0644);
  std::size_t dials = sip.Recorded().dials.size();
  // Ends the running call first, so that the refusal below can come from the file alone.
  HangUp();
  DialBank();
  ShowPortProgress();
  EXPECT_EQ(Status(), "SIP account refused: others can read it");
  EXPECT_EQ(sip.Recorded().dials.size(), dials);
  chmod((directory.Path() / "quennick/sip-account").c_str(), 0600);
  DialBank();
  EXPECT_EQ(sip.Recorded().dials.size(), dials + 1);
}

// A refused account does not make the opening fail: the port opens with an account that is not
// present, and F5 reads the file again. Once that succeeds, the line is opened a second time
// before the call is placed.
TEST_F(SipPort, AnAccountMendedAfterTheOpenIsUsedByTheNextF5) {
  settings.port_spec = "SIP:";
  WriteAccount("<sip:me@sip.example.org>;auth_pass=pw;regint=0\n", 0644);
  ASSERT_EQ(ErrorFrom(testing::OpenModemOnSettings), 0);
  ShowPortProgress();
  EXPECT_EQ(Status(), "SIP account refused: others can read it");
  DialBank();
  EXPECT_TRUE(sip.Recorded().dials.empty());
  // The chmod that the status window asks for is enough: no F3, no restart.
  chmod((directory.Path() / "quennick/sip-account").c_str(), 0600);
  ClearStatus();
  DialBank();
  testing::RecordingSip::Record record = sip.Recorded();
  ASSERT_EQ(record.dials.size(), 1u);
  EXPECT_EQ(record.dials[0].target, "sip:5551234@sip.example.org");
  EXPECT_EQ(record.dials[0].password.Text(), "pw");
  // The line was opened again, through the account this time.
  ASSERT_EQ(record.accounts.size(), 2u);
  EXPECT_FALSE(record.accounts[0].present);
  EXPECT_EQ(record.accounts[1].address, "sip:me@sip.example.org");
  ShowPortProgress();
  EXPECT_EQ(Status(), "Calling");
}

// The file is judged even when the port spec has a URI of its own, so that row is stopped as well.
// The owner comes before the mode, as the row with both flaws shows. In each row the opening still
// succeeds, and the reason is drawn after it and again after F5.
TEST_F(SipPort, ARefusedAccountStopsEveryCallAndSaysWhy) {
  enum class Made { Plain, Link, OtherOwner };
  struct RefusalCase {
    std::string_view name;
    std::string_view port_spec;
    std::string contents;  // empty: no file
    mode_t mode;
    Made made;
    std::string headline;
  };
  // clang-format off
  const RefusalCase cases[] = {
      {"readable by others", "SIP:", "<sip:me@x>;auth_pass=pw\n", 0644, Made::Plain,
       "SIP account refused: others can read it"},
      {"readable by others, with a URI of its own", "SIP:bank@127.0.0.1",
       "<sip:me@x>;auth_pass=pw\n", 0640, Made::Plain, "SIP account refused: others can read it"},
      {"a symbolic link to a private file", "SIP:", "<sip:me@x>;auth_pass=pw\n", 0600,
       Made::Link, "SIP account refused: it is a symbolic link"},
      {"another user's", "SIP:", "<sip:me@x>;auth_pass=pw\n", 0600, Made::OtherOwner,
       "SIP account refused: another user owns it"},
      {"another user's and readable by others", "SIP:", "<sip:me@x>;auth_pass=pw\n", 0644,
       Made::OtherOwner, "SIP account refused: another user owns it"},
      {"not an account line", "SIP:", "me@x\n", 0600, Made::Plain,
       "SIP account line not understood"},
      {"a password beyond 4096 bytes", "SIP:",
       "<sip:me@x>;auth_pass=" + std::string(4096, 'p') + "\n", 0600, Made::Plain,
       "SIP account refused: the file is too long"},
      {"no account at all", "SIP:", "", 0600, Made::Plain, "No SIP account is set up"},
  };
  // clang-format on
  const std::filesystem::path file = directory.Path() / "quennick/sip-account";
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes a link itself and not its target, so each row starts with nothing at this path.
    std::filesystem::remove(file);
    // Empty contents leave the path vacant for the row without an account.
    if (!c.contents.empty()) WriteAccount(c.contents, c.mode);
    if (c.made == Made::Link) {
      std::filesystem::rename(file, directory.Path() / "account-itself");
      // The target keeps its mode of 0600 through the rename, so the link alone is the reason for
      // the refusal.
      std::filesystem::create_symlink(directory.Path() / "account-itself", file);
    } else if (c.made == Made::OtherOwner && chown(file.c_str(), 65534, 65534) != 0) {
      continue;  // only root can give a file away
    }
    settings.port_spec = c.port_spec;
    ResetChannels();
    ASSERT_EQ(ErrorFrom(testing::OpenModemOnSettings), 0);
    // Wipes the previous row's headline, which could otherwise pass for this one's.
    ClearScreen();
    // Shown as soon as the menu is.
    ShowPortProgress();
    EXPECT_EQ(Status(), c.headline);
    // The second line names the file, so the user knows which one to mend.
    EXPECT_NE(testing::RowText(22).find("sip-account"), std::string::npos);
    // The password of a refused file reaches nothing.
    EXPECT_EQ(sip.Recorded().accounts.back().password.Text(), "");
    // Blanked so that the headline read below has to be drawn again by this F5.
    ClearStatus();
    DialBank();
    ShowPortProgress();
    EXPECT_EQ(Status(), c.headline);
  }
  EXPECT_TRUE(sip.Recorded().dials.empty());
}

// A line that fails to open and no line installed give the same error. A failed opening leaves no
// channel behind, so Channel1() is null.
TEST_F(SipPort, NoLineIsError68) {
  sip.open_error = 68;
  EXPECT_EQ(ErrorFrom(testing::OpenModemOnSettings), 68);
  EXPECT_EQ(Channel1(), nullptr);
  UseSip(nullptr);
  EXPECT_EQ(ErrorFrom(testing::OpenModemOnSettings), 68);
}

// ClosePort and ResetChannels are separate ways out, and each closes the line once; the first does
// so with a call placed.
TEST_F(SipPort, EveryCloseLetsTheLineGo) {
  ASSERT_EQ(ErrorFrom(testing::OpenModemOnSettings), 0);
  DialBank();
  EXPECT_EQ(ErrorFrom(ClosePort), 0);
  EXPECT_EQ(sip.Recorded().closes, 1);
  ASSERT_EQ(ErrorFrom(testing::OpenModemOnSettings), 0);
  ResetChannels();
  EXPECT_EQ(sip.Recorded().closes, 2);
}

}  // namespace
}  // namespace quennick
