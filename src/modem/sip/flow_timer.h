#pragma once
// The keep-alive interval that a registrar's Flow-Timer header asks for. Pure: no libre in it.
#include <algorithm>
#include <cstdint>
#include <string_view>

namespace quennick {

// Keep-alives go at four fifths of the Flow-Timer (RFC 5626 4.4.1, 80 % to 100 % of it), and
// never more often than once a second.
inline constexpr std::uint64_t FlowTimerPerMille = 800;
inline constexpr std::uint64_t LeastKeepAliveMs = 1000;

// The interval for a Flow-Timer of `value` (its seconds, digits alone); `fallback_ms` where
// the value is 0, empty, not digits alone or more than a 32-bit count of seconds.
constexpr std::uint64_t FlowTimerKeepAliveMs(std::string_view value, std::uint64_t fallback_ms) {
  if (value.empty() || value.size() > 10) return fallback_ms;
  std::uint64_t seconds = 0;
  for (char digit : value) {
    if (digit < '0' || digit > '9') return fallback_ms;
    seconds = seconds * 10 + static_cast<std::uint64_t>(digit - '0');
  }
  if (seconds == 0 || seconds > UINT32_MAX) return fallback_ms;
  return std::max(LeastKeepAliveMs, seconds * FlowTimerPerMille);
}

}  // namespace quennick
