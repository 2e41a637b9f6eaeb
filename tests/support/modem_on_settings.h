#pragma once
// OpenModem as the program calls it: on the settings record's port, setup line and bank's
// number.
#include "modem/modem_port.h"
#include "settings/settings.h"

namespace quennick::testing {

inline void OpenModemOnSettings() {
  OpenModem(settings.port_spec, settings.modem_setup, settings.bank_phone);
}

}  // namespace quennick::testing
