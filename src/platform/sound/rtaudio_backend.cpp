// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sound/rtaudio_backend.h"

#include <alsa/asoundlib.h>
#include <rtaudio/RtAudio.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <utility>

#include "platform/sound/audio_quiet.h"
#include "platform/sound/device_feed.h"

namespace cw {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Four buffers of 2048 frames (43 ms each at 48 kHz): the device holds under
// 0.2 s, while the sound library's threads wake only about 23 times a second.
constexpr unsigned kBufferFrames = 2048;
constexpr unsigned kDeviceBuffers = 4;
// A buffer rendered is heard about this many buffers later: measured through a
// PulseAudio null sink's monitor, the server plays a sample some 130 ms after
// the callback rendered it. The PTT follows what is heard by this estimate.
constexpr unsigned kHeardBuffers = kDeviceBuffers - 1;
// A stream whose callback has not come for this long has stopped.
constexpr double kSilentSeconds = 1.0;

RtAudio::Api apiOf(const std::string& system) {
  return system == "jack" ? RtAudio::UNIX_JACK : RtAudio::LINUX_ALSA;
}

// 16-bit samples, converted here as the recording converts them, so that what
// the device is given is what the recording holds, sample for sample.
int renderCallback(void* output, void*, unsigned int frames, double, RtAudioStreamStatus status, void* user) {
  auto& feed = *static_cast<DeviceFeed*>(user);
  const std::span<std::int16_t> out(static_cast<std::int16_t*>(output), frames);
  if (feed.failed.load(std::memory_order_relaxed) || runsAway(feed, frames, SteadyClock::now())) {
    feed.failed.store(true);
    std::memset(out.data(), 0, out.size_bytes());
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto n = ::write(feed.eventFd, &one, sizeof one);
    return 2;  // abort the stream: its thread stops calling
  }
  bool dry = (status & RTAUDIO_OUTPUT_UNDERFLOW) != 0;
  for (std::size_t done = 0; done < out.size();) {
    const std::size_t n = std::min(out.size() - done, feed.scratch.size());
    const std::span<float> part(feed.scratch.data(), n);
    fillBuffer(feed, part, dry);
    toInt16(part, out.subspan(done, n));
    dry = false;
    done += n;
  }
  feed.renderedAtNs.store(
      std::chrono::duration_cast<std::chrono::nanoseconds>(SteadyClock::now().time_since_epoch()).count());
  return 0;
}

std::atomic<DeviceFeed*> erroredFeed{nullptr};

void streamError(RtAudioError::Type type, const std::string&) {
  if (type == RtAudioError::WARNING || type == RtAudioError::DEBUG_WARNING) return;
  if (DeviceFeed* f = erroredFeed.load()) f->failed.store(true);
}

// A stream whose device failed: its thread may never come back, so neither it
// nor the state it renders from is freed; they stay here, reachable, until the
// process ends.
struct Parked {
  std::unique_ptr<RtAudio> rt;
  std::unique_ptr<DeviceFeed> feed;
};
std::vector<Parked>& parked() {
  static auto* list = new std::vector<Parked>;
  return *list;
}

// The id (hw:CARD=id) of the ALSA card whose name RtAudio shows.
std::string alsaCardId(const std::string& cardName) {
  int card = -1;
  while (snd_card_next(&card) == 0 && card >= 0) {
    char* name = nullptr;
    if (snd_card_get_name(card, &name) != 0) continue;
    const bool same = cardName == name;
    std::free(name);
    if (!same) continue;
    snd_ctl_t* ctl = nullptr;
    const std::string hw = "hw:" + std::to_string(card);
    if (snd_ctl_open(&ctl, hw.c_str(), 0) != 0) return {};
    snd_ctl_card_info_t* info = nullptr;
    snd_ctl_card_info_alloca(&info);
    std::string id;
    if (snd_ctl_card_info(ctl, info) == 0) id = snd_ctl_card_info_get_id(info);
    snd_ctl_close(ctl);
    return id;
  }
  return {};
}

// RtAudio names ALSA devices "hw:<card name>,<device>"; the stable name is the card's id.
OutputInfo describe(const std::string& system, const RtAudio::DeviceInfo& info) {
  OutputInfo o{info.name, info.name, info.isDefaultOutput};
  if (system != "alsa" || info.name.rfind("hw:", 0) != 0) return o;
  const auto comma = info.name.rfind(',');
  if (comma == std::string::npos) return o;
  const std::string cardName = info.name.substr(3, comma - 3);
  const std::string id = alsaCardId(cardName);
  if (!id.empty()) o.name = "hw:CARD=" + id + ",DEV=" + info.name.substr(comma + 1);
  o.description = cardName;
  return o;
}

// plughw: converts formats inside ALSA; RtAudio converts them itself, so it
// names the same card.
std::string alsaWanted(const std::string& wanted) {
  return wanted.rfind("plughw:", 0) == 0 ? wanted.substr(4) : wanted;
}

struct Listing {
  std::vector<OutputInfo> outputs;
  std::vector<unsigned> ids;
};

Listing listOutputs(RtAudio& rt, const std::string& system) {
  Listing l;
  const unsigned count = rt.getDeviceCount();
  for (unsigned i = 0; i < count; ++i) {
    const RtAudio::DeviceInfo info = rt.getDeviceInfo(i);
    if (!info.probed || info.outputChannels == 0) continue;
    l.outputs.push_back(describe(system, info));
    l.ids.push_back(i);
  }
  return l;
}

class RtAudioBackend final : public SoundBackend {
 public:
  RtAudioBackend(std::string system, std::string device, const RenderSettings& render)
      : system_(std::move(system)), device_(std::move(device)), render_(render) {}
  ~RtAudioBackend() override;

  void open() override;
  std::string problem() const override { return problem_; }
  bool worthRetrying() const override { return true; }
  std::uint32_t rate() const override { return rate_; }
  std::string outputName() const override { return system_ + " " + name_; }
  Progress progress() override;
  void play(std::span<const ScheduledSound> sounds) override;
  void cut(Periods at) override;
  void realign(std::uint64_t sample) override;
  void idle() override {}
  void drop() override;
  void finish() override;
  std::uint64_t underflows() const override { return dry_ + (feed_ ? feed_->underflows.load() : 0); }
  int wakeFd() override { return rt_ ? feed_->eventFd : -1; }

 private:
  void send(const FeedCommand& c);
  void close();

  std::string system_, device_;
  RenderSettings render_;
  std::string problem_, name_;
  std::unique_ptr<RtAudio> rt_;
  std::unique_ptr<DeviceFeed> feed_;
  std::uint32_t rate_ = 48000;
  std::uint64_t margin_ = kBufferFrames;  // samples: a sound handed over now misses no buffer
  std::uint64_t latency_ = kBufferFrames * kHeardBuffers;  // samples rendered and not yet heard
  bool commandSent_ = false;
  std::uint64_t origin_ = 0;  // the schedule sample the stream starts at
  std::uint64_t dry_ = 0;     // underflows of streams let go
};

RtAudioBackend::~RtAudioBackend() {
  finish();
  if (feed_ && feed_->eventFd >= 0) ::close(feed_->eventFd);
}

void RtAudioBackend::open() {
  if (rt_) drop();
  problem_.clear();
  QuietStderr quiet;
  silenceSoundLibraries();
  if (feed_ && feed_->eventFd >= 0) ::close(feed_->eventFd);
  feed_ = std::make_unique<DeviceFeed>();
  // Rendered a piece at a time into fixed storage: the callback allocates nothing.
  feed_->scratch.resize(kBufferFrames);
  feed_->eventFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  commandSent_ = false;
  origin_ = 0;
  try {
    rt_ = std::make_unique<RtAudio>(apiOf(system_));
    rt_->showWarnings(false);
    const Listing l = listOutputs(*rt_, system_);
    const std::string wanted = system_ == "alsa" ? alsaWanted(device_) : device_;
    auto chosen = chooseOutput(l.outputs, wanted);
    if (!chosen && device_.empty() && !l.outputs.empty()) chosen = 0;
    if (!chosen) {
      problem_ = device_.empty() ? std::string{} : noSuchOutputLine(system_, l.outputs, device_);
      rt_.reset();
      return;
    }
    name_ = l.outputs[*chosen].name;
    const unsigned id = l.ids[*chosen];
    const RtAudio::DeviceInfo info = rt_->getDeviceInfo(id);
    RtAudio::StreamParameters params;
    params.deviceId = id;
    params.nChannels = 1;
    RtAudio::StreamOptions so;
    so.flags = RTAUDIO_MINIMIZE_LATENCY;
    so.numberOfBuffers = kDeviceBuffers;
    so.streamName = "cwstation";
    unsigned frames = kBufferFrames;
    erroredFeed.store(feed_.get());
    try {
      rt_->openStream(&params, nullptr, RTAUDIO_SINT16, render_.rate, &frames, renderCallback, feed_.get(), &so,
                      streamError);
    } catch (const RtAudioError&) {
      // The device may not take the rate asked for; its own then.
      if (info.preferredSampleRate == 0 || info.preferredSampleRate == render_.rate) throw;
      frames = kBufferFrames;
      rt_->openStream(&params, nullptr, RTAUDIO_SINT16, info.preferredSampleRate, &frames, renderCallback,
                      feed_.get(), &so, streamError);
    }
    rate_ = rt_->getStreamSampleRate();
    margin_ = std::max<std::uint64_t>(frames, kBufferFrames);
    latency_ = std::uint64_t(std::max<unsigned>(frames, 1)) * kHeardBuffers;
    RenderSettings r = render_;
    r.rate = rate_;
    feed_->renderer = makeRenderer(r);
    rt_->startStream();
  } catch (const RtAudioError&) {
    if (rt_ && rt_->isStreamOpen()) rt_->closeStream();
    rt_.reset();
  }
}

SoundBackend::Progress RtAudioBackend::progress() {
  if (!rt_ || feed_->failed.load()) return {};
  Progress p;
  p.state = State::Ready;
  p.advancing = commandSent_;
  if (feed_->started.load()) {
    const std::uint64_t r = feed_->rendered.load();
    // What the callback has rendered is with the device already; a sound handed
    // over now is taken by its next buffer at the earliest, and a cut there
    // still has room for its fall.
    p.reach = r + margin_ + feed_->renderer.edgeSamples;
    // What is heard lags what was rendered by the device's buffers; between two
    // buffers it moves on in real time, up to what was rendered.
    const auto sinceNs = std::chrono::duration_cast<std::chrono::nanoseconds>(SteadyClock::now().time_since_epoch())
                             .count() - feed_->renderedAtNs.load();
    const double since = std::max(0.0, double(sinceNs) * 1e-9);
    p.heard = std::max(origin_, std::min(r, (r > latency_ ? r - latency_ : 0) + static_cast<std::uint64_t>(since * rate_)));
    // A callback renders a buffer every few tens of milliseconds; a device
    // that stopped calling says nothing more.
    p.quietSeconds = p.stillSeconds = since;
    p.fresh = since < kSilentSeconds;
  } else {
    p.reach = p.heard = origin_;
  }
  return p;
}

void RtAudioBackend::send(const FeedCommand& c) {
  // A full ring means the callback has not run for hundreds of sounds.
  if (!feed_->commands.push(c)) feed_->failed.store(true);
}

void RtAudioBackend::play(std::span<const ScheduledSound> sounds) {
  if (!rt_ || sounds.empty()) return;
  if (!commandSent_) origin_ = sampleAt(sounds.front().start, rate_);
  commandSent_ = true;
  for (const auto& s : sounds) send({FeedCommand::Kind::Play, s, 0});
}

void RtAudioBackend::cut(Periods at) {
  if (rt_ && commandSent_) send({FeedCommand::Kind::Cut, {}, at});
}

void RtAudioBackend::realign(std::uint64_t sample) {
  if (rt_ && commandSent_) send({FeedCommand::Kind::Skip, {}, sample});
}

void RtAudioBackend::drop() {
  if (!rt_) return;
  dry_ += feed_->underflows.load();
  feed_->failed.store(true);  // should the device come back, it plays nothing stale
  erroredFeed.store(nullptr);
  parked().push_back({std::move(rt_), std::move(feed_)});
}

void RtAudioBackend::close() {
  try {
    QuietStderr quiet;
    // Aborted, not stopped: what the device still holds is dropped, not drained.
    if (rt_->isStreamRunning()) rt_->abortStream();
    if (rt_->isStreamOpen()) rt_->closeStream();
  } catch (const RtAudioError&) {
  }
  rt_.reset();
  erroredFeed.store(nullptr);
  if (feed_->eventFd >= 0) ::close(feed_->eventFd);
  dry_ += feed_->underflows.load();
  feed_.reset();
}

void RtAudioBackend::finish() {
  if (!rt_) return;
  if (feed_->failed.load()) {
    drop();
    return;
  }
  close();
}

}  // namespace

std::unique_ptr<SoundBackend> makeRtAudioBackend(const std::string& system, const std::string& device,
                                                 const RenderSettings& render) {
  return std::make_unique<RtAudioBackend>(system, device, render);
}

std::vector<OutputInfo> rtAudioOutputs(const std::string& system) {
  QuietStderr quiet;
  silenceSoundLibraries();
  try {
    RtAudio rt(apiOf(system));
    rt.showWarnings(false);
    return listOutputs(rt, system).outputs;
  } catch (const RtAudioError&) {
    return {};
  }
}

}  // namespace cw
