/*
 * Translates an SDL key-down into a host key and its modifiers by fixed tables, holding no state
 * between calls. HostKeyOf tries the layout's letter first, then the keypad table when Num Lock is
 * off, then the table of places; ModifiersOf reads the modifier bits separately, so a shifted
 * letter yields the same host key as a plain one.
 */
#include "console/sdl/key_map.h"

#include <utility>

namespace quennick {
namespace {

// SDL's keys by their place on the keyboard. Letters are taken from the layout first (see
// HostKeyOf); the places stand for them only where the layout's key is no Latin letter.
constexpr std::pair<SDL_Scancode, HostKey> ScancodeKeys[] = {
    {SDL_SCANCODE_F1, HostKey::F1},
    {SDL_SCANCODE_F2, HostKey::F2},
    {SDL_SCANCODE_F3, HostKey::F3},
    {SDL_SCANCODE_F4, HostKey::F4},
    {SDL_SCANCODE_F5, HostKey::F5},
    {SDL_SCANCODE_F6, HostKey::F6},
    {SDL_SCANCODE_F7, HostKey::F7},
    {SDL_SCANCODE_F8, HostKey::F8},
    {SDL_SCANCODE_F9, HostKey::F9},
    {SDL_SCANCODE_F10, HostKey::F10},
    {SDL_SCANCODE_F11, HostKey::F11},
    {SDL_SCANCODE_F12, HostKey::F12},
    {SDL_SCANCODE_UP, HostKey::Up},
    {SDL_SCANCODE_DOWN, HostKey::Down},
    {SDL_SCANCODE_LEFT, HostKey::Left},
    {SDL_SCANCODE_RIGHT, HostKey::Right},
    {SDL_SCANCODE_HOME, HostKey::Home},
    {SDL_SCANCODE_END, HostKey::End},
    {SDL_SCANCODE_PAGEUP, HostKey::PageUp},
    {SDL_SCANCODE_PAGEDOWN, HostKey::PageDown},
    {SDL_SCANCODE_INSERT, HostKey::Insert},
    {SDL_SCANCODE_DELETE, HostKey::Delete},
    {SDL_SCANCODE_RETURN, HostKey::Enter},
    {SDL_SCANCODE_RETURN2, HostKey::Enter},
    {SDL_SCANCODE_KP_ENTER, HostKey::Enter},
    {SDL_SCANCODE_BACKSPACE, HostKey::Backspace},
    {SDL_SCANCODE_TAB, HostKey::Tab},
    {SDL_SCANCODE_ESCAPE, HostKey::Escape},
    {SDL_SCANCODE_PAUSE, HostKey::Pause},
    {SDL_SCANCODE_A, CharacterKey('a')},
    {SDL_SCANCODE_B, CharacterKey('b')},
    {SDL_SCANCODE_C, CharacterKey('c')},
    {SDL_SCANCODE_D, CharacterKey('d')},
    {SDL_SCANCODE_E, CharacterKey('e')},
    {SDL_SCANCODE_F, CharacterKey('f')},
    {SDL_SCANCODE_G, CharacterKey('g')},
    {SDL_SCANCODE_H, CharacterKey('h')},
    {SDL_SCANCODE_I, CharacterKey('i')},
    {SDL_SCANCODE_J, CharacterKey('j')},
    {SDL_SCANCODE_K, CharacterKey('k')},
    {SDL_SCANCODE_L, CharacterKey('l')},
    {SDL_SCANCODE_M, CharacterKey('m')},
    {SDL_SCANCODE_N, CharacterKey('n')},
    {SDL_SCANCODE_O, CharacterKey('o')},
    {SDL_SCANCODE_P, CharacterKey('p')},
    {SDL_SCANCODE_Q, CharacterKey('q')},
    {SDL_SCANCODE_R, CharacterKey('r')},
    {SDL_SCANCODE_S, CharacterKey('s')},
    {SDL_SCANCODE_T, CharacterKey('t')},
    {SDL_SCANCODE_U, CharacterKey('u')},
    {SDL_SCANCODE_V, CharacterKey('v')},
    {SDL_SCANCODE_W, CharacterKey('w')},
    {SDL_SCANCODE_X, CharacterKey('x')},
    {SDL_SCANCODE_Y, CharacterKey('y')},
    {SDL_SCANCODE_Z, CharacterKey('z')},
    {SDL_SCANCODE_1, CharacterKey('1')},
    {SDL_SCANCODE_2, CharacterKey('2')},
    {SDL_SCANCODE_3, CharacterKey('3')},
    {SDL_SCANCODE_4, CharacterKey('4')},
    {SDL_SCANCODE_5, CharacterKey('5')},
    {SDL_SCANCODE_6, CharacterKey('6')},
    {SDL_SCANCODE_7, CharacterKey('7')},
    {SDL_SCANCODE_8, CharacterKey('8')},
    {SDL_SCANCODE_9, CharacterKey('9')},
    {SDL_SCANCODE_0, CharacterKey('0')},
    {SDL_SCANCODE_MINUS, CharacterKey('-')},
    {SDL_SCANCODE_EQUALS, CharacterKey('=')},
    {SDL_SCANCODE_LEFTBRACKET, CharacterKey('[')},
    {SDL_SCANCODE_RIGHTBRACKET, CharacterKey(']')},
    {SDL_SCANCODE_BACKSLASH, CharacterKey('\\')},
    {SDL_SCANCODE_SEMICOLON, CharacterKey(';')},
    {SDL_SCANCODE_APOSTROPHE, CharacterKey('\'')},
    {SDL_SCANCODE_GRAVE, CharacterKey('`')},
    {SDL_SCANCODE_COMMA, CharacterKey(',')},
    {SDL_SCANCODE_PERIOD, CharacterKey('.')},
    {SDL_SCANCODE_SLASH, CharacterKey('/')},
    {SDL_SCANCODE_SPACE, CharacterKey(' ')},
};

// The keypad's digit keys with Num Lock off; with it on they only type their digits.
constexpr std::pair<SDL_Scancode, HostKey> KeypadKeys[] = {
    {SDL_SCANCODE_KP_7, HostKey::Home},   {SDL_SCANCODE_KP_8, HostKey::Up},
    {SDL_SCANCODE_KP_9, HostKey::PageUp}, {SDL_SCANCODE_KP_4, HostKey::Left},
    {SDL_SCANCODE_KP_6, HostKey::Right},  {SDL_SCANCODE_KP_1, HostKey::End},
    {SDL_SCANCODE_KP_2, HostKey::Down},   {SDL_SCANCODE_KP_3, HostKey::PageDown},
    {SDL_SCANCODE_KP_0, HostKey::Insert}, {SDL_SCANCODE_KP_PERIOD, HostKey::Delete},
};

}  // namespace

// The order of the steps matters for letters. On a French layout the key at SDL_SCANCODE_Q has the
// symbol SDLK_a and gives 'a'; were the places asked first, it would give 'q'. On a Cyrillic
// layout the symbol lies outside a to z, so the same key falls through to its place and gives 'q'.
// SDL's letter symbols are the lower-case ASCII codes, which makes the cast exact.
HostKey HostKeyOf(const SDL_Keysym& keysym) {
  // Letters follow the user's layout, so that Ctrl+A is the key that shows A.
  if (keysym.sym >= SDLK_a && keysym.sym <= SDLK_z)
    return CharacterKey(static_cast<char>(keysym.sym));
  // With Num Lock off, keypad 7 gives Home. With it on, this step is skipped and the key, having
  // no entry in ScancodeKeys, ends as Other. Keypad Enter is listed there instead, so it gives
  // Enter in both states; keypad 5 is in neither table and gives Other in both.
  if ((keysym.mod & KMOD_NUM) == 0) {
    for (const auto& [scancode, key] : KeypadKeys) {
      if (scancode == keysym.scancode) return key;
    }
  }
  // Digits and punctuation are found by place alone, so they carry the US layout's character
  // whatever the user's layout shows on the key. A scancode stands at most once in the table, so
  // the order of its entries does not affect the result.
  for (const auto& [scancode, key] : ScancodeKeys) {
    if (scancode == keysym.scancode) return key;
  }
  // Reached, for example, by a Shift or Ctrl key pressed alone.
  return HostKey::Other;
}

KeyModifiers ModifiersOf(Uint16 mod) {
  // The Shift and Ctrl masks cover both sides of the keyboard, but Alt is split, so AltGr does not
  // set alt. KMOD_MODE is SDL's own bit for AltGr and counts as the right Alt. The flags are
  // independent: where the system reports AltGr as Ctrl with the right Alt, as Windows does, ctrl
  // and right_alt are both true.
  return {.shift = (mod & KMOD_SHIFT) != 0,
          .ctrl = (mod & KMOD_CTRL) != 0,
          .alt = (mod & KMOD_LALT) != 0,
          .right_alt = (mod & (KMOD_RALT | KMOD_MODE)) != 0};
}

}  // namespace quennick
