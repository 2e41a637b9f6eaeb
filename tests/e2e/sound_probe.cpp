// Reads what SDL's disk audio driver wrote (signed 16-bit mono samples, raw) and checks that it
// holds the alarm tune from its first sample: each tone at its pitch within 1 Hz, each boundary
// within one sample of its tick, silence between, and the final silence played to its end.
// SDL writes whole buffers of silence of its own while a device it has just opened is still
// paused, before the first buffer is asked of the program; when the program's thread is late to
// start the device, the tune follows a few of those. The probe allows such a lead, in whole
// buffers only, and measures every boundary from where the tune began.
// Usage: sound_probe FILE RATE BUFFER. Prints what it found; exits 1 when the tune is not there.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

struct Event {
  int frequency_hz;
  int ticks;
};
const Event Tune[] = {{0, 282},  {0, 70},    {392, 61}, {0, 7},  {392, 61},  {0, 7},    {392, 61},
                      {0, 7},    {311, 246}, {0, 34},   {0, 18}, {0, 70},    {349, 61}, {0, 7},
                      {349, 61}, {0, 7},     {349, 61}, {0, 7},  {294, 246}, {0, 34}};

double SampleOf(long ticks, int rate) {
  return static_cast<double>(ticks) * 2048.0 / 1193180.0 * rate;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  std::ifstream in(argv[1], std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
  int rate = std::atoi(argv[2]);
  const long buffer = std::atol(argv[3]);
  std::vector<std::int16_t> samples(bytes.size() / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<std::int16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                           static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
  }
  std::printf("%zu samples, %.1f ms\n", samples.size(), samples.size() * 1000.0 / rate);
  // SDL's lead: the whole buffers by which the first tone is late.
  long lead = 0;
  {
    long ticks = 0;
    const Event* event = Tune;
    while (event->frequency_hz == 0) ticks += (event++)->ticks;
    std::size_t first = 0;
    while (first < samples.size() && samples[first] == 0) ++first;
    double late = static_cast<double>(first) - SampleOf(ticks, rate);
    long buffers = std::lround(late / static_cast<double>(buffer));
    if (buffers > 0 && buffers <= 8 &&
        std::fabs(late - static_cast<double>(buffers * buffer)) <= 1) {
      lead = buffers * buffer;
      std::printf("SDL's silence before the first buffer: %ld samples\n", lead);
    }
  }
  bool ok = true;
  long ticks = 0;
  std::size_t at = 0;
  for (const Event& event : Tune) {
    double begin = SampleOf(ticks, rate) + static_cast<double>(lead);
    ticks += event.ticks;
    double end = SampleOf(ticks, rate) + static_cast<double>(lead);
    if (end > static_cast<double>(samples.size()) + 1) {
      std::printf("the file ends at %zu, before the event ending at %.1f\n", samples.size(), end);
      return 1;
    }
    // The sound of this event: from the first sample that is not 0 to the next 0.
    while (at < samples.size() && samples[at] == 0) ++at;
    if (event.frequency_hz == 0) continue;
    std::size_t first = at;
    std::vector<std::size_t> rising;
    while (at < samples.size() && samples[at] != 0) {
      if (at > first && samples[at - 1] < 0 && samples[at] > 0) rising.push_back(at);
      ++at;
    }
    double hz = rising.size() < 2 ? 0
                                  : static_cast<double>(rising.size() - 1) * rate /
                                        static_cast<double>(rising.back() - rising.front());
    bool good = std::fabs(static_cast<double>(first) - begin) <= 1 &&
                std::fabs(static_cast<double>(at) - end) <= 1 &&
                std::fabs(hz - event.frequency_hz) <= 1;
    std::printf("tone %.1f Hz (%d) samples %zu to %zu (%.1f to %.1f)%s\n", hz, event.frequency_hz,
                first, at, begin, end, good ? "" : "  WRONG");
    ok = ok && good;
  }
  for (std::size_t i = at; i < samples.size(); ++i) {
    if (samples[i] != 0) {
      std::printf("sound after the tune at sample %zu\n", i);
      return 1;
    }
  }
  return ok ? 0 : 1;
}
