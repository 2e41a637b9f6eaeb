/*
 * Keeps the console's one back end behind a pointer that is never null, so callers need no check.
 */
#include "console/display.h"

#include "console/private/console_private.h"

namespace quennick {
namespace {

DisplayBackEnd null_display;
DisplayBackEnd* display = &null_display;

}  // namespace

void UseDisplay(DisplayBackEnd* back_end) {
  display = back_end ? back_end : &null_display;
}

DisplayBackEnd& CurrentDisplay() {
  return *display;
}

}  // namespace quennick
