#include "settings/setup_dialog.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "console/console.h"
#include "console/line_editor.h"
#include "console/main_screen.h"
#include "console/screen.h"
#include "console/screen_text.h"
#include "control/errors.h"
#include "control/key_trap.h"
#include "control/text_catalogue.h"
#include "modem/modem_port.h"
#include "modem/port_finder.h"
#include "settings/password_hash.h"
#include "settings/settings.h"
#include "settings/settings_parser.h"

namespace quennick {
namespace {

struct SetupStep {
  SettingText SettingsRecord::*field;
  ScreenText prompt;
  bool masked;  // shown as stars and typed unseen
};

// The setup screen: its title, a prompt for each setting, and what follows the last one.
constexpr ScreenText SetupTitle{text::SetupTitle, 15, {3, 26}};

// clang-format off
constexpr SetupStep SetupSteps[] = {
    {&SettingsRecord::bank_phone,     {text::BankPhonePrompt,     1, {7, 12}},  false},
    {&SettingsRecord::account_number, {text::AccountNumberPrompt, 2, {9, 12}},  false},
    {&SettingsRecord::security_code,  {text::SecurityCodePrompt,  3, {11, 12}}, true},
    {&SettingsRecord::port_spec,      {text::PortSpecPrompt,      4, {13, 12}}, false},
    {&SettingsRecord::modem_setup,    {text::ModemSetupPrompt,    5, {15, 12}}, false},
};
// clang-format on
// Each prompt is followed on its row by the query mark.
static_assert(FitsItsPlace(SetupTitle) &&
              std::ranges::all_of(SetupSteps, [](const SetupStep& step) {
                return FitsItsPlaceWith(step.prompt, static_cast<int>(text::QueryMark.size()));
              }));

constexpr ScreenText UnreadNotWritten{text::UnreadNotWritten, 12, {18, 15}};
constexpr ScreenText UnreadTypeAll{text::UnreadTypeAll, 15, {19, 16}};
constexpr ScreenText SetupComplete{text::SetupComplete, 6, {18, 19}};
constexpr ScreenText GuardFile{text::GuardFile, 15, {19, 22}};
// Written where the key prompt of the wait that follows hides it.
constexpr ScreenText CheckingModem{text::CheckingModem, 7, KeyPromptPlace};
static_assert(Length(CheckingModem) <= static_cast<int>(text::KeyPrompt.size()),
              "the key prompt covers the modem check's text");
static_assert(FitsItsPlace(UnreadNotWritten) && FitsItsPlace(UnreadTypeAll) &&
              FitsItsPlace(SetupComplete) && FitsItsPlace(GuardFile) &&
              FitsStatusWindow(CheckingModem));

// The port prompt's hint, on the free row below the last prompt: the ports this machine has,
// or whether a plain TONE or SIP was meant as the device.
constexpr ScreenText PortsFound{text::PortsFound, 7, {17, 12}};
constexpr ScreenText NoPortsFound{text::NoPortsFound, 7, {17, 12}};
struct MeantText {
  std::string_view port;
  ScreenText text;
};
constexpr MeantText PortsMeant[] = {
    {"TONE:", {text::ToneMeant, 7, {17, 12}}},
    {"SIP:", {text::SipMeant, 7, {17, 12}}},
};
static_assert(FitsItsPlace(PortsFound) && FitsItsPlace(NoPortsFound) &&
              std::ranges::all_of(PortsMeant,
                                  [](const MeantText& meant) { return FitsItsPlace(meant.text); }));
// The current value stands where the entry begins, right after the prompt and its query mark,
// in this colour.
constexpr int ValueColour = 14;
ScreenText ValuePlace(const SetupStep& step) {
  const ScreenPlace prompt = step.prompt.place;
  const int after = Length(step.prompt) + static_cast<int>(text::QueryMark.size());
  return {"", ValueColour, {prompt.row, prompt.column + after}};
}

// How many cells from the entry's first one the value written at the value's place reaches:
// one too long for the rest of its row starts in column 1 of the next.
std::size_t ShownCells(const SetupStep& step, std::size_t length) {
  const auto left = static_cast<std::size_t>(Columns + 1 - ValuePlace(step).place.column);
  return length > left ? left + length : length;
}

// A query read whose value the settings file can carry: a value that no form of the file gives
// back as itself gets the same RedoFromStart as an entry of two fields, so that what is
// saved reads back the same. `shown` as for ReadFieldWithQuery, for the first read.
std::string ReadStorableField(std::string_view prompt, bool masked, std::size_t shown) {
  for (;;) {
    std::string value = ReadFieldWithQuery(prompt, masked, shown);
    if (FileCanCarry(value)) return value;
    RedoFromStart();
    shown = 0;
  }
}

// The hint for `port_spec`, written to the end of its row so that it covers the one before:
// the question where a device was likely meant, otherwise the ports found when `list_ports`,
// otherwise nothing.
void ShowPortHint(std::string_view port_spec, bool list_ports) {
  const ScreenPlace place = PortsFound.place;
  const int width = Columns + 1 - place.column;
  std::string hint;
  for (const MeantText& meant : PortsMeant) {
    if (MeantPort(port_spec) == meant.port) hint = meant.text.text;
  }
  if (hint.empty() && list_ports) {
    const auto ports = FindPorts(HostPortPlaces());
    hint = ports.empty() ? NoPortsFound.text : PortsFound.text;
    std::string all;
    for (const std::string& port : ports) all += " " + port;
    if (static_cast<int>(hint.size() + all.size()) <= width) {
      hint += all;
    } else {
      // As many whole ports as the row holds, and "..." for the rest.
      constexpr std::string_view More = text::MorePorts;
      for (const std::string& port : ports) {
        if (static_cast<int>(hint.size() + 1 + port.size() + More.size()) > width) break;
        hint += " " + port;
      }
      hint += More;
    }
  }
  hint.resize(static_cast<std::size_t>(width), ' ');
  ShowText({hint, PortsFound.colour, place});
}

}  // namespace

void SetupDialog() {
  // The action's entry: the other eight keys are still armed, and one pressed by now runs here,
  // nested, before DisableKeys. After it all nine stay Off until the menu arms them again, so no
  // later step has a check point.
  CheckKeys();
  AtStep(Routine::Setup, 1);
  DisableKeys();
  AtStep(Routine::Setup, 2);
  // A settings file that is there but could not be read is replaced only by a whole new
  // record: one typed at every prompt (an entry that is not empty once trimmed). Enter alone
  // would store the empty values of a record that was never read over the file's own.
  const bool file_unread = SettingsFileUnread();
  bool every_field_typed = true;
  ClearScreen();
  ShowText(SetupTitle);
  ShowPortHint(settings.port_spec, true);
  for (const SetupStep& step : SetupSteps) {
    SettingText& value = settings.*step.field;
    // Shown in place, not copied: a value may be as long as the file.
    const std::string stars = step.masked ? std::string(value.size(), '*') : std::string();
    const std::string_view shown = step.masked ? std::string_view(stars) : value;
    ShowText(ValuePlace(step), shown);
    PlaceText(step.prompt);
    std::string typed =
        ReadStorableField(step.prompt.text, step.masked, ShownCells(step, shown.size()));
    // An empty entry keeps the value the field had when the dialog began.
    if (typed.empty()) {
      every_field_typed = false;
    } else {
      value = typed;
      WipeText(typed);  // no copy of a typed security code left behind in freed memory
    }
    if (step.field == &SettingsRecord::port_spec) ShowPortHint(value, false);
  }
  if (file_unread && !every_field_typed) {
    // Nothing written, nothing read back and no modem checked on settings never read: the
    // next start reads the file again.
    ShowText(UnreadNotWritten);
    ShowText(UnreadTypeAll);
    WaitForKey();
    ClearScreen();
    DrawMainScreen();
    return;
  }
  ShowText(SetupComplete);
  ShowText(GuardFile);
  AtStep(Routine::Setup, 3);
  WriteSettings();
  AtStep(Routine::Setup, 4);
  ReadSettings();
  AtStep(Routine::Setup, 5);
  ShowText(CheckingModem);
  OpenModem(settings.port_spec, settings.modem_setup, settings.bank_phone);
  AtStep(Routine::Setup, 6);
  WaitForKey();
  ClearScreen();
  DrawMainScreen();
}

}  // namespace quennick
