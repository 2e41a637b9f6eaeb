// Quennick: telephone banking by touch tone.
#include <signal.h>
#include <sys/prctl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "control/identity.h"
#include "control/text_catalogue.h"
#include "control/text_format.h"
#include "platform.h"

namespace {

// Writes `text` to standard output: 0 when all of it went out, else 1 with the reason on
// standard error.
int Answer(const char* text) {
  errno = 0;
  if (std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
  int error = errno;
  const std::string_view reason = error != 0 ? std::strerror(error) : quennick::text::WriteError;
  std::fputs(quennick::FormatText(quennick::text::CannotWriteOutput, {{"reason", reason}}).c_str(),
             stderr);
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
  if (argc == 2 && std::string_view(argv[1]) == "--help")
    return Answer(quennick::text::Usage.data());
  if (argc > 1) {
    // After --version or --help, the argument that follows is the one too many.
    const std::string line = quennick::FormatText(quennick::text::UnexpectedArgument,
                                                  {{"argument", argv[option ? 2 : 1]}});
    std::fputs(line.c_str(), stderr);
    return 2;
  }
  return quennick::RunOnPlatform();
}
