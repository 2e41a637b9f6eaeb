/*
 * Holds the one pointer through which calls reach their audio back end, kept non-null so that
 * CallAudioDevices can always dereference it.
 */
#include "sound/call_audio.h"

namespace quennick {
namespace {

class NoCallAudio : public CallAudioBackEnd {
 public:
  std::unique_ptr<CallAudio> Open() override { return nullptr; }
};

NoCallAudio no_call_audio;
CallAudioBackEnd* call_audio_back_end = &no_call_audio;

}  // namespace

void UseCallAudio(CallAudioBackEnd* back_end) {
  // Null selects the default, whose Open gives nullptr.
  call_audio_back_end = back_end ? back_end : &no_call_audio;
}

CallAudioBackEnd& CallAudioDevices() {
  return *call_audio_back_end;
}

}  // namespace quennick
