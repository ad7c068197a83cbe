// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sound/sound_recorder.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <vector>

#include "platform/sound/renderer.h"

namespace cw {

namespace {

// Sounds kept back from the file: a cut reaches back at most to the sound
// playing when it comes, and the queue rule keeps at most two sounds ahead of that.
constexpr std::size_t kHeldSounds = 4;
constexpr std::size_t kChunk = 16384;

int formatOf(RecordingType type) {
  switch (type) {
    case RecordingType::Wav: return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    case RecordingType::Flac: return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    case RecordingType::Ogg: return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    case RecordingType::Mp3: return SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
  }
  return 0;
}

}  // namespace

std::optional<RecordingType> recordingTypeOf(std::string_view path) {
  const auto slash = path.find_last_of('/');
  const auto dot = path.find_last_of('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return std::nullopt;
  std::string ext(path.substr(dot + 1));
  for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == "wav") return RecordingType::Wav;
  if (ext == "flac") return RecordingType::Flac;
  if (ext == "ogg" || ext == "oga") return RecordingType::Ogg;
  if (ext == "mp3") return RecordingType::Mp3;
  return std::nullopt;
}

std::uint64_t recordingSampleLimit(RecordingType type) {
  // The RIFF and data sizes are 32 bits; room is left for a header larger than
  // the plain 44 bytes, should libsndfile add chunks to it.
  if (type == RecordingType::Wav) return (0xFFFFFFFFull - 4096) / 2;
  return ~std::uint64_t{0};
}

struct SoundRecorder::Impl {
  Renderer renderer;
  SNDFILE* file = nullptr;
  std::vector<ScheduledSound> held;  // not yet wholly written, in time order
  std::uint64_t written = 0;        // samples in the file
  std::uint64_t limit = ~std::uint64_t{0};
  std::string path;
  Notices* notices = nullptr;
  bool finished = false;
  bool failed = false;
  std::vector<float> samples = std::vector<float>(kChunk);
  std::vector<std::int16_t> pcm = std::vector<std::int16_t>(kChunk);

  // Writes the samples up to `end`. A file that stops taking samples (a full
  // disk) ends the recording there; the station itself goes on.
  void writeTo(std::uint64_t end) {
    if (end > limit && file) {
      writeTo(limit);
      stop();
      return;
    }
    while (file && written < end) {
      const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(end - written, kChunk));
      const std::span<float> part(samples.data(), n);
      renderSounds(renderer, std::span<const ScheduledSound>(held), written, part);
      toInt16(part, pcm);
      if (sf_write_short(file, pcm.data(), static_cast<sf_count_t>(n)) != static_cast<sf_count_t>(n)) {
        stop();
        return;
      }
      written += n;
      std::size_t done = 0;
      while (done < held.size() && samplesOf(held[done], renderer.settings.rate).end <= written) ++done;
      held.erase(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(done));
    }
  }

  void close() {
    if (file) sf_close(file);
    file = nullptr;
  }

  // The file takes no more: closed with what it holds, said once.
  void stop() {
    close();
    if (failed) return;
    failed = true;
    if (notices) postNotice(*notices, "Recording stopped, its file could not be written: " + path);
  }
};

SoundRecorder::SoundRecorder(const std::string& path, std::uint32_t rate, double edgeMs, double gain,
                             std::uint64_t sampleLimit)
    : impl_(std::make_unique<Impl>()) {
  if (rate == 0) throw std::runtime_error("cannot record to " + path + ": the sample rate must be above 0");
  const auto type = recordingTypeOf(path);
  if (!type) throw std::runtime_error("cannot record to " + path + ": the name must end in " + std::string(kRecordingNames));
  SF_INFO info{};
  info.samplerate = static_cast<int>(rate);
  info.channels = 1;
  info.format = formatOf(*type);
  if (!sf_format_check(&info)) {
    throw std::runtime_error("cannot record to " + path + ": this libsndfile cannot write that file type at " +
                             std::to_string(rate) + " Hz");
  }
  impl_->file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!impl_->file) throw std::runtime_error("cannot record to " + path + ": " + sf_strerror(nullptr));
  impl_->renderer = makeRenderer({rate, edgeMs, gain});
  impl_->path = path;
  impl_->limit = recordingSampleLimit(*type);
  if (sampleLimit != 0) impl_->limit = std::min(impl_->limit, sampleLimit);
}

SoundRecorder::~SoundRecorder() {
  impl_->notices = nullptr;  // whoever was told may be gone by now
  if (!impl_->finished) {
    const auto& held = impl_->held;
    impl_->writeTo(held.empty() ? impl_->written : samplesOf(held.back(), impl_->renderer.settings.rate).end);
  }
  impl_->close();
}

void SoundRecorder::play(const ScheduledSound& sound) {
  Impl& m = *impl_;
  if (m.finished) return;
  m.held.push_back(sound);
  if (m.held.size() > kHeldSounds) m.writeTo(samplesOf(m.held[m.held.size() - kHeldSounds], m.renderer.settings.rate).first);
}

void SoundRecorder::cut(Periods at) {
  if (impl_->finished) return;
  cutSounds(impl_->held, at);
}

void SoundRecorder::finish(Periods at) {
  Impl& m = *impl_;
  if (m.finished) return;
  cutSounds(m.held, at);
  m.writeTo(sampleAt(at, m.renderer.settings.rate));
  m.finished = true;
  m.close();
}

std::uint64_t SoundRecorder::samplesWritten() const { return impl_->written; }
bool SoundRecorder::failed() const { return impl_->failed; }
void SoundRecorder::tellStopTo(Notices& notices) { impl_->notices = &notices; }

}  // namespace cw
