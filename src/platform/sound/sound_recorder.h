// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Writes everything the generator plays to a sound file (WAV, FLAC, OGG or MP3
// by its extension), rendered from the schedule itself: exact to the sample, whatever
// the device does.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/notices.h"
#include "platform/sound/renderer.h"
#include "platform/sound/sound_output.h"

namespace cw {

enum class RecordingType { Wav, Flac, Ogg, Mp3 };

// The names a recording may have, for messages.
inline constexpr std::string_view kRecordingNames = ".wav, .flac, .ogg or .mp3";

// The file type a recording named `path` is written as, from the extension of
// its last path component in any case (.oga is OGG); none for a name that is
// no recording type.
std::optional<RecordingType> recordingTypeOf(std::string_view path);

// The samples a recording of the type holds at the most, 16-bit mono: past
// them the recording stops. A WAV header counts the file's bytes in 32 bits;
// the other types have no such limit (~0).
std::uint64_t recordingSampleLimit(RecordingType type);

// True for the types whose encoder takes a VBR quality (OGG, MP3).
bool recordingTakesQuality(RecordingType type);

// True for the types whose tags libsndfile takes only before the first sample
// (FLAC, OGG, MP3); a WAV file's are written when it closes, after its samples,
// so that they can tell what only the end knows.
bool recordingTagsComeFirst(RecordingType type);

// What a recording says of itself where its type keeps it: WAV's INFO list,
// FLAC's and OGG's comments, MP3's ID3 tag. Empty ones are left out.
struct RecordingTags {
  std::string title;
  std::string artist;
  std::string date;
  std::string comment;
  std::string software;
};

struct RecordingSettings {
  RenderSettings render;
  // The recording ends at this many samples, or at recordingSampleLimit of its
  // type when 0 (a WAV file at 4 GiB, 12 hours of 48 kHz).
  std::uint64_t sampleLimit = 0;
  // libsndfile's VBR quality, 0 (smallest, fastest) to 1, for the types that
  // take one; none leaves the encoder's own default.
  std::optional<double> quality;
  RecordingTags tags;
  // Where the tags are written at the close (WAV): the comment then, in place
  // of tags.comment. A file that stopped early, or holds no sample, has no tags.
  std::function<std::string()> commentAtClose;
  // A recording that is no file (a FIFO, a pipe) is passed on to its reader
  // by a thread of its own, never waited for: a reader that takes nothing for
  // `stallLimit` stops the recording, and the station goes on. 0: the writes
  // wait for the reader (a render has all the time it needs).
  std::chrono::milliseconds stallLimit{0};
};

class SoundRecorder final : public SoundOutput {
 public:
  // Throws std::runtime_error with a clear message when the file cannot be written.
  SoundRecorder(const std::string& path, const RecordingSettings& settings);
  SoundRecorder(const std::string& path, std::uint32_t rate = 48000, double edgeMs = 2.0, double gain = 1.0,
                std::uint64_t sampleLimit = 0);
  ~SoundRecorder() override;
  SoundRecorder(const SoundRecorder&) = delete;
  SoundRecorder& operator=(const SoundRecorder&) = delete;

  void play(const ScheduledSound& sound) override;
  void cut(Periods at) override;
  void settle(Periods at) override;
  void finish(Periods at) override;

  std::uint64_t samplesWritten() const;
  // True when the file stopped taking samples (a full disk, its limit): the
  // recording ends there, whole and readable, and the station goes on.
  bool failed() const;
  // Where the moment it stops is said, once, as a machine notice.
  void tellStopTo(Notices& notices);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace cw
