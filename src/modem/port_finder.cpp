#include "modem/port_finder.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "modem/sip_account.h"

namespace quennick {
namespace {

namespace fs = std::filesystem;

// The names that COM1 and COM2 stand for.
constexpr std::string_view ComPorts[] = {"ttyS0", "ttyS1"};

bool Exists(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

// A serial core port that probing found no UART for reads its type as 0 (PORT_UNKNOWN): the
// kernel keeps such ttyS ports, with their device behind them, on every PC.
bool WithoutUart(const fs::path& tty) {
  std::ifstream type(tty / "type");
  int value = -1;
  return type >> value && value == 0;
}

// Name order with a trailing number compared as a number: ttyS2 before ttyS10.
bool NameBefore(const std::string& a, const std::string& b) {
  const std::size_t digits_a = a.find_last_not_of("0123456789") + 1;
  const std::size_t digits_b = b.find_last_not_of("0123456789") + 1;
  const std::string_view stem_a(a.data(), digits_a), stem_b(b.data(), digits_b);
  if (stem_a != stem_b) return stem_a < stem_b;
  const std::size_t length_a = a.size() - digits_a, length_b = b.size() - digits_b;
  if (length_a != length_b) return length_a < length_b;
  return a < b;
}

std::vector<std::string> SerialPorts(const fs::path& tty_class) {
  std::vector<std::string> names;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(tty_class, error)) {
    const fs::path& tty = entry.path();
    if (!Exists(tty / "device") || WithoutUart(tty)) continue;
    names.push_back(tty.filename().string());
  }
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const auto com_a = std::find(std::begin(ComPorts), std::end(ComPorts), a);
    const auto com_b = std::find(std::begin(ComPorts), std::end(ComPorts), b);
    if (com_a != com_b) return com_a < com_b;
    return NameBefore(a, b);
  });
  std::vector<std::string> ports;
  for (const std::string& name : names) {
    const auto com = std::find(std::begin(ComPorts), std::end(ComPorts), name);
    if (com != std::end(ComPorts)) {
      ports.push_back("COM" + std::to_string(com - std::begin(ComPorts) + 1) + ":");
    } else {
      ports.push_back("/dev/" + name + ":");
    }
  }
  return ports;
}

// Whether `name` is an ALSA playback device's, pcmC<card>D<device>p.
bool IsPlaybackDevice(std::string_view name) {
  auto digits = [&name] {
    const std::size_t count = std::min(name.find_first_not_of("0123456789"), name.size());
    name.remove_prefix(count);
    return count > 0;
  };
  if (!name.starts_with("pcmC")) return false;
  name.remove_prefix(4);
  if (!digits() || !name.starts_with('D')) return false;
  name.remove_prefix(1);
  return digits() && name == "p";
}

// An ALSA playback device, or the socket of a sound server that SDL plays through; none of
// them is opened.
bool HasSoundOutput(const PortPlaces& places) {
  std::error_code error;
  for (const fs::directory_entry& entry :
       fs::directory_iterator(fs::path(places.devices) / "snd", error)) {
    if (IsPlaybackDevice(entry.path().filename().string())) return true;
  }
  if (places.runtime.empty()) return false;
  return Exists(fs::path(places.runtime) / "pulse" / "native") ||
         Exists(fs::path(places.runtime) / "pipewire-0");
}

bool SameLetters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == y;
         });
}

}  // namespace

PortPlaces HostPortPlaces() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  return {"/sys/class/tty", "/dev", runtime != nullptr ? runtime : "", SipAccountPath()};
}

std::vector<std::string> FindPorts(const PortPlaces& places) {
  std::vector<std::string> ports = SerialPorts(places.tty_class);
  if (HasSoundOutput(places)) ports.emplace_back("TONE:");
  std::error_code error;
  if (fs::is_regular_file(fs::symlink_status(places.sip_account, error))) {
    ports.emplace_back("SIP:");
  }
  return ports;
}

std::string_view MeantPort(std::string_view port_spec) {
  for (std::string_view device : {"TONE:", "SIP:"}) {
    if (SameLetters(port_spec, device.substr(0, device.size() - 1))) return device;
  }
  return {};
}

}  // namespace quennick
