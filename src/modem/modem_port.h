#pragma once
// ModemPort: channel 1 opened for sending on the stored port specification.
#include <string_view>

namespace quennick {

// Opens ModemPort on port_spec and sends modem_setup followed by the line ";^M".
void OpenModem();
// Sends the bytes of `text` on channel 1, with no line end.
void PortWrite(std::string_view text);
// Sends the bytes of `text`, then the channel's line end.
void PortWriteLine(std::string_view text);

}  // namespace quennick
