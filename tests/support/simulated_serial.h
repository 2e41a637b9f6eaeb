#pragma once
// The simulated serial line: the serial back end of tests. Every byte the port sends is recorded
// with the moment it left at the line's speed; the test raises and drops CTS, DSR and DCD. No
// test reaches a serial port of this machine.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "modem/serial.h"

namespace quennick::testing {

using SerialClock = std::chrono::steady_clock;

struct SentByte {
  char byte;
  SerialClock::time_point time;  // when it had left the port
};

// A change of DTR or RTS, as the modem saw it.
struct ControlChange {
  char line;  // 'D' for DTR, 'R' for RTS
  bool up;
  SerialClock::time_point time;
};

// The far end of one simulated device.
class SimulatedDevice {
 public:
  void SetCts(bool up) { cts_ = up; }
  void SetDsr(bool up) { dsr_ = up; }
  void SetDcd(bool up) { dcd_ = up; }
  // The modem answers: the bytes reach the port, which must throw them away.
  void Answer(std::string_view bytes);
  // The device goes, as an unplugged USB modem does: every later write to it fails.
  void Vanish() { gone_ = true; }

  bool Dtr() const;
  bool Rts() const;
  bool Claimed() const;
  int Opens() const;
  LineSettings Applied() const;
  std::string Bytes() const;
  std::vector<SentByte> Sent() const;
  std::vector<ControlChange> Changes() const;
  std::size_t AnswerBytesLeft() const;  // answered bytes that the port has not thrown away
  // Waits until `count` bytes have arrived; false when they have not within `timeout`.
  bool WaitForBytes(std::size_t count, std::chrono::milliseconds timeout) const;

  std::optional<ErrorNumber> open_error;  // when set, opening fails with it

 private:
  friend class SimulatedLine;
  friend class SimulatedSerial;
  void Change(char line, bool up);

  std::atomic<bool> cts_{true}, dsr_{true}, dcd_{true}, gone_{false};
  mutable std::mutex lock_;
  mutable std::condition_variable changed_;
  bool dtr_ = false, rts_ = false, claimed_ = false;
  int opens_ = 0;
  LineSettings applied_;
  std::vector<SentByte> sent_;
  std::vector<ControlChange> changes_;
  std::string answer_;
};

// The serial back end wired in while it lives. Only devices made with Device() exist, unless
// `every_device_exists`.
class SimulatedSerial : public SerialBackEnd {
 public:
  explicit SimulatedSerial(bool every_device_exists = false);
  ~SimulatedSerial() override;
  SimulatedSerial(const SimulatedSerial&) = delete;
  SimulatedSerial& operator=(const SimulatedSerial&) = delete;

  SimulatedDevice& Device(const std::string& path);
  SerialOpening Open(const std::string& device) override;

 private:
  bool every_device_exists_;
  std::mutex lock_;
  std::map<std::string, std::unique_ptr<SimulatedDevice>> devices_;
};

// Wires in a simulated back end on which every device exists with its lines up: for tests that
// run the program without looking at the line. A SimulatedSerial that goes wires it in again.
void UseQuietSerial();

}  // namespace quennick::testing
