// ModemPort on a printer port, on the screen, or on the console; and the program's own terminal,
// which no port may be opened on.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "console/console.h"
#include "control/errors.h"
#include "modem/modem_port.h"
#include "modem/private/modem_channel.h"

namespace quennick {
namespace {

constexpr char FormFeed = '\xff';  // the byte that the console channel never sends

bool console_shows_screen = false;

// Writes all of `bytes` to `fd`; false with errno set when the device refuses. A reader that has
// gone away gives EPIPE here rather than a signal that ends the program.
bool WriteAll(int fd, std::string_view bytes) {
  sigset_t pipe_signal, old;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &old);
  bool ok = true;
  while (ok && !bytes.empty()) {
    ssize_t count = ::write(fd, bytes.data(), bytes.size());
    if (count >= 0) {
      bytes.remove_prefix(static_cast<std::size_t>(count));
    } else if (errno != EINTR) {
      ok = false;
    }
  }
  int host_error = errno;
  if (!ok && host_error == EPIPE) {
    timespec now{};
    sigtimedwait(&pipe_signal, nullptr, &now);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  errno = host_error;
  return ok;
}

class PrinterChannel : public ModemChannel {
 public:
  explicit PrinterChannel(int fd) : fd_(fd) {}
  ~PrinterChannel() override { ::close(fd_); }
  void Send(std::string_view bytes) override {
    if (!WriteAll(fd_, bytes)) RaiseError(ErrorNumber::DeviceFault);
  }
  std::string_view LineEnd() const override { return "\r\n"; }
  void Close() override {}

 private:
  int fd_;
};

// Text at the cursor in the current colour; a carriage return, or a line feed that does not
// follow one, ends the line.
class ScreenChannel : public ModemChannel {
 public:
  explicit ScreenChannel(std::string_view line_end) : line_end_(line_end) {}
  void Send(std::string_view bytes) override {
    while (!bytes.empty()) {
      std::size_t end = bytes.find_first_of("\r\n");
      if (end != 0) WriteText(bytes.substr(0, end));
      if (end == std::string_view::npos) {
        after_cr_ = false;
        return;
      }
      if (bytes[end] == '\r' || !after_cr_) EndLine();
      after_cr_ = bytes[end] == '\r';
      bytes.remove_prefix(end + 1);
    }
  }
  std::string_view LineEnd() const override { return line_end_; }
  void Close() override {}

 private:
  std::string_view line_end_;
  bool after_cr_ = false;
};

class ConsoleChannel : public ModemChannel {
 public:
  void Send(std::string_view bytes) override {
    std::string kept;
    for (char c : bytes) {
      if (c != FormFeed) kept += c;
    }
    if (!WriteAll(STDOUT_FILENO, kept)) RaiseError(ErrorNumber::DeviceFault);
  }
  std::string_view LineEnd() const override { return "\r\n"; }
  void Close() override {}
};

}  // namespace

void StandardOutputShowsScreen(bool shows) {
  console_shows_screen = shows;
}

std::unique_ptr<ModemChannel> OpenPrinterChannel(const std::string& device) {
  int fd = ::open(device.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    RaiseError(errno == EACCES || errno == EPERM ? ErrorNumber::PermissionDenied
                                                 : ErrorNumber::DeviceUnavailable);
  }
  return std::make_unique<PrinterChannel>(fd);
}

bool IsProgramsTerminal(const std::string& device) {
  struct stat named {};
  if (::stat(device.c_str(), &named) != 0 || !S_ISCHR(named.st_mode)) return false;
  // /dev/tty stands for whichever terminal controls the program.
  if (named.st_rdev == makedev(5, 0)) return true;
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    struct stat own {};
    if (::isatty(fd) && ::fstat(fd, &own) == 0 && S_ISCHR(own.st_mode) &&
        own.st_rdev == named.st_rdev)
      return true;
  }
  return false;
}

std::unique_ptr<ModemChannel> OpenScreenChannel() {
  return std::make_unique<ScreenChannel>("\r");
}

std::unique_ptr<ModemChannel> OpenConsoleChannel() {
  // Bytes written past the terminal front end would break the screen it keeps.
  if (console_shows_screen) return std::make_unique<ScreenChannel>("\r\n");
  return std::make_unique<ConsoleChannel>();
}

}  // namespace quennick
