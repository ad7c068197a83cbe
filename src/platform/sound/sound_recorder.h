// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Writes everything the generator plays to a sound file (WAV, FLAC, OGG or MP3
// by its extension), rendered from the schedule itself: exact to the sample, whatever
// the device does.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/notices.h"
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

class SoundRecorder final : public SoundOutput {
 public:
  // Throws std::runtime_error with a clear message when the file cannot be written.
  // The recording ends at sampleLimit samples, or at recordingSampleLimit of
  // its type when 0 (a WAV file at 4 GiB, 12 hours of 48 kHz).
  SoundRecorder(const std::string& path, std::uint32_t rate = 48000, double edgeMs = 2.0, double gain = 1.0,
                std::uint64_t sampleLimit = 0);
  ~SoundRecorder() override;
  SoundRecorder(const SoundRecorder&) = delete;
  SoundRecorder& operator=(const SoundRecorder&) = delete;

  void play(const ScheduledSound& sound) override;
  void cut(Periods at) override;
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
