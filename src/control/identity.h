#pragma once
// The program's identity: its version, as the screens show it, and the name of its settings file.
#include <string>
#include <string_view>

#include "control/text_catalogue.h"
#include "control/text_format.h"
#include "control/version.h"

namespace quennick {

// "Quennick V" and the version number: the window's title and what --version prints.
inline const std::string ProgramName = FormatText(text::ProgramTitle, {{"version", VersionNumber}});

// Empty after ResetIdentity; StartUp sets them before anything is shown.
extern std::string version_text;        // " V" and the version, written right after the title
extern std::string settings_file_name;  // "BANK.DAT", in the current directory
// How many cells version_text takes once set.
inline constexpr int VersionTextLength =
    static_cast<int>(text::VersionTail.size() - std::string_view("{version}").size() +
                     std::string_view(VersionNumber).size());

// Empties both texts, as the reset at every start does.
void ResetIdentity();
// Sets both to the program's own values.
void SetIdentity();

}  // namespace quennick
