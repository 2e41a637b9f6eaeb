#include "modem/serial.h"

#include "modem/termios_serial.h"

namespace quennick {
namespace {

SerialBackEnd* serial_back_end = nullptr;

}  // namespace

void UseSerial(SerialBackEnd* back_end) {
  serial_back_end = back_end;
}

SerialBackEnd& Serial() {
  return serial_back_end ? *serial_back_end : TermiosSerial();
}

}  // namespace quennick
