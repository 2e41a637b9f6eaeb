#pragma once
// Touch tones on a call's sample clock: each step of a dial string placed from the running
// count of milliseconds since its run began, never from a per-step rounded length, and each
// tone sent as RFC 4733 telephone-event packets. Pure: samples in, samples and bytes out.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "modem/sip_line.h"
#include "sound/call_audio.h"  // CallAudioRate: G.711 and its telephone-events

namespace quennick {

inline constexpr int CallPacketSamples = 160;       // 20 ms of audio in every packet
inline constexpr int TelephoneEventVolume = 10;     // -10 dBm0
inline constexpr int TelephoneEventEndPackets = 3;  // the end is sent three times

// A touch tone placed on the sample clock: from sample `start` to one before `end`.
struct PlacedTone {
  char digit;
  std::int64_t start;
  std::int64_t end;
  bool operator==(const PlacedTone&) const = default;
};

class TouchTonePlanner {
 public:
  // No step starts before sample `earliest`.
  explicit TouchTonePlanner(std::int64_t earliest) : earliest_(earliest), end_(earliest) {}

  // Places `step` right after the last one placed. When that one ended before sample `now`,
  // a new run starts at `now`, on a whole millisecond. Returns the tone, or std::nullopt for a
  // silence (a comma, the gap after a tone), which only takes its time.
  std::optional<PlacedTone> Place(const DialStep& step, std::int64_t now);
  // The sample at which the last step placed ends.
  std::int64_t End() const { return end_; }

 private:
  std::int64_t earliest_;
  std::int64_t origin_ = 0;  // first sample of the current run
  std::int64_t run_ms_ = 0;  // milliseconds of that run so far
  std::int64_t end_;
};

// One packet of a telephone-event, to be sent when the sample clock reaches `send_at`.
struct EventPacket {
  std::int64_t send_at;
  std::uint32_t timestamp;  // the event's first sample: the same in every packet of it
  bool marker;              // the first packet only
  bool end;
  std::uint16_t duration;  // samples since the event's start
  std::array<std::uint8_t, 4> payload;
};

// The event code of a touch-tone digit (0 to 9, * 10, # 11, A to D 12 to 15); -1 for others.
int TelephoneEventCode(char digit);

// The packets of `tone`: one at its start and every packet interval after it while it lasts,
// then three end packets from its end on, one interval apart, each with the whole duration.
// `timestamp_base` is added to the sample numbers to give the RTP timestamps.
std::vector<EventPacket> TelephoneEventPackets(const PlacedTone& tone,
                                               std::uint32_t timestamp_base);

}  // namespace quennick
