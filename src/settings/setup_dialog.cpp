#include "settings/setup_dialog.h"

#include <string>
#include <string_view>

#include "console/console.h"
#include "console/line_editor.h"
#include "console/main_screen.h"
#include "control/key_trap.h"
#include "modem/modem_port.h"
#include "settings/settings.h"
#include "settings/settings_parser.h"

namespace quennick {
namespace {

struct SetupStep {
  std::string SettingsRecord::*field;
  int row;
  int prompt_colour;
  std::string_view prompt;
  bool masked;  // shown as stars and typed unseen
};

constexpr int kPromptColumn = 12;

constexpr SetupStep kSetupSteps[] = {
    {&SettingsRecord::bank_phone, 7, 1, "Enter Your Bank's Telephone Number", false},
    {&SettingsRecord::account_number, 9, 2, "Enter Your Bank Account Number", false},
    {&SettingsRecord::security_code, 11, 3, "Your Security Code or Password etc.", true},
    {&SettingsRecord::port_spec, 13, 4, "Modem Com Port & Baud Rate. (EXAMPLE) COM2:2400", false},
    {&SettingsRecord::modem_setup, 15, 5, "Modem Speaker Setting or Commnands. (EXAMPLE) ATL3M2",
     false},
};

// The current value stands where the entry begins, right after the prompt and its "? ".
int ValueColumn(const SetupStep& step) {
  return kPromptColumn + static_cast<int>(step.prompt.size()) + 2;
}

// A query read whose value the settings file can carry: a value with a double quote or a 1A
// byte in it gets the same "Redo from start" as an entry of two fields, so that what is saved
// reads back the same.
std::string ReadStorableField(std::string_view prompt, bool masked) {
  for (;;) {
    std::string value = ReadFieldWithQuery(prompt, masked);
    if (FileCanCarry(value)) return value;
    EndLine();
    WriteText("Redo from start");
    EndLine();
  }
}

}  // namespace

void SetupDialog() {
  CheckKeys();
  DisableKeys();
  CheckKeys();
  const SettingsRecord old = settings;
  CheckKeys();
  ClearScreen();
  CheckKeys();
  SetColour(15);
  CheckKeys();
  PlaceCursor(3, 26);
  CheckKeys();
  WriteLine("Quennick Setup");
  for (const SetupStep& step : kSetupSteps) {
    std::string& value = settings.*step.field;
    CheckKeys();
    SetColour(14);
    CheckKeys();
    PlaceCursor(step.row, ValueColumn(step));
    CheckKeys();
    WriteLine(step.masked ? std::string(value.size(), '*') : value);
    CheckKeys();
    SetColour(step.prompt_colour);
    CheckKeys();
    PlaceCursor(step.row, kPromptColumn);
    CheckKeys();
    value = ReadStorableField(step.prompt, step.masked);
    CheckKeys();
    if (value.empty()) value = old.*step.field;
  }
  CheckKeys();
  SetColour(6);
  CheckKeys();
  PlaceCursor(18, 19);
  CheckKeys();
  WriteLine("Setup Complete, Writing Information to Disk");
  CheckKeys();
  SetColour(15);
  CheckKeys();
  PlaceCursor(19, 22);
  CheckKeys();
  WriteLine("Guard you BANK.DAT file from Hackers!");
  CheckKeys();
  WriteSettings();
  CheckKeys();
  ReadSettings();
  CheckKeys();
  SetColour(7);
  CheckKeys();
  PlaceCursor(22, 28);
  CheckKeys();
  WriteLine("Checking Modem Please Wait");
  CheckKeys();
  OpenModem();
  CheckKeys();
  WaitForKey();
  CheckKeys();
  ClearScreen();
  CheckKeys();
  DrawMainScreen();
}

}  // namespace quennick
