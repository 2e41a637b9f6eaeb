#include "settings/setup_dialog.h"

#include "control/key_trap.h"

namespace quennick {

void SetupDialog() {
  CheckKeys();
  DisableKeys();
}

}  // namespace quennick
