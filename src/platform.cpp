#include "platform.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "console/display.h"
#include "console/front_end.h"
#include "console/sdl/window.h"
#include "console/terminal/terminal.h"
#include "control/errors.h"
#include "control/text_catalogue.h"
#include "control/text_format.h"
#include "modem/modem_port.h"
#include "modem/serial.h"
#include "modem/sip/libre_sip.h"
#include "modem/sip_line.h"
#include "modem/termios/termios_serial.h"
#include "program/recovery.h"
#include "program/startup.h"
#include "sound/call_audio.h"
#include "sound/sdl/held_standard_error.h"
#include "sound/sdl/sdl_call_audio.h"
#include "sound/sdl/sdl_speaker.h"
#include "sound/speaker.h"

namespace quennick {
namespace {

// The window first: a program started from a desktop's terminal still gets its window; its bell
// is the speaker's beep, where the terminal rings its own. With no front end, `problem` says why
// in a phrase.
std::unique_ptr<FrontEnd> PickFrontEnd(std::string& problem) {
  {
    // What the display libraries print while they look for a display is passed on only when
    // the window opens.
    HeldStandardError probe;
    std::unique_ptr<FrontEnd> window = WindowAvailable() ? OpenWindow([] { Beep(); }) : nullptr;
    probe.Release(window != nullptr);
    if (window != nullptr) return window;
  }
  problem = TerminalProblem();
  if (!problem.empty()) return nullptr;
  // The terminal shows the screen on standard output, so the console channel writes there
  // through the console, and the fatal report is written there once the screen is gone.
  StandardOutputShowsScreen(true);
  SetReportPlace(ReportPlace::AfterRestore);
  std::unique_ptr<FrontEnd> terminal = OpenTerminal();
  if (terminal == nullptr) problem = text::TerminalUnwatchable;
  return terminal;
}

// Every catchable signal whose default would end the program ends it through its ending path
// instead, whichever front end runs: they are blocked in every thread (each inherits the mask
// from here) and read by one thread of their own, which asks for the end. That thread is joined
// before the process exits, so that no thread is left where a sanitizer's leak check at the exit
// cannot stop it. The crash signals are not among them: the terminal catches those to restore
// itself and raises them again.
class EndingSignals {
 public:
  EndingSignals() {
    sigset_t ending;
    sigemptyset(&ending);
    for (int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
                       SIGPROF, SIGIO, SIGPWR, SIGSTKFLT, SIGXCPU}) {
      sigaddset(&ending, number);
    }
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);
    signals_ = signalfd(-1, &ending, SFD_CLOEXEC);
    stop_ = eventfd(0, EFD_CLOEXEC);
    if (signals_ < 0 || stop_ < 0) return;
    thread_ = std::thread([this] {
      pollfd fds[2] = {{signals_, POLLIN, 0}, {stop_, POLLIN, 0}};
      for (;;) {
        if (poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents != 0) return;
        signalfd_siginfo taken;
        if (read(signals_, &taken, sizeof taken) == sizeof taken) RequestEnd();
      }
    });
  }
  ~EndingSignals() {
    if (thread_.joinable()) {
      std::uint64_t one = 1;
      [[maybe_unused]] ssize_t written = write(stop_, &one, sizeof one);
      thread_.join();
    }
    if (signals_ >= 0) close(signals_);
    if (stop_ >= 0) close(stop_);
  }
  EndingSignals(const EndingSignals&) = delete;
  EndingSignals& operator=(const EndingSignals&) = delete;

 private:
  int signals_ = -1;
  int stop_ = -1;
  std::thread thread_;
};

}  // namespace

int RunOnPlatform() {
  EndingSignals ending_signals;
  std::string problem;
  std::unique_ptr<FrontEnd> front_end = PickFrontEnd(problem);
  if (front_end == nullptr) {
    // This one line stands for the fatal report, which would need a screen.
    std::fputs(FormatText(text::NoDisplay, {{"problem", problem}}).c_str(), stderr);
    return 1;
  }
  UseDisplay(&front_end->Display());
  UseSerial(&TermiosSerial());
  std::unique_ptr<SpeakerBackEnd> speaker = OpenSdlSpeaker();
  UseSpeaker(speaker.get());
  std::unique_ptr<CallAudioBackEnd> call_audio = OpenSdlCallAudio();
  UseCallAudio(call_audio.get());
  UseSip(&LibreSip());

  // RunProgram catches everything that reaches the top of the program thread and ends through
  // the one ending path, so nothing escapes the thread.
  int status = 0;
  std::thread program([&] {
    status = RunProgram();
    front_end->ProgramDone();
  });
  front_end->Serve();
  program.join();
  std::string never_shown = front_end->NeverShown();
  UseSip(nullptr);
  UseCallAudio(nullptr);
  call_audio.reset();
  UseSpeaker(nullptr);
  speaker.reset();
  UseSerial(nullptr);
  UseDisplay(nullptr);
  front_end.reset();
  if (!never_shown.empty()) {
    // As above: the line that stands for a screen the program never had.
    std::fputs(FormatText(text::ProblemLine, {{"problem", never_shown}}).c_str(), stderr);
    return 1;
  }
  return status;
}

}  // namespace quennick
