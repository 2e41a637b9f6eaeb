// Speed of the hot paths: the check point, the menu drawing, a screenful of text.
#include <benchmark/benchmark.h>

#include <string>

#include "console/console.h"
#include "console/main_screen.h"
#include "control/identity.h"
#include "control/key_trap.h"
#include "support/headless_display.h"

namespace {

using namespace quennick;

void BM_CheckKeysNothingPressed(benchmark::State& state) {
  ResetKeyTraps();
  EnableKeys();
  for (auto _ : state) CheckKeys();
}
BENCHMARK(BM_CheckKeysNothingPressed);

void BM_DrawMainScreen(benchmark::State& state) {
  testing::HeadlessDisplay display;
  testing::ResetAll(&display);
  SetIdentity();
  InitScreen();
  for (auto _ : state) DrawMainScreen();
}
BENCHMARK(BM_DrawMainScreen)->Unit(benchmark::kMicrosecond);

void BM_WriteTextFullScreenWithScroll(benchmark::State& state) {
  testing::HeadlessDisplay display;
  testing::ResetAll(&display);
  InitScreen();
  const std::string row(80, 'Q');
  for (auto _ : state) {
    PlaceCursor(1, 1);
    for (int r = 0; r < 25; ++r) WriteText(row);  // the last rows scroll
  }
}
BENCHMARK(BM_WriteTextFullScreenWithScroll)->Unit(benchmark::kMicrosecond);

// A setting as long as its file written at once, as the setup shows it: only its last 24 rows
// are ever seen, so the time must not grow with its length.
void BM_WriteLineOfAHugeText(benchmark::State& state) {
  testing::HeadlessDisplay display;
  testing::ResetAll(&display);
  InitScreen();
  const std::string text(static_cast<std::size_t>(state.range(0)), '7');
  for (auto _ : state) {
    PlaceCursor(7, 48);
    WriteLine(text);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_WriteLineOfAHugeText)
    ->RangeMultiplier(32)
    ->Range(1 << 10, 100 << 20)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::o1);

}  // namespace
