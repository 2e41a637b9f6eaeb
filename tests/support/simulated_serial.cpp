/*
 * Plays a serial device in memory, with writes that take as long as the line's speed demands.
 * SimulatedSerial hands out one SimulatedLine at a time for each device; the port works through
 * that line while the test watches the SimulatedDevice. Both sides share the device's mutex and
 * condition variable, so sent bytes, answers, Wake and Stop all wake whoever is waiting. Records
 * stay with the device and build up over successive openings.
 */
#include "support/simulated_serial.h"

#include <algorithm>
#include <thread>

#include "modem/termios/termios_serial.h"

namespace quennick::testing {

void SimulatedDevice::Answer(std::string_view bytes) {
  std::lock_guard lock(lock_);
  answer_ += bytes;
  changed_.notify_all();
}

bool SimulatedDevice::Dtr() const {
  std::lock_guard lock(lock_);
  return dtr_;
}

bool SimulatedDevice::Rts() const {
  std::lock_guard lock(lock_);
  return rts_;
}

bool SimulatedDevice::Claimed() const {
  std::lock_guard lock(lock_);
  return claimed_;
}

int SimulatedDevice::Opens() const {
  std::lock_guard lock(lock_);
  return opens_;
}

LineSettings SimulatedDevice::Applied() const {
  std::lock_guard lock(lock_);
  return applied_;
}

std::string SimulatedDevice::Bytes() const {
  std::lock_guard lock(lock_);
  std::string bytes;
  for (const SentByte& sent : sent_) bytes += sent.byte;
  return bytes;
}

std::vector<SentByte> SimulatedDevice::Sent() const {
  std::lock_guard lock(lock_);
  return sent_;
}

std::vector<ControlChange> SimulatedDevice::Changes() const {
  std::lock_guard lock(lock_);
  return changes_;
}

std::size_t SimulatedDevice::AnswerBytesLeft() const {
  std::lock_guard lock(lock_);
  return answer_.size();
}

bool SimulatedDevice::WaitForBytes(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(lock_);
  // The count covers every byte sent since the device was made, not just those after this call.
  return changed_.wait_for(lock, timeout, [&] { return sent_.size() >= count; });
}

// The caller must hold `lock_`. Setting a line to the state it already has records nothing, so
// `changes_` holds real transitions alone.
void SimulatedDevice::Change(char line, bool up) {
  bool& state = line == 'D' ? dtr_ : rts_;
  if (state == up) return;
  state = up;
  changes_.push_back({line, up, SerialClock::now()});
}

// One claimed simulated device. Bytes leave one after another at the line's speed.
class SimulatedLine : public SerialLine {
 public:
  explicit SimulatedLine(SimulatedDevice& device) : device_(device) {}
  ~SimulatedLine() override {
    // Closing drops both control lines, which is recorded as a change if they were up, and frees
    // the device for the next Open. The device must outlive the line, which holds a reference to
    // it.
    std::lock_guard lock(device_.lock_);
    device_.Change('D', false);
    device_.Change('R', false);
    device_.claimed_ = false;
  }

  bool Apply(const LineSettings& line) override {
    termios settings{};
    // The termios conversion serves as a check: settings it refuses leave the applied settings and
    // the byte time as they were.
    if (!TermiosFor(line, settings)) return false;
    std::lock_guard lock(device_.lock_);
    device_.applied_ = line;
    // A byte on the wire is a start bit, the data bits, an optional parity bit and the stop bits.
    // Eight data bits, no parity and one stop bit make 10 bits, which at speed 300 take 33,333
    // microseconds.
    double bits = 1 + line.data_bits + (line.parity == Parity::None ? 0 : 1) +
                  (line.stop_bits == StopBits::Two ? 2 : 1);
    byte_time_ = std::chrono::microseconds(static_cast<long>(bits * 1e6 / line.speed));
    return true;
  }

  void SetDtr(bool up) override {
    std::lock_guard lock(device_.lock_);
    device_.Change('D', up);
  }
  void SetRts(bool up) override {
    std::lock_guard lock(device_.lock_);
    device_.Change('R', up);
  }
  ModemLines Lines() override { return {device_.cts_, device_.dsr_, device_.dcd_}; }

  void DiscardInput() override {
    std::lock_guard lock(device_.lock_);
    device_.answer_.clear();
  }

  void Write(std::string_view bytes) override {
    std::unique_lock lock(device_.lock_);
    for (char byte : bytes) {
      if (device_.gone_) return;
      // A byte starts when the previous one has left, or now if the line is idle. At 33,333
      // microseconds a byte, three bytes on an idle line leave after about 33, 67 and 100 ms.
      free_at_ = std::max(free_at_, SerialClock::now()) + byte_time_;
      // The wait gives up the lock, so the test can look at the device meanwhile. It returns true
      // only for Stop, which abandons this byte and the rest; other notifications leave it waiting
      // for its time.
      if (device_.changed_.wait_until(lock, free_at_, [&] { return stopped_; })) return;
      device_.sent_.push_back({byte, SerialClock::now()});
      device_.answer_.clear();
      device_.changed_.notify_all();
    }
  }

  void Wait(std::chrono::milliseconds timeout) override {
    std::unique_lock lock(device_.lock_);
    // The condition is checked at every notification, so an answer that arrives during the wait is
    // thrown away without ending it.
    device_.changed_.wait_for(lock, timeout, [&] {
      device_.answer_.clear();
      return stopped_ || woken_;
    });
    // One Wake ends one Wait, even when it came before the Wait began. `stopped_` is not cleared,
    // so after Stop each Wait returns at once.
    woken_ = false;
  }

  void Wake() override {
    std::lock_guard lock(device_.lock_);
    woken_ = true;
    device_.changed_.notify_all();
  }

  void Stop() override {
    std::lock_guard lock(device_.lock_);
    stopped_ = true;
    device_.changed_.notify_all();
  }

  bool Gone() override { return device_.gone_; }

  void Drain() override {
    std::unique_lock lock(device_.lock_);
    // Allows one byte time beyond the moment the last byte left, then sleeps without the lock so
    // that the device stays usable.
    SerialClock::time_point end = std::max(free_at_, SerialClock::now()) + byte_time_;
    lock.unlock();
    std::this_thread::sleep_until(end);
  }

 private:
  SimulatedDevice& device_;
  std::chrono::microseconds byte_time_{33333};
  SerialClock::time_point free_at_{};
  bool stopped_ = false;
  bool woken_ = false;
};

namespace {

SimulatedSerial& Quiet() {
  // Allocated and deliberately not deleted, so it remains valid while other static objects are
  // destroyed at exit.
  static SimulatedSerial& quiet = *new SimulatedSerial(true);
  return quiet;
}

}  // namespace

SimulatedSerial::SimulatedSerial(bool every_device_exists)
    : every_device_exists_(every_device_exists) {
  // The back end on which every device exists is not wired in here; UseQuietSerial does that.
  if (!every_device_exists) UseSerial(this);
}

SimulatedSerial::~SimulatedSerial() {
  UseQuietSerial();
}

SimulatedDevice& SimulatedSerial::Device(const std::string& path) {
  std::lock_guard lock(lock_);
  // The same path gives the same device each time, and the pointer in the map keeps its address
  // fixed as more are added.
  auto& device = devices_[path];
  if (!device) device = std::make_unique<SimulatedDevice>();
  return *device;
}

SerialOpening SimulatedSerial::Open(const std::string& path) {
  SimulatedDevice* device = nullptr;
  {
    std::lock_guard lock(lock_);
    auto found = devices_.find(path);
    if (found != devices_.end()) device = found->second.get();
  }
  // The lookup's lock is released by now, because Device takes the same mutex again.
  if (!device && every_device_exists_) device = &Device(path);
  if (!device) return {nullptr, ErrorNumber::DeviceUnavailable};
  std::lock_guard lock(device->lock_);
  // A set error comes before the claim check, and a refused opening is not counted. A successful
  // one raises DTR but leaves RTS to the port.
  if (device->open_error) return {nullptr, *device->open_error};
  if (device->claimed_) return {nullptr, ErrorNumber::DeviceUnavailable};
  device->claimed_ = true;
  ++device->opens_;
  device->Change('D', true);
  return {std::make_unique<SimulatedLine>(*device)};
}

void UseQuietSerial() {
  UseSerial(&Quiet());
}

}  // namespace quennick::testing
