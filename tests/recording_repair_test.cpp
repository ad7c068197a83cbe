// SPDX-License-Identifier: GPL-3.0-or-later
// Recordings cut anywhere by a write that failed, made whole up to their last
// complete frame or page; a whole one is left as it is, byte for byte.
#include "platform/sound/recording_repair.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/sound/sound_recorder.h"
#include "support/disk.h"

namespace cw::test {
namespace {

// Tones that change every few periods, closed whole.
std::optional<std::string> wholeRecording(const TempDir& dir, const std::string& name, double seconds = 3) {
  const std::string path = dir / name;
  try {
    SoundRecorder rec(path, 48000, 2.0, 0.5);
    Periods p = 0;
    for (int i = 0; p < periodsOfSeconds(seconds); ++i, p += 7) rec.play({p, 7, static_cast<std::int16_t>(300 + (i * 397) % 2500)});
    rec.finish(p);
  } catch (const std::runtime_error&) {
    return std::nullopt;  // MP3 only where libsndfile writes it
  }
  return path;
}

struct Read {
  sf_count_t counted = -1;  // what the header says
  sf_count_t read = 0;      // what a decoder reads
  int error = SF_ERR_NO_ERROR;
};

Read readBack(const std::string& path) {
  Read r;
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) return r;
  r.counted = info.frames;
  std::vector<std::int16_t> block(4096);
  sf_count_t n = 0;
  while ((n = sf_read_short(f, block.data(), static_cast<sf_count_t>(block.size()))) > 0) r.read += n;
  r.error = sf_error(f);
  sf_close(f);
  return r;
}

using Repair = bool (*)(const std::string&);

TEST(RecordingRepair, AFileCutAnywhereReadsToItsLastWholeFrame) {
  TempDir dir;
  const struct {
    const char* name;
    Repair repair;
    double seconds;
  } types[] = {{"r.flac", repairCutFlac, 3},
               {"r.mp3", repairCutMp3, 3},
               {"r.ogg", repairCutOgg, 3},
               // Long enough that only its tail is walked.
               {"long.flac", repairCutFlac, 150}};
  for (const auto& t : types) {
    SCOPED_TRACE(t.name);
    const auto whole = wholeRecording(dir, t.name, t.seconds);
    if (!whole) {
      EXPECT_EQ(std::string(t.name), "r.mp3");
      continue;
    }
    const std::string bytes = readFile(*whole);
    const Read all = readBack(*whole);
    ASSERT_GT(all.read, 48000 * 2);
    if (t.seconds > 100) {
      ASSERT_GT(bytes.size(), 8u << 20) << "too short to be walked from its tail";
    }
    // Cut in a frame's middle, its checksum, its header, right after it, and
    // a byte or two from the end.
    for (const std::size_t keep : {bytes.size() - 1, bytes.size() - 2, bytes.size() - 3, bytes.size() - 17,
                                   bytes.size() - 500, bytes.size() * 2 / 3, bytes.size() / 2 + 1, bytes.size() / 3}) {
      SCOPED_TRACE(keep);
      const std::string cut = dir / ("cut-" + std::string(t.name));
      writeFile(cut, bytes.substr(0, keep));
      EXPECT_TRUE(t.repair(cut));
      const Read r = readBack(cut);
      EXPECT_EQ(r.error, SF_ERR_NO_ERROR);
      EXPECT_EQ(r.read, r.counted);
      // No more lost than its last frame or page, well under a second here.
      EXPECT_GT(r.read, all.read * static_cast<sf_count_t>(keep) / static_cast<sf_count_t>(bytes.size()) - 48000);
      EXPECT_LE(r.read, all.read);
    }
  }
}

TEST(RecordingRepair, AWholeFlacFileIsLeftAsItIs) {
  TempDir dir;
  const auto whole = wholeRecording(dir, "whole.flac");
  ASSERT_TRUE(whole);
  const std::string before = readFile(*whole);
  EXPECT_TRUE(repairCutFlac(*whole));
  EXPECT_EQ(readFile(*whole), before);  // its MD5 signature and all
}

TEST(RecordingRepair, WhatIsNoStreamOfItsTypeIsLeftAlone) {
  TempDir dir;
  writeFile(dir / "text", "no sound at all\n");
  for (Repair repair : {repairCutFlac, repairCutMp3, repairCutOgg}) {
    EXPECT_FALSE(repair(dir / "text"));
    EXPECT_FALSE(repair(dir / "missing"));
  }
  EXPECT_EQ(readFile(dir / "text"), "no sound at all\n");
}

}  // namespace
}  // namespace cw::test
