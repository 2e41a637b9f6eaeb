// Quennick: telephone banking by touch tone.
#include <signal.h>
#include <sys/prctl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "control/identity.h"
#include "platform.h"

namespace {

constexpr const char* Usage =
    "Usage: quennick\n"
    "Telephone banking by touch tone: dials the bank and sends the account number and the\n"
    "security code as tones through a Hayes modem. It takes no arguments; the settings are\n"
    "kept in BANK.DAT in the current directory. See quennick(1).\n"
    "\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n";

// Writes `text` to standard output: 0 when all of it went out, else 1 with the reason on
// standard error.
int Answer(const char* text) {
  errno = 0;
  if (std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
  int error = errno;
  std::fprintf(stderr, "quennick: cannot write to standard output: %s\n",
               error != 0 ? std::strerror(error) : "write error");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // A write to a pipe whose reader has gone, or past the file size limit, fails as an error of
  // its own instead of ending the program behind its ending path.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
#ifndef __SANITIZE_ADDRESS__
  // The process holds the security code, and the SIP password during a call: like ssh-agent,
  // it gives no core dump and lets no other process of the user's read its memory. The
  // sanitizer build leaves this out, since its leak check must trace the process.
  prctl(PR_SET_DUMPABLE, 0);
#endif
  const bool option = argc > 1 && (std::string_view(argv[1]) == "--version" ||
                                   std::string_view(argv[1]) == "--help");
  if (argc == 2 && std::string_view(argv[1]) == "--version")
    return Answer((quennick::ProgramName + "\n").c_str());
  if (argc == 2 && std::string_view(argv[1]) == "--help") return Answer(Usage);
  if (argc > 1) {
    // After --version or --help, the argument that follows is the one too many.
    std::fprintf(stderr,
                 "quennick: unexpected argument \"%s\" (it takes none; see quennick --help)\n",
                 argv[option ? 2 : 1]);
    return 2;
  }
  return quennick::RunOnPlatform();
}
