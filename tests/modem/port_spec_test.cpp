/*
 * Checks how the text of a port specification becomes a channel kind, a device name and serial
 * settings, or an error number. Two tables hold the cases: one for texts that parse, one for texts
 * that are refused. A loop over each table parses the text and compares the result with its row.
 * Serial rows go one step further: their line settings are also passed to UnsupportedLineError,
 * since some settings are well formed and still cannot be used on a port. No device is opened
 * here.
 */
#include "modem/port_spec.h"

#include <gtest/gtest.h>

#include <string>

#include "modem/line_row.h"
#include "support/run_time_error.h"

namespace quennick {
namespace {

// One specification that parses. `open_error` comes last and defaults to 0, so that just the rows
// whose line settings parse but are refused afterwards have to name it.
struct SpecCase {
  std::string_view name;
  std::string_view text;
  int error;  // of the parse, or of the set-up after the claim when `open_error`
  ChannelKind kind;
  std::string_view device;
  PortSettings settings;
  int open_error = 0;
};

// Settings from the defaults of a serial port, changed by `change`.
template <typename Change>
PortSettings With(Change change) {
  // Starting from the defaults lets a row state just what its text changes, and whatever it leaves
  // out is checked to have kept its default.
  PortSettings settings;
  change(settings);
  return settings;
}
// For a text with no settings in it, such as COM1:. Rows for files, the printer, the screen and
// the console name it too, but their settings are not compared.
const PortSettings Defaults;

// Short names that keep each row of the tables on a line or two.
constexpr auto N = Parity::None, E = Parity::Even;
constexpr auto One = StopBits::One, Two = StopBits::Two, OneAndHalf = StopBits::OneAndHalf;
constexpr auto Serial = ChannelKind::Serial, File = ChannelKind::File;

// clang-format off
const SpecCase SpecCases[] = {
    {"COM2 at 2400, the rest by default", "COM2:2400", 0, Serial, "/dev/ttyS1",
     With([](auto& s) { s.line = Line(2400, E, 7, One); })},
    {"device names in any case", "com2:2400", 0, Serial, "/dev/ttyS1",
     With([](auto& s) { s.line = Line(2400, E, 7, One); })},
    {"COM1 with nothing after the colon", "COM1:", 0, Serial, "/dev/ttyS0", Defaults},
    {"2 stop bits at 110", "COM1:110", 0, Serial, "/dev/ttyS0",
     With([](auto& s) { s.line = Line(110, E, 7, Two); })},
    {"1.5 stop bits at 110 with 5 data bits", "COM1:110,,5", 0, Serial, "/dev/ttyS0",
     With([](auto& s) { s.line = Line(110, E, 5, OneAndHalf); })},
    {"none, 8, 1", "COM2:2400,N,8,1", 0, Serial, "/dev/ttyS1",
     With([](auto& s) { s.line = Line(2400, N, 8, One); })},
    {"blanks and tabs anywhere, empty fields", "COM2: 24 00 ,\t,, 2 , l f ", 0, Serial, "/dev/ttyS1",
     With([](auto& s) { s.line = Line(2400, E, 7, Two); s.line_feed = true; })},
    {"mark parity and 1.5 stop bits parse", "COM1:300,m,7,1.5", 0, Serial, "/dev/ttyS0",
     With([](auto& s) { s.line = Line(300, Parity::Mark, 7, OneAndHalf); })},
    {"RS: no RTS, CTS not watched", "COM2:2400,N,8,1,RS,DS0", 0, Serial, "/dev/ttyS1",
     With([](auto& s) {
       // RS alone clears the CTS time-out, because no CS option gives one; the row after this one
       // shows that a given CS stays, even when it stands before RS. The open time-out is 0
       // because it is derived from DS, which is 0 here.
       s.line = Line(2400, N, 8, One); s.raise_rts = false; s.cts_timeout_ms = 0;
       s.dsr_timeout_ms = 0; s.open_timeout_ms = 0; })},
    {"RS with CS given keeps CS", "COM1:,,,,CS500,RS", 0, Serial, "/dev/ttyS0",
     With([](auto& s) { s.raise_rts = false; s.cts_timeout_ms = 500; })},
    {"OP is 10 times the larger of CD and DS", "COM1:,,,,CD2000,DS300", 0, Serial, "/dev/ttyS0",
     With([](auto& s) { s.dcd_timeout_ms = 2000; s.dsr_timeout_ms = 300; s.open_timeout_ms = 20000; })},
    {"computed OP at most 65535", "COM1:,,,,DS65535", 0, Serial, "/dev/ttyS0",
     With([](auto& s) { s.dsr_timeout_ms = 65535; s.open_timeout_ms = 65535; })},
    {"OP alone is 10 s", "COM1:,,,,DS0,OP", 0, Serial, "/dev/ttyS0",
     With([](auto& s) { s.dsr_timeout_ms = 0; s.open_timeout_ms = 10000; })},
    {"numbers missing are 0; RB and TB 0 are 512", "COM1:,,,,CS,RB0,TB,OP110", 0, Serial,
     "/dev/ttyS0", With([](auto& s) { s.cts_timeout_ms = 0; s.open_timeout_ms = 110; })},
    {"queue sizes, parity check, ASC", "COM1:,,,,RB100,TB65535,PE,ASC", 0, Serial, "/dev/ttyS0",
     With([](auto& s) {
       // RB and TB take sizes up to 65535, while 0 or no number means 512, as the row above has
       // it. PE is kept with the line settings and not beside them.
       s.receive_bytes = 100; s.transmit_bytes = 65535; s.line.check_parity = true;
       s.text_mode = TextMode::Ascii; })},
    {"BIN with LF", "COM2:2400,N,8,1,BIN,LF", 0, Serial, "/dev/ttyS1",
     With([](auto& s) { s.line = Line(2400, N, 8, One); s.text_mode = TextMode::Binary; s.line_feed = true; })},
    {"a USB modem by its device", "/dev/ttyACM0:9600,N,8,1", 0, Serial, "/dev/ttyACM0",
     With([](auto& s) { s.line = Line(9600, N, 8, One); })},
    {"a speed of 65535 parses", "COM1:65535", 0, Serial, "/dev/ttyS0",
     With([](auto& s) { s.line = Line(65535, E, 7, One); }), 64},
    {"2401 is no speed of the table", "COM2:2401", 0, Serial, "/dev/ttyS1",
     With([](auto& s) { s.line = Line(2401, E, 7, One); }), 64},
    {"parity with 8 data bits", "COM2:2400,E,8,1", 0, Serial, "/dev/ttyS1",
     With([](auto& s) { s.line = Line(2400, E, 8, One); }), 64},
    {"leading zeros in the speed, the data bits and a time-out", "COM2:02400,N,08,1,CS01000,DS00",
     0, Serial, "/dev/ttyS1",
     With([](auto& s) { s.line = Line(2400, N, 8, One); s.dsr_timeout_ms = 0; s.open_timeout_ms = 0; })},
    {"leading zeros in the stop bits: 01", "COM2:2400,N,8,01", 0, Serial, "/dev/ttyS1",
     With([](auto& s) { s.line = Line(2400, N, 8, One); })},
    {"leading zeros in the stop bits: 002", "COM2:2400,N,8,002", 0, Serial, "/dev/ttyS1",
     With([](auto& s) { s.line = Line(2400, N, 8, Two); })},
    {"leading zeros in the stop bits: 01.5", "COM2:2400,N,5,01.5", 0, Serial, "/dev/ttyS1",
     With([](auto& s) { s.line = Line(2400, N, 5, OneAndHalf); })},
    {"COM2 without a colon is a file", "COM2", 0, File, "COM2", Defaults},
    {"a long name kept whole", "modem-output.txt", 0, File, "modem-output.txt", Defaults},
    {"a drive letter and a directory", "C:SUB/MODEM.TXT", 0, File, "C:SUB/MODEM.TXT", Defaults},
    {"a /dev/ name without a colon is a file", "/dev/ttyACM0", 0, File, "/dev/ttyACM0", Defaults},
    {"printer port", "lpt2:", 0, ChannelKind::Printer, "/dev/lp1", Defaults},
    {"screen", "SCRN:", 0, ChannelKind::Screen, "", Defaults},
    {"console", "CONS:", 0, ChannelKind::Console, "", Defaults},
};

// A text that must be refused. No settings are listed, because nothing but the error of such a
// parse is compared.
struct ErrorCase {
  std::string_view name;
  std::string_view text;
  int error;
};

const ErrorCase ErrorCases[] = {
    {"empty", "", 52},
    {"keyboard", "KYBD:", 54},
    {"pipe", "PIPE:", 68},
    {"COM3 is a bad file name", "COM3:2400", 64},
    {"unknown parity", "COM2:2400,X", 64},
    {"two parity letters", "COM2:2400,NE", 64},
    {"a number for the parity", "COM2:2400,8", 64},
    {"4 data bits", "COM2:2400,N,4", 64},
    {"9 data bits", "COM2:2400,N,9", 64},
    {"3 stop bits", "COM2:2400,N,8,3", 64},
    {"0 stop bits", "COM2:2400,N,8,00", 64},
    {"1.5 stop bits with a trailing zero", "COM2:2400,N,8,1.50", 64},
    {"a leading zero above 65535", "COM1:065536", 64},
    {"a speed above 65535", "COM1:65536", 64},
    {"a time-out above 65535", "COM1:,,,,CS65536", 64},
    {"a speed with letters", "COM1:24OO", 64},
    {"an unknown keyword", "COM1:,,,,XY", 64},
    {"a number without keyword", "COM1:,,,,100", 64},
    {"text after a keyword that takes no number", "COM1:,,,,LF1", 64},
    {"text after a number", "COM1:,,,,CS10X", 64},
    {"ASC and BIN", "COM1:,,,,ASC,BIN", 64},
    {"ASC twice", "COM1:,,,,ASC,ASC", 64},
    {"BIN twice", "COM1:,,,,BIN,BIN", 64},
    {"bad line settings on a device", "/dev/ttyUSB0:2400,X", 64},
    {"a comma in a file name", "MODEM,TXT", 64},
    {"a colon in a file name", "MODEM:TXT", 64},
    {"a wildcard", "MODEM.*", 64},
    {"a control character", "MODEM\x01", 64},
    {"a blank before the device name", " COM2:2400", 64},
};
// clang-format on

TEST(PortSpec, EachPortSpecificationGivesItsChannelAndSettings) {
  // The whole table runs in one test. The checks are EXPECT and not ASSERT, so a failing row does
  // not hide the rows after it, and the trace tells which row it was.
  for (const SpecCase& c : SpecCases) {
    SCOPED_TRACE(std::string(c.name) + ": \"" + std::string(c.text) + "\"");
    PortSpec spec = ParsePortSpec(c.text);
    EXPECT_EQ(testing::NumberOf(spec.error), c.error);
    EXPECT_EQ(spec.kind, c.kind);
    EXPECT_EQ(spec.device, c.device);
    // Files, printers, the screen and the console have no line to set up, so for them the check
    // ends with the kind and the device.
    if (c.kind != Serial) continue;
    EXPECT_TRUE(spec.settings == c.settings);
    // The comparison of the whole settings reports no more than true or false. The speed and the
    // open time-out are compared again so that a failure prints their values.
    EXPECT_EQ(spec.settings.line.speed, c.settings.line.speed);
    // Without an OP option this is ten times the larger of CD and DS, at most 65535: CD2000 with
    // DS300 gives 20000, and DS65535 would give 655350 and is cut to 65535. OP with no number
    // means 10000.
    EXPECT_EQ(spec.settings.open_timeout_ms, c.settings.open_timeout_ms);
    // Runs for each serial row, so the rows without an `open_error` also show that their settings
    // are accepted. The speed 2401, for example, parses with error 0 and is refused here with 64.
    EXPECT_EQ(testing::NumberOf(UnsupportedLineError(spec.settings.line)), c.open_error);
  }
}

TEST(PortSpec, EachMalformedPortSpecificationGivesItsError) {
  // Each of these errors has to come from the parse itself, unlike the `open_error` rows above,
  // where the text is accepted first.
  for (const ErrorCase& c : ErrorCases) {
    SCOPED_TRACE(std::string(c.name) + ": \"" + std::string(c.text) + "\"");
    EXPECT_EQ(testing::NumberOf(ParsePortSpec(c.text).error), c.error);
  }
}

}  // namespace
}  // namespace quennick
