#include "program/startup.h"

#include <gtest/gtest.h>

#include <string>

#include "control/key.h"
#include "support/headless_display.h"

namespace quennick {
namespace {

using testing::Press;
using testing::TextAt;

constexpr const char* BankFile =
    "\"\",\"5551234\",\"12345678\",\"9999\",\"MODEM.TXT\",\"ATL3M2\"\r\n";

class Program : public ::testing::Test {
 protected:
  void SetUp() override { run.WriteFile("BANK.DAT", BankFile); }
  testing::ProgramRun run;
};

TEST_F(Program, StartsAtTheMenuAndEndsOnEscapeWithStatus0) {
  run.Start();
  run.Settle();
  EXPECT_EQ(TextAt(4, 27, 13), "Quennick V1.2");
  EXPECT_EQ(TextAt(17, 30, 21), "ESCAPE - Exit Program");
  Press(Char(27));
  Press(Char(' '));  // ends the closing screen
  EXPECT_EQ(run.Finish(), 0);
  EXPECT_EQ(run.display.restores, 1);
}

TEST_F(Program, F10EndsItToo) {
  run.Start();
  run.Settle();
  Press(FunctionKey(10));
  Press(Char(' '));
  EXPECT_EQ(run.Finish(), 0);
}

TEST_F(Program, OtherKeysInTheIdleLoopChangeNothing) {
  run.Start();
  run.Settle();
  std::string menu = testing::ScreenPixels();
  for (Key key : {Char('a'), Char(13), FunctionKey(1), FunctionKey(11), Extended(scan::Up), Char(3),
                  CtrlBreak, Extended(scan::ShiftF1)}) {
    Press(key);
    run.Settle();
  }
  EXPECT_EQ(testing::ScreenPixels(), menu);
  EXPECT_TRUE(run.Running());
}

TEST_F(Program, F2BlanksTheStatusWindowFromTheIdleLoop) {
  run.Start();
  run.Settle();
  Press(FunctionKey(2));
  run.Settle();
  EXPECT_EQ(TextAt(21, 14, 53), std::string(53, ' '));
  EXPECT_TRUE(run.Running());
  Press(Char(27));
  Press(Char(' '));  // ends the closing screen
  EXPECT_EQ(run.Finish(), 0);
}

TEST_F(Program, KeysTypedWhileAnActionRunsAreReadOnePerPassAndEscapeStillEnds) {
  run.Start();
  run.Settle();
  Press(FunctionKey(5));  // the stand-in action disarms the keys and returns
  Press(Char('1'));
  Press(FunctionKey(5));
  Press(Char(27));
  Press(Char(' '));  // ends the closing screen
  EXPECT_EQ(run.Finish(), 0);
}

TEST(ProgramWithoutDisplay, EndsWithTheFatalReportOnStandardOutputAndStatus0) {
  testing::ProgramRun run;
  run.WriteFile("BANK.DAT", BankFile);
  run.display.open_ok = false;
  ::testing::internal::CaptureStdout();
  run.Start();
  int status = run.Finish();
  std::string said = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(status, 0);
  EXPECT_EQ(said,
            "\r\nIllegal function call in line No line number in module QUENNICK at address "
            "0003:0003\r\n");
}

}  // namespace
}  // namespace quennick
