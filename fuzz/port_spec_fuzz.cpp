// The port specification parser on any text: it never crashes, gives only the errors of its
// table, keeps every value it accepts within its range, and reads device names in any case.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "modem/port_spec.h"

namespace {

using namespace quennick;

bool InRange(const PortSettings& s) {
  const LineSettings& line = s.line;
  return line.speed <= 65535 && line.data_bits >= 5 && line.data_bits <= 8 &&
         s.cts_timeout_ms <= 65535 && s.dsr_timeout_ms <= 65535 && s.dcd_timeout_ms <= 65535 &&
         s.open_timeout_ms <= 65535 && s.receive_bytes >= 1 && s.receive_bytes <= 65535 &&
         s.transmit_bytes >= 1 && s.transmit_bytes <= 65535 &&
         std::string_view("NOEMS").find(static_cast<char>(line.parity)) != std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  PortSpec spec = ParsePortSpec(text);
  if (spec.error) {
    switch (*spec.error) {
      case ErrorNumber::BadFileNameOrNumber:
      case ErrorNumber::BadFileMode:
      case ErrorNumber::BadFileName:
      case ErrorNumber::DeviceUnavailable:
        break;
      default:
        std::abort();
    }
  }
  if (!spec.error && spec.kind == ChannelKind::Serial && !InRange(spec.settings)) std::abort();
  if (!spec.error && spec.kind == ChannelKind::File && spec.device != text) std::abort();
  // "SIP:" calls through the account or a sip: or sips: URI, never anything else.
  if (!spec.error && spec.kind == ChannelKind::Sip && !spec.device.empty() &&
      !spec.device.starts_with("sip:") && !spec.device.starts_with("sips:"))
    std::abort();
  // The same line settings after "COM1:" and "com1:" read the same.
  PortSpec upper = ParsePortSpec("COM1:" + text);
  PortSpec lower = ParsePortSpec("com1:" + text);
  if (upper.error != lower.error || upper.kind != ChannelKind::Serial) std::abort();
  if (!upper.error && (!(upper.settings == lower.settings) || !InRange(upper.settings)))
    std::abort();
  return 0;
}
