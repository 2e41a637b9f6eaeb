// Touch tones on a call's sample clock and their RFC 4733 packets: every step placed from the
// running count of milliseconds of its run, every packet as a far end reads it.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "modem/telephone_events.h"

namespace quennick {
namespace {

constexpr std::int64_t Lead = 4000;  // half a second at 8000 samples per second

struct PlanStep {
  DialStep step;
  std::int64_t now;  // the sample clock when the step is placed
  std::optional<PlacedTone> placed;
};

struct PlanCase {
  std::string_view name;
  std::vector<PlanStep> steps;
};

TEST(TouchTonePlanner, PlacesEachStepFromTheRunningCountOfItsRun) {
  // clang-format off
  const PlanCase cases[] = {
      {"steps queued before the answer start after the lead, back to back",
       {{{'5', 95}, 0, PlacedTone{'5', Lead, Lead + 760}},
        {{0, 95}, 0, std::nullopt},
        {{'#', 95}, 0, PlacedTone{'#', Lead + 1520, Lead + 2280}}}},
      {"a comma of S8 seconds shifts the next tone by its whole length",
       {{{'1', 60}, 100, PlacedTone{'1', Lead, Lead + 480}},
        {{0, 60}, 100, std::nullopt},
        {{0, 2000}, 100, std::nullopt},
        {{'2', 60}, 100, PlacedTone{'2', Lead + 960 + 16000, Lead + 960 + 16480}}}},
      {"a run placed late starts at the next whole millisecond",
       {{{'7', 95}, 9001, PlacedTone{'7', 9008, 9768}},
        {{0, 95}, 9001, std::nullopt}}},
      {"a line queued while the last still plays follows it without a gap",
       {{{'1', 95}, 0, PlacedTone{'1', Lead, Lead + 760}},
        {{0, 95}, 0, std::nullopt},
        {{'2', 95}, Lead + 1000, PlacedTone{'2', Lead + 1520, Lead + 2280}}}},
      {"a line queued after the last has ended starts a new run",
       {{{'1', 95}, 0, PlacedTone{'1', Lead, Lead + 760}},
        {{0, 95}, 0, std::nullopt},
        {{'2', 95}, 20000, PlacedTone{'2', 20000, 20760}}}},
  };
  // clang-format on
  for (const PlanCase& c : cases) {
    SCOPED_TRACE(c.name);
    TouchTonePlanner planner(Lead);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      EXPECT_EQ(planner.Place(c.steps[i].step, c.steps[i].now), c.steps[i].placed) << "step " << i;
    }
  }
}

TEST(TouchTonePlanner, ManyStepsKeepTheirTotalToTheSample) {
  // 1000 steps of 95 ms end at exactly 95 s of samples after the lead: no rounding adds up.
  TouchTonePlanner planner(Lead);
  for (int i = 0; i < 1000; ++i) planner.Place({i % 2 ? '\0' : '9', 95}, 0);
  EXPECT_EQ(planner.End(), Lead + 95 * 8000);
}

TEST(TelephoneEvents, EachDigitHasItsCode) {
  constexpr std::string_view Digits = "0123456789*#ABCD";
  for (std::size_t i = 0; i < Digits.size(); ++i) EXPECT_EQ(TelephoneEventCode(Digits[i]), int(i));
  EXPECT_EQ(TelephoneEventCode('b'), 13);
  EXPECT_EQ(TelephoneEventCode(','), -1);
  EXPECT_EQ(TelephoneEventCode('\0'), -1);
}

TEST(TelephoneEvents, PacketsMarkTheStartKeepOneTimestampAndEndThreeTimesAtTheLength) {
  struct PacketCase {
    std::string_view name;
    PlacedTone tone;
    std::vector<std::int64_t> send_at;    // relative to the tone's start
    std::vector<std::uint16_t> duration;  // of each packet
  };
  // clang-format off
  const PacketCase cases[] = {
      {"95 ms: every 20 ms from the start, the end at 95 ms",
       {'#', 4000, 4760}, {0, 160, 320, 480, 640, 760, 920, 1080},
       {0, 160, 320, 480, 640, 760, 760, 760}},
      {"60 ms", {'1', 8, 488}, {0, 160, 320, 480, 640, 800}, {0, 160, 320, 480, 480, 480}},
      {"a whole number of packets", {'D', 0, 320}, {0, 160, 320, 480, 640},
       {0, 160, 320, 320, 320}},
  };
  // clang-format on
  constexpr std::uint32_t Base = 0xfffff000;  // the timestamps wrap like any other
  for (const PacketCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<EventPacket> packets = TelephoneEventPackets(c.tone, Base);
    ASSERT_EQ(packets.size(), c.send_at.size());
    int code = TelephoneEventCode(c.tone.digit);
    for (std::size_t i = 0; i < packets.size(); ++i) {
      SCOPED_TRACE(i);
      const EventPacket& p = packets[i];
      bool end = i + 3 >= packets.size();
      EXPECT_EQ(p.send_at, c.tone.start + c.send_at[i]);
      EXPECT_EQ(p.timestamp, static_cast<std::uint32_t>(Base + c.tone.start));
      EXPECT_EQ(p.marker, i == 0);
      EXPECT_EQ(p.end, end);
      EXPECT_EQ(p.duration, c.duration[i]);
      // The payload as it goes on the wire: event, E bit and volume 10, duration big-endian.
      std::array<std::uint8_t, 4> payload{static_cast<std::uint8_t>(code),
                                          static_cast<std::uint8_t>((end ? 0x80 : 0) | 10),
                                          static_cast<std::uint8_t>(c.duration[i] >> 8),
                                          static_cast<std::uint8_t>(c.duration[i] & 0xff)};
      EXPECT_EQ(p.payload, payload);
    }
  }
}

}  // namespace
}  // namespace quennick
