#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "station/qso_file.h"

namespace cw::test {
namespace {

using namespace std::string_literals;

struct LineCase {
  const char* name;
  std::string bytes;
  std::optional<std::string> line;
  bool failAtEnd = false;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class QsoLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(QsoLine, FirstLineByTheRules) {
  const LineCase& c = GetParam();
  StringReader in(c.bytes, c.failAtEnd);
  EXPECT_EQ(readQsoLine(in), c.line);
}

const std::optional<std::string> kNone;

INSTANTIATE_TEST_SUITE_P(
    Files, QsoLine,
    ::testing::Values(
        LineCase{"CrLfLines", "CQ CQ DE N0AB K\r\nSECOND\r\n", "CQ CQ DE N0AB K"},
        LineCase{"NoLineEnd", "CQ DE N0AB", "CQ DE N0AB"},
        LineCase{"EmptyFirstLine", "\r\nSECOND\r\n", ""},
        LineCase{"LfLinesAreOneText", "AB\nCD\nEF\n", "AB\nCD\nEF\n"},
        LineCase{"CrAfterLfStaysInText", "AB\n\rCD\rEF", "AB\n\rCD"},
        LineCase{"BlanksQuotesCommasKept", "  \"UR RST 599, OK\"  \r\n", "  \"UR RST 599, OK\"  "},
        LineCase{"NulDropped", "A\0B\0\r\n"s, "AB"},
        LineCase{"CtrlZEnds", "AB\x1A" "CD\r\n", "AB"},
        LineCase{"CtrlZFirst", "\x1A" "AB\r\n", kNone},
        LineCase{"Empty", "", kNone},
        LineCase{"OnlyNul", "\0"s, ""},
        LineCase{"LongLine", std::string(70000, 'E') + "\r\n", std::string(70000, 'E')},
        LineCase{"ErrorBeforeLineEnd", "AB", kNone, true},
        LineCase{"ErrorAfterLineEnd", "AB\r\n", "AB", true},
        LineCase{"ErrorAtOnce", "", kNone, true}));

}  // namespace
}  // namespace cw::test
