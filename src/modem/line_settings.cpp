/*
 * Turns a line's framing and speed into time on the wire; ByteTime is WireTime for a single byte,
 * so both count the same frame.
 */
#include "modem/line_settings.h"

#include <algorithm>

namespace quennick {
namespace {

// Bits per byte, in halves, so that 1.5 stop bits stay exact.
unsigned HalfBitsPerByte(const LineSettings& line) {
  unsigned stop_halves = line.stop_bits == StopBits::One          ? 2
                         : line.stop_bits == StopBits::OneAndHalf ? 3
                                                                  : 4;
  return 2 * (1 + static_cast<unsigned>(line.data_bits) + (line.parity == Parity::None ? 0 : 1)) +
         stop_halves;
}

}  // namespace

bool IsLineSpeed(unsigned speed) {
  return std::find(std::begin(LineSpeeds), std::end(LineSpeeds), speed) != std::end(LineSpeeds);
}

std::chrono::microseconds ByteTime(const LineSettings& line) {
  return WireTime(line, 1);
}

std::chrono::microseconds WireTime(const LineSettings& line, std::size_t bytes) {
  // At 300 bits per second, 7 data bits, parity and one stop bit make 20 halves, or 10 bits: 33333
  // microseconds. A speed of 0 counts as 1, which avoids a division by zero.
  double seconds =
      HalfBitsPerByte(line) / 2.0 * static_cast<double>(bytes) / std::max(line.speed, 1u);
  return std::chrono::microseconds(static_cast<long>(seconds * 1e6));
}

}  // namespace quennick
