#pragma once
// Inside the modem subsystem: the kinds of channel that ModemPort can be open on, and the tick
// waits of the serial port.
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "modem/channel.h"
#include "modem/modem_port.h"
#include "modem/port_spec.h"

namespace quennick {

// ModemPort open on channel 1, whatever it is open on.
class ModemChannel : public ChannelHolder {
 public:
  // Hands the bytes on in order; raises the channel's run-time error.
  virtual void Send(std::string_view bytes) = 0;
  // What PortWriteLine sends after its text.
  virtual std::string_view LineEnd() const = 0;
  // Shows on the status window what has changed on the line since the last call, if anything;
  // on the program thread, between actions.
  virtual void ShowProgress() {}
  // Runs the watch once the digits of the dial commands sent so far have gone out onto the
  // line, or never when the line did not send them. A modem has them once they are queued.
  virtual void AfterDigitsGoneOut(DigitsWatch watch) { watch.gone(); }
  // Whether the channel can tell when its touch tones end.
  virtual bool TellsDigitsEnd() const { return false; }
};

// The watch of one port's touch tones as they go: what the count shows, and when the watch's
// `gone` runs.
class DigitsProgress {
 public:
  // Before `tones` more are queued, with `to_go` still to go: when none were, a new run starts.
  void Queuing(int to_go, int tones) {
    if (to_go == 0) all_ = 0;
    all_ += tones;
  }
  // Takes the place of the watch waiting, if any.
  void Watch(DigitsWatch watch) {
    watch_ = std::move(watch);
    shown_ = 0;
  }
  // `to_go` are still to go, or `done`: shows the count where it fell, or runs `gone`.
  void Update(int to_go, bool done) {
    if (!watch_.gone) return;
    if (done) {
      DigitsWatch watch = Stop();
      watch.gone();
    } else if (to_go > 0 && to_go != shown_) {
      shown_ = to_go;
      watch_.count(to_go, std::max(all_, to_go));
    }
  }
  // The digits did not all go: the count leaves the window and `gone` never runs. Returns the
  // watch that was waiting.
  DigitsWatch Stop() {
    DigitsWatch watch = std::move(watch_);
    watch_ = {};
    if (shown_ > 0 && watch.count) watch.count(0, all_);
    shown_ = 0;
    return watch;
  }
  // Forgets the watch without a word: the hang-up's own text stands in the window.
  void Drop() {
    watch_ = {};
    shown_ = 0;
  }

 private:
  DigitsWatch watch_;
  int all_ = 0;    // queued in this run
  int shown_ = 0;  // the count on the window, or 0
};

// Each opens its kind of channel for `spec` or raises the error of the failed open, leaving
// nothing claimed or open.
std::unique_ptr<ModemChannel> OpenSerialChannel(const PortSpec& spec);
// A file, refused with 75 when it is `settings_file` under any name.
std::unique_ptr<ModemChannel> OpenFileChannel(const std::string& name,
                                              const std::string& settings_file);
std::unique_ptr<ModemChannel> OpenPrinterChannel(const std::string& device);
std::unique_ptr<ModemChannel> OpenScreenChannel();
std::unique_ptr<ModemChannel> OpenConsoleChannel();
// Whether `device` is the terminal the program runs on: /dev/tty, or the terminal of standard
// input, output or error under any name. Looked at without opening it.
bool IsProgramsTerminal(const std::string& device);
// The virtual voice modem on the speaker's device; 68 when there is no audio device.
std::unique_ptr<ModemChannel> OpenToneChannel();
// A telephone line over SIP, calling spec.device (a URI) or, when it is empty, the dialled
// number through the account; only a dial of `bank_phone` places a call. 68 when there is no
// audio device.
std::unique_ptr<ModemChannel> OpenSipChannel(const PortSpec& spec, std::string_view bank_phone);

// The clock of the port time-outs.
constexpr std::chrono::milliseconds TickLength{55};

// Whole ticks since `start`, times 55: the milliseconds that a time-out is compared with.
unsigned ElapsedTickMs(std::chrono::steady_clock::time_point start);

// Waits until the next whole tick since `start` with the keyboard live: a Ctrl+Break, or
// Ctrl+C, ends the program as during a line read, and so does an end request.
void WaitOneTick(std::chrono::steady_clock::time_point start);

}  // namespace quennick
