// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a terminal sends for a key, turned into the key texts of pollKey: the PC
// scan codes of extended keys, Backspace as 8, Enter as 13, other characters as
// their code page 437 bytes.
#include <string>
#include <string_view>
#include <vector>

namespace cw {

// Appends the keys in a run of characters that arrived together. Escape
// sequences (xterm, VT220, rxvt and Linux console forms) become extended keys,
// Escape followed by a character is that key with Alt held. A sequence the
// station has no key for, or one cut off at the end of the run, is dropped: it
// must never read as Escape. Characters without a code page 437 byte are dropped,
// and so are the glyphs code page 437 draws for its control codes (← is 27).
void decodeInput(std::u32string_view input, std::vector<std::string>& keys);

// The key of a terminfo key capability (kf13, kcuu1, kUP5, kbs...), "" when the
// station has none for it.
std::string keyOfCapability(std::string_view name);
// Every capability name that keyOfCapability knows.
const std::vector<std::string>& keyCapabilities();

}  // namespace cw
