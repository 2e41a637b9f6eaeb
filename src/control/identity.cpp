/*
 * Holds two shared strings that stay empty until SetIdentity formats the version and names the
 * settings file.
 */
#include "control/identity.h"

namespace quennick {

std::string version_text;
std::string settings_file_name;

void ResetIdentity() {
  version_text.clear();
  settings_file_name.clear();
}

void SetIdentity() {
  version_text = FormatText(text::VersionTail, {{"version", VersionNumber}});
  settings_file_name = "BANK.DAT";
}

}  // namespace quennick
