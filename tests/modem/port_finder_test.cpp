// The ports the setup screen suggests, found in a fixture tree laid out as sysfs, /dev and the
// runtime folder lay them out.
#include "modem/port_finder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.h"

namespace quennick {
namespace {

namespace fs = std::filesystem;

class PortFinder : public ::testing::Test {
 protected:
  // A tty of sysfs's class: with `device` it has a device behind it (the link points into a
  // devices tree that the fixture leaves out, as nothing follows it); `type` as serial core
  // ports have it.
  void Tty(std::string_view name, bool device, std::string_view type = "") {
    fs::path tty = places.tty_class + "/" + std::string(name);
    fs::create_directories(tty);
    if (device) fs::create_directory_symlink("../../devices/platform/serial8250", tty / "device");
    if (!type.empty()) directory.WriteFile(tty / "type", std::string(type) + "\n");
  }
  void File(const std::string& path) {
    fs::create_directories(fs::path(path).parent_path());
    directory.WriteFile(path, "");
  }

  testing::TempDir directory;
  PortPlaces places{(directory.Path() / "sys/class/tty").string(),
                    (directory.Path() / "dev").string(), (directory.Path() / "run").string(),
                    (directory.Path() / "config/quennick/sip-account").string()};
};

TEST_F(PortFinder, SerialDevicesWithADeviceBehindThemByTheNamesThatAreTyped) {
  Tty("console", false);
  Tty("ptmx", false);
  Tty("tty0", false);
  Tty("tty12", false);
  Tty("ttyS0", true, "4");
  Tty("ttyS1", true, "0");  // a serial core port that the kernel found no UART for
  Tty("ttyS2", true, "4");
  Tty("ttyS10", true, "4");
  Tty("ttyUSB0", true);  // no serial core type: a USB serial adapter
  Tty("ttyACM0", true);
  EXPECT_EQ(FindPorts(places), (std::vector<std::string>{"COM1:", "/dev/ttyACM0:", "/dev/ttyS2:",
                                                         "/dev/ttyS10:", "/dev/ttyUSB0:"}));
}

TEST_F(PortFinder, Com2ComesAfterCom1AndNothingIsFoundWithoutTheTtyClass) {
  EXPECT_EQ(FindPorts(places), std::vector<std::string>{});
  Tty("ttyUSB0", true);
  Tty("ttyS1", true, "4");
  Tty("ttyS0", true, "4");
  EXPECT_EQ(FindPorts(places), (std::vector<std::string>{"COM1:", "COM2:", "/dev/ttyUSB0:"}));
}

TEST_F(PortFinder, ToneWhereASoundOutputIsAndSipWhereTheAccountFileIs) {
  struct Case {
    const char* name;
    std::vector<std::string> files;  // relative to the fixture's folder
    bool runtime_set;
    std::vector<std::string> ports;
  };
  // clang-format off
  const Case cases[] = {
      {"nothing",                  {},                             true,  {}},
      {"an ALSA playback device",  {"dev/snd/pcmC0D0p"},           true,  {"TONE:"}},
      {"only ALSA capture",        {"dev/snd/pcmC0D0c", "dev/snd/controlC0"}, true, {}},
      {"a PulseAudio socket",      {"run/pulse/native"},           true,  {"TONE:"}},
      {"a PipeWire socket",        {"run/pipewire-0"},             true,  {"TONE:"}},
      {"no runtime folder set",    {"run/pulse/native"},           false, {}},
      {"the SIP account",          {"config/quennick/sip-account"}, true, {"SIP:"}},
      {"both",                     {"dev/snd/pcmC1D3p", "config/quennick/sip-account"}, true,
                                   {"TONE:", "SIP:"}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir root;
    PortPlaces at{(root.Path() / "sys/class/tty").string(), (root.Path() / "dev").string(),
                  c.runtime_set ? (root.Path() / "run").string() : "",
                  (root.Path() / "config/quennick/sip-account").string()};
    for (const std::string& file : c.files) {
      fs::create_directories((root.Path() / file).parent_path());
      root.WriteFile(file, "");
    }
    EXPECT_EQ(FindPorts(at), c.ports);
  }
}

TEST_F(PortFinder, AnAccountThatTheSipPortWouldRefuseToReadIsNoAccount) {
  File(directory.Path() / "elsewhere");
  fs::create_directories(fs::path(places.sip_account).parent_path());
  fs::create_symlink(directory.Path() / "elsewhere", places.sip_account);
  EXPECT_EQ(FindPorts(places), std::vector<std::string>{}) << "a symbolic link";
  fs::remove(places.sip_account);
  fs::create_directory(places.sip_account);
  EXPECT_EQ(FindPorts(places), std::vector<std::string>{}) << "a folder";
}

TEST(MeantPort, TheDeviceThatAPlainToneOrSipMostLikelyMeant) {
  struct Case {
    std::string_view typed, meant;
  };
  const Case cases[] = {
      {"TONE", "TONE:"}, {"tone", "TONE:"}, {"Sip", "SIP:"}, {"SIP", "SIP:"},
      {"TONE:", ""},     {"SIP:", ""},      {"TONES", ""},   {"TON", ""},
      {"", ""},          {"COM2", ""},      {"SIP:x", ""},   {"MODEM.TXT", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(MeantPort(c.typed), c.meant) << c.typed;
}

}  // namespace
}  // namespace quennick
