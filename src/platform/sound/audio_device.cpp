#include "platform/sound/audio_device.h"

#include <rtaudio/RtAudio.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <utility>

#include "platform/sound/audio_quiet.h"
#include "platform/sound/device_feed.h"

namespace cw {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Four buffers of 2048 frames (43 ms each at 48 kHz): the sound server holds
// under 0.2 s, so F10 silences at once, while the sound library's threads wake
// only about 23 times a second. Buffers of 256 frames cost 3 % of a core at the
// idle menu, all of it inside the sound library; two buffers make the server
// work harder than four.
constexpr unsigned kBufferFrames = 2048;
constexpr unsigned kDeviceBuffers = 4;
// A buffer rendered is heard about this many buffers later: measured through a
// PulseAudio null sink's monitor, the server plays a sample some 130 ms after
// the callback rendered it. The keying follows what is heard by this estimate.
constexpr unsigned kHeardBuffers = kDeviceBuffers - 1;
// A device that plays nothing for this long while the program waits on it is
// taken as lost. A fresh PulseAudio stream may stall about 2 s before it plays.
constexpr auto kStallLimit = std::chrono::seconds(4);
constexpr auto kWaitSlack = std::chrono::milliseconds(500);

const char* const kNoDevice = "No sound device: the station runs silent, timing kept by the system clock.";
const char* const kSoundOff = "Sound off: the station runs silent, timing kept by the system clock.";
const char* const kUnknownApi = "Unknown sound system: the station runs silent, timing kept by the system clock.";
const char* const kNoSuchDevice = "No such sound device: the station runs silent, timing kept by the system clock.";
const char* const kDeviceLost = "Sound device lost: the station runs silent, timing kept by the system clock.";

int renderCallback(void* output, void*, unsigned int frames, double, RtAudioStreamStatus, void* user) {
  auto& feed = *static_cast<DeviceFeed*>(user);
  const std::span<float> out(static_cast<float*>(output), frames);
  if (feed.failed.load(std::memory_order_relaxed) || runsAway(feed, frames, SteadyClock::now())) {
    feed.failed.store(true);
    std::memset(out.data(), 0, out.size_bytes());
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto n = ::write(feed.eventFd, &one, sizeof one);
    return 2;  // abort the stream: its thread stops calling
  }
  fillBuffer(feed, out);
  feed.renderedAtNs.store(std::chrono::duration_cast<std::chrono::nanoseconds>(SteadyClock::now().time_since_epoch()).count());
  return 0;
}

std::atomic<DeviceFeed*> erroredState{nullptr};
RtAudio* parkedDevice = nullptr;
DeviceFeed* parkedFeed = nullptr;

void streamError(RtAudioError::Type type, const std::string&) {
  if (type == RtAudioError::WARNING || type == RtAudioError::DEBUG_WARNING) return;
  if (DeviceFeed* f = erroredState.load()) f->failed.store(true);
}

bool pulseAnswers() {
  try {
    RtAudio probe(RtAudio::LINUX_PULSE);
    probe.showWarnings(false);
    return probe.getDeviceCount() > 0;
  } catch (const RtAudioError&) {
    return false;
  }
}

RtAudio::Api apiNamed(const std::string& name) {
  if (name == "pulse") return RtAudio::LINUX_PULSE;
  if (name == "alsa") return RtAudio::LINUX_ALSA;
  if (name == "jack") return RtAudio::UNIX_JACK;
  return RtAudio::UNSPECIFIED;
}

timespec toTimespec(SteadyClock::duration d) {
  const auto ns = std::max<std::int64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count(), 0);
  return {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
}

}  // namespace

struct AudioDevice::Impl {
  Impl(InputWait& w, Notices& n) : wait(w), notices(n) {}
  AudioOptions options;
  InputWait& wait;
  Notices& notices;
  std::unique_ptr<DeviceFeed> feed = std::make_unique<DeviceFeed>();
  std::unique_ptr<RtAudio> rt;
  std::uint32_t rate = 48000;
  std::uint64_t margin = kBufferFrames;  // samples: a sound handed over now misses no buffer
  std::uint64_t latency = kBufferFrames * kHeardBuffers;  // samples rendered and not yet heard
  Periods lastPlayed = 0;

  bool onDevice = false;       // paced by the device; else by the system clock
  bool commandSent = false;
  std::uint64_t lastRendered = 0;
  SteadyClock::time_point lastProgress = SteadyClock::now();

  bool steadyStarted = false;
  SteadyClock::time_point steadyOrigin;
  Periods steadyBase = 0;
  Periods lastNow = 0;

  bool finished = false;

  void open();
  void fallBack(const char* why);
  Periods deviceNow();
  Periods devicePlayed();
  Periods steadyNow();
  void startSchedule();
  void send(const FeedCommand& c);
};

void AudioDevice::Impl::open() {
  if (options.api == "none") {
    postNotice(notices, kSoundOff);
    return;
  }
  QuietStderr quiet;
  silenceSoundLibraries();
  RtAudio::Api api = apiNamed(options.api);
  if (options.api.empty()) api = pulseAnswers() ? RtAudio::LINUX_PULSE : RtAudio::LINUX_ALSA;
  if (api == RtAudio::UNSPECIFIED) {
    postNotice(notices, kUnknownApi);
    return;
  }
  try {
    rt = std::make_unique<RtAudio>(api);
    rt->showWarnings(false);
    const unsigned count = rt->getDeviceCount();
    unsigned id = count;
    for (unsigned i = 0; i < count && id == count; ++i) {
      const RtAudio::DeviceInfo info = rt->getDeviceInfo(i);
      if (!info.probed || info.outputChannels == 0) continue;
      if (options.device.empty() ? info.isDefaultOutput : info.name.find(options.device) != std::string::npos) id = i;
    }
    if (id == count && options.device.empty() && count > 0) id = rt->getDefaultOutputDevice();
    if (id >= count) {
      postNotice(notices, options.device.empty() ? kNoDevice : kNoSuchDevice);
      rt.reset();
      return;
    }
    const RtAudio::DeviceInfo info = rt->getDeviceInfo(id);
    RtAudio::StreamParameters params;
    params.deviceId = id;
    params.nChannels = 1;
    RtAudio::StreamOptions so;
    so.flags = RTAUDIO_MINIMIZE_LATENCY;
    so.numberOfBuffers = kDeviceBuffers;
    so.streamName = "cwstation";
    unsigned frames = kBufferFrames;
    erroredState.store(feed.get());
    try {
      rt->openStream(&params, nullptr, RTAUDIO_FLOAT32, options.rate, &frames, renderCallback, feed.get(), &so,
                     streamError);
    } catch (const RtAudioError&) {
      // The device may not take the rate asked for; its own then.
      if (info.preferredSampleRate == 0 || info.preferredSampleRate == options.rate) throw;
      frames = kBufferFrames;
      rt->openStream(&params, nullptr, RTAUDIO_FLOAT32, info.preferredSampleRate, &frames, renderCallback, feed.get(),
                     &so, streamError);
    }
    rate = rt->getStreamSampleRate();
    margin = std::max<std::uint64_t>(frames, kBufferFrames);
    latency = std::uint64_t(std::max<unsigned>(frames, 1)) * kHeardBuffers;
    feed->renderer = makeRenderer({rate, options.edgeMs, options.gain});
    rt->startStream();
    onDevice = true;
  } catch (const RtAudioError& e) {
    postNotice(notices, kNoDevice);
    if (rt && rt->isStreamOpen()) rt->closeStream();
    rt.reset();
  }
}

void AudioDevice::Impl::fallBack(const char* why) {
  if (!onDevice) return;
  onDevice = false;
  feed->failed.store(true);  // should the device come back, it plays nothing stale
  postNotice(notices, why);
  steadyStarted = true;
  steadyOrigin = SteadyClock::now();
  steadyBase = lastNow;
}

Periods AudioDevice::Impl::deviceNow() {
  if (feed->failed.load()) {
    fallBack(kDeviceLost);
    return steadyNow();
  }
  if (!feed->started.load()) return lastNow;
  const std::uint64_t r = feed->rendered.load();
  if (r != lastRendered) {
    lastRendered = r;
    lastProgress = SteadyClock::now();
  }
  // What the callback has rendered is with the device already; a sound handed
  // over now is taken by its next buffer at the earliest, so the schedule's now
  // lies one buffer past it. Before its start the schedule stands at 0.
  lastNow = std::max(lastNow, periodAtOrAfter(r + margin, rate));
  return lastNow;
}

// What is heard lags what was rendered by the device's buffers; between two
// buffers it moves on with the steady clock, up to what was rendered.
Periods AudioDevice::Impl::devicePlayed() {
  if (!feed->started.load()) return lastPlayed;
  const std::int64_t at = feed->renderedAtNs.load();
  const std::uint64_t r = feed->rendered.load();
  const auto sinceNs = std::chrono::duration_cast<std::chrono::nanoseconds>(SteadyClock::now().time_since_epoch()).count() - at;
  const auto since = static_cast<std::uint64_t>(std::max<double>(0.0, double(sinceNs) * 1e-9 * rate));
  const std::uint64_t heard = std::min(r, (r > latency ? r - latency : 0) + since);
  const Periods p = periodAtOrAfter(heard, rate);
  lastPlayed = std::max(lastPlayed, p > 0 ? p - 1 : 0);
  return lastPlayed;
}

Periods AudioDevice::Impl::steadyNow() {
  if (!steadyStarted) return lastNow;
  const double elapsed = std::chrono::duration<double>(SteadyClock::now() - steadyOrigin).count();
  lastNow = std::max(lastNow, steadyBase + static_cast<Periods>(elapsed / kPeriodSeconds));
  return lastNow;
}

void AudioDevice::Impl::startSchedule() {
  if (onDevice) {
    if (!commandSent) send({FeedCommand::Kind::Start, {}, 0});
  } else if (!steadyStarted) {
    steadyStarted = true;
    steadyOrigin = SteadyClock::now();
    steadyBase = lastNow;
  }
}

void AudioDevice::Impl::send(const FeedCommand& c) {
  if (!onDevice) return;
  if (!commandSent) lastProgress = SteadyClock::now();
  commandSent = true;
  // A full ring means the callback has not run for hundreds of sounds.
  if (!feed->commands.push(c)) fallBack(kDeviceLost);
}

AudioDevice::AudioDevice(const AudioOptions& options, InputWait& wait, Notices& notices)
    : impl_(std::make_unique<Impl>(wait, notices)) {
  Impl& m = *impl_;
  m.options = options;
  m.rate = options.rate == 0 ? 48000 : options.rate;
  m.options.rate = m.rate;
  m.feed->eventFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  m.feed->renderer = makeRenderer({m.rate, options.edgeMs, options.gain});
  if (m.feed->eventFd < 0) {
    postNotice(m.notices, kNoDevice);
    return;
  }
  m.open();
}

AudioDevice::~AudioDevice() {
  Impl& m = *impl_;
  if (m.rt) {
    if (m.onDevice) {
      try {
        QuietStderr quiet;
        if (m.rt->isStreamRunning()) m.rt->stopStream();
        if (m.rt->isStreamOpen()) m.rt->closeStream();
      } catch (const RtAudioError&) {
      }
      m.rt.reset();
    } else {
      // Lost: its thread may never come back, so neither it nor its state is
      // freed; they stay parked, reachable, until the process ends.
      parkedDevice = m.rt.release();
      parkedFeed = m.feed.release();
      return;
    }
  }
  erroredState.store(nullptr);
  if (m.feed->eventFd >= 0) ::close(m.feed->eventFd);
}

Periods AudioDevice::now() { return impl_->onDevice ? impl_->deviceNow() : impl_->steadyNow(); }

Periods AudioDevice::earliestStart() {
  const Periods t = now();
  if (!impl_->onDevice || !impl_->feed->started.load()) return t;
  // What is not yet rendered can still take a sound whole.
  return std::min(t, periodAtOrAfter(impl_->feed->rendered.load(), impl_->rate));
}

void AudioDevice::waitUntil(Periods t) {
  Impl& m = *impl_;
  m.startSchedule();
  if (now() >= t) return;
  if (!m.onDevice) {
    const auto due = m.steadyOrigin + std::chrono::duration_cast<SteadyClock::duration>(
                                          std::chrono::duration<double>(double(t - m.steadyBase) * kPeriodSeconds));
    // A little past the moment, so that the wake does not come before it.
    const timespec ts = toTimespec(due - SteadyClock::now() + std::chrono::microseconds(20));
    m.wait.sleep(&ts);
    return;
  }
  // now() >= t once the callback has rendered up to just past t's first sample, less the margin.
  const std::uint64_t first = t == 0 ? 0 : sampleAt(t - 1, m.rate) + 1;
  const std::uint64_t target = first > m.margin ? first - m.margin : 0;
  m.feed->wakeAt.store(target);
  const std::uint64_t r = m.feed->rendered.load();
  if (r >= target && m.feed->started.load()) return;
  const double ahead = double(target - std::min(r, target)) / m.rate;
  const timespec ts = toTimespec(std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(ahead)) + kWaitSlack);
  m.wait.sleep(&ts, m.feed->eventFd);
  (void)now();
  if (SteadyClock::now() - m.lastProgress > kStallLimit) m.fallBack(kDeviceLost);
}

Periods AudioDevice::playedOut() {
  Impl& m = *impl_;
  if (m.onDevice) {
    (void)m.deviceNow();  // notices a failed device
    if (m.onDevice) return m.devicePlayed();
  }
  return m.steadyNow();
}

void AudioDevice::waitUntilPlayed(Periods t) {
  Impl& m = *impl_;
  m.startSchedule();
  const Periods heard = playedOut();
  if (heard >= t) return;
  if (!m.onDevice) {
    waitUntil(t);
    return;
  }
  const timespec ts = toTimespec(std::chrono::duration_cast<SteadyClock::duration>(
                                     std::chrono::duration<double>(double(t - heard) * kPeriodSeconds)) +
                                 std::chrono::microseconds(200));
  m.wait.sleep(&ts);
  (void)now();
  if (SteadyClock::now() - m.lastProgress > kStallLimit) m.fallBack(kDeviceLost);
}

void AudioDevice::waitForInput() { impl_->wait.sleep(nullptr); }

void AudioDevice::play(const ScheduledSound& sound) {
  Impl& m = *impl_;
  if (m.finished) return;
  m.startSchedule();
  m.send({FeedCommand::Kind::Play, sound, 0});
}

void AudioDevice::cut(Periods at) {
  Impl& m = *impl_;
  if (m.finished) return;
  m.send({FeedCommand::Kind::Cut, {}, at});
}

void AudioDevice::finish(Periods at) {
  Impl& m = *impl_;
  if (m.finished) return;
  m.send({FeedCommand::Kind::Cut, {}, at});
  m.finished = true;
}

bool AudioDevice::hasSound() const { return impl_->onDevice; }

std::string listOutputDevices() {
  QuietStderr quiet;
  silenceSoundLibraries();
  std::vector<RtAudio::Api> apis;
  RtAudio::getCompiledApi(apis);
  std::string out;
  for (const RtAudio::Api api : apis) {
    if (api == RtAudio::RTAUDIO_DUMMY) continue;
    const std::string apiName = RtAudio::getApiName(api);
    try {
      RtAudio rt(api);
      rt.showWarnings(false);
      const unsigned count = rt.getDeviceCount();
      for (unsigned i = 0; i < count; ++i) {
        const RtAudio::DeviceInfo info = rt.getDeviceInfo(i);
        if (!info.probed || info.outputChannels == 0) continue;
        out += apiName + ": " + info.name + (info.isDefaultOutput ? " (default)" : "") + "\n";
      }
    } catch (const RtAudioError&) {
    }
  }
  return out.empty() ? "No output devices.\n" : out;
}

}  // namespace cw
