#pragma once
// The stored form of the password: Argon2id from libsodium, in the library's own string form
// ("$argon2id$v=19$m=...,t=...,p=1$salt$hash", base64 without double quotes).
#include <string>
#include <string_view>

namespace quennick {

// The empty text for the empty password; otherwise a new hash text of `typed` with the letters
// a to z turned into capitals, with a fresh salt on every call. Error 7 when the hashing cannot
// get its memory or a thread.
std::string HashPassword(std::string_view typed);

// True when `entry` is the password whose hash text is `stored`, letters a to z in any case;
// an empty `stored` matches only the empty entry, and one that PasswordCheckable refuses
// nothing. Error 7 when the check cannot get its memory or a thread. The check runs beside the
// program thread: an end request ends the program meanwhile, and Ctrl+Break or Ctrl+C breaks it
// as in a line read. HashPassword runs the same way.
bool PasswordMatches(std::string_view entry, std::string_view stored);

// True when PasswordMatches can check an entry against `stored`: the empty text, or a hash text
// with a 16-byte salt, one lane, at most 256 MiB and at most 10 passes. Costs beyond those
// would hold the prompt for minutes or hours, and the program never writes them.
bool PasswordCheckable(std::string_view stored);

// True when `text` is a whole hash text that the library can check against; anything else in
// the first field of the file, a text that only begins with the marker among it, is a password
// stored in the clear.
bool IsHashText(std::string_view text);

// Overwrites the characters of `text` with zeros, then empties it: for typed passwords once
// they have been used.
void WipeText(std::string& text);

}  // namespace quennick
