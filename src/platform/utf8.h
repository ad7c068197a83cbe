// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// UTF-8 as the program reads it from outside (files, options, requests):
// what is a character and what is a stray byte, decided in one place.
#include <cstddef>
#include <string_view>

namespace cw {

// The length of the UTF-8 sequence at the front of `s` (not empty), or 0 when
// it starts with none: a stray byte, a cut sequence, an overlong form, a
// surrogate or a code past Unicode. `code`, when given, receives the character.
std::size_t utf8Sequence(std::string_view s, char32_t* code = nullptr);

}  // namespace cw
