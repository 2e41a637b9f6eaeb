#include "control/normal_exit.h"

#include "control/errors.h"
#include "control/key_trap.h"

namespace quennick {

// The modem's closing lines and the closing screen come with the exit work; until then the
// program ends at once.
void NormalExit() {
  CheckKeys();  // F2 to F9 are still armed here: one pressed meanwhile runs first
  DisableKeys();
  EndProgram();
}

}  // namespace quennick
