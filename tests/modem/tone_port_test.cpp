// ModemPort on "TONE:", the virtual voice modem: the tones of F5 to F8 rendered by the speaker's
// synthesis, decoded by a real DTMF decoder and measured sample by sample.
#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "console/console.h"
#include "console/keyboard.h"
#include "console/line_editor.h"
#include "control/errors.h"
#include "control/identity.h"
#include "modem/channel.h"
#include "modem/hayes_reader.h"
#include "modem/modem_port.h"
#include "password/password.h"
#include "program/dialing.h"
#include "program/normal_exit.h"
#include "settings/settings.h"
#include "sound/sdl/sdl_speaker.h"
#include "sound/speaker.h"
#include "support/headless_display.h"
#include "support/modem_on_settings.h"
#include "support/recording_speaker.h"
#include "support/run_time_error.h"
#include "support/temp_dir.h"

namespace quennick {
namespace {

// The digits that multimon-ng's DTMF decoder hears in what `command` prints.
std::string DigitsHeard(const std::string& command) {
  std::string digits;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, pipe)) {
      std::string_view text(line);
      if (text.starts_with("DTMF: ") && text.size() > 6) digits += text[6];
    }
    pclose(pipe);
  }
  return digits;
}

using namespace std::chrono_literals;
using testing::ErrorFrom;
using testing::RecordingSpeaker;

constexpr int Rate = 22050;  // what multimon-ng reads from a raw file

class TonePort : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::ResetAll(&display);
    InitScreen();
    InstallErrorHandler();
    ResetSettings();
    settings.port_spec = "TONE:";
    settings.modem_setup = "ATL3M2";
    UseSpeaker(&*speaker);
  }
  void TearDown() override {
    ResetChannels();
    RemoveErrorHandler();
    UseSpeaker(nullptr);
    UseDisplay(nullptr);
  }

  // A fresh recording of everything from the open of the port to its close.
  void Record(const std::function<void()>& actions) {
    UseSpeaker(nullptr);
    speaker.emplace(Rate);
    UseSpeaker(&*speaker);
    ASSERT_EQ(ErrorFrom(testing::OpenModemOnSettings), 0);
    EXPECT_EQ(ErrorFrom(actions), 0);
    EXPECT_EQ(ErrorFrom(ClosePort), 0);
    EXPECT_EQ(speaker->tone_holds, 0);
  }
  const std::vector<std::int16_t>& Samples() const { return speaker->Samples(); }

  // The digits that multimon-ng hears in the recording.
  std::string Decoded() {
    std::filesystem::path raw = directory.Path() / "tones.raw";
    {
      std::ofstream out(raw, std::ios::binary);
      out.write(reinterpret_cast<const char*>(Samples().data()),
                static_cast<std::streamsize>(Samples().size() * 2));
    }
    std::string command = "multimon-ng -q -c -a DTMF -t raw '" + raw.string() + "' 2>/dev/null";
    return DigitsHeard(command);
  }

  testing::HeadlessDisplay display;
  std::optional<RecordingSpeaker> speaker{std::in_place, Rate};
  testing::TempDir directory{"quennick-tone"};
};

struct DecodeCase {
  std::string_view name;
  std::string bank_phone, account_number, security_code;
  std::string typed;  // for F8, with its Enter
  std::string digits;
};

TEST_F(TonePort, ARealDtmfDecoderHearsExactlyTheDialledDigits) {
  if (std::system("command -v multimon-ng >/dev/null") != 0) GTEST_SKIP() << "no multimon-ng";
  // clang-format off
  const DecodeCase cases[] = {
      {"repeated digits", "5550001", "1111", "99", "00\r", "555000111119900"},
      {"star, hash and A to D", "*#", "ABCD", "abcd", "#*\r", "*#ABCDABCD#*"},
      {"pauses", "9,1", "2W3", "4,,5", "6\r", "912345" "6"},
      {"ignored characters", "(555) 867-5309", "12 34", "^M-", "1 2-3\r", "5558675309" "1234" "123"},
      {"empty texts send nothing", "", "7", "", "\r", "7"},
  };
  // clang-format on
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    settings.bank_phone = c.bank_phone;
    settings.account_number = c.account_number;
    settings.security_code = c.security_code;
    Record([&] {
      // Four ATDT lines on the same call, one after another.
      DialBank();
      SendAccountNumber();
      SendSecurityCode();
      testing::Type(c.typed);
      SendDigits();
    });
    EXPECT_EQ(Decoded(), c.digits);
  }
}

// Runs of sound: a silence is at least 2 ms of zero samples, so that a sine pair's own zero
// crossings do not split a tone.
struct SoundRun {
  std::size_t begin, end;
};
std::vector<SoundRun> Tones(const std::vector<std::int16_t>& samples) {
  const std::size_t least_silence = Rate * 2 / 1000;
  std::vector<SoundRun> runs;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (samples[i] == 0) continue;
    if (runs.empty() || i - runs.back().end >= least_silence) runs.push_back({i, i});
    runs.back().end = i + 1;
  }
  return runs;
}

double Ms(std::size_t samples) {
  return static_cast<double>(samples) * 1000.0 / Rate;
}

TEST_F(TonePort, EachToneAndEachGapLastS11) {
  struct LengthCase {
    std::string_view modem_setup;
    double tone_ms;
  };
  for (const LengthCase& c : {LengthCase{"ATL3M2", 95}, LengthCase{"ATS11=70", 70}}) {
    SCOPED_TRACE(c.modem_setup);
    settings.modem_setup = c.modem_setup;
    settings.security_code = "1233#0";
    Record(SendSecurityCode);
    std::vector<SoundRun> tones = Tones(Samples());
    ASSERT_EQ(tones.size(), 6u);
    for (std::size_t i = 0; i < tones.size(); ++i) {
      EXPECT_NEAR(Ms(tones[i].end - tones[i].begin), c.tone_ms, 1.0) << "tone " << i;
      if (i > 0) {
        EXPECT_NEAR(Ms(tones[i].begin - tones[i - 1].end), c.tone_ms, 1.0) << "gap " << i;
      }
    }
    // The gap after the last tone is played too, so a next line keeps the spacing.
    EXPECT_NEAR(Ms(Samples().size() - tones.back().end), c.tone_ms, 1.0);
  }
}

TEST_F(TonePort, ACommaPausesS8Seconds) {
  for (int s8 : {2, 3}) {
    SCOPED_TRACE(s8);
    settings.modem_setup = s8 == 2 ? "" : "ATS8=3";
    settings.security_code = "1,2";
    Record(SendSecurityCode);
    std::vector<SoundRun> tones = Tones(Samples());
    ASSERT_EQ(tones.size(), 2u);
    // The gap after the first tone, then the pause.
    EXPECT_NEAR(Ms(tones[1].begin - tones[0].end) - 95, s8 * 1000.0, 1.0);
  }
}

// The power of `frequency_hz` in `tone` under a Hann window, by Goertzel's recurrence.
double Power(std::span<const std::int16_t> tone, double frequency_hz) {
  double coefficient = 2 * std::cos(2 * std::numbers::pi * frequency_hz / Rate);
  double s1 = 0, s2 = 0;
  for (std::size_t i = 0; i < tone.size(); ++i) {
    double window = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) /
                                         static_cast<double>(tone.size() - 1));
    double s0 = window * tone[i] + coefficient * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return s1 * s1 + s2 * s2 - coefficient * s1 * s2;
}

// The frequency of the strongest component between `from_hz` and `to_hz`, to 1 Hz.
int Strongest(std::span<const std::int16_t> tone, int from_hz, int to_hz) {
  int best = from_hz;
  double best_power = -1;
  for (int f = from_hz; f <= to_hz; ++f) {
    double p = Power(tone, f);
    if (p > best_power) {
      best_power = p;
      best = f;
    }
  }
  return best;
}

TEST_F(TonePort, BothFrequenciesOfEveryToneLieWithinOnePointFivePercentAndNothingClips) {
  const std::string digits = "123A456B789C*0#D";
  settings.security_code = digits;
  Record(SendSecurityCode);
  std::vector<SoundRun> tones = Tones(Samples());
  ASSERT_EQ(tones.size(), digits.size());
  for (std::size_t i = 0; i < digits.size(); ++i) {
    SCOPED_TRACE(std::string(1, digits[i]));
    std::span<const std::int16_t> tone(Samples().data() + tones[i].begin,
                                       tones[i].end - tones[i].begin);
    DtmfPair pair = DtmfFrequencies(digits[i]);
    EXPECT_NEAR(Strongest(tone, 600, 1100), pair.low_hz, pair.low_hz * 0.015);
    EXPECT_NEAR(Strongest(tone, 1150, 1750), pair.high_hz, pair.high_hz * 0.015);
    // A rise and a fall: no click at either end.
    EXPECT_LE(std::abs(tone.front()), 500);
    EXPECT_LE(std::abs(tone.back()), 500);
  }
  for (std::int16_t s : Samples()) ASSERT_LT(std::abs(s), 32767);
}

TEST_F(TonePort, TheLoudnessGoesFromQuietToFullAndZPutsItBack) {
  auto peak = [&](std::string setup) {
    settings.modem_setup = setup;
    settings.security_code = "5";
    Record(SendSecurityCode);
    int most = 0;
    for (std::int16_t s : Samples()) most = std::max(most, std::abs(static_cast<int>(s)));
    return most;
  };
  int l0 = peak("ATL0"), l1 = peak("ATL1"), l2 = peak("ATL2"), l3 = peak("ATL3");
  EXPECT_LT(l0, l1);
  EXPECT_LT(l1, l2);
  EXPECT_LT(l2, l3);
  EXPECT_GT(l3, 16000);
  EXPECT_EQ(peak("ATL3\rATZ"), l2);
}

TEST_F(TonePort, TheNameInAnyCaseNothingAfterTheColonAndNoAudioDevice) {
  const std::pair<std::string_view, int> cases[] = {
      {"TONE:", 0}, {"tone:", 0}, {"Tone:", 0}, {"TONE:1", 64}, {"TONE: ", 64}, {"TONE", 0},
  };
  for (auto [port_spec, error] : cases) {
    SCOPED_TRACE(port_spec);
    settings.port_spec = port_spec;
    EXPECT_EQ(ErrorFrom(testing::OpenModemOnSettings), error);
    EXPECT_EQ(Channel1() != nullptr, error == 0);
    ResetChannels();
    std::filesystem::remove("TONE");
  }
  EXPECT_EQ(speaker->tone_holds, 0);
  UseSpeaker(nullptr);  // the silent speaker: no audio device
  settings.port_spec = "TONE:";
  EXPECT_EQ(ErrorFrom(testing::OpenModemOnSettings), 68);
  EXPECT_EQ(Channel1(), nullptr);
}

// The real audio back end on SDL's disk driver, which plays in real time into a file.
class TonePortOnDevice : public TonePort {
 protected:
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", (directory.Path() / "audio.raw").c_str(), 1);
    TonePort::SetUp();
    device = OpenSdlSpeaker();
    UseSpeaker(device.get());
  }
  void TearDown() override {
    TonePort::TearDown();
    device.reset();
  }
  std::unique_ptr<SpeakerBackEnd> device;
};

// The digits that multimon-ng hears in the disk driver's file, once the device has let it go.
std::string DecodedFromDevice(const std::filesystem::path& directory) {
  SilenceSpeaker();
  std::filesystem::path audio = directory / "audio.raw", resampled = directory / "audio22.raw";
  if (!std::filesystem::exists(audio)) return "";
  std::string command = "sox -q -t raw -r 48000 -e signed -b 16 -c 1 '" + audio.string() +
                        "' -t raw -r 22050 '" + resampled.string() +
                        "' && multimon-ng -q -c -a DTMF -t raw '" + resampled.string() +
                        "' 2>/dev/null";
  return DigitsHeard(command);
}

bool CanDecode() {
  return std::system("command -v multimon-ng >/dev/null && command -v sox >/dev/null") == 0;
}

// The digits in the disk driver's file as it stands, while it is still being written: its whole
// samples, with a silence after them so that the decoder ends a tone cut off at the end.
std::string DecodedSoFar(const std::filesystem::path& directory) {
  std::filesystem::path audio = directory / "audio.raw", copy = directory / "so-far.raw";
  if (!std::filesystem::exists(audio)) return "";
  std::filesystem::copy_file(audio, copy, std::filesystem::copy_options::overwrite_existing);
  std::filesystem::resize_file(copy, std::filesystem::file_size(copy) / 2 * 2);
  {
    std::ofstream out(copy, std::ios::binary | std::ios::app);
    std::vector<char> silence(48000 / 5 * 2, 0);
    out.write(silence.data(), static_cast<std::streamsize>(silence.size()));
  }
  std::filesystem::path resampled = directory / "so-far22.raw";
  std::string command = "sox -q -t raw -r 48000 -e signed -b 16 -c 1 '" + copy.string() +
                        "' -t raw -r 22050 '" + resampled.string() +
                        "' && multimon-ng -q -c -a DTMF -t raw '" + resampled.string() +
                        "' 2>/dev/null";
  return DigitsHeard(command);
}

// The status window's line on `row` without the blanks around it.
std::string StatusLine(int row) {
  std::string text = testing::TextAt(row, 14, 53);
  text.erase(0, text.find_first_not_of(' '));
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

TEST_F(TonePortOnDevice, TheSecondLineCountsTheTonesDownAndSentShowsOnceTheLastIsInTheAudio) {
  if (!CanDecode()) GTEST_SKIP() << "no multimon-ng or sox";
  struct ProgressCase {
    std::string_view name;
    std::function<void()> action;
    std::string digits;  // what the action sends; its pause of a second shows a count between
    std::string sent;
  };
  const ProgressCase cases[] = {
      {"F6", SendAccountNumber, "1,234", "Your Account Number has been sent"},
      {"F7", SendSecurityCode, "56,78", "Your Security Code has been sent"},
      {"F8",
       [] {
         testing::Type("90,*#\r");
         SendDigits();
       },
       "90,*#", "Your digits have been sent"},
  };
  for (const ProgressCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(directory.Path() / "audio.raw");
    settings.account_number = c.digits;
    settings.security_code = c.digits;
    settings.modem_setup = "ATS8=1";
    ASSERT_EQ(ErrorFrom(testing::OpenModemOnSettings), 0);
    ASSERT_EQ(ErrorFrom(c.action), 0);
    std::string tones = c.digits;
    std::erase(tones, ',');
    const std::string all = " of " + std::to_string(tones.size()) + " to go";
    // Only the wake of a tone played sends the program thread round, as the menu's wait does;
    // a stand-in key ends a wait that no wake ends.
    std::atomic<bool> finished{false}, stuck{false};
    std::thread watchdog([&] {
      for (int i = 0; i < 500 && !finished; ++i) std::this_thread::sleep_for(20ms);
      if (!finished) {
        stuck = true;
        testing::Press(Char(' '));
      }
    });
    std::vector<int> counts;
    for (;;) {
      ShowPortProgress();
      std::string count = StatusLine(22);
      if (StatusLine(21) == c.sent) {
        EXPECT_EQ(count, "") << "the count stays beside the sent text";
        // Every tone is in the device's file by now.
        EXPECT_EQ(DecodedSoFar(directory.Path()), tones);
        break;
      }
      ASSERT_TRUE(count.ends_with(all)) << count;
      int to_go = std::stoi(count);
      if (counts.empty() || counts.back() != to_go) {
        counts.push_back(to_go);
        // The count never runs ahead of the audio: the tones no longer counted are in it.
        std::string heard = DecodedSoFar(directory.Path());
        EXPECT_GE(heard.size() + to_go, tones.size()) << heard << " with " << count;
      }
      ASSERT_FALSE(stuck) << "no wake after " << count;
      WaitForInput();
    }
    finished = true;
    watchdog.join();
    ASSERT_FALSE(counts.empty()) << "the count never showed";
    EXPECT_LE(counts.front(), static_cast<int>(tones.size()));
    EXPECT_TRUE(std::is_sorted(counts.rbegin(), counts.rend()));
    EXPECT_GE(counts.size(), 2u) << "the count did not go down while the tones played";
    ClosePort();
    SilenceSpeaker();  // the device lets its file go
  }
}

TEST_F(TonePortOnDevice, TheCloseReturnsAtOnceAndTheQueuedTonesPlayOn) {
  if (!CanDecode()) GTEST_SKIP() << "no multimon-ng or sox";
  settings.security_code = "123456";  // the last tone ends 6 * 190 - 95 ms after the first began
  ASSERT_EQ(ErrorFrom(testing::OpenModemOnSettings), 0);
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(ErrorFrom(SendSecurityCode), 0);
  ClosePort();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 200ms);  // queued, not played
  // A dial on the port opened again queues behind them.
  ASSERT_EQ(ErrorFrom(testing::OpenModemOnSettings), 0);
  ASSERT_EQ(ErrorFrom([] { PortWriteLine("ATDT7;^M"); }), 0);
  ClosePort();
  std::this_thread::sleep_for(2000ms);
  EXPECT_EQ(DecodedFromDevice(directory.Path()), "1234567");
}

TEST_F(TonePortOnDevice, AHangUpOrAResetStopsTheTonesAtOnceAndLaterDialsPlay) {
  if (!CanDecode()) GTEST_SKIP() << "no multimon-ng or sox";
  struct CutCase {
    std::string_view name;
    std::function<void()> cut;
  };
  const CutCase cases[] = {
      {"F4's hang-up and reset", HangUp},
      {"the exit's lines", SendExitLines},
      {"a reset alone", [] { PortWriteLine("ATZ"); }},
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(directory.Path() / "audio.raw");
    settings.modem_setup = "ATS8=1";
    ASSERT_EQ(ErrorFrom(testing::OpenModemOnSettings), 0);
    // The 2 would begin 1190 ms after the 1.
    ASSERT_EQ(ErrorFrom([] { PortWriteLine("ATDT1,2;^M"); }), 0);
    std::this_thread::sleep_for(400ms);
    ASSERT_EQ(ErrorFrom(c.cut), 0);
    ASSERT_EQ(ErrorFrom([] { PortWriteLine("ATDT3;^M"); }), 0);
    std::this_thread::sleep_for(1200ms);
    ClosePort();
    EXPECT_EQ(DecodedFromDevice(directory.Path()), "13");
  }
}

TEST_F(TonePortOnDevice, CtrlBreakAtALineReadStopsTheTones) {
  if (!CanDecode()) GTEST_SKIP() << "no multimon-ng or sox";
  settings.modem_setup = "ATS8=1";
  ASSERT_EQ(ErrorFrom(testing::OpenModemOnSettings), 0);
  // Straight to the port, so that the ending's texts come at the top of a clear screen.
  ASSERT_EQ(ErrorFrom([] { PortWriteLine("ATDT1,2;^M"); }), 0);
  std::thread user([] {
    std::this_thread::sleep_for(300ms);
    testing::Press(CtrlBreak);
    for (int i = 0; i < 100 && testing::TextAt(2, 1, 31) != "Hit any key to return to system"; ++i)
      std::this_thread::sleep_for(20ms);
    // Past the time of the 2 while the ending waits for its key.
    std::this_thread::sleep_for(1200ms);
    testing::Press(Char(' '));
  });
  EXPECT_THROW(ReadLinePlain(""), ProgramEnd);
  user.join();
  EXPECT_EQ(testing::TextAt(1, 1, 7), "*Break*");
  EXPECT_EQ(DecodedFromDevice(directory.Path()), "1");
}

TEST_F(TonePortOnDevice, TheIntruderEndingStopsTheTonesBeforeItsTune) {
  if (!CanDecode()) GTEST_SKIP() << "no multimon-ng or sox";
  settings.modem_setup = "ATS8=1";
  ASSERT_EQ(ErrorFrom(testing::OpenModemOnSettings), 0);
  // The 2 would begin 1190 ms after the 1, while the alarm tune plays.
  ASSERT_EQ(ErrorFrom([] { PortWriteLine("ATDT1,2;^M"); }), 0);
  std::this_thread::sleep_for(300ms);
  EXPECT_THROW(IntruderExit(), ProgramEnd);
  EXPECT_EQ(DecodedFromDevice(directory.Path()), "1");
}

// A hash of `password` at the most costs that a check runs, so that the check outlasts a tone.
std::string SlowHash(const std::string& password) {
  char hash[crypto_pwhash_STRBYTES];
  EXPECT_EQ(crypto_pwhash_str_alg(hash, password.data(), password.size(), 10,
                                  std::size_t{256} << 20, crypto_pwhash_ALG_ARGON2ID13),
            0);
  return hash;
}

TEST_F(TonePortOnDevice, AWrongOldPasswordCutsTheTonesAtItsEnterAndARightOneLetsThemPlayOn) {
  if (!CanDecode()) GTEST_SKIP() << "no multimon-ng or sox";
  ASSERT_EQ(sodium_init() >= 0, true);
  // The 2 begins 510 ms after the 1, long before the check of the Enter typed at once ends.
  settings.modem_setup = "ATS11=255";
  settings.password = SlowHash("RIGHT");
  ASSERT_EQ(ErrorFrom(testing::OpenModemOnSettings), 0);
  ASSERT_EQ(ErrorFrom([] { PortWriteLine("ATDT12;^M"); }), 0);
  testing::Type("wrong\r");
  EXPECT_THROW(ChangePassword(), ProgramEnd);
  // The 1 may have begun before the Enter, or not yet where the device starts late.
  std::string heard = DecodedFromDevice(directory.Path());
  EXPECT_TRUE(heard == "1" || heard.empty()) << heard;

  std::filesystem::remove(directory.Path() / "audio.raw");
  settings_file_name = "BANK.DAT";
  ASSERT_EQ(ErrorFrom(testing::OpenModemOnSettings), 0);
  ASSERT_EQ(ErrorFrom([] { PortWriteLine("ATDT34;^M"); }), 0);
  testing::Type("right\rnew\rnew\r");
  ASSERT_EQ(ErrorFrom(ChangePassword), 0);
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(DecodedFromDevice(directory.Path()), "34");
}

TEST_F(TonePortOnDevice, ASetupThatMovesThePortElsewhereCutsTheTonesStillToPlay) {
  if (!CanDecode()) GTEST_SKIP() << "no multimon-ng or sox";
  settings.modem_setup = "ATS8=1";
  ASSERT_EQ(ErrorFrom(testing::OpenModemOnSettings), 0);
  // The 2 would begin 1190 ms after the 1.
  ASSERT_EQ(ErrorFrom([] { PortWriteLine("ATDT1,2;^M"); }), 0);
  ClosePort();
  std::this_thread::sleep_for(300ms);
  settings.port_spec = "MODEM.TXT";
  ASSERT_EQ(ErrorFrom(testing::OpenModemOnSettings), 0);
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(DecodedFromDevice(directory.Path()), "1");
}

}  // namespace
}  // namespace quennick
