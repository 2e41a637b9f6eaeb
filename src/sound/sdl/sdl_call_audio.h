#pragma once
// A call's audio on SDL's audio subsystem: the playback device and, where there is one, the
// capture device, both at 8000 samples per second, taken for the call and let go after it.
#include <memory>

#include "sound/call_audio.h"

namespace quennick {

std::unique_ptr<CallAudioBackEnd> OpenSdlCallAudio();

}  // namespace quennick
