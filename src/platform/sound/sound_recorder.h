#pragma once
// Writes everything the generator plays to a sound file (WAV, FLAC, OGG or MP3
// by its extension), rendered from the schedule itself: exact to the sample, whatever
// the device does.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/sound/sound_output.h"

namespace cw {

class SoundRecorder final : public SoundOutput {
 public:
  // Throws std::runtime_error with a clear message when the file cannot be written.
  // The recording ends at sampleLimit samples, or where the file type can count
  // no further when 0 (a WAV file at 4 GiB, 12 hours of 48 kHz).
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

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace cw
