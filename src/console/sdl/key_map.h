#pragma once
// The window's keys as the front-end-neutral host keys of console/key_map.h: SDL's key codes
// and modifier state go in, a HostKey and KeyModifiers come out for MapKeyDown.
#include <SDL.h>

#include "console/key_map.h"

namespace quennick {

// The host key of an SDL key-down: letters by the user's layout, the keypad by Num Lock, the
// rest by their place on the keyboard; HostKey::Other for a key of no value of its own.
HostKey HostKeyOf(const SDL_Keysym& keysym);

// The modifiers of SDL's modifier state; the right Alt (AltGr) apart from the left.
KeyModifiers ModifiersOf(Uint16 mod);

}  // namespace quennick
