#pragma once
// How long a failed registration waits before it is tried again. Pure: no libre in it.
#include <algorithm>
#include <cstdint>

namespace quennick {

inline constexpr std::uint32_t FirstRetryS = 30;
inline constexpr std::uint32_t LastRetryS = 30 * 60;

// The delay after the `failures`th failure in a row (1 for the first): 30 s, doubled for each
// failure after the first, at most 30 min; a Retry-After of the registrar's (when not 0) wins.
constexpr std::uint32_t RetryDelayS(int failures, std::uint32_t retry_after_s) {
  if (retry_after_s > 0) return retry_after_s;
  int doublings = std::clamp(failures - 1, 0, 6);
  return std::min(LastRetryS, FirstRetryS << doublings);
}

}  // namespace quennick
