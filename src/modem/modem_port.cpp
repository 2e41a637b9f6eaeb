#include "modem/modem_port.h"

namespace quennick {

// The serial port and its line settings come with the modem work; until then the menu runs
// without a modem and nothing is sent.
void OpenModem() {}

void PortWrite(std::string_view) {}

void PortWriteLine(std::string_view) {}

}  // namespace quennick
