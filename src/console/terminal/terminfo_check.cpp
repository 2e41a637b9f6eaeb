#include "console/terminal/terminfo_check.h"

#include <curses.h>
#include <term.h>  // kept to this file: it defines many short lower-case macros
#include <unistd.h>

namespace quennick {

bool TerminfoCanShowScreen() {
  int error = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) return false;
  const char* cup = tigetstr("cup");
  bool usable = cup != nullptr && cup != reinterpret_cast<char*>(-1);
  del_curterm(cur_term);
  return usable;
}

}  // namespace quennick
