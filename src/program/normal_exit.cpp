#include "program/normal_exit.h"

#include "console/console.h"
#include "console/main_screen.h"
#include "console/screen_text.h"
#include "control/errors.h"
#include "control/identity.h"
#include "control/key_trap.h"
#include "control/text_catalogue.h"
#include "modem/channel.h"
#include "modem/modem_port.h"

namespace quennick {
namespace {

// The closing screen. The thanks are followed by the version.
constexpr ScreenText Thanks{text::Thanks, 10, {5, 17}};
constexpr ScreenText Dedication{text::Dedication, 14, {7, 25}};
// The thanks are followed by the version.
static_assert(FitsItsPlaceWith(Thanks, VersionTextLength) && FitsItsPlace(Dedication));

}  // namespace

void SendExitLines() {
  // Unlike F4's "ATH0^M" and "ATZ;^M": the hang-up has the semicolon, the reset has none.
  PortWriteLine("ATH0;^M");
  PortWriteLine("ATZ^M");
}

void NormalExit() {
  AtStep(Routine::NormalExit, 1);
  CheckKeys();  // F2 to F9 are still armed here: one pressed meanwhile runs first
  DisableKeys();
  AtStep(Routine::NormalExit, 2);
  SendExitLines();
  AtStep(Routine::NormalExit, 3);
  CloseAllChannels();
  AtStep(Routine::NormalExit, 4);
  ClearScreen();
  AtStep(Routine::NormalExit, 5);
  ShowText(Thanks, version_text);
  AtStep(Routine::NormalExit, 6);
  ShowText(Dedication);
  AtStep(Routine::NormalExit, 7);
  WaitForKey();
  AtStep(Routine::NormalExit, 8);
  EndProgram();
}

}  // namespace quennick
