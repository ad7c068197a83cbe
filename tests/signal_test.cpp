// SPDX-License-Identifier: GPL-3.0-or-later
// The program's own renders, read back from their files: the waveform that
// reaches a transmitter, and the tags of practice files.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace cw {
namespace {

namespace fs = std::filesystem;

// True where the program built runs on this machine (not so when it was built
// for another and runs here under an emulator).
bool programRuns() {
  static const bool runs = std::system("'" CWSTATION_BINARY "' --version > /dev/null 2>&1") == 0;
  return runs;
}

#define SKIP_UNLESS_PROGRAM_RUNS() \
  if (!programRuns()) GTEST_SKIP() << CWSTATION_BINARY " does not run on this machine"

struct Station {
  fs::path dir;
  Station() {
    char name[] = "/tmp/cwstation-signal-XXXXXX";
    dir = ::mkdtemp(name);
    EXPECT_EQ(std::system(("'" CWSTATION_BINARY "' --init '" + dir.string() + "' > /dev/null").c_str()), 0);
    std::ofstream(dir / "IDERDAT.DAT", std::ios::binary) << "\"VVV DE LA1SIG\"\r\n";
  }
  ~Station() { fs::remove_all(dir); }
  // Renders `seconds` of the beacon to `file` with `options`; its transcript.
  std::string render(const std::string& options, int seconds, const std::string& file) const {
    const std::string cmd = "cd '" + dir.string() + "' && '" CWSTATION_BINARY "' --unattended --offline " +
                            std::to_string(seconds) + " " + options + " --record " + file + " > transcript.txt";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::ifstream in(dir / "transcript.txt");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

std::vector<double> samplesOf(const fs::path& path) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) return {};
  std::vector<double> x(static_cast<std::size_t>(info.frames));
  sf_read_double(f, x.data(), info.frames);
  sf_close(f);
  return x;
}

// The amplitude at hz of x[a, b) under a Blackman-Harris window, whose
// sidelobes (-92 dB) keep the fundamental out of the harmonics' bins.
double amplitudeAt(const std::vector<double>& x, std::size_t a, std::size_t b, double hz, double rate) {
  const double w = 2.0 * std::numbers::pi * hz / rate;
  double re = 0, im = 0;
  const double n = double(b - a);
  for (std::size_t i = a; i < b; ++i) {
    const double t = 2.0 * std::numbers::pi * double(i - a) / n;
    const double win = 0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
    re += x[i] * win * std::cos(w * double(i));
    im += x[i] * win * std::sin(w * double(i));
  }
  return std::hypot(re, im);
}

// The worst of the 2nd to 5th harmonics of the start-up's first note (880 Hz),
// in dB against its fundamental, over the steady part of the note.
double worstHarmonicDb(const std::vector<double>& x) {
  const std::size_t a = 48000 * 3 / 100, b = 48000 * 25 / 100;
  const double fundamental = amplitudeAt(x, a, b, 880, 48000);
  double worst = -300;
  for (int k = 2; k <= 5; ++k) worst = std::max(worst, 20 * std::log10(amplitudeAt(x, a, b, 880.0 * k, 48000) / fundamental));
  return worst;
}

// A square wave where a sine is asked for puts its third harmonic at -9.5 dBc
// into the transmitter; the sine's own stand below -90 dBc here.
TEST(Signal, SineRenderHasNoHarmonicsOnTheAir) {
  SKIP_UNLESS_PROGRAM_RUNS();
  Station st;
  st.render("--waveform sine --edge-ms 5", 2, "sine.wav");
  st.render("--edge-ms 5", 2, "square.wav");
  const auto sine = samplesOf(st.dir / "sine.wav");
  const auto square = samplesOf(st.dir / "square.wav");
  ASSERT_GT(sine.size(), 48000u);
  ASSERT_GT(square.size(), 48000u);
  EXPECT_LT(worstHarmonicDb(sine), -50.0);
  EXPECT_NEAR(worstHarmonicDb(square), -9.5, 1.0);
}

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

std::string tag(SNDFILE* f, int kind) {
  const char* s = sf_get_string(f, kind);
  return s ? s : "";
}

std::string dateToday() {
  char buf[16];
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &local);
  return buf;
}

TEST(Signal, PracticeFilesCarryTheirTagsInEveryType) {
  SKIP_UNLESS_PROGRAM_RUNS();
  Station st;
  for (const char* name : {"p.wav", "p.flac", "p.ogg", "p.mp3"}) {
    SCOPED_TRACE(name);
    const std::string before = dateToday();
    const std::string transcript = st.render("--tone 700 --pc-timing 40 --waveform sine --title 'Week 3: QSOs'", 240, name);
    const std::string after = dateToday();
    SF_INFO info{};
    SNDFILE* f = sf_open((st.dir / name).c_str(), SFM_READ, &info);
    if (!f && std::string(name) == "p.mp3") continue;  // where libsndfile has no MP3
    ASSERT_NE(f, nullptr);
    const int ids = count(transcript, "VVV DE LA1SIG  -  ");
    const int qsos = count(transcript, " WPM QSO\n");
    ASSERT_GE(ids, 1);
    ASSERT_GE(qsos, 1);
    EXPECT_EQ(tag(f, SF_STR_TITLE), "Week 3: QSOs");
    EXPECT_EQ(tag(f, SF_STR_ARTIST), "VVV DE LA1SIG");
    const std::string date = tag(f, SF_STR_DATE);
    EXPECT_TRUE(date == before || date == after) << date;
    EXPECT_EQ(tag(f, SF_STR_COMMENT), "tone 700 Hz, PC Timing 40, sine wave, 2 ms edges; " + std::to_string(ids) +
                                          (ids == 1 ? " ID, " : " IDs, ") + std::to_string(qsos) +
                                          (qsos == 1 ? " QSO" : " QSOs"));
    // MP3's software tag is LAME's own; the program's name goes into its encoder frame.
    if (std::string(name) != "p.mp3") {
      EXPECT_EQ(tag(f, SF_STR_SOFTWARE).rfind("cwstation " CWSTATION_VERSION, 0), 0u);
    }
    sf_close(f);
  }
  // The default title says how much station time the file holds.
  st.render("", 90, "d.flac");
  SF_INFO info{};
  SNDFILE* f = sf_open((st.dir / "d.flac").c_str(), SFM_READ, &info);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(tag(f, SF_STR_TITLE), "Morse practice, 0:01:30");
  EXPECT_EQ(tag(f, SF_STR_COMMENT).rfind("tone 1000 Hz, PC Timing 50, square wave, 2 ms edges; ", 0), 0u);
  sf_close(f);
}

// A lower quality makes a smaller file of the same station time.
TEST(Signal, QualityChoosesTheSizeOfLossyFiles) {
  SKIP_UNLESS_PROGRAM_RUNS();
  Station st;
  for (const char* ext : {"ogg", "mp3"}) {
    SCOPED_TRACE(ext);
    st.render("--quality 0", 60, std::string("small.") + ext);
    st.render("--quality 1", 60, std::string("large.") + ext);
    if (!fs::exists(st.dir / (std::string("small.") + ext))) continue;
    EXPECT_LT(fs::file_size(st.dir / (std::string("small.") + ext)) * 2,
              fs::file_size(st.dir / (std::string("large.") + ext)));
  }
}

}  // namespace
}  // namespace cw
