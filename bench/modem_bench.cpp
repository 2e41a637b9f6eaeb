// Queuing a command line on a slow line: PortWriteLine must return once its bytes are queued,
// in microseconds, never waiting for them to leave at 300 bits per second.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <optional>
#include <string>

#include "console/console.h"
#include "control/errors.h"
#include "modem/channel.h"
#include "modem/modem_port.h"
#include "settings/settings.h"
#include "support/headless_display.h"
#include "support/simulated_serial.h"

namespace {

using namespace quennick;

// A fresh program on the headless display with COM2 on the simulated line, its modem port to be
// opened on `port_spec` with no setup line.
struct SlowLine {
  explicit SlowLine(const char* port_spec) {
    // The reset wires a quiet line, so the simulated one is wired after it.
    testing::ResetAll(&display);
    serial.emplace();
    serial->Device("/dev/ttyS1");
    InstallErrorHandler();
    settings.modem_setup = "";
    settings.port_spec = port_spec;
  }
  ~SlowLine() {
    ResetChannels();
    serial.reset();
    RemoveErrorHandler();
    UseDisplay(nullptr);
  }

  testing::HeadlessDisplay display;
  std::optional<testing::SimulatedSerial> serial;
};

void QueueACommandLineAt300(benchmark::State& state) {
  // A queue large enough for every line of the run: no call waits for room.
  SlowLine line("COM2:300,N,8,1,TB65535");
  OpenModem(settings.port_spec, settings.modem_setup, settings.bank_phone);
  for (auto _ : state) {
    PortWrite("ATDT");
    PortWrite("5551234");
    PortWriteLine(";^M");
  }
}
BENCHMARK(QueueACommandLineAt300)->Iterations(2000)->Unit(benchmark::kMicrosecond);

// The CPU time that the whole process spends while a line of 30 bytes drains at 300 bits per
// second (one second), as a share of a core: it must stay near 0.
void CpuWhileASlowLineDrains(benchmark::State& state) {
  SlowLine line("COM2:300,N,8,1");
  double share = 0;
  for (auto _ : state) {
    OpenModem(settings.port_spec, settings.modem_setup, settings.bank_phone);
    PortWriteLine(std::string(29, '5'));
    auto cpu = [] {
      rusage usage{};
      getrusage(RUSAGE_SELF, &usage);
      return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
             static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    };
    auto wall = std::chrono::steady_clock::now();
    double before = cpu();
    ClosePort();
    share = (cpu() - before) /
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
  }
  state.counters["cpu_share"] = share;
}
BENCHMARK(CpuWhileASlowLineDrains)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
