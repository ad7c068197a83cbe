#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "station/id_field.h"

namespace cw::test {
namespace {

using namespace std::string_literals;

struct FieldCase {
  const char* name;
  std::string bytes;
  std::optional<std::string> field;
  bool failAtEnd = false;  // a read error where the physical end would be
};

void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.name; }

class IdField : public ::testing::TestWithParam<FieldCase> {};

TEST_P(IdField, FirstFieldByTheRules) {
  const FieldCase& c = GetParam();
  StringReader in(c.bytes, c.failAtEnd);
  EXPECT_EQ(readIdField(in), c.field);
}

const std::optional<std::string> kNone;

INSTANTIATE_TEST_SUITE_P(
    Files, IdField,
    ::testing::Values(
        FieldCase{"EditorLine", "\"TEST BEACON, DE\"\r\n", "TEST BEACON, DE"},
        FieldCase{"UnquotedEndsAtComma", "TEST BEACON, DE\r\n", "TEST BEACON"},
        FieldCase{"UnquotedEndsAtCr", "DE N0CALL BEACON\r\nSECOND\r\n", "DE N0CALL BEACON"},
        FieldCase{"EmptyFirstLine", "\r\n\"LATER\"\r\n", ""},
        FieldCase{"EmptyQuotes", "\"\"\r\n", ""},
        FieldCase{"LeadingLfReadsSecondLine", "\nSECOND LINE\r\n", "SECOND LINE"},
        FieldCase{"CrAfterLfEndsNothing", "AB\n\rCD\r\n", "ABCD"},
        FieldCase{"LfAloneThenCrLf", "\n\r\nABC", "ABC"},
        FieldCase{"UnquotedTrim", "   \t  AB  C   \r\n", "AB  C"},
        FieldCase{"TrailingTabKept", "AB\t \r\n", "AB\t"},
        FieldCase{"QuotedKeepsBlanksAndLineEnds", "  \"  A,B\r\nC  \"rest", "  A,B\r\nC  "},
        FieldCase{"QuotedUnclosedTakesTheRest", "\"AB\r\nCD\r\n", "AB\r\nCD\r\n"},
        FieldCase{"QuoteInsideUnquotedIsText", "AB\"C\"\r\n", "AB\"C\""},
        FieldCase{"NulDroppedQuoted", "\"A\0B\"\r\n"s, "AB"},
        FieldCase{"NulDroppedUnquoted", "A\0B\0\r\n"s, "AB"},
        FieldCase{"CtrlZEndsQuoted", "\"AB\x1A" "CD\"", "AB"},
        FieldCase{"CtrlZEndsUnquoted", "AB\x1A" "CD\r\n", "AB"},
        FieldCase{"CtrlZFirst", "\x1A\"AB\"", kNone},
        FieldCase{"Empty", "", kNone},
        FieldCase{"OnlySpaces", "     ", kNone},
        FieldCase{"SpacesThenCtrlZ", "  \x1A" "AB", kNone},
        FieldCase{"LongField", "\"" + std::string(5000, 'K') + "\"", std::string(5000, 'K')},
        FieldCase{"ErrorInsideField", "\"ABC", kNone, true},
        FieldCase{"ErrorAfterClosedField", "\"ABC\"", "ABC", true},
        FieldCase{"ErrorBeforeField", "   ", kNone, true}));

}  // namespace
}  // namespace cw::test
