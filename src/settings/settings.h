#pragma once
// The settings record and its file, BANK.DAT.
#include <string>
#include <string_view>

namespace quennick {

struct SettingsRecord {
  std::string password;  // empty, or a hash text made by HashPassword
  std::string bank_phone;
  std::string account_number;
  std::string security_code;
  std::string port_spec;
  std::string modem_setup;
};

// The one record of the whole run.
extern SettingsRecord settings;

// Empties all six fields.
void ResetSettings();
// Replaces the six fields with those of the settings file; leaves channel 1 closed.
void ReadSettings();
// Replaces the settings file with the record; leaves channel 1 closed.
void WriteSettings();

}  // namespace quennick
