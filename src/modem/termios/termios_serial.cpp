#include "modem/termios/termios_serial.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <iterator>

namespace quennick {
namespace {

using Clock = std::chrono::steady_clock;

// The termios constant of each of the program's line speeds, in their order.
constexpr speed_t TermiosSpeeds[] = {B75,   B110,  B150,  B300,  B600,  B1200,
                                     B1800, B2400, B4800, B9600, B19200};
static_assert(std::size(TermiosSpeeds) == std::size(LineSpeeds));

// The device majors of pseudo-terminal slaves: Unix 98 (/dev/pts/N) and the old BSD ttyp0.
constexpr unsigned PtySlaveMajorFirst = 136, PtySlaveMajorLast = 143, BsdPtySlaveMajor = 3;

class TermiosLine : public SerialLine {
 public:
  TermiosLine(int fd, int wake_fd, bool pseudo_terminal)
      : fd_(fd), wake_fd_(wake_fd), pseudo_terminal_(pseudo_terminal) {
    int bits = 0;
    // A pseudo-terminal, and some USB and Bluetooth serial drivers, have no modem-control
    // lines: there they are not set, and read as up.
    if (::ioctl(fd_, TIOCMGET, &bits) != 0 && (errno == ENOTTY || errno == EINVAL))
      control_lines_ = false;
  }

  ~TermiosLine() override {
    SetDtr(false);
    SetRts(false);
    // Unsent bytes are dropped, so that closing does not wait for them.
    ::tcflush(fd_, TCIOFLUSH);
    ::ioctl(fd_, TIOCNXCL);
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    ::close(wake_fd_);
  }

  bool Apply(const LineSettings& line) override {
    // A pseudo-terminal has no UART: its driver keeps 8 data bits and no parity whatever it is
    // asked, and stop bits mean nothing there. It is asked for what it keeps.
    LineSettings wire = line;
    if (pseudo_terminal_) {
      wire.data_bits = 8;
      wire.parity = Parity::None;
      if (wire.stop_bits == StopBits::OneAndHalf) wire.stop_bits = StopBits::Two;
    }
    termios settings{};
    if (::tcgetattr(fd_, &settings) != 0 || !TermiosFor(wire, settings)) return false;
    // tcsetattr succeeds when the driver took any part of the settings, so they are read back:
    // an adapter that keeps 8 data bits, or has no mark parity, sends something else.
    termios in_force{};
    if (::tcsetattr(fd_, TCSANOW, &settings) != 0 || ::tcgetattr(fd_, &in_force) != 0 ||
        !LineSettingsTaken(settings, in_force)) {
      return false;
    }
    line_ = line;
    return true;
  }

  void SetDtr(bool up) override { SetControl(TIOCM_DTR, up); }
  void SetRts(bool up) override { SetControl(TIOCM_RTS, up); }

  ModemLines Lines() override {
    // A device that has gone away reads as a modem that dropped every line.
    if (hung_up_) return {false, false, false};
    if (!control_lines_) return {};
    int bits = 0;
    if (::ioctl(fd_, TIOCMGET, &bits) != 0) return {false, false, false};
    return {(bits & TIOCM_CTS) != 0, (bits & TIOCM_DSR) != 0, (bits & TIOCM_CD) != 0};
  }

  void DiscardInput() override { ::tcflush(fd_, TCIFLUSH); }

  void Write(std::string_view bytes) override {
    std::size_t count = bytes.size();
    while (!bytes.empty() && !stopped_ && !hung_up_) {
      ssize_t written = ::write(fd_, bytes.data(), bytes.size());
      if (written > 0) {
        bytes.remove_prefix(static_cast<std::size_t>(written));
      } else if (written < 0 && errno == EAGAIN) {
        PollOnce(POLLOUT, -1);
      } else if (written < 0 && errno != EINTR) {
        hung_up_ = true;
      }
    }
    if (hung_up_) return;
    // The bytes leave at the line's speed; waiting for that keeps the kernel's buffer short,
    // so that the queue stops within a chunk of a watched line going down.
    busy_until_ = std::max(busy_until_, Clock::now()) + WireTime(line_, count);
    while (!stopped_ && Clock::now() < busy_until_) PollOnce(0, MsUntil(busy_until_));
  }

  void Wait(std::chrono::milliseconds timeout) override {
    Clock::time_point end = Clock::now() + timeout;
    while (!stopped_ && !woken_.exchange(false) && Clock::now() < end) PollOnce(0, MsUntil(end));
  }

  void Wake() override {
    std::uint64_t one = 1;
    [[maybe_unused]] ssize_t ignored = ::write(wake_fd_, &one, sizeof one);
  }

  void Stop() override {
    stopped_ = true;
    Wake();
  }

  void Drain() override {
    // What is still in the kernel's buffer, at the line's speed, and one byte more.
    int queued = 0;
    if (::ioctl(fd_, TIOCOUTQ, &queued) != 0) queued = 0;
    Clock::time_point end = std::max(busy_until_, Clock::now()) +
                            WireTime(line_, static_cast<std::size_t>(std::max(queued, 0)) + 1);
    while (Clock::now() < end) {
      ::poll(nullptr, 0, MsUntil(end));
    }
  }

  bool Gone() override {
    if (hung_up_) return true;
    // A hang-up is reported whatever is asked for, and nothing is read here.
    pollfd device = {fd_, 0, 0};
    if (::poll(&device, 1, 0) == 1 && (device.revents & (POLLHUP | POLLERR | POLLNVAL)))
      hung_up_ = true;
    return hung_up_;
  }

 private:
  void SetControl(int line, bool up) {
    if (control_lines_) ::ioctl(fd_, up ? TIOCMBIS : TIOCMBIC, &line);
  }

  static int MsUntil(Clock::time_point end) {
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
    return static_cast<int>(std::clamp<long>(ms, 0, 60000));
  }

  // One poll of the device for `events` and of the wake-up, reading and throwing away what the
  // modem has sent meanwhile.
  void PollOnce(short events, int timeout_ms) {
    pollfd fds[2] = {{wake_fd_, POLLIN, 0}, {hung_up_ ? -1 : fd_, short(events | POLLIN), 0}};
    if (::poll(fds, 2, timeout_ms) <= 0) return;
    if (fds[0].revents & POLLIN) {
      std::uint64_t count;
      if (::read(wake_fd_, &count, sizeof count) > 0) woken_ = true;
    }
    if (fds[1].revents & POLLIN) {
      char discarded[512];
      ssize_t got = ::read(fd_, discarded, sizeof discarded);
      if (got < 0 && errno != EAGAIN && errno != EINTR) hung_up_ = true;
    }
    // The far end of a pseudo-terminal closed, or the device went away.
    if (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) hung_up_ = true;
  }

  int fd_;
  int wake_fd_;
  bool pseudo_terminal_;
  bool control_lines_ = true;
  LineSettings line_;
  Clock::time_point busy_until_{};  // when the bytes written so far have left at the speed
  std::atomic<bool> stopped_{false};
  std::atomic<bool> woken_{false};
  std::atomic<bool> hung_up_{false};
};

class TermiosBackEnd : public SerialBackEnd {
 public:
  SerialOpening Open(const std::string& device) override {
    int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      return {nullptr, errno == EACCES || errno == EPERM ? ErrorNumber::PermissionDenied
                                                         : ErrorNumber::DeviceUnavailable};
    }
    struct stat status {};
    termios settings{};
    // Only a serial line is claimed: a character device that termios knows. The flock keeps
    // out the other programs that lock serial devices; TIOCEXCL every other opener but root.
    if (::fstat(fd, &status) != 0 || !S_ISCHR(status.st_mode) || ::tcgetattr(fd, &settings) != 0 ||
        ::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ioctl(fd, TIOCEXCL) != 0) {
      ::close(fd);
      return {nullptr, ErrorNumber::DeviceUnavailable};
    }
    int wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_fd < 0) {
      ::close(fd);
      return {nullptr, ErrorNumber::DeviceUnavailable};
    }
    unsigned major_number = major(status.st_rdev);
    bool pseudo_terminal =
        (major_number >= PtySlaveMajorFirst && major_number <= PtySlaveMajorLast) ||
        major_number == BsdPtySlaveMajor;
    auto line = std::make_unique<TermiosLine>(fd, wake_fd, pseudo_terminal);
    line->SetDtr(true);
    return {std::move(line)};
  }
};

}  // namespace

SerialBackEnd& TermiosSerial() {
  static TermiosBackEnd back_end;
  return back_end;
}

bool TermiosFor(const LineSettings& line, termios& settings) {
  const unsigned* speed = std::find(std::begin(LineSpeeds), std::end(LineSpeeds), line.speed);
  if (speed == std::end(LineSpeeds)) return false;
  speed_t constant = TermiosSpeeds[speed - std::begin(LineSpeeds)];
  if (line.data_bits < 5 || line.data_bits > 8) return false;
  if (line.stop_bits == StopBits::OneAndHalf && line.data_bits != 5) return false;
  ::cfmakeraw(&settings);
  settings.c_iflag &= ~tcflag_t(IXOFF | IXANY | INPCK);
  if (line.check_parity) settings.c_iflag |= INPCK;
  constexpr tcflag_t Sizes[] = {CS5, CS6, CS7, CS8};
  settings.c_cflag &= ~tcflag_t(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  settings.c_cflag |= Sizes[line.data_bits - 5] | CREAD | CLOCAL | HUPCL;
  switch (line.parity) {
    case Parity::None:
      break;
    case Parity::Odd:
      settings.c_cflag |= PARENB | PARODD;
      break;
    case Parity::Even:
      settings.c_cflag |= PARENB;
      break;
    case Parity::Mark:
      settings.c_cflag |= PARENB | CMSPAR | PARODD;
      break;
    case Parity::Space:
      settings.c_cflag |= PARENB | CMSPAR;
      break;
  }
  if (line.stop_bits != StopBits::One) settings.c_cflag |= CSTOPB;
  settings.c_cc[VMIN] = 0;
  settings.c_cc[VTIME] = 0;
  ::cfsetispeed(&settings, constant);
  ::cfsetospeed(&settings, constant);
  return true;
}

bool LineSettingsTaken(const termios& asked, const termios& got) {
  constexpr tcflag_t LineFlags = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB;
  return cfgetospeed(&got) == cfgetospeed(&asked) && cfgetispeed(&got) == cfgetispeed(&asked) &&
         (got.c_cflag & LineFlags) == (asked.c_cflag & LineFlags) &&
         (got.c_iflag & INPCK) == (asked.c_iflag & INPCK);
}

}  // namespace quennick
