// Speed of the settings file with one huge field, which must grow in proportion to its size,
// and the cost of one password check, which must lie between 0.1 and 1 s.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "control/errors.h"
#include "control/identity.h"
#include "modem/channel.h"
#include "settings/password_hash.h"
#include "settings/settings.h"
#include "settings/settings_parser.h"
#include "support/temp_dir.h"

namespace {

using namespace quennick;
// A temporary directory that is the current one while it lives, with the program ready to
// raise its errors there.
class SettingsDirectory {
 public:
  SettingsDirectory() {
    settings_file_name = "BANK.DAT";
    InstallErrorHandler();
  }
  ~SettingsDirectory() {
    ResetChannels();
    RemoveErrorHandler();
  }

 private:
  testing::TempDir directory_{"quennick-bench"};
};

void BM_ReadSettingsWithAHugeField(benchmark::State& state) {
  SettingsDirectory directory;
  SettingsRecord record;
  record.bank_phone = std::string(static_cast<std::size_t>(state.range(0)), '5');
  std::ofstream("BANK.DAT", std::ios::binary) << FormatSettingsRecord(record).value();
  for (auto _ : state) ReadSettings();
  state.SetBytesProcessed(state.iterations() * state.range(0));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ReadSettingsWithAHugeField)
    ->RangeMultiplier(4)
    ->Range(64 << 10, 4 << 20)
    ->Arg(100 << 20)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

void BM_WriteSettingsWithAHugeField(benchmark::State& state) {
  SettingsDirectory directory;
  ResetSettings();
  settings.bank_phone = std::string(static_cast<std::size_t>(state.range(0)), '5');
  for (auto _ : state) WriteSettings();
  state.SetBytesProcessed(state.iterations() * state.range(0));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_WriteSettingsWithAHugeField)
    ->RangeMultiplier(4)
    ->Range(64 << 10, 4 << 20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Complexity(benchmark::oN);

// The time a user waits at the password prompt: one check of a typed password.
void BM_PasswordCheck(benchmark::State& state) {
  const std::string stored = HashPassword("Open Sesame");
  for (auto _ : state) benchmark::DoNotOptimize(PasswordMatches("OPEN SESAME", stored));
}
BENCHMARK(BM_PasswordCheck)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
