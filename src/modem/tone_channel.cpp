// ModemPort on the virtual voice modem: the command lines are read as a Hayes modem reads them
// and their digits played as touch tones on the speaker, in the background and in order.
#include <algorithm>
#include <chrono>

#include "console/keyboard.h"
#include "console/line_editor.h"
#include "control/errors.h"
#include "modem/hayes_reader.h"
#include "modem/private/modem_channel.h"
#include "sound/speaker.h"

namespace quennick {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int DeviceUnavailable = 68;

class ToneChannel : public ModemChannel {
 public:
  // Takes the audio device; false when there is none.
  bool Hold() {
    holding_ = HoldTones();
    return holding_;
  }

  ~ToneChannel() override {
    if (holding_) ReleaseTones();
  }

  void Send(std::string_view bytes) override {
    for (const HayesEvent& event : reader_.Feed(bytes)) {
      if (event.kind == HayesEventKind::Tone) {
        DtmfPair pair = DtmfFrequencies(event.digit);
        QueueTone({pair.low_hz, pair.high_hz, event.duration_ms, event.loudness});
      } else if (event.kind == HayesEventKind::Pause) {
        QueueTone({0, 0, event.duration_ms, 0});
      }
    }
  }

  std::string_view LineEnd() const override { return "\r"; }

  // Waits until the queued tones have played, so that a close right after a send still sends
  // every digit; but never longer than they take, so that a stalled device holds nothing up.
  void Close() override {
    Clock::time_point limit = Clock::now() + std::chrono::milliseconds(TonesLeftMs());
    for (;;) {
      int left_ms = TonesLeftMs();
      Clock::time_point now = Clock::now();
      if (left_ms <= 0 || now >= limit) break;
      if (WaitForBreak(std::min(limit, now + std::chrono::milliseconds(left_ms)))) BreakProgram();
    }
    holding_ = false;
    ReleaseTones();
  }

 private:
  bool holding_ = false;
  HayesReader reader_;
};

}  // namespace

std::unique_ptr<ModemChannel> OpenToneChannel() {
  auto channel = std::make_unique<ToneChannel>();
  if (!channel->Hold()) RaiseError(DeviceUnavailable);
  return channel;
}

}  // namespace quennick
