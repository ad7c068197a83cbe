// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sound/sound_recorder.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/files/fifo_relay.h"
#include "platform/sound/recording_repair.h"

namespace cw {

namespace {

// Samples rendered and written at a time: large writes cost the kernel least
// per byte (an hour of WAV is 345 MB).
constexpr std::size_t kChunk = 131072;
// The kernel writes whole pages of a file's cache at half the cost of partial ones.
constexpr std::uint64_t kPage = 4096;

int formatOf(RecordingType type) {
  switch (type) {
    case RecordingType::Wav: return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    case RecordingType::Flac: return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    case RecordingType::Ogg: return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    case RecordingType::Mp3: return SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
  }
  return 0;
}

void writeTags(SNDFILE* file, const RecordingTags& t) {
  const std::pair<int, const std::string*> tags[] = {
      {SF_STR_TITLE, &t.title},     {SF_STR_ARTIST, &t.artist},     {SF_STR_DATE, &t.date},
      {SF_STR_COMMENT, &t.comment}, {SF_STR_SOFTWARE, &t.software},
  };
  for (const auto& [kind, text] : tags) {
    if (!text->empty()) sf_set_string(file, kind, text->c_str());
  }
}

// Opens the recording's file as libsndfile itself would (created or emptied,
// rw-r--r-- within the umask), but without waiting: a FIFO that no process
// reads is refused at once, where the open would otherwise hold the start,
// and every signal with it, until a reader came. Once open, the descriptor
// waits as a file's does: a reader that keeps up (an encoder, a stream) gets
// the sound whole. Throws with the message of a file that cannot be written.
int openRecordingFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
  if (fd < 0) {
    const int err = errno;
    struct stat st {};
    if (err == ENXIO && ::stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) {
      throw std::runtime_error("cannot record to " + path + ": no process reads this FIFO");
    }
    // In libsndfile's words, as when it opened the file itself.
    throw std::runtime_error("cannot record to " + path + ": System error : " + std::strerror(err) + ".");
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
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

bool recordingTagsComeFirst(RecordingType type) { return type != RecordingType::Wav; }

bool recordingTakesQuality(RecordingType type) { return type == RecordingType::Ogg || type == RecordingType::Mp3; }

std::uint64_t recordingSampleLimit(RecordingType type) {
  // The RIFF and data sizes are 32 bits; room is left for a header larger than
  // the plain 44 bytes: the tags' INFO list (a title of at most 255 bytes and
  // an ID of at most 255 characters take under 1.5 KiB).
  if (type == RecordingType::Wav) return (0xFFFFFFFFull - 4096) / 2;
  return ~std::uint64_t{0};
}

struct SoundRecorder::Impl {
  Renderer renderer;
  int fd = -1;  // the file's descriptor, closed after libsndfile is done with it
  bool regular = true;  // a file, not a FIFO
  std::unique_ptr<FifoRelay> relay;  // a FIFO's: `fd` is its writer's end
  std::chrono::milliseconds stallLimit{0};
  SNDFILE* file = nullptr;
  std::vector<ScheduledSound> held;  // not yet wholly rendered, in time order
  Periods settled = 0;               // no cut comes before it
  std::uint64_t written = 0;         // samples in the file
  std::size_t buffered = 0;          // samples rendered after them into pcm, not yet written
  std::uint64_t limit = ~std::uint64_t{0};
  std::string path;
  RecordingType type = RecordingType::Wav;
  Notices* notices = nullptr;
  RecordingTags tagsAtClose;  // WAV: written after the samples
  std::function<std::string()> commentAtClose;
  bool tagged = false;        // the tags went in when the file was opened
  bool finished = false;
  bool failed = false;
  std::vector<std::int16_t> pcm = std::vector<std::int16_t>(kChunk);
  std::size_t fill = kChunk;  // samples in the block being rendered, at most pcm's
  bool pageAligned = true;    // the blocks' ends fall on pages of the file (a WAV file's: to be seen)

  // Renders the samples up to `end`, written to the file a full buffer at a
  // time. A file that stops taking samples (a full disk) ends the recording
  // there; the station itself goes on.
  void writeTo(std::uint64_t end) {
    if (end > limit && file) {
      writeTo(limit);
      if (flush()) stop(false);
      return;
    }
    while (file && written + buffered < end) {
      if (buffered == fill && !flush()) return;
      const std::uint64_t at = written + buffered;
      const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(end - at, fill - buffered));
      renderSoundsInt16(renderer, std::span<const ScheduledSound>(held), at,
                        std::span<std::int16_t>(pcm.data() + buffered, n));
      buffered += n;
      std::size_t done = 0;
      while (done < held.size() && samplesOf(held[done], renderer.settings.rate).end <= at + n) ++done;
      held.erase(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(done));
    }
  }

  // Hands the rendered samples to the file; false when it took them not all.
  // An encoder that writes on its own (MP3's) takes every sample and says
  // only by the file's error that its writes failed.
  bool flush() {
    if (!file) return false;
    if (relay && (relay->stalled() || relay->error() != 0)) {
      stop(false, relay->stalled() ? "Recording stopped, its reader took nothing for " +
                                         std::to_string(stallLimit.count() / 1000) + " s: " + path
                                   : "");
      return false;
    }
    const auto n = static_cast<sf_count_t>(buffered);
    buffered = 0;
    if (n > 0 && (sf_write_short(file, pcm.data(), n) != n || sf_error(file) != SF_ERR_NO_ERROR)) {
      stop(true);
      return false;
    }
    written += static_cast<std::uint64_t>(n);
    fill = pcm.size();
    if (!pageAligned) {
      // The samples follow the header: one shorter block brings the next ends
      // onto page boundaries (a block is a whole number of pages).
      pageAligned = true;
      struct stat st {};
      if (::fstat(fd, &st) == 0 && st.st_size % 2 == 0) {
        fill -= static_cast<std::size_t>(static_cast<std::uint64_t>(st.st_size) % kPage / 2);
      }
    }
    return true;
  }

  void close() {
    if (file && flush()) {
      // libsndfile 1.2 miscounts the RIFF size of a WAV file that has tags and no sample.
      if (!tagged && written > 0) {
        if (commentAtClose) tagsAtClose.comment = commentAtClose();
        writeTags(file, tagsAtClose);
      }
      sf_close(file);
      file = nullptr;
      // A FLAC encoder writes its last frame and its stream info as it
      // closes, and says nothing when the disk fills just then.
      closeFd();
      if (type == RecordingType::Flac && regular && !wholeFlac()) stopped(true);
    }
    closeFd();
  }

  void closeFd() {
    if (relay) {
      // What the reader has yet to take is passed on for a moment more.
      relay->closeWriter();
      relay.reset();
    } else if (fd >= 0) {
      ::close(fd);
    }
    fd = -1;
  }

  ~Impl() {
    if (file) sf_close(file);
    closeFd();
  }

  bool wholeFlac() {
    SF_INFO info{};
    SNDFILE* check = sf_open(path.c_str(), SFM_READ, &info);
    if (!check) return false;
    sf_close(check);
    return static_cast<std::uint64_t>(info.frames) == written;
  }

  // The file takes no more: closed with what it holds, said once (`why`, or
  // that it could not be written). Cut short by a write that failed, it is
  // made whole up to its last complete frame.
  void stop(bool cutShort, const std::string& why = "") {
    if (file) sf_close(file);
    file = nullptr;
    closeFd();
    stopped(cutShort, why);
  }

  // Only a file can be made whole afterwards: a FIFO's reader has what it read.
  void stopped(bool cutShort, const std::string& why = "") {
    if (cutShort && regular && type == RecordingType::Flac) repairCutFlac(path);
    if (cutShort && regular && type == RecordingType::Mp3) repairCutMp3(path);
    if (cutShort && regular && type == RecordingType::Ogg) repairCutOgg(path);
    if (failed) return;
    failed = true;
    if (notices) postNotice(*notices, why.empty() ? "Recording stopped, its file could not be written: " + path : why);
  }
};

SoundRecorder::SoundRecorder(const std::string& path, std::uint32_t rate, double edgeMs, double gain,
                             std::uint64_t sampleLimit)
    : SoundRecorder(path, [&] {
        RecordingSettings s;
        s.render = {rate, edgeMs, gain};
        s.sampleLimit = sampleLimit;
        return s;
      }()) {}

SoundRecorder::SoundRecorder(const std::string& path, const RecordingSettings& settings)
    : impl_(std::make_unique<Impl>()) {
  const std::uint32_t rate = settings.render.rate;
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
  impl_->fd = openRecordingFile(path);
  struct stat st {};
  impl_->regular = ::fstat(impl_->fd, &st) == 0 && S_ISREG(st.st_mode);
  if (!impl_->regular && settings.stallLimit.count() > 0) {
    try {
      impl_->relay = std::make_unique<FifoRelay>(impl_->fd, settings.stallLimit);
    } catch (const std::exception& e) {
      ::close(impl_->fd);
      impl_->fd = -1;
      throw std::runtime_error("cannot record to " + path + ": " + e.what());
    }
    impl_->fd = impl_->relay->writeFd();
    impl_->stallLimit = settings.stallLimit;
  }
  impl_->file = sf_open_fd(impl_->fd, SFM_WRITE, &info, SF_FALSE);
  if (!impl_->file) throw std::runtime_error("cannot record to " + path + ": " + sf_strerror(nullptr));
  if (settings.quality && recordingTakesQuality(*type)) {
    double quality = *settings.quality;
    sf_command(impl_->file, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof quality);
  }
  impl_->tagged = recordingTagsComeFirst(*type);
  if (impl_->tagged) {
    writeTags(impl_->file, settings.tags);
  } else {
    impl_->tagsAtClose = settings.tags;
    impl_->commentAtClose = settings.commentAtClose;
  }
  impl_->pageAligned = *type != RecordingType::Wav;  // the encoders choose their own writes
  impl_->renderer = makeRenderer(settings.render);
  impl_->path = path;
  impl_->type = *type;
  impl_->limit = recordingSampleLimit(*type);
  if (settings.sampleLimit != 0) impl_->limit = std::min(impl_->limit, settings.sampleLimit);
}

SoundRecorder::~SoundRecorder() {
  impl_->notices = nullptr;  // whoever was told may be gone by now
  if (!impl_->finished) {
    const auto& held = impl_->held;
    impl_->writeTo(held.empty() ? impl_->written + impl_->buffered : samplesOf(held.back(), impl_->renderer.settings.rate).end);
  }
  impl_->close();
}

void SoundRecorder::play(const ScheduledSound& sound) {
  Impl& m = *impl_;
  if (m.finished) return;
  m.held.push_back(sound);
}

void SoundRecorder::settle(Periods at) {
  Impl& m = *impl_;
  if (m.finished || at <= m.settled) return;
  m.settled = at;
  // A later cut may still shorten the tone sounding there, and a short one
  // changes from its start: the file takes what lies before it.
  const std::uint32_t rate = m.renderer.settings.rate;
  std::uint64_t end = sampleAt(at, rate);
  for (const auto& s : m.held) {
    const SampleSpan span = samplesOf(s, rate);
    if (!isSilent(s.hz) && span.first < end && end < span.end) end = span.first;
  }
  m.writeTo(end);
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

std::uint64_t SoundRecorder::samplesWritten() const { return impl_->written + impl_->buffered; }
bool SoundRecorder::failed() const { return impl_->failed; }
void SoundRecorder::tellStopTo(Notices& notices) { impl_->notices = &notices; }

}  // namespace cw
