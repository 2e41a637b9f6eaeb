/*
 * Turns dial steps into tones on the sample clock, and tones into timed packets. Place must get
 * the steps in dialling order, since it carries the run and its end from one call to the next;
 * TelephoneEventPackets then splits up each tone it returns. Both look the digit up with
 * TelephoneEventCode, so one without a code yields neither tone nor packets.
 */
#include "modem/telephone_events.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace quennick {
namespace {

constexpr std::int64_t SamplesPerMs = CallAudioRate / 1000;
// The duration field cannot count further: a longer event would need its timestamp moved.
constexpr std::int64_t LongestEventSamples = 0xffff;

// The duration goes high byte first: the end of a "5" after 800 samples is 05 8A 03 20.
std::array<std::uint8_t, 4> Payload(int code, bool end, std::int64_t duration) {
  auto samples = static_cast<std::uint16_t>(duration);
  return {static_cast<std::uint8_t>(code),
          static_cast<std::uint8_t>((end ? 0x80 : 0) | TelephoneEventVolume),
          static_cast<std::uint8_t>(samples >> 8), static_cast<std::uint8_t>(samples & 0xff)};
}

}  // namespace

std::optional<PlacedTone> TouchTonePlanner::Place(const DialStep& step, std::int64_t now) {
  if (end_ < now) {
    // A new run, on the next whole millisecond, so that every step of it is too.
    origin_ = std::max(earliest_, (now + SamplesPerMs - 1) / SamplesPerMs * SamplesPerMs);
    run_ms_ = 0;
  } else if (run_ms_ == 0) {
    // No step has taken time in this run yet, so it begins where end_ stands, which is earliest_
    // at first.
    origin_ = end_;
  }
  std::int64_t start = origin_ + run_ms_ * SamplesPerMs;
  run_ms_ += std::max(0, step.duration_ms);
  std::int64_t end = origin_ + run_ms_ * SamplesPerMs;
  end_ = std::max(end_, end);
  // The step's time is already counted, so a digit without a code delays the next step as a
  // silence does.
  if (step.digit == 0 || TelephoneEventCode(step.digit) < 0 || end <= start) return std::nullopt;
  return PlacedTone{step.digit, start, end};
}

int TelephoneEventCode(char digit) {
  constexpr std::string_view Codes = "0123456789*#ABCD";
  std::size_t at = Codes.find(static_cast<char>(std::toupper(static_cast<unsigned char>(digit))));
  return digit == 0 || at == std::string_view::npos ? -1 : static_cast<int>(at);
}

std::vector<EventPacket> TelephoneEventPackets(const PlacedTone& tone,
                                               std::uint32_t timestamp_base) {
  std::vector<EventPacket> packets;
  int code = TelephoneEventCode(tone.digit);
  if (code < 0 || tone.end <= tone.start) return packets;
  // Wraps modulo 2^32, as RTP timestamps do.
  auto timestamp =
      static_cast<std::uint32_t>(timestamp_base + static_cast<std::uint64_t>(tone.start));
  std::int64_t length = std::min(tone.end - tone.start, LongestEventSamples);
  // For 800 samples, packets go at 0, 160, 320, 480 and 640 past the start, then end packets at
  // 800, 960 and 1120.
  for (std::int64_t since = 0; since < length; since += CallPacketSamples) {
    packets.push_back({tone.start + since, timestamp, since == 0, false,
                       static_cast<std::uint16_t>(since), Payload(code, false, since)});
  }
  for (int i = 0; i < TelephoneEventEndPackets; ++i) {
    packets.push_back({tone.start + length + std::int64_t{i} * CallPacketSamples, timestamp, false,
                       true, static_cast<std::uint16_t>(length), Payload(code, true, length)});
  }
  return packets;
}

}  // namespace quennick
