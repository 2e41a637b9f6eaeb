#include "settings/settings.h"

namespace quennick {

SettingsRecord settings;

void ResetSettings() { settings = {}; }

void ReadSettings() {}

void WriteSettings() {}

}  // namespace quennick
