#pragma once
// Line settings written as a table row: speed, parity, data bits, stop bits.
#include "modem/serial.h"

namespace quennick {

inline LineSettings Line(unsigned speed, Parity parity, int bits, StopBits stop) {
  LineSettings line;
  line.speed = speed;
  line.parity = parity;
  line.data_bits = bits;
  line.stop_bits = stop;
  return line;
}

}  // namespace quennick
