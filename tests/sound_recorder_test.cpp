// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sound/sound_recorder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/sound/renderer.h"
#include "platform/sound/tone_queue.h"
#include "support/disk.h"
#include "support/sim_session.h"

namespace cw {
namespace {

namespace fs = std::filesystem;

struct TempDir {
  fs::path path;
  TempDir() {
    char name[] = "/tmp/cwstation-rec-XXXXXX";
    path = ::mkdtemp(name);
  }
  ~TempDir() { fs::remove_all(path); }
};

struct Sound {
  int rate = 0;
  std::vector<std::int16_t> samples;
};

Sound readSound(const fs::path& path) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) throw std::runtime_error("cannot read " + path.string());
  EXPECT_EQ(info.channels, 1);
  Sound s;
  s.rate = info.samplerate;
  s.samples.resize(static_cast<std::size_t>(info.frames));
  EXPECT_EQ(sf_read_short(f, s.samples.data(), info.frames), info.frames);
  sf_close(f);
  return s;
}

// Frequency from the zero crossings over whole cycles inside [a, b).
double frequencyOf(const Sound& s, std::uint64_t a, std::uint64_t b) {
  std::uint64_t first = 0, last = 0;
  int crossings = 0;
  for (std::uint64_t i = a + 1; i < b; ++i) {
    if ((s.samples[i - 1] < 0) == (s.samples[i] < 0)) continue;
    if (crossings == 0) first = i;
    last = i;
    ++crossings;
  }
  if (crossings < 3) return 0;
  return (crossings - 1) / 2.0 * s.rate / double(last - first);
}

bool silentIn(const Sound& s, std::uint64_t a, std::uint64_t b) {
  for (std::uint64_t i = a; i < b; ++i) if (s.samples[i] != 0) return false;
  return true;
}

TEST(SoundRecorder, RecordsTheStartUpSignatureSampleExact) {
  TempDir dir;
  const fs::path wav = dir.path / "start.wav";
  test::SimSession s;
  Periods finishedAt = 0;
  {
    SoundRecorder rec(wav.string(), 48000, 0.0, 0.5);  // hard edges show every boundary
    s.platform.sound.addOutput(rec);
    s.terminal.type(test::ticks(150), std::string(1, '\x1b'));
    ASSERT_EQ(s.run(), 0);
    ASSERT_TRUE(s.sound.finished);
    finishedAt = s.sound.finishedAt;
    EXPECT_EQ(rec.samplesWritten(), sampleAt(finishedAt, 48000));
  }
  const Sound got = readSound(wav);
  ASSERT_EQ(got.rate, 48000);
  ASSERT_EQ(got.samples.size(), sampleAt(finishedAt, 48000));

  const struct { int hz; float ticks; } notes[] = {{880, 5}, {988, 5}, {784, 8}, {392, 8}, {587, 15}};
  Periods at = 0;
  for (const auto& n : notes) {
    SCOPED_TRACE(testing::Message() << n.hz << " Hz");
    const Periods end = at + soundLength(n.ticks);
    const std::uint64_t a = sampleAt(at, 48000), b = sampleAt(end, 48000);
    EXPECT_NEAR(frequencyOf(got, a, b), n.hz, n.hz * 0.005);
    EXPECT_NE(got.samples[a + 1], 0) << "the note starts at its first sample";
    EXPECT_NE(got.samples[b - 1], 0) << "the note lasts to its last sample";
    EXPECT_EQ(got.samples[a], 0) << "a tone starts from zero";
    at = end;
  }
  EXPECT_EQ(at, 1353u) << "five notes of 165, 165, 264, 264 and 495 periods";
  const Periods pausesEnd = at + 10 * soundLength(5.0f);
  EXPECT_TRUE(silentIn(got, sampleAt(at, 48000), sampleAt(pausesEnd, 48000))) << "the ten pauses";
  EXPECT_TRUE(silentIn(got, sampleAt(pausesEnd, 48000), got.samples.size())) << "the menu";
  EXPECT_GT(finishedAt, pausesEnd);
}

// The file is the schedule rendered, whatever the order of plays, cuts, what is
// settled and the finish, and however many sounds come before the file is
// written: a tone sounding where it was settled keeps its fall for a cut.
TEST(SoundRecorder, FileHoldsTheScheduleAsCut) {
  TempDir dir;
  const std::uint32_t rate = 44100;
  std::vector<ScheduledSound> expected;
  SoundRecorder rec((dir.path / "cut.flac").string(), rate, 2.0, 0.8);
  Periods t = 0;
  for (int i = 0; i < 40; ++i) {  // noise bursts and Morse, with gaps
    const ScheduledSound s{t + (i % 7 == 0 ? 20u : 0u), static_cast<std::uint32_t>(5 + (i * 37) % 90),
                           static_cast<std::int16_t>(i % 3 == 0 ? silenceHz : 37 + (i * 613) % 4000)};
    rec.play(s);
    expected.push_back(s);
    // Settled as the station settles it: no cut comes before the sound
    // before last, and the file takes what lies before it.
    if (expected.size() >= 2) rec.settle(expected[expected.size() - 2].start + 1);
    t = s.start + s.length;
    if (i == 25) {  // a cut inside the sound before last: the last one goes
      const Periods at = expected[expected.size() - 2].start + 3;
      rec.cut(at);
      cutSounds(expected, at);
      t = at;
    }
  }
  rec.cut(t - 2);
  cutSounds(expected, t - 2);
  rec.finish(t + 100);
  EXPECT_FALSE(rec.failed());

  const Sound got = readSound(dir.path / "cut.flac");
  ASSERT_EQ(got.samples.size(), sampleAt(t + 100, rate));
  const Renderer r = makeRenderer({rate, 2.0, 0.8});
  std::vector<float> f(got.samples.size());
  renderSounds(r, expected, 0, f);
  std::vector<std::int16_t> want(f.size());
  toInt16(f, want);
  for (std::size_t i = 0; i < want.size(); ++i) ASSERT_EQ(got.samples[i], want[i]) << "sample " << i;
}

TEST(SoundRecorder, WithoutFinishKeepsEverySoundHandedOver) {
  TempDir dir;
  const fs::path wav = dir.path / "open.wav";
  {
    SoundRecorder rec(wav.string(), 48000);
    for (Periods p = 0; p < 10 * 50; p += 50) rec.play({p, 50, 700});
  }
  EXPECT_EQ(readSound(wav).samples.size(), sampleAt(500, 48000));
}

// Lossy files cannot be sample exact, but hold the tone at its pitch and length.
TEST(SoundRecorder, WritesLossyFilesByTheirExtension) {
  TempDir dir;
  for (const char* name : {"tone.ogg", "tone.mp3"}) {
    SCOPED_TRACE(name);
    const fs::path path = dir.path / name;
    try {
      SoundRecorder rec(path.string(), 48000, 2.0, 0.5);
      rec.play({0, 583, 700});  // a second
      rec.finish(583 + 60);
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(name), "tone.ogg") << e.what();  // MP3 only where libsndfile has it
      continue;
    }
    const Sound got = readSound(path);
    ASSERT_EQ(got.rate, 48000);
    EXPECT_NEAR(double(got.samples.size()), double(sampleAt(643, 48000)), 48000 * 0.06);
    EXPECT_NEAR(frequencyOf(got, 4800, 43200), 700, 7);
  }
}

// A file at its limit is closed whole: its header tells every sample it holds.
// The moment it stops is said once.
TEST(SoundRecorder, EndsAtItsLimitWithAWholeFileAndSaysSo) {
  TempDir dir;
  const fs::path wav = dir.path / "full.wav";
  const std::uint64_t limit = 30000;
  Notices notices;
  SoundRecorder rec(wav.string(), 48000, 2.0, 0.5, limit);
  rec.tellStopTo(notices);
  Periods p = 0;
  // Written as the station settles what it played.
  for (; !rec.failed() && p < 3000; p += 100) {
    rec.play({p, 60, 700});
    rec.settle(p + 100);
  }
  EXPECT_TRUE(rec.failed());
  ASSERT_EQ(notices.pending.size(), 1u);
  EXPECT_EQ(notices.pending.front(), "Recording stopped, its file could not be written: " + wav.string());
  for (; p < 3000; p += 100) rec.play({p, 60, 700});
  EXPECT_EQ(notices.pending.size(), 1u) << "said once";
  rec.finish(3000);
  EXPECT_EQ(rec.samplesWritten(), limit);
  const Sound got = readSound(wav);
  EXPECT_EQ(got.samples.size(), limit);
  EXPECT_NEAR(frequencyOf(got, 0, sampleAt(60, 48000)), 700, 3);
}

TEST(SoundRecorder, RefusesFilesItCannotWrite) {
  TempDir dir;
  const std::string cases[] = {
      (dir.path / "missing" / "x.wav").string(),  // no such directory
      (dir.path / "x.aiff").string(),             // a type it does not write
      (dir.path / "noextension").string(),
  };
  for (const auto& path : cases) {
    try {
      SoundRecorder rec(path);
      ADD_FAILURE() << "no error for " << path;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
  }
}

// A FIFO is written as a file is while a process reads it (a stream, an
// encoder), and refused at once, with why, when none does: the open never
// waits for a reader, which would hold the start and every signal with it.
TEST(SoundRecorder, AFifoWithoutAReaderIsRefusedAtOnce) {
  TempDir dir;
  const fs::path fifo = dir.path / "live.flac";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Were the open to wait for a reader, only this would let it go on.
  std::atomic<bool> done{false}, rescued{false};
  std::thread rescue([&] {
    for (int i = 0; i < 200 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (done) return;
    rescued = true;
    const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ::close(fd);
  });
  std::string refused;
  try {
    SoundRecorder rec(fifo.string());
  } catch (const std::runtime_error& e) {
    refused = e.what();
  }
  done = true;
  rescue.join();
  EXPECT_FALSE(rescued) << "the open waited for a reader";
  EXPECT_EQ(refused, "cannot record to " + fifo.string() + ": no process reads this FIFO");
}

TEST(SoundRecorder, AFifoWithAReaderGetsTheSound) {
  TempDir dir;
  for (const char* name : {"live.flac", "live.wav"}) {
    SCOPED_TRACE(name);
    const fs::path fifo = dir.path / name;
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int in = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(in, 0);
    std::optional<SoundRecorder> rec;
    std::string refused;
    try {
      rec.emplace(fifo.string());
    } catch (const std::runtime_error& e) {
      refused = e.what();
    }
    if (std::string(name) == "live.wav") {
      // A WAV file's header is written last, over its start: libsndfile says so.
      EXPECT_EQ(refused, "cannot record to " + fifo.string() + ": Error : this file format does not support pipe write.");
      ::close(in);
      continue;
    }
    ASSERT_EQ(refused, "");
    // Read from now on, the writer being there, until it closes.
    std::string got;
    std::thread reader([&] {
      ::fcntl(in, F_SETFL, ::fcntl(in, F_GETFL) & ~O_NONBLOCK);
      char buf[65536];
      ssize_t n;
      while ((n = ::read(in, buf, sizeof buf)) > 0) got.append(buf, static_cast<std::size_t>(n));
    });
    for (Periods p = 0; p < 5830; p += 100) rec->play({p, 60, 700});  // ten seconds
    rec->finish(5830);
    rec.reset();
    reader.join();
    ::close(in);
    ASSERT_GT(got.size(), 10000u);
    EXPECT_EQ(got.substr(0, 4), "fLaC");
  }
}

// A file that stops taking bytes in mid-run (a full disk, the file-size limit)
// ends readable up to the cut, whatever its type: its header counts what a
// decoder then reads, to the end and without an error. MP3's encoder writes
// on its own, and its failed writes are seen all the same.
TEST(SoundRecorder, EveryTypeCutByAFullDiskEndsReadableUpToTheCut) {
  for (const char* name : {"cut.wav", "cut.flac", "cut.ogg", "cut.mp3"}) {
    SCOPED_TRACE(name);
    TempDir dir;
    const fs::path path = dir.path / name;
    Notices notices;
    std::uint64_t handedOver = 0;
    {
      std::optional<SoundRecorder> rec;
      try {
        rec.emplace(path.string(), 48000, 2.0, 0.5);
      } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(name), "cut.mp3") << e.what();  // MP3 only where libsndfile has it
        continue;
      }
      rec->tellStopTo(notices);
      test::FileSizeLimit limit(300000);
      // Tones that change every few periods, so that no encoder packs them small.
      Periods p = 0;
      for (int i = 0; !rec->failed() && p < periodsOfSeconds(600); ++i, p += 7) {
        rec->play({p, 7, static_cast<std::int16_t>(300 + (i * 397) % 2500)});
        if (i % 50 == 0) rec->settle(p);
      }
      EXPECT_TRUE(rec->failed());
      handedOver = sampleAt(p, 48000);
      rec->finish(p);
    }
    ASSERT_EQ(notices.pending.size(), 1u);
    EXPECT_EQ(notices.pending.front(), "Recording stopped, its file could not be written: " + path.string());
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    std::vector<std::int16_t> block(4096);
    sf_count_t read = 0, n = 0, loud = 0;
    while ((n = sf_read_short(f, block.data(), static_cast<sf_count_t>(block.size()))) > 0) {
      read += n;
      for (sf_count_t i = 0; i < n; ++i) loud += std::abs(block[static_cast<std::size_t>(i)]) > 1000;
    }
    EXPECT_EQ(sf_error(f), SF_ERR_NO_ERROR) << sf_strerror(f);
    sf_close(f);
    EXPECT_GT(info.frames, 48000) << "the header counts no samples";
    EXPECT_LT(static_cast<std::uint64_t>(info.frames), handedOver);
    EXPECT_EQ(read, info.frames) << "a decoder reads another length than the header says";
    EXPECT_GT(loud, read / 2);
  }
}

}  // namespace
}  // namespace cw

namespace cw {
namespace {

std::string tagOf(const fs::path& path, int kind) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) return "(unreadable)";
  const char* s = sf_get_string(f, kind);
  std::string text = s ? s : "";
  sf_close(f);
  return text;
}

// A WAV file's tags follow its samples, so that its comment can tell what
// only the end of the run knows; the other types' are fixed at the opening.
TEST(SoundRecorder, WavTagsAreWrittenAtTheCloseTheOthersAtTheOpening) {
  TempDir dir;
  for (const char* name : {"late.wav", "early.flac"}) {
    SCOPED_TRACE(name);
    int ids = 0;
    RecordingSettings settings;
    settings.tags = {"Title", "VVV DE TEST", "2026-01-02", "at the opening", "cwstation test"};
    settings.commentAtClose = [&ids] { return "at the close, " + std::to_string(ids) + " IDs"; };
    {
      SoundRecorder rec((dir.path / name).string(), settings);
      rec.play({0, 100, 700});
      ids = 3;
      rec.finish(120);
    }
    const bool wav = std::string(name) == "late.wav";
    EXPECT_EQ(tagOf(dir.path / name, SF_STR_COMMENT), wav ? "at the close, 3 IDs" : "at the opening");
    EXPECT_EQ(tagOf(dir.path / name, SF_STR_TITLE), "Title");
    EXPECT_EQ(tagOf(dir.path / name, SF_STR_ARTIST), "VVV DE TEST");
    EXPECT_EQ(readSound(dir.path / name).samples.size(), sampleAt(120, 48000));
  }
}

// libsndfile miscounts the RIFF size of a WAV file with tags and no sample: such
// a file stays untagged, its header true to its size.
TEST(SoundRecorder, AnEmptyWavFileIsWholeAndUntagged) {
  TempDir dir;
  const fs::path wav = dir.path / "empty.wav";
  RecordingSettings settings;
  settings.tags.title = "Nothing";
  { SoundRecorder rec(wav.string(), settings); }
  std::ifstream in(wav, std::ios::binary);
  char head[8];
  in.read(head, 8);
  const std::uint32_t riff = static_cast<std::uint8_t>(head[4]) | static_cast<std::uint8_t>(head[5]) << 8 |
                             static_cast<std::uint8_t>(head[6]) << 16 | std::uint32_t(static_cast<std::uint8_t>(head[7])) << 24;
  EXPECT_EQ(riff + 8, fs::file_size(wav));
  EXPECT_EQ(tagOf(wav, SF_STR_TITLE), "");
}

}  // namespace
}  // namespace cw
