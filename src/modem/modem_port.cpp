/*
 * Opens channel 1 on the device that a port specification names, and sends text through it.
 * OpenModem parses the specification, opens the channel and sends the setup line by the same
 * PortWrite calls that later text uses. The sending functions look channel 1 up afresh, so no
 * pointer to it is kept between calls.
 */
#include "modem/modem_port.h"

#include <utility>

#include "console/console.h"
#include "control/errors.h"
#include "control/identity.h"
#include "modem/channel.h"
#include "modem/port_spec.h"
#include "modem/private/modem_channel.h"
#include "sound/speaker.h"

namespace quennick {
namespace {

std::unique_ptr<ModemChannel> OpenChannelFor(const PortSpec& spec, std::string_view bank_phone) {
  switch (spec.kind) {
    case ChannelKind::Serial:
      // Its keys and screen are the program's own: "Device unavailable".
      if (IsProgramsTerminal(spec.device)) RaiseError(68);
      return OpenSerialChannel(spec);
    case ChannelKind::Printer:
      return OpenPrinterChannel(spec.device);
    case ChannelKind::Screen:
      return OpenScreenChannel();
    case ChannelKind::Console:
      return OpenConsoleChannel();
    case ChannelKind::File:
      return OpenFileChannel(spec.device, settings_file_name);
    case ChannelKind::Tone:
      return OpenToneChannel();
    case ChannelKind::Sip:
      return OpenSipChannel(spec, bank_phone);
    case ChannelKind::Keyboard:
    case ChannelKind::Pipe:
      break;
  }
  // Only a keyboard or a pipe gets here, and ParsePortSpec gives both an error, which OpenModem
  // raises before it calls this function.
  RaiseError(spec.error);
}

// Set on entry to OpenModem and cleared at its end, so an error raised in between leaves it true
// until TakeModemOpenFailure reads and clears it.
bool modem_open_unfinished = false;

ModemChannel& OpenModemChannel() {
  ChannelHolder* holder = Channel1();
  if (!holder) RaiseError(52);
  auto* channel = dynamic_cast<ModemChannel*>(holder);
  if (!channel) RaiseError(54);  // channel 1 holds the settings file
  return *channel;
}

}  // namespace

void OpenModem(std::string_view port_spec, std::string_view modem_setup,
               std::string_view bank_phone) {
  modem_open_unfinished = true;
  // Comes before the parse, so an open channel 1 gives 55 even when the specification is
  // malformed.
  if (Channel1()) RaiseError(55);
  PortSpec spec = ParsePortSpec(port_spec);
  // The touch tones that TONE: left to play stop once the port is another: its modem is gone.
  if (spec.kind != ChannelKind::Tone) DropTones();
  if (spec.error) RaiseError(spec.error);
  OpenChannel(OpenChannelFor(spec, bank_phone));
  PortWrite(modem_setup);
  PortWriteLine(";^M");
  modem_open_unfinished = false;
}

bool TakeModemOpenFailure() {
  return std::exchange(modem_open_unfinished, false);
}

void ShowPortProgress() {
  // A closed channel 1, or one that holds a settings file, gives null here and is passed over
  // without an error.
  if (auto* channel = dynamic_cast<ModemChannel*>(Channel1()))
    WriteAside([channel] { channel->ShowProgress(); });
}

void PortWrite(std::string_view text) {
  OpenModemChannel().Send(text);
}

void PortWriteLine(std::string_view text) {
  ModemChannel& channel = OpenModemChannel();
  channel.Send(text);
  channel.Send(channel.LineEnd());
}

void AfterDigitsGoneOut(DigitsWatch watch) {
  OpenModemChannel().AfterDigitsGoneOut(std::move(watch));
}

bool PortTellsDigitsEnd() {
  auto* channel = dynamic_cast<ModemChannel*>(Channel1());
  return channel != nullptr && channel->TellsDigitsEnd();
}

}  // namespace quennick
