#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "console/transcript.h"

namespace cw {
namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct TempPath {
  TempPath() {
    char tmpl[] = "/tmp/cwstation-log-XXXXXX";
    const int fd = mkstemp(tmpl);
    close(fd);
    path = tmpl;
    std::remove(tmpl);  // the log must create it
  }
  ~TempPath() { std::remove(path.c_str()); }
  std::string path;
};

class TranscriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
  }
};

constexpr std::time_t kNewYearsEve = 1798675200 + 23 * 3600;  // 2026-12-31 23:00:00 UTC

TEST_F(TranscriptTest, IsoDate) {
  EXPECT_EQ(isoDate(kNewYearsEve), "2026-12-31");
  EXPECT_EQ(isoDate(kNewYearsEve + 3600), "2027-01-01");
  EXPECT_EQ(isoDate(0), "1970-01-01");
}

TEST_F(TranscriptTest, LogIsCreatedThenAppendedAcrossOpensWithDates) {
  TempPath log;
  {
    Transcript t;
    t.now = [] { return kNewYearsEve; };
    ASSERT_EQ(openTranscriptLog(t, log.path), "");
    EXPECT_EQ(writeTranscriptLine(t, "DE TEST  -  23:00:00"), "");
    EXPECT_EQ(writeTranscriptLine(t, ""), "");
    // Flushed per line: a reader sees it while the station still runs.
    EXPECT_EQ(slurp(log.path), "2026-12-31 DE TEST  -  23:00:00\n");
  }
  {
    Transcript t;
    t.now = [] { return kNewYearsEve + 3600; };
    ASSERT_EQ(openTranscriptLog(t, log.path), "");
    writeTranscriptLine(t, "13 WPM QSO");
  }
  EXPECT_EQ(slurp(log.path), "2026-12-31 DE TEST  -  23:00:00\n2027-01-01 13 WPM QSO\n");
}

TEST_F(TranscriptTest, OutputGetsEveryLineAsItIsWithoutDates) {
  char* buf = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&buf, &size);
  ASSERT_NE(out, nullptr);
  {
    Transcript t;
    t.out = out;
    writeTranscriptLine(t, "12:00:00");
    writeTranscriptLine(t, "");
    writeTranscriptLine(t, "CQ CQ \xE2\x96\x88");  // UTF-8 passes unchanged
    EXPECT_EQ(std::string(buf, size), "12:00:00\n\nCQ CQ \xE2\x96\x88\n");
  }
  std::fclose(out);
  std::free(buf);
}

TEST_F(TranscriptTest, UnopenableLogIsAClearError) {
  Transcript t;
  const std::string why = openTranscriptLog(t, "/nonexistent-dir/x.log");
  EXPECT_NE(why.find("/nonexistent-dir/x.log"), std::string::npos) << why;
  EXPECT_NE(openTranscriptLog(t, "/tmp"), "");  // a directory
  EXPECT_FALSE(t.log);
}

TEST_F(TranscriptTest, FullDiskIsReportedOnceAndTheStationGoesOn) {
  Transcript t;
  ASSERT_EQ(openTranscriptLog(t, "/dev/full"), "");
  const std::string first = writeTranscriptLine(t, "DE TEST");
  EXPECT_NE(first.find("/dev/full"), std::string::npos) << first;
  EXPECT_EQ(writeTranscriptLine(t, "DE TEST"), "");
}

TEST(TranscriptUtf8, ScreenBytesAsTheScreenDrawsThem) {
  const struct { std::string cp437; std::string utf8; } cases[] = {
      {"DE TEST  -  12:00:00", "DE TEST  -  12:00:00"},  // ASCII unchanged
      {std::string("A\0B", 3), "A B"},                      // NUL is drawn blank
      {"\x0A", "\xE2\x97\x99"},                          // a line feed in a QSO text: its picture
      {"\xC4\xC4\xD9", "\xE2\x94\x80\xE2\x94\x80\xE2\x94\x98"},  // box drawing
      {"\x81", "\xC3\xBC"},                               // u umlaut, two bytes
  };
  for (const auto& c : cases) EXPECT_EQ(utf8OfCp437(c.cp437), c.utf8);
}

}  // namespace
}  // namespace cw
