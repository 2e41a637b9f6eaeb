#pragma once
// The ports this machine offers, found without opening any device: what the setup screen's
// port prompt suggests.
#include <string>
#include <string_view>
#include <vector>

namespace quennick {

// Where the ports are looked for.
struct PortPlaces {
  std::string tty_class;    // sysfs's tty class, "/sys/class/tty"
  std::string devices;      // the device folder, "/dev": its snd/pcmC*D*p are sound outputs
  std::string runtime;      // $XDG_RUNTIME_DIR, where a sound server listens; empty when unset
  std::string sip_account;  // the SIP account file, SipAccountPath()
};

// This machine's places.
PortPlaces HostPortPlaces();

// The port specifications that can be typed for what `places` show, in this order: the serial
// devices with a device behind them ("COM1:" and "COM2:" for ttyS0 and ttyS1, "/dev/NAME:" for
// the rest, in name order; a serial port that the kernel found no UART for is left out);
// "TONE:" when there is a sound output (an ALSA playback device, or a PulseAudio or PipeWire
// socket); "SIP:" when the account file is there. Nothing is opened, only looked at.
std::vector<std::string> FindPorts(const PortPlaces& places);

// The device name that a port specification typed without its colon most likely meant:
// "TONE:" for "TONE" and "SIP:" for "SIP", in any case; empty for anything else.
std::string_view MeantPort(std::string_view port_spec);

}  // namespace quennick
