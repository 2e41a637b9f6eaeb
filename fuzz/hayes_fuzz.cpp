// The virtual modem's command reader on any bytes, fed in pieces of any length: it never
// fails, every event stays within the registers' ranges, and the pieces give the same events as
// the whole.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "modem/hayes_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::size_t piece = data[0] % 16 + 1;
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  quennick::HayesReader whole;
  std::vector<quennick::HayesEvent> expected = whole.Feed(bytes);
  std::vector<quennick::HayesEvent> got;
  quennick::HayesReader reader;
  while (!bytes.empty()) {
    std::size_t count = std::min(piece, bytes.size());
    for (const quennick::HayesEvent& event : reader.Feed(bytes.substr(0, count))) {
      if (event.kind == quennick::HayesEventKind::Tone &&
          (quennick::DtmfFrequencies(event.digit).low_hz == 0 || event.duration_ms < 50 ||
           event.duration_ms > 255 || event.loudness < 0 || event.loudness > 3))
        std::abort();
      if (event.kind == quennick::HayesEventKind::Pause &&
          (event.duration_ms <= 0 || event.duration_ms > 255000))
        std::abort();
      got.push_back(event);
    }
    bytes.remove_prefix(count);
  }
  if (got != expected) std::abort();
  return 0;
}
