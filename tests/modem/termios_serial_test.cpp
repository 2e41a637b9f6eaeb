// The host's serial back end: the termios settings as data and on a pseudo-terminal, and the
// exclusive claim, tested as an unprivileged user since root passes TIOCEXCL.
#include "modem/termios/termios_serial.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "control/errors.h"
#include "modem/channel.h"
#include "modem/line_row.h"
#include "modem/modem_port.h"
#include "settings/settings.h"
#include "support/modem_on_settings.h"
#include "support/run_time_error.h"

namespace quennick {
namespace {

TEST(TermiosSettings, EachLineSettingIsItsFlags) {
  struct FlagCase {
    LineSettings line;
    tcflag_t size, parity;
    bool two_stop;
    speed_t speed;
  };
  // clang-format off
  const FlagCase cases[] = {
      {Line(300, Parity::Even, 7, StopBits::One),   CS7, PARENB,                   false, B300},
      {Line(2400, Parity::None, 8, StopBits::One),  CS8, 0,                        false, B2400},
      {Line(110, Parity::Odd, 7, StopBits::Two),    CS7, PARENB | PARODD,          true,  B110},
      {Line(75, Parity::Mark, 5, StopBits::One),    CS5, PARENB | PARODD | CMSPAR, false, B75},
      {Line(19200, Parity::Space, 6, StopBits::Two), CS6, PARENB | CMSPAR,         true,  B19200},
      {Line(1800, Parity::None, 8, StopBits::One),  CS8, 0,                        false, B1800},
      // A UART sends 1.5 stop bits for CSTOPB with 5 data bits.
      {Line(110, Parity::None, 5, StopBits::OneAndHalf), CS5, 0,                   true,  B110},
  };
  // clang-format on
  for (const FlagCase& c : cases) {
    SCOPED_TRACE(c.line.speed);
    termios t{};
    ASSERT_TRUE(TermiosFor(c.line, t));
    EXPECT_EQ(t.c_cflag & CSIZE, c.size);
    EXPECT_EQ(t.c_cflag & (PARENB | PARODD | CMSPAR), c.parity);
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.two_stop);
    EXPECT_EQ(t.c_cflag & (CLOCAL | HUPCL | CREAD), CLOCAL | HUPCL | CREAD);
    EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u) << "raw";
    EXPECT_EQ(t.c_oflag & OPOST, 0u) << "raw";
    EXPECT_EQ(cfgetospeed(&t), c.speed);
  }
  termios t{};
  for (int data_bits : {6, 7, 8}) {
    EXPECT_FALSE(TermiosFor(Line(300, Parity::None, data_bits, StopBits::OneAndHalf), t))
        << data_bits << " data bits send 2 stop bits for CSTOPB";
  }
  EXPECT_FALSE(TermiosFor(Line(2401, Parity::None, 8, StopBits::One), t));
}

TEST(TermiosSettings, WhatTheDeviceReadsBackMustHoldEveryLineSetting) {
  termios asked{};
  ASSERT_TRUE(TermiosFor(Line(2400, Parity::Mark, 7, StopBits::Two), asked));
  asked.c_iflag |= INPCK;
  struct ReadBackCase {
    const char* name;
    void (*change)(termios&);
    bool taken;
  };
  // clang-format off
  const ReadBackCase cases[] = {
      {"all of it", [](termios&) {}, true},
      {"flags beside the line settings", [](termios& t) { t.c_iflag |= IXON; t.c_cflag &= ~HUPCL; }, true},
      {"8 data bits kept", [](termios& t) { t.c_cflag = (t.c_cflag & ~CSIZE) | CS8; }, false},
      {"no mark parity", [](termios& t) { t.c_cflag &= ~CMSPAR; }, false},
      {"no parity at all", [](termios& t) { t.c_cflag &= ~(PARENB | PARODD | CMSPAR); }, false},
      {"1 stop bit", [](termios& t) { t.c_cflag &= ~CSTOPB; }, false},
      {"another speed", [](termios& t) { cfsetospeed(&t, B9600); }, false},
      {"another input speed", [](termios& t) { cfsetispeed(&t, B9600); }, false},
      {"no parity check", [](termios& t) { t.c_iflag &= ~INPCK; }, false},
  };
  // clang-format on
  for (const ReadBackCase& c : cases) {
    termios got = asked;
    c.change(got);
    EXPECT_EQ(LineSettingsTaken(asked, got), c.taken) << c.name;
  }
}

// A pseudo-terminal: the master held here, the slave's path.
struct Pty {
  Pty() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    grantpt(master);
    unlockpt(master);
    path = ptsname(master);
  }
  ~Pty() { close(master); }
  int master;
  std::string path;
};

class TermiosPort : public ::testing::Test {
 protected:
  void SetUp() override {
    UseSerial(&TermiosSerial());
    InstallErrorHandler();
    ResetSettings();
    settings.modem_setup = "ATL3M2";
  }
  void TearDown() override {
    ResetChannels();
    RemoveErrorHandler();
    UseSerial(nullptr);
  }
  Pty pty;
};

TEST_F(TermiosPort, TheSettingsReachThePseudoTerminalAndTheSetupLineArrives) {
  settings.port_spec = pty.path + ":2400,N,8,2";
  ASSERT_EQ(testing::ErrorFrom(testing::OpenModemOnSettings), 0);
  int fd = open(pty.path.c_str(), O_RDONLY | O_NOCTTY);
  termios t{};
  ASSERT_EQ(tcgetattr(pty.master, &t), 0);
  EXPECT_EQ(cfgetospeed(&t), B2400);
  EXPECT_NE(t.c_cflag & CSTOPB, 0u);
  EXPECT_EQ(t.c_cflag & (CLOCAL | HUPCL), CLOCAL | HUPCL);
  if (fd >= 0) close(fd);
  ClosePort();
  std::string got(64, '\0');
  ssize_t count = read(pty.master, got.data(), got.size());
  ASSERT_GT(count, 0);
  got.resize(static_cast<std::size_t>(count));
  EXPECT_EQ(got, "ATL3M2;^M\r");
}

TEST_F(TermiosPort, APseudoTerminalTakesParityAndSevenBitsAtEveryOpen) {
  // Its driver keeps 8 data bits and no parity whatever it is asked.
  for (const char* line : {":2400", ":2400,E,7,1", ":1200,O,7,2", ":2400,E,7,1"}) {
    settings.port_spec = pty.path + line;
    SCOPED_TRACE(settings.port_spec);
    for (int open = 0; open < 2; ++open) {
      ASSERT_EQ(testing::ErrorFrom(testing::OpenModemOnSettings), 0);
      ClosePort();
    }
  }
  termios t{};
  ASSERT_EQ(tcgetattr(pty.master, &t), 0);
  EXPECT_EQ(cfgetospeed(&t), B2400);
  EXPECT_EQ(t.c_cflag & CSTOPB, 0u);
  // 1.5 stop bits, which a real port sends only with 5 data bits; 110,N,5 has them by default.
  for (const char* line : {":2400,,,1.5", ":2400,N,8,01.5", ":110,N,5"}) {
    settings.port_spec = pty.path + line;
    EXPECT_EQ(testing::ErrorFrom(testing::OpenModemOnSettings), 0) << settings.port_spec;
    ClosePort();
  }
}

TEST_F(TermiosPort, AFarEndGoneMidSendIsAnIoErrorWithNoLineWatched) {
  settings.port_spec = pty.path + ":1200,N,8,1,RS,CS0,DS0,CD0,TB16";
  ASSERT_EQ(testing::ErrorFrom(testing::OpenModemOnSettings), 0);
  // The far end reads the setup line and a little more, then goes.
  std::thread far_end([&] {
    std::string got(32, '\0');
    for (std::size_t count = 0; count < got.size();) {
      ssize_t n = read(pty.master, got.data() + count, got.size() - count);
      if (n <= 0) break;
      count += static_cast<std::size_t>(n);
    }
    close(pty.master);
    pty.master = -1;
  });
  // 1000 bytes take more than 8 s at 1200 bit/s; the queue holds 16 of them.
  EXPECT_EQ(testing::ErrorFrom([] { PortWrite(std::string(1000, '1')); }), 57);
  far_end.join();
  EXPECT_EQ(testing::ErrorFrom([] { PortWriteLine("ATDT1;^M"); }), 57) << "and every later send";
  EXPECT_NE(Channel1(), nullptr) << "a failed send leaves the channel open";
  ClosePort();
}

// Runs the test named `name` in a child of this test binary as user nobody, so that the
// exclusive claim is judged as for an ordinary user; in this process when it is not root.
void RunAsUnprivileged(const std::string& name) {
  Pty roots;  // a terminal of root's, which nobody may open
  ASSERT_EQ(chmod(roots.path.c_str(), 0600), 0);
  std::string command =
      "QUENNICK_ROOTS_PTY=" + roots.path + " setpriv --reuid=65534 --regid=65534 --clear-groups '" +
      std::filesystem::read_symlink("/proc/self/exe").string() +
      "' --gtest_also_run_disabled_tests --gtest_filter=" + name + " >/dev/null 2>&1";
  int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
}

TEST(SerialClaim, ASecondOpenerIsRefusedAndEverythingIsReleased) {
  if (geteuid() == 0) return RunAsUnprivileged("SerialClaimChild.DISABLED_Claims");
  GTEST_SKIP() << "needs root to become an unprivileged user";
}

// Children's side: itself unprivileged, it opens its own pseudo-terminal.
class SerialClaimChild : public TermiosPort {};

int OpenDescriptors() {
  return static_cast<int>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {}));
}

TEST_F(SerialClaimChild, DISABLED_Claims) {
  ASSERT_NE(geteuid(), 0u);
  int before = OpenDescriptors();
  settings.port_spec = pty.path + ":2400,N,8,1";
  ASSERT_EQ(testing::ErrorFrom(testing::OpenModemOnSettings), 0);
  // Another program: TIOCEXCL refuses its open; one that locks the device finds it locked.
  EXPECT_LT(open(pty.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK), 0);
  EXPECT_EQ(errno, EBUSY);
  // A second claim by this program's own back end is device unavailable.
  SerialOpening second = TermiosSerial().Open(pty.path);
  EXPECT_EQ(second.line, nullptr);
  EXPECT_EQ(second.error, ErrorNumber::DeviceUnavailable);
  ClosePort();
  // Released: the descriptors are closed, and the device opens and locks again.
  EXPECT_EQ(OpenDescriptors(), before);
  int fd = open(pty.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  close(fd);
  // A failed open releases everything too.
  settings.port_spec = pty.path + ":2401";
  EXPECT_EQ(testing::ErrorFrom(testing::OpenModemOnSettings), 64);
  EXPECT_EQ(OpenDescriptors(), before);
  fd = open(pty.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  close(fd);
  // A device that the user may not open, and one that does not exist.
  SerialOpening refused = TermiosSerial().Open(std::getenv("QUENNICK_ROOTS_PTY"));
  EXPECT_EQ(refused.error, ErrorNumber::PermissionDenied);
  EXPECT_EQ(TermiosSerial().Open("/dev/ttyNONE").error, ErrorNumber::DeviceUnavailable);
}

}  // namespace
}  // namespace quennick
