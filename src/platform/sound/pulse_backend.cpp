// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sound/pulse_backend.h"

#include <pulse/pulseaudio.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <utility>

namespace cw {

namespace {

using SteadyClock = std::chrono::steady_clock;

// 16-bit samples: what sinks mostly take as they are, half the bytes of floats.
constexpr std::size_t kSampleBytes = sizeof(std::int16_t);
// The schedule runs this far ahead of what the server has taken, so that each
// sound is written well before the server needs it, and the server can take
// it in blocks of the sink's latency.
constexpr double kMarginSeconds = 0.25;
// Written at most this far ahead of what the server has taken: a long sound is
// topped up as the server asks.
constexpr double kAheadSeconds = 2.0;
// Asked of the server: requests for more at most once a second (the schedule
// is written as it comes, not on request), and a total latency that leaves the
// sink a buffer of about 300 ms (the server gives it half of what exceeds two
// requests), so that it wakes seldom. While the stream rests the sink is let
// sleep as long as it likes.
constexpr double kRequestSeconds = 1.0;
constexpr double kLatencySeconds = 2 * kRequestSeconds + 2 * 0.3;
constexpr double kShortLatencySeconds = 2 * kRequestSeconds + 2 * 0.04;
constexpr double kRestingLatencySeconds = 4.0;
// Silence before the first sound after the stream rested: a server that
// suspended its idle sink loses the first moments it is handed on waking.
constexpr double kPreRollSeconds = 0.1;
// Room for a write to reach the server before its read index passes the spot.
constexpr double kLeadSeconds = 0.01;
constexpr double kStartSeconds = 0.02;  // the server starts the stream once it holds this much
// The server's position is taken as moving on in real time from its last
// report for at most this long; a frozen server thus shows as a stalled device.
constexpr auto kTrustReport = std::chrono::milliseconds(2000);
constexpr auto kReportEvery = std::chrono::milliseconds(1000);

std::int64_t samplesOf(double seconds, std::uint32_t rate) { return static_cast<std::int64_t>(seconds * rate); }

class PulseBackend final : public SoundBackend {
 public:
  PulseBackend(std::string device, const RenderSettings& render, bool shortBuffer);
  ~PulseBackend() override;
  PulseBackend(const PulseBackend&) = delete;
  PulseBackend& operator=(const PulseBackend&) = delete;

  void open() override;
  std::string problem() const override;
  bool worthRetrying() const override { return loop_ != nullptr; }
  std::uint32_t rate() const override { return render_.rate; }
  std::string outputName() const override;
  Progress progress() override;
  void play(const ScheduledSound& s) override;
  void cut(Periods at) override;
  void idle() override;
  void drop() override;
  void finish() override;
  std::uint64_t underflows() const override;
  int wakeFd(std::uint64_t sample) override { return sample == ~std::uint64_t{0} ? eventFd_ : -1; }

 private:
  // Everything below is touched only under the mainloop's lock.
  struct Lock {
    explicit Lock(pa_threaded_mainloop* l) : loop(l) { pa_threaded_mainloop_lock(loop); }
    ~Lock() { pa_threaded_mainloop_unlock(loop); }
    pa_threaded_mainloop* loop;
  };
  void wake();
  void fail(const std::string& why);
  void teardown();
  void chooseAndConnect();
  void connectStream(const std::string& sink);
  std::int64_t readIndexNow(SteadyClock::time_point t) const;
  std::int64_t playedNow(SteadyClock::time_point t) const;
  void writeAhead(SteadyClock::time_point t);
  bool writeAt(std::int64_t streamSample);  // samples_ at that stream sample
  void startSegment(const ScheduledSound& s, SteadyClock::time_point t);
  void requestReport(SteadyClock::time_point t, bool force);
  void cork(bool on);
  pa_buffer_attr bufferAttr(double latency) const;

  static void onContext(pa_context* c, void* self);
  static void onServer(pa_context* c, const pa_server_info* i, void* self);
  static void onSink(pa_context* c, const pa_sink_info* i, int eol, void* self);
  static void onStream(pa_stream* s, void* self);
  static void onWrite(pa_stream* s, std::size_t bytes, void* self);
  static void onUnderflow(pa_stream* s, void* self);
  static void onReport(pa_stream* s, int success, void* self);
  static void onRest(pa_mainloop_api* api, pa_time_event* e, const struct timeval* tv, void* self);
  void restSoon();  // corks the stream once the sink has sounded what it holds

  std::string device_;
  RenderSettings render_;
  Renderer renderer_;
  double latency_;  // asked of the server while sounding
  pa_threaded_mainloop* loop_ = nullptr;
  int eventFd_ = -1;

  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  State state_ = State::Lost;
  std::string problem_;
  std::string defaultSink_;
  std::vector<OutputInfo> sinks_;
  std::vector<bool> sinkHardware_;
  // A sound card's sink sounds a sample its latency after it took it; a virtual
  // one (a null sink) only renders that far ahead, and what it renders reaches
  // its monitor at once.
  bool hardware_ = true;
  std::string sinkName_;
  bool everReady_ = false;

  // The stream's bytes are numbered from its start; schedule sample s lies at
  // stream sample s + offset_ within the segment now sounding.
  bool segment_ = false;
  std::int64_t offset_ = 0;
  std::uint64_t segmentStart_ = 0;  // schedule sample of its first sound
  std::uint64_t writtenTo_ = 0;     // schedule samples written, up to
  std::int64_t streamEnd_ = 0;      // stream sample after the last one written
  std::deque<ScheduledSound> pending_;
  std::vector<float> scratch_;
  std::vector<std::int16_t> samples_;
  std::vector<ScheduledSound> sounds_;
  bool corked_ = true;
  bool resting_ = false;  // the program waits for input: the segment's end is no fault
  bool cutDone_ = false;  // flushed since the last sound handed over
  pa_time_event* restTimer_ = nullptr;

  // The server's last report: its read index and the sink's latency, and when.
  std::int64_t reportRead_ = 0;
  std::int64_t reportLatency_ = 0;
  SteadyClock::time_point reportTime_{};
  bool reportAsked_ = false;

  std::uint64_t underflows_ = 0;
};

PulseBackend::PulseBackend(std::string device, const RenderSettings& render, bool shortBuffer)
    : device_(std::move(device)),
      render_(render),
      renderer_(makeRenderer(render)),
      latency_(shortBuffer ? kShortLatencySeconds : kLatencySeconds) {
  eventFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  loop_ = pa_threaded_mainloop_new();
  if (loop_ && pa_threaded_mainloop_start(loop_) < 0) {
    pa_threaded_mainloop_free(loop_);
    loop_ = nullptr;
  }
  if (!loop_) problem_ = "The PulseAudio client could not start: the station runs silent.";
}

PulseBackend::~PulseBackend() {
  if (loop_) {
    {
      Lock l(loop_);
      teardown();
    }
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
  }
  if (eventFd_ >= 0) ::close(eventFd_);
}

void PulseBackend::wake() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto n = ::write(eventFd_, &one, sizeof one);
}

void PulseBackend::fail(const std::string& why) {
  if (state_ == State::Lost) return;
  state_ = State::Lost;
  problem_ = why;
  segment_ = false;
  wake();
}

void PulseBackend::teardown() {
  if (stream_) {
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_set_write_callback(stream_, nullptr, nullptr);
    pa_stream_set_underflow_callback(stream_, nullptr, nullptr);
    pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
    stream_ = nullptr;
  }
  if (restTimer_) {
    pa_threaded_mainloop_get_api(loop_)->time_free(restTimer_);
    restTimer_ = nullptr;
  }
  if (context_) {
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    context_ = nullptr;
  }
  state_ = State::Lost;
  segment_ = false;
  pending_.clear();
  corked_ = true;
  reportAsked_ = false;
}

void PulseBackend::open() {
  if (!loop_) return;
  Lock l(loop_);
  teardown();
  problem_.clear();
  sinks_.clear();
  sinkHardware_.clear();
  defaultSink_.clear();
  context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "cwstation");
  if (!context_) {
    problem_ = "No PulseAudio server: the station runs silent, timing kept by the system clock.";
    return;
  }
  pa_context_set_state_callback(context_, onContext, this);
  state_ = State::Opening;
  if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    fail("No PulseAudio server: the station runs silent, timing kept by the system clock.");
  }
}

void PulseBackend::onContext(pa_context* c, void* self) {
  auto& b = *static_cast<PulseBackend*>(self);
  switch (pa_context_get_state(c)) {
    case PA_CONTEXT_READY:
      if (pa_operation* op = pa_context_get_server_info(c, onServer, self)) pa_operation_unref(op);
      break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
      b.fail(b.everReady_ ? "The sound server went away: the station runs silent."
                          : "No PulseAudio server: the station runs silent, timing kept by the system clock.");
      break;
    default:
      break;
  }
}

void PulseBackend::onServer(pa_context* c, const pa_server_info* i, void* self) {
  auto& b = *static_cast<PulseBackend*>(self);
  if (i && i->default_sink_name) b.defaultSink_ = i->default_sink_name;
  if (pa_operation* op = pa_context_get_sink_info_list(c, onSink, self)) pa_operation_unref(op);
}

void PulseBackend::onSink(pa_context*, const pa_sink_info* i, int eol, void* self) {
  auto& b = *static_cast<PulseBackend*>(self);
  if (eol < 0) {
    b.fail("The sound server would not list its sinks: the station runs silent.");
    return;
  }
  if (eol == 0 && i) {
    b.sinks_.push_back({i->name ? i->name : "", i->description ? i->description : "", false});
    b.sinkHardware_.push_back((i->flags & PA_SINK_HARDWARE) != 0);
    b.sinks_.back().isDefault = b.sinks_.back().name == b.defaultSink_;
    return;
  }
  b.chooseAndConnect();
}

void PulseBackend::chooseAndConnect() {
  const auto chosen = chooseOutput(sinks_, device_);
  if (!chosen) {
    fail(device_.empty() ? "The sound server has no sink: the station runs silent."
                         : noSuchOutputLine("PulseAudio", sinks_, device_) + " The station runs silent.");
    return;
  }
  hardware_ = sinkHardware_[*chosen];
  connectStream(sinks_[*chosen].name);
}

void PulseBackend::connectStream(const std::string& sink) {
  const pa_sample_spec spec{PA_SAMPLE_S16NE, render_.rate, 1};
  pa_proplist* props = pa_proplist_new();
  pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "production");
  stream_ = pa_stream_new_with_proplist(context_, "cwstation", &spec, nullptr, props);
  pa_proplist_free(props);
  if (!stream_) {
    fail("The sound server refused the stream: the station runs silent.");
    return;
  }
  sinkName_ = sink;
  pa_stream_set_state_callback(stream_, onStream, this);
  pa_stream_set_write_callback(stream_, onWrite, this);
  pa_stream_set_underflow_callback(stream_, onUnderflow, this);
  const pa_buffer_attr attr = bufferAttr(kRestingLatencySeconds);  // it starts corked
  // A sink asked for by name stays the one: should it vanish, the stream fails
  // and is opened again there, rather than moved to another transmitter.
  // The sink's latency follows ours: a sink left at its own (up to 2 s) would
  // read that far ahead of what it plays.
  auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY |
                                              (device_.empty() ? 0 : PA_STREAM_DONT_MOVE));
  corked_ = true;
  if (pa_stream_connect_playback(stream_, sink.c_str(), &attr, flags, nullptr, nullptr) < 0) {
    fail("The sound server refused the stream: the station runs silent.");
  }
}

void PulseBackend::onStream(pa_stream* s, void* self) {
  auto& b = *static_cast<PulseBackend*>(self);
  switch (pa_stream_get_state(s)) {
    case PA_STREAM_READY:
      b.state_ = State::Ready;
      b.everReady_ = true;
      b.streamEnd_ = 0;
      b.reportRead_ = 0;
      b.reportTime_ = SteadyClock::now();
      b.wake();
      break;
    case PA_STREAM_FAILED:
    case PA_STREAM_TERMINATED:
      b.fail("The sound stream failed: the station runs silent.");
      break;
    default:
      break;
  }
}

void PulseBackend::onWrite(pa_stream*, std::size_t, void* self) {
  auto& b = *static_cast<PulseBackend*>(self);
  if (b.state_ == State::Ready && b.segment_) b.writeAhead(SteadyClock::now());
}

void PulseBackend::onUnderflow(pa_stream*, void* self) {
  auto& b = *static_cast<PulseBackend*>(self);
  // The end of what was handed over is no fault while the program rests or
  // after a cut; otherwise the server ran out of sound it should have had.
  if (b.segment_ && !b.resting_ && !b.cutDone_) ++b.underflows_;
  if (b.resting_) b.restSoon();
}

void PulseBackend::onReport(pa_stream* s, int success, void* self) {
  auto& b = *static_cast<PulseBackend*>(self);
  b.reportAsked_ = false;
  if (!success) return;
  const pa_timing_info* ti = pa_stream_get_timing_info(s);
  if (!ti || ti->read_index_corrupt) return;
  b.reportRead_ = ti->read_index / static_cast<std::int64_t>(kSampleBytes);
  b.reportLatency_ = static_cast<std::int64_t>(double(ti->sink_usec) * 1e-6 * b.render_.rate);
  b.reportTime_ = SteadyClock::now();
}

void PulseBackend::requestReport(SteadyClock::time_point t, bool force) {
  if (!stream_ || reportAsked_ || (!force && t - reportTime_ < kReportEvery)) return;
  if (pa_operation* op = pa_stream_update_timing_info(stream_, onReport, this)) {
    reportAsked_ = true;
    pa_operation_unref(op);
  }
}

std::int64_t PulseBackend::readIndexNow(SteadyClock::time_point t) const {
  std::int64_t r = reportRead_;
  // Taken as moving on in real time while the stream runs with sound in it:
  // a report comes back late, and reading ahead of the server only has the
  // schedule written further ahead, while lagging would starve it.
  if (!corked_ && segment_) {
    const auto since = std::clamp<SteadyClock::duration>(t - reportTime_, {}, kTrustReport);
    r += samplesOf(std::chrono::duration<double>(since).count(), render_.rate);
  }
  return std::min(r, streamEnd_);
}

std::int64_t PulseBackend::playedNow(SteadyClock::time_point t) const {
  return readIndexNow(t) - (hardware_ ? reportLatency_ : 0);
}

void PulseBackend::writeAhead(SteadyClock::time_point t) {
  const std::int64_t horizon = readIndexNow(t) + samplesOf(kAheadSeconds, render_.rate);
  while (!pending_.empty()) {
    const ScheduledSound& last = pending_.back();
    std::int64_t to = static_cast<std::int64_t>(sampleAt(last.start + last.length, render_.rate));
    to = std::min(to, horizon - offset_);
    to = std::min(to, static_cast<std::int64_t>(writtenTo_) + render_.rate);  // a second a write
    if (to <= static_cast<std::int64_t>(writtenTo_)) break;
    scratch_.resize(static_cast<std::size_t>(to - static_cast<std::int64_t>(writtenTo_)));  // rendering clears it
    sounds_.assign(pending_.begin(), pending_.end());
    renderSounds(renderer_, sounds_, writtenTo_, scratch_);
    samples_.resize(scratch_.size());
    toInt16(scratch_, samples_);
    const std::int64_t at = static_cast<std::int64_t>(writtenTo_) + offset_;
    if (!writeAt(at)) return;
    writtenTo_ = static_cast<std::uint64_t>(to);
    while (!pending_.empty() && sampleAt(pending_.front().start + pending_.front().length, render_.rate) <= writtenTo_) {
      pending_.pop_front();
    }
  }
}

bool PulseBackend::writeAt(std::int64_t at) {
  const auto bytes = static_cast<std::int64_t>(kSampleBytes);
  if (pa_stream_write(stream_, samples_.data(), samples_.size() * kSampleBytes, nullptr, at * bytes,
                      PA_SEEK_ABSOLUTE) < 0) {
    fail("The sound server refused the sound: the station runs silent.");
    return false;
  }
  streamEnd_ = std::max(streamEnd_, at + static_cast<std::int64_t>(samples_.size()));
  return true;
}

pa_buffer_attr PulseBackend::bufferAttr(double latency) const {
  const auto bytes = [&](double s) { return static_cast<std::uint32_t>(samplesOf(s, render_.rate) * kSampleBytes); };
  pa_buffer_attr attr;
  attr.maxlength = bytes(2 * kAheadSeconds + kRestingLatencySeconds);
  attr.tlength = bytes(latency);
  attr.prebuf = bytes(kStartSeconds);
  attr.minreq = bytes(kRequestSeconds);
  attr.fragsize = static_cast<std::uint32_t>(-1);
  return attr;
}

void PulseBackend::cork(bool on) {
  if (corked_ == on || !stream_) return;
  corked_ = on;
  // A corked stream still holds its sink to the latency it asked for.
  const pa_buffer_attr attr = bufferAttr(on ? kRestingLatencySeconds : latency_);
  if (on) {
    if (pa_operation* op = pa_stream_cork(stream_, 1, nullptr, nullptr)) pa_operation_unref(op);
    if (pa_operation* op = pa_stream_set_buffer_attr(stream_, &attr, nullptr, nullptr)) pa_operation_unref(op);
  } else {
    if (pa_operation* op = pa_stream_set_buffer_attr(stream_, &attr, nullptr, nullptr)) pa_operation_unref(op);
    if (pa_operation* op = pa_stream_cork(stream_, 0, nullptr, nullptr)) pa_operation_unref(op);
  }
  if (on) {
    reportRead_ = readIndexNow(SteadyClock::now());
    reportTime_ = SteadyClock::now();
    // Where the server stands while the stream rests: the next stretch of
    // sound is placed from there (a flush leaves the reports unsure until it
    // is done).
    reportAsked_ = false;
    requestReport(reportTime_, true);
  }
}

void PulseBackend::startSegment(const ScheduledSound& s, SteadyClock::time_point t) {
  // Silence first, written rather than left a hole: the server starts the
  // stream by how much it holds, and a waking sink may lose its first moments.
  const std::int64_t read = readIndexNow(t);
  const std::int64_t from = std::max(read, streamEnd_);
  // The server's read index moves on from here, not from an old report.
  reportRead_ = read;
  reportTime_ = t;
  // A stream that rested (or is new) may find its sink asleep: the pre-roll.
  // One cut short is running: room for the write to arrive is enough.
  const double silence = kLeadSeconds + (corked_ ? kPreRollSeconds : 0.0);
  samples_.assign(static_cast<std::size_t>(samplesOf(silence, render_.rate)), 0);
  segmentStart_ = sampleAt(s.start, render_.rate);
  writtenTo_ = segmentStart_;
  offset_ = from + static_cast<std::int64_t>(samples_.size()) - static_cast<std::int64_t>(segmentStart_);
  pending_.clear();
  segment_ = true;
  resting_ = false;
  cutDone_ = false;
  // Uncorked only once it holds sound: an empty running stream underflows.
  if (writeAt(from)) cork(false);
}

void PulseBackend::play(const ScheduledSound& s) {
  if (!loop_) return;
  Lock l(loop_);
  if (state_ != State::Ready) return;
  const auto t = SteadyClock::now();
  if (!segment_ || playedNow(t) >= streamEnd_) startSegment(s, t);
  if (state_ != State::Ready) return;
  resting_ = false;
  cutDone_ = false;
  pending_.push_back(s);
  writeAhead(t);
  requestReport(t, false);
}

SoundBackend::Progress PulseBackend::progress() {
  Progress p;
  if (!loop_) return p;
  Lock l(loop_);
  p.state = state_;
  if (state_ != State::Ready || !segment_) return p;
  const auto t = SteadyClock::now();
  const std::int64_t read = readIndexNow(t);
  const auto seg = static_cast<std::int64_t>(segmentStart_);
  p.reach = static_cast<std::uint64_t>(std::max(seg, read - offset_ + samplesOf(kMarginSeconds, render_.rate)));
  p.firm = static_cast<std::uint64_t>(std::max(seg, read - offset_ + samplesOf(kLeadSeconds, render_.rate)));
  p.heard = static_cast<std::uint64_t>(std::max(seg, playedNow(t) - offset_));
  p.advancing = read < streamEnd_;
  if (!p.advancing) {
    segment_ = false;
    return p;
  }
  writeAhead(t);
  requestReport(t, false);
  return p;
}

void PulseBackend::cut(Periods at) {
  if (!loop_) return;
  Lock l(loop_);
  if (state_ != State::Ready || !segment_) return;
  const auto t = SteadyClock::now();
  // What the server holds past the cut is written over with silence, at once:
  // the server drops it as a flush would (its sink rewinds), while the stream
  // and its positions run on, so a sound handed over next follows exactly.
  const std::int64_t earliest = readIndexNow(t) + samplesOf(kLeadSeconds, render_.rate);
  const std::int64_t from = std::max(static_cast<std::int64_t>(sampleAt(at, render_.rate)) + offset_, earliest);
  pending_.clear();
  cutDone_ = true;
  if (from < streamEnd_) {
    samples_.assign(static_cast<std::size_t>(streamEnd_ - from), 0);
    if (!writeAt(from)) return;
  }
  writtenTo_ = static_cast<std::uint64_t>(std::max<std::int64_t>(from - offset_, 0));
  requestReport(t, true);
}

void PulseBackend::idle() {
  if (!loop_) return;
  Lock l(loop_);
  resting_ = true;
  if (state_ == State::Ready && !corked_) restSoon();
}

void PulseBackend::restSoon() {
  if (!context_ || restTimer_) return;
  // Once the server has taken what it holds and the sink has sounded it. The
  // server is asked where it stands, and asked again at the time until it
  // has: a guess from an old report may fall short of the end for good.
  const auto t = SteadyClock::now();
  const std::int64_t left = std::max<std::int64_t>(streamEnd_ - readIndexNow(t), 0) + reportLatency_;
  const pa_usec_t later = static_cast<pa_usec_t>(double(left) / render_.rate * 1e6) + 100000;
  requestReport(t, true);
  restTimer_ = pa_context_rttime_new(context_, pa_rtclock_now() + later, onRest, this);
}

void PulseBackend::onRest(pa_mainloop_api* api, pa_time_event* e, const struct timeval*, void* self) {
  auto& b = *static_cast<PulseBackend*>(self);
  api->time_free(e);
  b.restTimer_ = nullptr;
  if (!b.resting_ || b.state_ != State::Ready || b.corked_) return;
  if (b.readIndexNow(SteadyClock::now()) >= b.streamEnd_) {
    b.segment_ = false;
    b.cork(true);
  } else {
    b.restSoon();
  }
}

void PulseBackend::drop() {
  if (!loop_) return;
  Lock l(loop_);
  teardown();
}

void PulseBackend::finish() {
  if (!loop_) return;
  Lock l(loop_);
  // Leaving the server ends the stream there at once: nothing drains.
  teardown();
}

std::string PulseBackend::problem() const {
  if (!loop_) return problem_;
  Lock l(loop_);
  return problem_;
}

std::string PulseBackend::outputName() const {
  if (!loop_) return "pulse";
  Lock l(loop_);
  return "pulse " + sinkName_;
}

std::uint64_t PulseBackend::underflows() const {
  if (!loop_) return 0;
  Lock l(loop_);
  return underflows_;
}

// --- listing ------------------------------------------------------------------

struct SinkQuery {
  bool done = false;
  bool answered = false;
  std::string defaultSink;
  std::vector<OutputInfo> sinks;
};

void queryContext(pa_context* c, void* user) {
  auto& q = *static_cast<SinkQuery*>(user);
  switch (pa_context_get_state(c)) {
    case PA_CONTEXT_READY: {
      auto onServerInfo = [](pa_context* ctx, const pa_server_info* i, void* u) {
        auto& qq = *static_cast<SinkQuery*>(u);
        if (i && i->default_sink_name) qq.defaultSink = i->default_sink_name;
        auto onSinkInfo = [](pa_context*, const pa_sink_info* si, int eol, void* uu) {
          auto& q3 = *static_cast<SinkQuery*>(uu);
          if (eol != 0 || !si) {
            q3.answered = eol > 0;
            q3.done = true;
            return;
          }
          q3.sinks.push_back({si->name ? si->name : "", si->description ? si->description : "",
                              q3.defaultSink == (si->name ? si->name : "")});
        };
        if (pa_operation* op = pa_context_get_sink_info_list(ctx, onSinkInfo, u)) pa_operation_unref(op);
      };
      if (pa_operation* op = pa_context_get_server_info(c, onServerInfo, user)) pa_operation_unref(op);
      break;
    }
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
      q.done = true;
      break;
    default:
      break;
  }
}

}  // namespace

std::unique_ptr<SoundBackend> makePulseBackend(const std::string& device, const RenderSettings& render,
                                               bool shortBuffer) {
  return std::make_unique<PulseBackend>(device, render, shortBuffer);
}

std::optional<std::vector<OutputInfo>> pulseOutputs() {
  pa_mainloop* loop = pa_mainloop_new();
  if (!loop) return std::nullopt;
  SinkQuery q;
  pa_context* c = pa_context_new(pa_mainloop_get_api(loop), "cwstation");
  if (c) {
    pa_context_set_state_callback(c, queryContext, &q);
    if (pa_context_connect(c, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
      const auto deadline = SteadyClock::now() + std::chrono::seconds(1);
      // Iterations of at most 50 ms, so that a server that never answers
      // cannot hold the listing past the deadline.
      while (!q.done && SteadyClock::now() < deadline) {
        if (pa_mainloop_prepare(loop, 50000) < 0 || pa_mainloop_poll(loop) < 0 || pa_mainloop_dispatch(loop) < 0) break;
      }
    }
    pa_context_set_state_callback(c, nullptr, nullptr);
    pa_context_disconnect(c);
    pa_context_unref(c);
  }
  pa_mainloop_free(loop);
  if (!q.answered) return std::nullopt;
  return q.sinks;
}

}  // namespace cw
