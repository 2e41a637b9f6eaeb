#pragma once
// The settings record and its file, BANK.DAT.
#include <string>
#include <string_view>

#include "settings/locked_text.h"

namespace quennick {

struct SettingsRecord {
  SettingText password;  // empty, or a hash text made by HashPassword
  SettingText bank_phone;
  SettingText account_number;
  SettingText security_code;
  SettingText port_spec;
  SettingText modem_setup;
};

// The one record of the whole run, in locked pages that core dumps leave out (locked_text.h).
extern SettingsRecord& settings;

// Empties all six fields.
void ResetSettings();
// Replaces the six fields with those of the settings file, one by one as they are read, a
// password stored in the clear by its hash; leaves channel 1 closed. First removes the
// NAME.quennick-save that a killed save left (file_writer.h). Errors 53, 62, 75, 70, 57...
// (file_errors.h), and 7 when a password in the clear cannot be hashed: that password is then
// kept for the next WriteSettings. After an error, channel 1 stays open on the file until the
// next close.
void ReadSettings();
// True when the last ReadSettings failed on a settings file that is there but could not be read
// (75, 57, 70...): the record then holds little or nothing of what the file holds. False after a
// read that took all the file's data (62 among them), for a missing file and after a save.
bool SettingsFileUnread();
// Replaces the settings file with the record, as FileWriter writes a file (file_writer.h): by a
// new file renamed over it where that keeps its links, owner and mode, so that after a failure
// (75, 70, 67, 61, 57...) the old file is whole; in place everywhere else. A password in the
// clear that the last read could not hash is stored as its hash, in `password` too; error 7, with
// the file untouched, when it still cannot be hashed. Error 5, with the file untouched, for a
// record holding a value that the file cannot give back as itself (FileCanCarry). Leaves
// channel 1 closed.
void WriteSettings();

}  // namespace quennick
