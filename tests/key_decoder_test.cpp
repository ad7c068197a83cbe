// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include "platform/terminal/keys.h"

namespace cw {
namespace {

// Checks by tables of cases how terminal input becomes the station's key strings. expectAll sends
// each input through decode, which gives decodeInput a fresh vector, and compares the whole list
// of keys, so a stray extra key fails too. Each input is handed over complete, so a sequence that
// stops short counts as cut off. The last two tests cover keyOfCapability, which maps terminfo
// names to the same keys, and pass decoded keys on to hotKeyOf.
std::string ext(int code) { return extendedKey(static_cast<std::uint8_t>(code)); }

std::vector<std::string> decode(std::u32string_view in) {
  std::vector<std::string> keys;
  decodeInput(in, keys);
  return keys;
}

struct Case {
  std::u32string input;
  std::vector<std::string> keys;
};

void expectAll(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    std::string shown;
    // For the failure message only: a character beyond one byte is narrowed, so the euro sign
    // (0x20AC) shows as the byte 0xAC.
    for (char32_t ch : c.input) shown += ch == 27 ? std::string("ESC") : std::string(1, static_cast<char>(ch));
    EXPECT_EQ(decode(c.input), c.keys) << "input " << shown;
  }
}

// F1 to F10 have consecutive codes in each group: plain from 0x3B, Shift from 0x54, Ctrl from
// 0x5E, Alt from 0x68. So ESC [21;5~ is F10 with Ctrl, 0x5E + 9 = 0x67. F11 and F12 lie outside
// these runs, from 0x85 on. The sequence numbers have gaps: 15 is F5 but 17 is F6, and 21 is F10
// but 23 is F11.
TEST(KeyDecoder, FunctionKeysInEveryForm) {
  expectAll({
      {U"\033OP", {ext(0x3B)}},        {U"\033OQ", {ext(0x3C)}},        {U"\033OS", {ext(0x3E)}},
      {U"\033[15~", {ext(0x3F)}},      {U"\033[17~", {ext(0x40)}},      {U"\033[21~", {ext(0x44)}},
      {U"\033[23~", {ext(0x85)}},      {U"\033[24~", {ext(0x86)}},      {U"\033[11~", {ext(0x3B)}},
      {U"\033[[A", {ext(0x3B)}},       {U"\033[[E", {ext(0x3F)}},
      // xterm modifiers: 2 Shift, 3 Alt, 5 Ctrl
      {U"\033[1;2P", {ext(0x54)}},     {U"\033[1;2Q", {ext(0x55)}},     {U"\033[21;2~", {ext(0x5D)}},
      {U"\033[1;5Q", {ext(0x5F)}},     {U"\033[21;5~", {ext(0x67)}},    {U"\033[1;3Q", {ext(0x69)}},
      {U"\033[21;3~", {ext(0x71)}},    {U"\033[23;2~", {ext(0x87)}},    {U"\033[24;2~", {ext(0x88)}},
      {U"\033[23;5~", {ext(0x89)}},    {U"\033[24;3~", {ext(0x8C)}},    {U"\033O2Q", {ext(0x55)}},
      // Ctrl+Shift reads as Ctrl, Ctrl+Alt as Alt
      {U"\033[1;6Q", {ext(0x5F)}},     {U"\033[1;7Q", {ext(0x69)}},
      // rxvt: $ Shift, ^ Ctrl
      {U"\033[12$", {ext(0x55)}},      {U"\033[12^", {ext(0x5F)}},      {U"\033[21^", {ext(0x67)}},
      // VT220 F13.. as Shift+F3..
      {U"\033[25~", {ext(0x56)}},      {U"\033[34~", {ext(0x5D)}},
  });
}

// Shift adds nothing to a cursor key, so ESC [1;2A is plain Up. The final character decides what a
// lone number means: in ESC [5~ the 5 names Page Up, in ESC [5A it is the Ctrl modifier.
TEST(KeyDecoder, CursorAndEditingKeys) {
  expectAll({
      {U"\033[A", {ext(0x48)}},   {U"\033[B", {ext(0x50)}},   {U"\033[C", {ext(0x4D)}},
      {U"\033[D", {ext(0x4B)}},   {U"\033OA", {ext(0x48)}},   {U"\033OD", {ext(0x4B)}},
      {U"\033[H", {ext(0x47)}},   {U"\033[F", {ext(0x4F)}},   {U"\033OH", {ext(0x47)}},
      {U"\033[1~", {ext(0x47)}},  {U"\033[4~", {ext(0x4F)}},  {U"\033[7~", {ext(0x47)}},
      {U"\033[8~", {ext(0x4F)}},  {U"\033[2~", {ext(0x52)}},  {U"\033[3~", {ext(0x53)}},
      {U"\033[5~", {ext(0x49)}},  {U"\033[6~", {ext(0x51)}},  {U"\033[Z", {ext(0x0F)}},
      {U"\033[1;2A", {ext(0x48)}}, {U"\033[1;5A", {ext(0x8D)}}, {U"\033[1;5B", {ext(0x91)}},
      {U"\033[1;5D", {ext(0x73)}}, {U"\033[1;5C", {ext(0x74)}}, {U"\033[1;5H", {ext(0x77)}},
      {U"\033[1;5F", {ext(0x75)}}, {U"\033[5;5~", {ext(0x84)}}, {U"\033[6;5~", {ext(0x76)}},
      {U"\033[2;5~", {ext(0x92)}}, {U"\033[3;5~", {ext(0x93)}}, {U"\033[1;3A", {ext(0x98)}},
      {U"\033[1;3B", {ext(0xA0)}}, {U"\033[1;3D", {ext(0x9B)}}, {U"\033[1;3C", {ext(0x9D)}},
      {U"\033[3;3~", {ext(0xA3)}}, {U"\033[5A", {ext(0x8D)}}, {U"\033OM", {"\r"}},
  });
}

TEST(KeyDecoder, PlainCharactersBackspaceEnterAndEscape) {
  expectAll({
      {U"a", {"a"}},
      {U"A1 ,", {"A", "1", " ", ","}},
      {U"\r", {"\r"}},
      {U"\x7f", {"\b"}},
      {U"\b", {"\b"}},
      {U"\033", {"\033"}},
      {U"\033\033", {"\033", "\033"}},
      {U"\033\033[A", {"\033", ext(0x48)}},
      {U"x\033OPy", {"x", ext(0x3B), "y"}},
      {U"\033[A\033[B", {ext(0x48), ext(0x50)}},
  });
}

// The code follows the key's place on the keyboard, not its character, so "a" and "A" give the
// same one. The digits run from 1 to 9 and then 0: 0x78 + 9 = 0x81.
TEST(KeyDecoder, AltWithACharacterIsItsAltKey) {
  expectAll({
      {U"\033a", {ext(0x1E)}}, {U"\033A", {ext(0x1E)}}, {U"\033q", {ext(0x10)}}, {U"\033m", {ext(0x32)}},
      {U"\033l", {ext(0x26)}}, {U"\0331", {ext(0x78)}}, {U"\0330", {ext(0x81)}}, {U"\033\x7f", {ext(0x0E)}},
      {U"\033\r", {ext(0x1C)}},
  });
}

// Keys the station has no code for, and cut-off sequences, vanish whole: none of
// their characters may read as Escape or as a menu letter.
TEST(KeyDecoder, UnknownAndCutOffSequencesVanish) {
  // A control character breaks off a sequence and still counts as a key, as \x01 does here. A
  // number too large for 64 bits is swallowed with its sequence. In ESC [x~ the x already ends the
  // sequence, so the "~" is an ordinary key.
  expectAll({
      {U"\033[99~", {}},     {U"\033[E", {}},       {U"\033[200~", {}},   {U"\033[?1;2c", {}},
      {U"\033[1;5", {}},     {U"\033[", {}},         {U"\033O", {}},       {U"\033[[", {}},
      {U"\033[>0;1q", {}},   {U"\033Oj", {}},        {U"\033!", {}},       {U"\033[15;2", {}},
      {U"\033[12\x01", {"\x01"}},
      {U"\033[99999999999999999999~a", {"a"}},
      {U"\033[ ~b", {"b"}},
      {U"\033[x~", {"~"}},
  });
}

TEST(KeyDecoder, TypedCharactersBecomeCodePage437) {
  expectAll({
      {U"é", {"\x82"}}, {U"ß", {"\xE1"}}, {U"Ç", {"\x80"}}, {U"½", {"\xAB"}}, {U"│", {"\xB3"}},
      {U"€", {}},       {U"😀x", {"x"}},  {U"ü!", {"\x81", "!"}},
  });
}

// The glyphs code page 437 draws for its control codes (← for 27, ⌂ for 127...)
// typed as characters are no keys: "←" must not read as Escape, nor "♪" as Enter.
TEST(KeyDecoder, GlyphsOfControlCodesAreNoKeys) {
  expectAll({
      {U"←", {}}, {U"♪", {}}, {U"⌂", {}}, {U"☺a", {"a"}}, {U"→↑↓", {}}, {U"◘\b", {"\b"}},
  });
}

// The kf numbers run in twelves: plain, Shift from 13, Ctrl from 25, Ctrl+Shift from 37, Alt from
// 49, Alt+Shift from 61. So kf38 is the second of its group and reads as Ctrl+F2, 0x5F. This
// differs from the VT220 sequences: kf13 is Shift+F1, while ESC [25~ is Shift+F3.
TEST(KeyDecoder, TerminfoCapabilities) {
  static const struct { const char* name; std::string key; } cases[] = {
      {"kf1", ext(0x3B)},   {"kf2", ext(0x3C)},   {"kf10", ext(0x44)},  {"kf11", ext(0x85)},
      {"kf12", ext(0x86)},  {"kf13", ext(0x54)},  {"kf14", ext(0x55)},  {"kf22", ext(0x5D)},
      {"kf24", ext(0x88)},  {"kf25", ext(0x5E)},  {"kf26", ext(0x5F)},  {"kf34", ext(0x67)},
      {"kf35", ext(0x89)},  {"kf38", ext(0x5F)},  {"kf49", ext(0x68)},  {"kf50", ext(0x69)},
      {"kf58", ext(0x71)},  {"kf60", ext(0x8C)},  {"kf62", ext(0x69)},  {"kcuu1", ext(0x48)},
      {"kcud1", ext(0x50)}, {"kcub1", ext(0x4B)}, {"kcuf1", ext(0x4D)}, {"khome", ext(0x47)},
      {"kend", ext(0x4F)},  {"kpp", ext(0x49)},   {"knp", ext(0x51)},   {"kich1", ext(0x52)},
      {"kdch1", ext(0x53)}, {"kri", ext(0x48)},   {"kLFT", ext(0x4B)},  {"kUP5", ext(0x8D)},
      {"kDN5", ext(0x91)},  {"kLFT5", ext(0x73)}, {"kRIT5", ext(0x74)}, {"kUP3", ext(0x98)},
      {"kHOM5", ext(0x77)}, {"kEND3", ext(0x9F)}, {"kPRV5", ext(0x84)}, {"kNXT3", ext(0xA1)},
      {"kIC5", ext(0x92)},  {"kDC3", ext(0xA3)},  {"kbs", "\b"},        {"kent", "\r"},
      {"kcbt", ext(0x0F)},  {"kf64", ""},         {"kUP2", ""},         {"kmous", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(keyOfCapability(c.name), c.key) << c.name;
  // Each listed name must have a key, since an empty string is the answer for a name without one.
  for (const auto& name : keyCapabilities()) EXPECT_FALSE(keyOfCapability(name).empty()) << name;
}

// Every modified F1, F2 and F10 a terminal can send is a hot key.
TEST(KeyDecoder, ModifiedHotKeysStayHotKeys) {
  // The xterm modifier is 1 plus a sum of Shift 1, Alt 2 and Ctrl 4, so 1 to 8 covers each
  // combination of the three.
  for (int mod = 1; mod <= 8; ++mod) {
    for (const auto& [seq, hot] : {std::pair{U"P", HotKey::F1}, {U"Q", HotKey::F2}}) {
      const std::u32string in = U"\033[1;" + std::u32string(1, U'0' + mod) + seq;
      const auto keys = decode(in);
      ASSERT_EQ(keys.size(), 1u) << mod;
      EXPECT_EQ(hotKeyOf(keys[0]), hot) << mod;
    }
    const auto keys = decode(U"\033[21;" + std::u32string(1, U'0' + mod) + U"~");
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(hotKeyOf(keys[0]), HotKey::F10) << mod;
  }
}

}  // namespace
}  // namespace cw
