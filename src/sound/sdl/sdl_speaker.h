#pragma once
// The speaker on SDL's audio subsystem alone, so that it plays whichever front end shows the
// screen. The device is taken at the first sound and let go half a second after the last; where
// no device can be opened, every sound is silent but takes its time. While the device opens and
// closes, standard error leads nowhere: audio libraries print there when a sound card is missing,
// and on a terminal that would land on the screen.
#include <memory>

#include "sound/speaker.h"

namespace quennick {

std::unique_ptr<SpeakerBackEnd> OpenSdlSpeaker();

}  // namespace quennick
