#pragma once
// The program's identity: its version, as the screens show it, and the name of its settings file.
#include <string>

#include "control/version.h"

namespace quennick {

// "Quennick V" and the version number: the window's title and what --version prints.
inline const std::string ProgramName = std::string("Quennick V") + VersionNumber;

// Empty after ResetIdentity; StartUp sets them before anything is shown.
extern std::string version_text;        // " V" and the version, written right after the title
extern std::string settings_file_name;  // "BANK.DAT", in the current directory

// Empties both texts, as the reset at every start does.
void ResetIdentity();
// Sets both to the program's own values.
void SetIdentity();

}  // namespace quennick
