// Quennick: telephone banking by touch tone.
#include <signal.h>

#include <cstdio>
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

}  // namespace

int main(int argc, char** argv) {
  signal(SIGXFSZ, SIG_IGN);  // a file over its size limit is a write error, not the end
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    std::puts(quennick::ProgramName.c_str());
    return 0;
  }
  if (argc == 2 && std::string_view(argv[1]) == "--help") {
    std::fputs(Usage, stdout);
    return 0;
  }
  if (argc > 1) {
    std::fprintf(stderr,
                 "quennick: unexpected argument \"%s\" (it takes none; see quennick --help)\n",
                 argv[1]);
    return 2;
  }
  return quennick::RunOnPlatform();
}
