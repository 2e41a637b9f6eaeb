#pragma once
// The settings of a serial line itself (speed, parity, data and stop bits), the speeds the
// program offers, and the time a byte takes on the wire: one home for each.
#include <chrono>
#include <cstddef>
#include <span>

namespace quennick {

enum class Parity : char { None = 'N', Odd = 'O', Even = 'E', Mark = 'M', Space = 'S' };
enum class StopBits { One, OneAndHalf, Two };

// The settings of the line itself, applied together.
struct LineSettings {
  unsigned speed = 300;  // bits per second
  Parity parity = Parity::Even;
  int data_bits = 7;  // 5 to 8
  StopBits stop_bits = StopBits::One;
  bool check_parity = false;  // of received bytes
  bool operator==(const LineSettings&) const = default;
};

// The speeds a port specification may name, in bits per second, slowest first.
inline constexpr unsigned LineSpeeds[] = {75,   110,  150,  300,  600,  1200,
                                          1800, 2400, 4800, 9600, 19200};

// True when `speed` is one of LineSpeeds.
bool IsLineSpeed(unsigned speed);

// How long one byte takes on the wire: a start bit, the data bits, the parity bit and the stop
// bits (1.5 counted as such), at the line's speed.
std::chrono::microseconds ByteTime(const LineSettings& line);
// How long `bytes` bytes take on the wire, back to back.
std::chrono::microseconds WireTime(const LineSettings& line, std::size_t bytes);

}  // namespace quennick
