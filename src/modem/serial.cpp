#include "modem/serial.h"

namespace quennick {
namespace {

// The null back end: no serial device exists.
class NoSerial : public SerialBackEnd {
 public:
  SerialOpening Open(const std::string&) override {
    return {nullptr, ErrorNumber::DeviceUnavailable};
  }
};

NoSerial no_serial;
SerialBackEnd* serial_back_end = &no_serial;

}  // namespace

void UseSerial(SerialBackEnd* back_end) {
  serial_back_end = back_end ? back_end : &no_serial;
}

SerialBackEnd& Serial() {
  return *serial_back_end;
}

}  // namespace quennick
