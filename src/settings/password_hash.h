#pragma once
// The stored form of the password: Argon2id from libsodium, in the library's own string form
// ("$argon2id$v=19$m=...,t=...,p=1$salt$hash", base64 without double quotes).
#include <string>
#include <string_view>

namespace quennick {

// The empty text for the empty password; otherwise a new hash text of `typed` with the letters
// a to z turned into capitals, with a fresh salt on every call. Error 7 when the hashing cannot
// get its memory.
std::string HashPassword(std::string_view typed);

// True when `entry` is the password whose hash text is `stored`, letters a to z in any case;
// an empty `stored` matches only the empty entry. Error 7 when the check cannot get its memory.
bool PasswordMatches(std::string_view entry, std::string_view stored);

// True when `text` is a whole hash text that the library can check against; anything else in
// the first field of the file, a text that only begins with the marker among it, is a password
// stored in the clear.
bool IsHashText(std::string_view text);

// Overwrites the characters of `text` with zeros, then empties it: for typed passwords once
// they have been used.
void WipeText(std::string& text);

}  // namespace quennick
