#include "platform.h"

#include <signal.h>

#include <cstdio>
#include <memory>
#include <thread>

#include "console/display.h"
#include "console/front_end.h"
#include "console/sdl/window.h"
#include "console/terminal/terminal.h"
#include "control/errors.h"
#include "control/startup.h"
#include "modem/modem_port.h"
#include "modem/serial.h"
#include "modem/sip/libre_sip.h"
#include "modem/sip_line.h"
#include "modem/termios_serial.h"
#include "sound/call_audio.h"
#include "sound/sdl/sdl_call_audio.h"
#include "sound/sdl_speaker.h"
#include "sound/speaker.h"

namespace quennick {
namespace {

// The window first: a program started from a desktop's terminal still gets its window.
std::unique_ptr<FrontEnd> PickFrontEnd() {
  if (WindowAvailable()) {
    if (std::unique_ptr<FrontEnd> window = OpenWindow()) return window;
  }
  if (TerminalAvailable()) {
    // The terminal shows the screen on standard output, so the console channel writes there
    // through the console, and the fatal report is written there once the screen is gone.
    StandardOutputShowsScreen(true);
    SetReportPlace(ReportPlace::AfterRestore);
    return OpenTerminal();
  }
  return nullptr;
}

// SIGINT, SIGTERM and SIGHUP from outside end the program through its ending path, whichever
// front end runs: they are blocked in every thread (each inherits the mask from here) and taken
// by one thread of their own, which asks for the end.
void TakeEndingSignals() {
  sigset_t ending;
  sigemptyset(&ending);
  for (int number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&ending, number);
  pthread_sigmask(SIG_BLOCK, &ending, nullptr);
  std::thread([ending] {
    for (;;) {
      int number = 0;
      if (sigwait(&ending, &number) == 0) RequestEnd();
    }
  }).detach();
}

}  // namespace

int RunOnPlatform() {
  TakeEndingSignals();
  std::unique_ptr<FrontEnd> front_end = PickFrontEnd();
  if (front_end == nullptr) {
    std::fputs("quennick: start it under a display server, or in a terminal of at least 80 x 24\n",
               stderr);
    return 0;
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
  UseSip(nullptr);
  UseCallAudio(nullptr);
  call_audio.reset();
  UseSpeaker(nullptr);
  speaker.reset();
  UseSerial(nullptr);
  UseDisplay(nullptr);
  front_end.reset();
  return status;
}

}  // namespace quennick
