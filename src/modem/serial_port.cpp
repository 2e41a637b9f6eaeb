// ModemPort on a serial line: the open with its line waits, the text rules, the transmit queue
// emptied by a thread of its own, and the close that drains it.
#include <algorithm>
#include <array>
#include <condition_variable>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <thread>

#include "console/keyboard.h"
#include "console/line_editor.h"
#include "control/errors.h"
#include "modem/private/modem_channel.h"

namespace quennick {

unsigned ElapsedTickMs(std::chrono::steady_clock::time_point start) {
  auto ticks = (std::chrono::steady_clock::now() - start) / TickLength;
  return static_cast<unsigned>(std::min<decltype(ticks)>(ticks, 100000)) * 55;
}

void WaitOneTick(std::chrono::steady_clock::time_point start) {
  auto ticks = (std::chrono::steady_clock::now() - start) / TickLength;
  if (WaitForBreak(start + (ticks + 1) * TickLength)) BreakProgram();
}

namespace {

using Clock = std::chrono::steady_clock;

constexpr char CtrlZ = 0x1a;
// A drain that makes no headway with every watched line up (a pseudo-terminal that nobody
// reads) is given this much beyond the time its bytes need at the line's speed.
constexpr std::chrono::milliseconds DrainMargin{2000};
// How long DTR stays low between a close and the next open of the same device: a modem takes
// that long a drop as the sign to hang up, as terminal programs' DTR hang-up has it.
constexpr std::chrono::milliseconds DtrHangUpHold{500};

// The device whose DTR dropped last, and when; the program thread's alone.
struct DtrDrop {
  std::string device;
  Clock::time_point at{};
};
DtrDrop last_drop;

void NoteDtrDrop(const std::string& device) {
  last_drop = {device, Clock::now()};
}

// Waits until DTR has been low for DtrHangUpHold when `device` is the one that dropped it last.
void HoldDtrLow(const std::string& device) {
  if (last_drop.device != device) return;
  Clock::time_point until = last_drop.at + DtrHangUpHold;
  while (Clock::now() < until) {
    if (WaitForBreak(until)) BreakProgram();
  }
}

// Notes the drop of a claimed line's DTR when the open fails after the claim and the line goes.
class DropOnFailure {
 public:
  explicit DropOnFailure(const std::string& device) : device_(device) {}
  ~DropOnFailure() {
    if (!opened_) NoteDtrDrop(device_);
  }
  DropOnFailure(const DropOnFailure&) = delete;
  DropOnFailure& operator=(const DropOnFailure&) = delete;
  void Opened() { opened_ = true; }

 private:
  const std::string& device_;
  bool opened_ = false;
};

// A line that the settings watch, and is down.
struct DownLine {
  bool down;
  unsigned timeout_ms;
};

class SerialChannel : public ModemChannel {
 public:
  SerialChannel(const PortSpec& spec, std::string queue)
      : settings_(spec.settings), device_(spec.device), queue_(std::move(queue)) {
    // The transmitter takes what one tick sends at the line's speed, so that it stops within a
    // tick of a watched line going down.
    chunk_bytes_ = std::max<std::size_t>(1, TickLength / ByteTime(settings_.line));
  }

  ~SerialChannel() override {
    StopSender();
    if (line_) {
      line_.reset();
      NoteDtrDrop(device_);
    }
  }

  // Hands the claimed line over and starts the transmitter.
  void Start(std::unique_ptr<SerialLine> line) {
    line_ = std::move(line);
    sender_ = std::thread([this] { SendQueued(); });
  }

  void Send(std::string_view bytes) override {
    std::string out;
    for (char byte : bytes) {
      out.clear();
      ApplyTextRules(byte, out);
      for (char c : out) SendByte(c);
    }
  }

  std::string_view LineEnd() const override { return "\r"; }

  void Close() override {
    if (settings_.text_mode == TextMode::Ascii) {
      std::lock_guard lock(lock_);
      queue_.push_back(CtrlZ);  // the one byte beyond the queue's size that it has room for
    }
    line_->Wake();
    WaitUntilSent();
    StopSender();
    line_->Drain();
    line_->SetDtr(false);
    line_->SetRts(false);
    line_.reset();
    NoteDtrDrop(device_);
  }

 private:
  // The lines that the settings watch and that are down now.
  std::array<DownLine, 3> DownLines() {
    ModemLines lines = line_->Lines();
    return {{{!lines.cts && settings_.cts_timeout_ms != 0, settings_.cts_timeout_ms},
             {!lines.dsr && settings_.dsr_timeout_ms != 0, settings_.dsr_timeout_ms},
             {!lines.dcd && settings_.dcd_timeout_ms != 0, settings_.dcd_timeout_ms}}};
  }

  void ApplyTextRules(char byte, std::string& out) {
    bool after_cr = after_cr_;
    after_cr_ = byte == '\r';
    if (settings_.text_mode == TextMode::Ascii) {
      if (byte == '\n' && after_cr) return;
      if (byte == '\t') {
        do {
          out += ' ';
          ++column_;
        } while (column_ % 8 != 0);
        return;
      }
    }
    out += byte;
    if (byte == '\r') {
      column_ = 0;
      if (settings_.line_feed && settings_.text_mode != TextMode::Binary) out += '\n';
    } else if (byte == '\b') {
      if (column_ > 0) --column_;
    } else if (static_cast<unsigned char>(byte) >= 0x20) {
      ++column_;
    }
  }

  // Waits for the watched lines, each with its own time-out from the start of this byte's wait,
  // then for room in the queue, and queues the byte.
  void SendByte(char byte) {
    Clock::time_point start = Clock::now();
    for (;;) {
      // A line that has gone fails at once, watched or not: its lines read down, but no wait
      // brings them up again.
      if (line_->Gone()) RaiseError(ErrorNumber::DeviceIoError);
      unsigned elapsed = ElapsedTickMs(start);
      bool waiting = false;
      for (const DownLine& line : DownLines()) {
        if (!line.down) continue;
        if (elapsed >= line.timeout_ms) RaiseError(ErrorNumber::DeviceTimeout);
        waiting = true;
      }
      if (!waiting) break;
      WaitOneTick(start);
    }
    for (;;) {
      if (line_->Gone()) RaiseError(ErrorNumber::DeviceIoError);
      bool queued = false;
      bool wake = false;
      {
        std::unique_lock lock(lock_);
        auto room = [&] { return queue_.size() < settings_.transmit_bytes; };
        changed_.wait_for(lock, TickLength, room);
        if (room()) {
          queue_.push_back(byte);
          queued = true;
          wake = sender_idle_;
          sender_idle_ = false;
        }
      }
      if (wake) line_->Wake();
      if (queued) return;
      if (WaitForBreak(Clock::now())) BreakProgram();
    }
  }

  // The transmitter: sends the queue a chunk at a time while every watched line is up.
  void SendQueued() {
    for (;;) {
      {
        std::unique_lock lock(lock_);
        if (stopping_) return;
        if (queue_.empty()) {
          sender_idle_ = true;
          lock.unlock();
          line_->Wait(std::chrono::seconds(1));
          continue;
        }
        sender_idle_ = false;
      }
      bool paused = false;
      for (const DownLine& line : DownLines()) paused = paused || line.down;
      if (paused) {
        line_->Wait(TickLength);
        continue;
      }
      std::string chunk;
      {
        std::lock_guard lock(lock_);
        if (stopping_) return;
        chunk = queue_.substr(0, chunk_bytes_);
        queue_.erase(0, chunk.size());
        in_flight_ = true;
      }
      changed_.notify_all();
      line_->Write(chunk);
      {
        std::lock_guard lock(lock_);
        in_flight_ = false;
      }
      changed_.notify_all();
    }
  }

  // The close's wait for the queue to empty: it gives up when a watched line has stayed down
  // longer than its time-out, when the bytes make no headway at all, or when the line has gone.
  void WaitUntilSent() {
    Clock::time_point start = Clock::now();
    std::size_t queued;
    {
      std::lock_guard lock(lock_);
      queued = queue_.size() + chunk_bytes_;
    }
    auto limit = DrainMargin + 2 * std::chrono::duration_cast<std::chrono::milliseconds>(
                                       ByteTime(settings_.line) * static_cast<long>(queued));
    std::array<Clock::time_point, 3> down_since{};
    for (;;) {
      {
        std::unique_lock lock(lock_);
        auto sent = [&] { return queue_.empty() && !in_flight_; };
        changed_.wait_for(lock, TickLength, sent);
        if (sent()) return;
      }
      if (Clock::now() - start > limit || line_->Gone()) return;
      auto lines = DownLines();
      for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!lines[i].down) {
          down_since[i] = {};
        } else if (down_since[i] == Clock::time_point{}) {
          down_since[i] = Clock::now();
        } else if (ElapsedTickMs(down_since[i]) >= lines[i].timeout_ms) {
          return;
        }
      }
      if (WaitForBreak(Clock::now())) BreakProgram();
    }
  }

  // Ends the transmitter; whatever is still queued is dropped.
  void StopSender() {
    if (!sender_.joinable()) return;
    {
      std::lock_guard lock(lock_);
      stopping_ = true;
      queue_.clear();
    }
    line_->Stop();
    sender_.join();
  }

  const PortSettings settings_;
  const std::string device_;
  std::unique_ptr<SerialLine> line_;
  std::size_t chunk_bytes_;
  int column_ = 0;  // bytes of 20 hex and above since the last carriage return
  bool after_cr_ = false;

  // Shared with the transmitter.
  std::mutex lock_;
  std::condition_variable changed_;  // room in the queue, or a chunk sent
  std::string queue_;
  bool sender_idle_ = false;  // waiting for bytes; a new byte wakes it
  bool in_flight_ = false;    // a chunk is being written
  bool stopping_ = false;
  std::thread sender_;
};

}  // namespace

std::unique_ptr<ModemChannel> OpenSerialChannel(const PortSpec& spec) {
  const PortSettings& settings = spec.settings;
  std::unique_ptr<SerialChannel> channel;
  try {
    std::string queue;
    queue.reserve(settings.transmit_bytes + 1);
    channel = std::make_unique<SerialChannel>(spec, std::move(queue));
  } catch (const std::bad_alloc&) {
    RaiseError(ErrorNumber::OutOfMemory);
  }
  HoldDtrLow(spec.device);
  SerialOpening opening = Serial().Open(spec.device);
  if (!opening.line) RaiseError(opening.error);
  // From here on a failure drops the lines and releases the claim as `line` goes.
  DropOnFailure drop(spec.device);
  std::unique_ptr<SerialLine> line = std::move(opening.line);
  if (std::optional error = UnsupportedLineError(settings.line)) RaiseError(*error);
  if (!line->Apply(settings.line)) RaiseError(ErrorNumber::BadFileName);
  line->DiscardInput();
  line->SetRts(settings.raise_rts);

  Clock::time_point start = Clock::now();
  for (;;) {
    ModemLines lines = line->Lines();
    bool waiting = (settings.dsr_timeout_ms != 0 && !lines.dsr) ||
                   (settings.dcd_timeout_ms != 0 && !lines.dcd);
    if (!waiting) break;
    if (ElapsedTickMs(start) >= settings.open_timeout_ms) {
      line->SetDtr(false);
      line->SetRts(false);
      RaiseError(ErrorNumber::DeviceTimeout);
    }
    WaitOneTick(start);
  }
  channel->Start(std::move(line));
  drop.Opened();
  return channel;
}

}  // namespace quennick
