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

constexpr int PromptColumn = 12;

constexpr SetupStep SetupSteps[] = {
    {&SettingsRecord::bank_phone, 7, 1, "Enter Your Bank's Telephone Number", false},
    {&SettingsRecord::account_number, 9, 2, "Enter Your Bank Account Number", false},
    {&SettingsRecord::security_code, 11, 3, "Your Security Code or Password etc.", true},
    {&SettingsRecord::port_spec, 13, 4, "Modem Com Port & Baud Rate. (EXAMPLE) COM2:2400", false},
    {&SettingsRecord::modem_setup, 15, 5, "Modem Speaker Setting or Commnands. (EXAMPLE) ATL3M2",
     false},
};

// The current value stands where the entry begins, right after the prompt and its "? ".
int ValueColumn(const SetupStep& step) {
  return PromptColumn + static_cast<int>(step.prompt.size()) + 2;
}

// A query read whose value the settings file can carry: a value that no form of the file gives
// back as itself gets the same "Redo from start" as an entry of two fields, so that what is
// saved reads back the same.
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
  // The action's entry: the other eight keys are still armed, and one pressed by now runs here,
  // nested, before DisableKeys. After it all nine stay Off until the menu arms them again, so no
  // later step has a check point.
  CheckKeys();
  DisableKeys();
  const SettingsRecord old = settings;
  // A settings file that is there but could not be read is replaced only by a whole new
  // record: one typed at every prompt (an entry that is not empty once trimmed). Enter alone
  // would store the empty values of a record that was never read over the file's own.
  const bool file_unread = SettingsFileUnread();
  bool every_field_typed = true;
  ClearScreen();
  SetColour(15);
  PlaceCursor(3, 26);
  WriteLine("Quennick Setup");
  for (const SetupStep& step : SetupSteps) {
    std::string& value = settings.*step.field;
    SetColour(14);
    PlaceCursor(step.row, ValueColumn(step));
    WriteLine(step.masked ? std::string(value.size(), '*') : value);
    SetColour(step.prompt_colour);
    PlaceCursor(step.row, PromptColumn);
    value = ReadStorableField(step.prompt, step.masked);
    if (value.empty()) {
      value = old.*step.field;
      every_field_typed = false;
    }
  }
  if (file_unread && !every_field_typed) {
    // Nothing written, nothing read back and no modem checked on settings never read: the
    // next start reads the file again.
    SetColour(12);
    PlaceCursor(18, 15);
    WriteLine("BANK.DAT Could Not Be Read, Nothing Written to Disk");
    SetColour(15);
    PlaceCursor(19, 16);
    WriteLine("Type All Five Settings to Replace the Whole File");
    WaitForKey();
    ClearScreen();
    DrawMainScreen();
    return;
  }
  SetColour(6);
  PlaceCursor(18, 19);
  WriteLine("Setup Complete, Writing Information to Disk");
  SetColour(15);
  PlaceCursor(19, 22);
  WriteLine("Guard you BANK.DAT file from Hackers!");
  WriteSettings();
  ReadSettings();
  SetColour(7);
  PlaceCursor(22, 28);
  WriteLine("Checking Modem Please Wait");
  OpenModem();
  WaitForKey();
  ClearScreen();
  DrawMainScreen();
}

}  // namespace quennick
