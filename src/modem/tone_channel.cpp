// ModemPort on the virtual voice modem: the command lines are read as a Hayes modem reads them
// and their digits played as touch tones on the speaker, in the background and in order. Like a
// modem, which goes on dialling whatever its port does, the tones outlive the channel: a close
// leaves them to play, and only a hang-up or a reset stops them, at once. The status window
// counts the tones still to play and says sent once the sound card has played the last.
#include <algorithm>
#include <vector>

#include "console/keyboard.h"
#include "control/errors.h"
#include "modem/hayes_reader.h"
#include "modem/private/modem_channel.h"
#include "sound/speaker.h"

namespace quennick {
namespace {

constexpr int DeviceUnavailable = 68;

class ToneChannel : public ModemChannel {
 public:
  // Takes the audio device; false when there is none. Each tone played sends the program
  // thread round its loop, which shows the count.
  bool Hold() {
    holding_ = HoldTones([] { WakeForNews(); });
    return holding_;
  }

  ~ToneChannel() override {
    if (holding_) ReleaseTones();
  }

  void Send(std::string_view bytes) override {
    std::vector<HayesEvent> events = reader_.Feed(bytes);
    int tones = static_cast<int>(std::count_if(events.begin(), events.end(), [](const auto& e) {
      return e.kind == HayesEventKind::Tone;
    }));
    if (tones > 0) progress_.Queuing(TouchTonesToGo(), tones);
    for (const HayesEvent& event : events) {
      switch (event.kind) {
        case HayesEventKind::Tone: {
          DtmfPair pair = DtmfFrequencies(event.digit);
          QueueTone({pair.low_hz, pair.high_hz, event.duration_ms, event.loudness});
          break;
        }
        case HayesEventKind::Pause:
          QueueTone({0, 0, event.duration_ms, 0});
          break;
        case HayesEventKind::HangUp:
        case HayesEventKind::Reset:
          DropTones();
          progress_.Drop();
          break;
        case HayesEventKind::Setting:
          break;
      }
    }
  }

  std::string_view LineEnd() const override { return "\r"; }

  void AfterDigitsGoneOut(DigitsWatch watch) override {
    progress_.Watch(std::move(watch));
    ShowProgress();
  }

  bool TellsDigitsEnd() const override { return true; }

  void ShowProgress() override {
    int to_go = TouchTonesToGo();
    progress_.Update(to_go, to_go == 0);
  }

  void Close() override {
    holding_ = false;
    ReleaseTones();
  }

 private:
  bool holding_ = false;
  HayesReader reader_;
  DigitsProgress progress_;
};

}  // namespace

std::unique_ptr<ModemChannel> OpenToneChannel() {
  auto channel = std::make_unique<ToneChannel>();
  if (!channel->Hold()) RaiseError(DeviceUnavailable);
  return channel;
}

}  // namespace quennick
