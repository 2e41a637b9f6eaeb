#pragma once
// Inside the modem subsystem: the kinds of channel that ModemPort can be open on, and the tick
// waits of the serial port.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "modem/channel.h"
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
  // Runs `show` once the digits of the dial commands sent so far have gone out onto the line,
  // or never when the line did not send them. A modem has them once they are queued.
  virtual void AfterDigitsGoneOut(std::function<void()> show) { show(); }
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
