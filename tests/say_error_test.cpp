// SPDX-License-Identifier: GPL-3.0-or-later
// The one way the program says a problem: the line, named after the program.
#include "platform/process/say_error.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace cw {
namespace {

TEST(SayError, OneLineNamedAfterTheProgram) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  sayError(std::string_view("a line\0with a NUL", 17), f);
  sayError("", f);
  std::rewind(f);
  char buf[128] = {};
  const std::size_t n = std::fread(buf, 1, sizeof buf, f);
  std::fclose(f);
  const std::string said(buf, n);
  EXPECT_EQ(said, std::string("cwstation: a line\0with a NUL\ncwstation: \n", 41)) << said;
}

// Every part of the program says its problems through it: no other source
// writes the program's name in front of a line.
TEST(SayError, NoOtherSourceWritesTheProgramsName) {
  const std::filesystem::path src = std::filesystem::path(CWSTATION_SOURCE_DIR) / "src";
  for (const auto& entry : std::filesystem::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file() || entry.path().stem() == "say_error") continue;
    const auto ext = entry.path().extension();
    if (ext != ".cpp" && ext != ".h") continue;
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    for (std::size_t at = s.find("\"cwstation: "); at != std::string::npos; at = s.find("\"cwstation: ", at + 1)) {
      ADD_FAILURE() << entry.path() << ": " << s.substr(at, s.find('\n', at) - at);
    }
  }
}

}  // namespace
}  // namespace cw
