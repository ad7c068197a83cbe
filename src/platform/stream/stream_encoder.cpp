// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/stream/stream_encoder.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>

#include "platform/stream/mp3_encoder.h"
#include "platform/stream/stream_format.h"

namespace cw {

namespace {

using Steady = std::chrono::steady_clock;

// The thread looks this often at what was handed over.
constexpr auto kLookEvery = std::chrono::milliseconds(40);
// Samples rendered and encoded at a time.
constexpr std::size_t kChunk = 4608;
// Sounds handed over and not yet taken: a thread starved this long is reset.
constexpr std::size_t kMostHandedOver = 16384;
// Further behind what is final than this, the stream goes on from now rather
// than send its listeners a burst of the past (a machine that was suspended).
constexpr double kLongestCatchUpSeconds = 3.0;
// The flow is asked for word of what is heard at most this often.
constexpr auto kAskEvery = std::chrono::milliseconds(100);

}  // namespace

struct StreamEncoder::Impl {
  Renderer renderer;
  StreamTaps taps;
  Mp3Encoder mp3;
  int wake = -1;

  mutable std::mutex lock;
  std::condition_variable changed;
  // Handed over by the flow, not yet taken.
  std::vector<ScheduledSound> plays;
  std::optional<Periods> cutAt;
  Periods settled = 0;
  Periods heardAt = 0;
  Steady::time_point heardWhen{};
  bool heardEver = false;
  std::optional<std::string> nextTitle;
  std::vector<std::pair<Periods, std::string>> titles;
  std::optional<Periods> finishAt;
  bool overrun = false;
  bool stopping = false;
  StreamEncoderStats stats;

  // The thread's own.
  std::vector<ScheduledSound> held;  // in time order, not yet wholly encoded
  std::vector<std::pair<Periods, std::string>> titlesAhead;
  std::uint64_t encoded = 0;  // samples
  Steady::time_point askedAt{};
  std::vector<std::int16_t> pcm = std::vector<std::int16_t>(kChunk);
  std::vector<std::uint8_t> out;
  std::thread thread;

  explicit Impl(const RenderSettings& r, StreamTaps t) : taps(std::move(t)) {
    RenderSettings s = r;
    s.rate = kStreamRate;
    renderer = makeRenderer(s);
    wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) throw std::runtime_error("the stream cannot start: no eventfd");
  }

  std::uint32_t rate() const { return renderer.settings.rate; }

  // The end of what is final: no cut can change a sample before it. A tone
  // sounding at the final moment is final up to a fall before it, when the
  // tone is long enough to keep its rise whatever cut comes.
  std::uint64_t finalEnd(Periods final) const {
    std::uint64_t end = sampleAt(final, rate());
    const std::uint64_t edge = renderer.edgeSamples;
    for (const auto& s : held) {
      if (isSilent(s.hz)) continue;
      const SampleSpan span = samplesOf(s, rate());
      if (span.first < end && end < span.end) {
        end = end - span.first >= 2 * edge ? end - edge : span.first;
        break;
      }
    }
    return end;
  }

  // The first sample of the first tone that is not yet wholly before `from`.
  std::uint64_t nextToneFrom(std::uint64_t from) const {
    for (const auto& s : held) {
      if (isSilent(s.hz)) continue;
      const SampleSpan span = samplesOf(s, rate());
      if (span.end > from) return span.first;
    }
    return ~std::uint64_t{0};
  }

  void encodeTo(std::uint64_t end) {
    while (encoded < end) {
      const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(end - encoded, pcm.size()));
      std::span<std::int16_t> chunk(pcm.data(), n);
      renderSoundsInt16(renderer, held, encoded, chunk);
      encoded += n;
      while (!titlesAhead.empty() && sampleAt(titlesAhead.front().first, rate()) <= encoded) {
        for (auto& tell : taps.titles) tell(titlesAhead.front().second);
        titlesAhead.erase(titlesAhead.begin());
      }
      out.clear();
      mp3.encode(chunk, out);
      if (!out.empty()) {
        for (auto& take : taps.bytes) take(out);
      }
      std::lock_guard<std::mutex> guard(lock);
      stats.samples = encoded;
      stats.bytes += out.size();
    }
    std::size_t done = 0;
    while (done < held.size() && samplesOf(held[done], rate()).end <= encoded) ++done;
    held.erase(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(done));
  }

  void run() {
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
      changed.wait_for(guard, kLookEvery);
      // What the flow handed over, taken at once.
      std::vector<ScheduledSound> taken;
      taken.swap(plays);
      if (overrun) {
        held.clear();
        overrun = false;
      }
      if (cutAt) cutSounds(held, *cutAt);
      cutAt.reset();
      for (auto& t : titles) titlesAhead.push_back(std::move(t));
      titles.clear();
      const Periods final = std::max(settled, heardAt);
      const bool everHeard = heardEver;
      const Periods heardP = heardAt;
      const Steady::time_point heardWhenP = heardWhen;
      const std::optional<Periods> finish = finishAt;
      const bool stop = stopping;
      guard.unlock();

      for (const auto& s : taken) {
        if (samplesOf(s, rate()).end > encoded) held.push_back(s);
      }
      if (finish) {
        cutSounds(held, *finish);
        encodeTo(std::max(encoded, sampleAt(*finish, rate())));
        if (taps.ended) taps.ended();
        return;
      }
      if (stop) {
        if (taps.ended) taps.ended();
        return;
      }
      const Steady::time_point now = Steady::now();
      std::uint64_t end = finalEnd(final);
      // Past the final moment only silence is sure: up to the next tone, as
      // far as real time has come since the device last said what it played.
      double sinceHeard = 0;
      if (everHeard) {
        sinceHeard = std::chrono::duration<double>(now - heardWhenP).count();
        const auto heardNow = sampleAt(heardP, rate()) + static_cast<std::uint64_t>(sinceHeard * rate());
        const std::uint64_t tone = nextToneFrom(end);
        end = std::max(end, std::min(heardNow, tone));
        // A tone heard by now but not yet said to be: ask the flow.
        if (tone < heardNow && now - askedAt >= kAskEvery) {
          askedAt = now;
          const std::uint64_t one = 1;
          [[maybe_unused]] const auto w = ::write(wake, &one, sizeof one);
        }
      }
      if (end > encoded + static_cast<std::uint64_t>(kLongestCatchUpSeconds * rate())) {
        encoded = end - rate() / 10;
        std::lock_guard<std::mutex> g(lock);
        ++stats.skips;
      }
      if (end > encoded) encodeTo(end);
      guard.lock();
      if (everHeard) {
        const double heardS = double(sampleAt(heardP, rate())) / rate() + sinceHeard;
        stats.lagSeconds = std::max(0.0, heardS - double(encoded) / rate());
      }
    }
  }
};

StreamEncoder::StreamEncoder(const RenderSettings& render, StreamTaps taps)
    : impl_(std::make_unique<Impl>(render, std::move(taps))) {
  impl_->thread = std::thread([m = impl_.get()] { m->run(); });
}

StreamEncoder::~StreamEncoder() {
  {
    std::lock_guard<std::mutex> guard(impl_->lock);
    impl_->stopping = true;
  }
  impl_->changed.notify_all();
  impl_->thread.join();
  ::close(impl_->wake);
}

void StreamEncoder::play(const ScheduledSound& sound) {
  Impl& m = *impl_;
  std::lock_guard<std::mutex> guard(m.lock);
  if (m.plays.size() >= kMostHandedOver) {
    // The thread has not run for a long time: start afresh rather than grow.
    m.plays.clear();
    m.overrun = true;
  }
  m.plays.push_back(sound);
  if (m.nextTitle) {
    m.titles.emplace_back(sound.start, std::move(*m.nextTitle));
    m.nextTitle.reset();
  }
}

void StreamEncoder::cut(Periods at) {
  Impl& m = *impl_;
  std::lock_guard<std::mutex> guard(m.lock);
  // Sounds not yet taken are cut here; those taken, by the thread.
  cutSounds(m.plays, at);
  m.cutAt = m.cutAt ? std::min(*m.cutAt, at) : at;
}

void StreamEncoder::settle(Periods at) {
  std::lock_guard<std::mutex> guard(impl_->lock);
  impl_->settled = std::max(impl_->settled, at);
}

void StreamEncoder::finish(Periods at) {
  {
    std::lock_guard<std::mutex> guard(impl_->lock);
    if (!impl_->finishAt) impl_->finishAt = at;
  }
  impl_->changed.notify_all();
}

void StreamEncoder::heard(Periods at) {
  Impl& m = *impl_;
  std::lock_guard<std::mutex> guard(m.lock);
  // Said again unchanged, the device stands there now: silence is extended
  // from here, not further.
  if (m.heardEver && at < m.heardAt) return;
  m.heardAt = at;
  m.heardWhen = Steady::now();
  m.heardEver = true;
}

void StreamEncoder::titleFromNext(std::string title) {
  std::lock_guard<std::mutex> guard(impl_->lock);
  impl_->nextTitle = std::move(title);
}

int StreamEncoder::wakeFd() const { return impl_->wake; }

StreamEncoderStats StreamEncoder::stats() const {
  std::lock_guard<std::mutex> guard(impl_->lock);
  return impl_->stats;
}

}  // namespace cw
