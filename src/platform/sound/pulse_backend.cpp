// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sound/pulse_backend.h"

#include <pulse/pulseaudio.h>
#include <sys/time.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <utility>

#include "platform/sound/pulse_loop.h"

namespace cw {

namespace {

using SteadyClock = std::chrono::steady_clock;

// 16-bit samples: what sinks mostly take as they are, half the bytes of floats.
constexpr std::size_t kSampleBytes = sizeof(std::int16_t);
// The sink is asked to render this far ahead of what is heard: a null sink
// wakes once a period of it, a card's sink keeps that much in its buffer. Every
// sample is written before the sink may take it, so the schedule is handed
// over that much (and a margin and a batch) ahead of what is heard. A stream
// starts at a shorter latency, so that its first sound comes soon (a sink
// takes its latency at once, and a monitor may miss the start of what it took
// already), and is given the longer one where the program next sleeps with a
// batch handed over.
constexpr double kSinkSeconds = 1.0;
constexpr double kStartSinkSeconds = 0.3;
// The schedule is handed over in batches of this much sound: one write to the
// server, one wake-up of the program and two of the server's threads each.
constexpr double kStreamBatchSeconds = 1.5;
// The server's requests for more are not needed (the schedule is written as it
// comes) and come seldom: once in this much sound taken. The total latency
// asked leaves the sink kSinkSeconds (the server gives it half of what exceeds
// two requests). While the stream rests the sink is let sleep as long as it likes.
constexpr double kRequestSeconds = 4.0;
constexpr double kRestingSinkSeconds = 4.0;
// Room for a write to reach the server before the sink may take the spot.
constexpr double kLeadSeconds = 0.01;
// A stream that starts sounds this much silence before its first sound: what
// its sink may take at once, and what a sink that slept loses on waking.
constexpr double kStartSeconds = kStartSinkSeconds + 0.1;
// Written at most this far beyond what the sink may take next: a long sound is
// topped up as the program wakes.
constexpr double kAheadSeconds = kMarginSeconds + kStreamBatchSeconds + 1.0;
// The server is asked where it stands this often while the stream runs (a
// card's clock drifts from the system's), with a write where there is one;
// one that leaves a question unanswered this long is taken as frozen.
constexpr auto kReportEvery = std::chrono::milliseconds(5000);
constexpr auto kAnswerLimit = std::chrono::milliseconds(1000);

std::int64_t samplesOf(double seconds, std::uint32_t rate) { return static_cast<std::int64_t>(seconds * rate); }
double secondsOf(SteadyClock::duration d) { return std::chrono::duration<double>(d).count(); }

// The steady time of a moment the server stamped with its wall clock.
SteadyClock::time_point steadyOf(const timeval& tv) {
  using namespace std::chrono;
  const auto wall = system_clock::time_point(duration_cast<system_clock::duration>(seconds(tv.tv_sec) + microseconds(tv.tv_usec)));
  return SteadyClock::now() + duration_cast<SteadyClock::duration>(wall - system_clock::now());
}

class PulseBackend final : public SoundBackend {
 public:
  PulseBackend(std::string device, const RenderSettings& render, Poller& poller);
  ~PulseBackend() override;
  PulseBackend(const PulseBackend&) = delete;
  PulseBackend& operator=(const PulseBackend&) = delete;

  void open() override;
  std::string problem() const override { return problem_; }
  bool worthRetrying() const override { return true; }
  std::uint32_t rate() const override { return render_.rate; }
  std::string outputName() const override { return "pulse " + sinkName_; }
  Progress progress() override;
  WriteAhead writeAhead() const override {
    return {periodsOfSeconds(kMarginSeconds), periodsOfSeconds(kStreamBatchSeconds)};
  }
  void play(std::span<const ScheduledSound> sounds) override;
  void cut(Periods at) override;
  void flush() override;
  void sleepsUntil(std::uint64_t sample) override;
  void realign(std::uint64_t sample) override;
  void idle() override;
  void drop() override;
  void finish() override;
  std::uint64_t underflows() const override { return underflows_; }
  // The server's descriptors are the poller's own: what it says ends a sleep there.
  int wakeFd() override { return -1; }

 private:
  void fail(const std::string& why);
  void teardown();
  void chooseAndConnect();
  void connectStream(const std::string& sink);
  std::int64_t heardNow(SteadyClock::time_point t) const;
  std::int64_t writableNow(SteadyClock::time_point t) const;  // stream sample
  std::uint64_t scheduleSample(std::int64_t streamSample) const;
  // Writes what changed and what is new; with `rewind`, from what is heard on.
  void writeOut(SteadyClock::time_point t, bool rewind = false);
  bool writeAt(std::int64_t streamSample);  // samples_ at that stream sample
  void startMapping(const ScheduledSound& s);
  void requestReport(SteadyClock::time_point t, std::chrono::milliseconds every);
  void cork(bool on);
  void listen();  // what the server says ends a sleep only while it matters at once
  std::int64_t sinkBound() const { return std::max(askedBound_, givenBound_); }
  pa_buffer_attr bufferAttr(double sinkSeconds) const;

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
  PulseLoop loop_;  // first made, last gone: the library's events live on it

  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  State state_ = State::Lost;
  std::string problem_;
  std::string defaultSink_;
  std::vector<OutputInfo> sinks_;
  std::string sinkName_;
  bool everReady_ = false;

  // The stream's samples are numbered from its start. While it runs (it never
  // stops on running dry: no pre-buffering) schedule sample s lies at stream
  // sample s + offset_; a stream that rested is mapped anew at its next sound.
  bool mapped_ = false;
  std::int64_t offset_ = 0;
  // Schedule samples: what is written up to, the first that must be written
  // again (a cut changed it), the end of the schedule handed over.
  std::uint64_t writtenTo_ = 0;
  std::uint64_t dirty_ = 0;
  std::uint64_t end_ = 0;
  std::int64_t streamEnd_ = 0;  // stream sample after the last one written
  // Handed over and not yet wholly heard: what a cut renders anew.
  std::deque<ScheduledSound> sounds_;
  std::vector<std::int16_t> samples_;
  std::vector<ScheduledSound> rendering_;
  bool corked_ = true;
  bool resting_ = false;  // the program waits for input: the end of the sound is no fault
  bool cutDone_ = false;  // cut since the last sound handed over
  bool starting_ = false;  // the stream started at this flush
  // The sink took past the end of what was written, while the program was
  // neither resting nor cutting: a fault if the program goes on handing sound
  // over, the end of the sound if it rests before it.
  bool ranOut_ = false;
  pa_time_event* restTimer_ = nullptr;

  // The server's last report, each as it stood when the server wrote it: the
  // stream sample heard then (what the sink had taken, less what it held),
  // what the sink had taken, and when. What the sink may take ahead of what is
  // heard: the latency asked of it while the stream runs, or the one the
  // server gave, if more. A question asked and not answered.
  std::int64_t reportHeard_ = 0;
  std::int64_t reportRead_ = 0;
  std::int64_t askedBound_ = 0;
  std::int64_t givenBound_ = 0;
  SteadyClock::time_point reportTime_{};
  SteadyClock::time_point movedAt_{};  // the report that last found the stream moved on
  bool reportAsked_ = false;
  SteadyClock::time_point askedAt_{};

  std::uint64_t underflows_ = 0;
};

PulseBackend::PulseBackend(std::string device, const RenderSettings& render, Poller& poller)
    : device_(std::move(device)), render_(render), renderer_(makeRenderer(render)), loop_(poller) {}

PulseBackend::~PulseBackend() { teardown(); }

void PulseBackend::fail(const std::string& why) {
  if (state_ == State::Lost) return;
  state_ = State::Lost;
  problem_ = why;
  mapped_ = false;
  listen();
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
    loop_.api()->time_free(restTimer_);
    restTimer_ = nullptr;
  }
  if (context_) {
    pa_context_set_state_callback(context_, nullptr, nullptr);
    // Leaving the server ends the stream there at once: nothing drains.
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    context_ = nullptr;
  }
  state_ = State::Lost;
  mapped_ = false;
  sounds_.clear();
  corked_ = true;
  reportAsked_ = false;
  ranOut_ = false;
  listen();
}

void PulseBackend::listen() { loop_.quietInput(state_ == State::Ready && mapped_ && !corked_); }

void PulseBackend::open() {
  teardown();
  problem_.clear();
  sinks_.clear();
  defaultSink_.clear();
  context_ = pa_context_new(loop_.api(), "cwstation");
  if (!context_) {
    problem_ = "No PulseAudio server: the station runs silent, timing kept by the system clock.";
    return;
  }
  pa_context_set_state_callback(context_, onContext, this);
  state_ = State::Opening;
  if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    fail("No PulseAudio server: the station runs silent, timing kept by the system clock.");
  }
  loop_.runDeferred();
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
  const pa_buffer_attr attr = bufferAttr(kRestingSinkSeconds);  // it starts corked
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
      b.reportRead_ = b.reportHeard_ = 0;
      b.reportTime_ = b.movedAt_ = SteadyClock::now();
      b.listen();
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
  // A long sound is written on as the server takes it.
  if (b.state_ == State::Ready && b.mapped_ && !b.corked_ && b.writtenTo_ < b.end_) b.writeOut(SteadyClock::now());
}

void PulseBackend::onUnderflow(pa_stream*, void* self) {
  auto& b = *static_cast<PulseBackend*>(self);
  // The end of what was handed over is no fault while the program rests or
  // after a cut, nor when it goes to rest before more sound: the sink takes
  // its latency ahead of what is heard, and the end of the sound with it.
  // Otherwise the server ran out of sound it should have had.
  if (b.mapped_ && !b.resting_ && !b.cutDone_) b.ranOut_ = true;
  if (b.resting_) b.restSoon();
}

void PulseBackend::onReport(pa_stream* s, int success, void* self) {
  auto& b = *static_cast<PulseBackend*>(self);
  b.reportAsked_ = false;
  if (!success) return;
  const pa_timing_info* ti = pa_stream_get_timing_info(s);
  if (!ti || ti->read_index_corrupt) return;
  // Read when the program woke, perhaps well after it came: it counts from the
  // moment the server wrote it (the same machine's clock), never from before
  // it was asked nor from after now.
  const auto now = SteadyClock::now();
  const auto at = std::clamp(steadyOf(ti->timestamp), std::min(b.askedAt_, now), now);
  const std::int64_t read = ti->read_index / static_cast<std::int64_t>(kSampleBytes);
  // Standing still is what two reports show of a running stream, not the
  // time since the last one: the program may have slept in between.
  if (read != b.reportRead_ || b.corked_) b.movedAt_ = at;
  b.reportRead_ = read;
  // What the sink holds of what it took is not heard yet: a card plays it
  // later, a null sink may still take it back.
  b.reportHeard_ = read - static_cast<std::int64_t>(double(ti->sink_usec) * 1e-6 * b.render_.rate);
  // What the sink may take ahead while the stream rests is no bound for when it runs.
  if (ti->configured_sink_usec > 0 && !b.corked_) {
    b.givenBound_ = static_cast<std::int64_t>(double(ti->configured_sink_usec) * 1e-6 * b.render_.rate);
  }
  b.reportTime_ = at;
}

void PulseBackend::requestReport(SteadyClock::time_point t, std::chrono::milliseconds every) {
  if (!stream_ || reportAsked_ || t - reportTime_ < every) return;
  if (pa_operation* op = pa_stream_update_timing_info(stream_, onReport, this)) {
    reportAsked_ = true;
    askedAt_ = t;
    pa_operation_unref(op);
  }
}

std::int64_t PulseBackend::heardNow(SteadyClock::time_point t) const {
  std::int64_t h = reportHeard_;
  // Taken as moving on in real time while the stream runs: the stream never
  // stops for want of data.
  if (!corked_) h += samplesOf(secondsOf(std::max<SteadyClock::duration>(t - reportTime_, {})), render_.rate);
  return std::max(h, std::int64_t{0});
}

std::int64_t PulseBackend::writableNow(SteadyClock::time_point t) const {
  // A corked stream is taken nothing from: it starts where the sink stopped.
  if (corked_) return reportRead_;
  // The sink takes what it plays in blocks of up to the latency it was given,
  // ahead of what is heard: a sample written further on is never too late.
  // (Measured from what is heard, not from what the sink took, which jumps
  // by a block as the sink takes one.)
  return heardNow(t) + sinkBound() + samplesOf(kLeadSeconds, render_.rate);
}

std::uint64_t PulseBackend::scheduleSample(std::int64_t streamSample) const {
  return static_cast<std::uint64_t>(std::max<std::int64_t>(streamSample - offset_, 0));
}

void PulseBackend::writeOut(SteadyClock::time_point t, bool rewind) {
  const std::int64_t writable = writableNow(t);
  // A rewrite reaches into what the sink took but has not yet played: the
  // server has its sink take it again (a rewind), so that a cut is heard where
  // it falls and not a sink's latency later.
  const std::int64_t heard = heardNow(t);
  const std::uint64_t earliest = scheduleSample(rewind ? heard + samplesOf(kLeadSeconds, render_.rate) : writable);
  const std::uint64_t horizon = scheduleSample(writable + samplesOf(kAheadSeconds, render_.rate));
  const std::uint64_t from = std::max(dirty_, earliest);
  const std::uint64_t upTo = std::max(writtenTo_, std::min(end_, horizon));
  if (upTo > from) {
    // One write for what changed and what is new: the schedule as it stands,
    // exact zeros where nothing sounds, each sound's fall where a cut ended it.
    samples_.resize(static_cast<std::size_t>(upTo - from));  // rendering clears it
    rendering_.assign(sounds_.begin(), sounds_.end());
    renderSoundsInt16(renderer_, rendering_, from, samples_);
    if (!writeAt(static_cast<std::int64_t>(from) + offset_)) return;
  }
  writtenTo_ = std::max(writtenTo_, upTo);
  dirty_ = writtenTo_;
  // What is heard cannot be written again; what the sink holds still can.
  while (!sounds_.empty() &&
         sampleAt(sounds_.front().start + sounds_.front().length, render_.rate) <= scheduleSample(heard)) {
    sounds_.pop_front();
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

pa_buffer_attr PulseBackend::bufferAttr(double sinkSeconds) const {
  const auto bytes = [&](double s) { return static_cast<std::uint32_t>(samplesOf(s, render_.rate) * kSampleBytes); };
  pa_buffer_attr attr;
  // As much as the server allows: the schedule is written ahead by its own rule.
  attr.maxlength = static_cast<std::uint32_t>(-1);
  attr.tlength = bytes(2 * kRequestSeconds + 2 * sinkSeconds);
  // No pre-buffering: the stream is started and stopped by corking, and it
  // runs on through a gap, so that its samples stay where the schedule put them.
  attr.prebuf = 0;
  attr.minreq = bytes(kRequestSeconds);
  attr.fragsize = static_cast<std::uint32_t>(-1);
  return attr;
}

void PulseBackend::cork(bool on) {
  if (corked_ == on || !stream_) return;
  const auto t = SteadyClock::now();
  // Where the server stands at the change: from here what is heard stands
  // still (corked) or moves on (running), from where the sink takes it.
  if (on) {
    reportRead_ = reportHeard_ = heardNow(t);
  } else {
    reportHeard_ = reportRead_;
    starting_ = true;
  }
  reportTime_ = movedAt_ = t;
  corked_ = on;
  // A corked stream still holds its sink to the latency it asked for.
  const pa_buffer_attr attr = bufferAttr(on ? kRestingSinkSeconds : kStartSinkSeconds);
  if (on) {
    if (pa_operation* op = pa_stream_cork(stream_, 1, nullptr, nullptr)) pa_operation_unref(op);
    if (pa_operation* op = pa_stream_set_buffer_attr(stream_, &attr, nullptr, nullptr)) pa_operation_unref(op);
    mapped_ = false;
  } else {
    // Until the server says otherwise, the sink may take what the stream asks.
    askedBound_ = samplesOf(kStartSinkSeconds, render_.rate);
    givenBound_ = 0;
    if (pa_operation* op = pa_stream_set_buffer_attr(stream_, &attr, nullptr, nullptr)) pa_operation_unref(op);
    if (pa_operation* op = pa_stream_cork(stream_, 0, nullptr, nullptr)) pa_operation_unref(op);
  }
  reportAsked_ = false;
  requestReport(t, {});
  listen();
}

void PulseBackend::startMapping(const ScheduledSound& s) {
  // The stream starts corked, where the sink last stood; its first sound
  // comes a moment after it starts. Silence before it is written rather than
  // left a hole: a sink that slept loses the first moments it is handed on
  // waking.
  const std::int64_t base = std::max(reportRead_, streamEnd_);
  const std::int64_t ahead = samplesOf(kStartSeconds, render_.rate);
  samples_.assign(static_cast<std::size_t>(ahead), 0);
  const std::uint64_t first = sampleAt(s.start, render_.rate);
  offset_ = base + ahead - static_cast<std::int64_t>(first);
  writtenTo_ = dirty_ = end_ = first;
  sounds_.clear();
  mapped_ = true;
  writeAt(base);
}

void PulseBackend::play(std::span<const ScheduledSound> sounds) {
  if (sounds.empty() || state_ != State::Ready) return;
  if (!mapped_) startMapping(sounds.front());
  if (state_ != State::Ready) return;
  resting_ = false;
  cutDone_ = false;
  if (ranOut_) ++underflows_;
  ranOut_ = false;
  for (const auto& s : sounds) {
    const std::uint64_t first = sampleAt(s.start, render_.rate);
    if (first < writtenTo_) dirty_ = std::min(dirty_, first);
    sounds_.push_back(s);
    end_ = std::max(end_, sampleAt(s.start + s.length, render_.rate));
  }
}

void PulseBackend::realign(std::uint64_t sample) {
  if (state_ != State::Ready || !mapped_ || corked_) return;
  const auto t = SteadyClock::now();
  // `sample` goes where the server can still take it; what the server holds
  // past there is written over with the schedule from `sample` on.
  offset_ = writableNow(t) - static_cast<std::int64_t>(sample);
  dirty_ = sample;
  writtenTo_ = std::max(sample, scheduleSample(streamEnd_));
  writeOut(t);
  loop_.runDeferred();
}

void PulseBackend::flush() {
  starting_ = false;
  if (state_ != State::Ready || !mapped_) return;
  const auto t = SteadyClock::now();
  writeOut(t);
  // Started only once it holds sound: a stream runs on from where it starts.
  if (state_ == State::Ready && corked_) cork(false);
  // The question rides with the write: one wake-up of the server for both.
  requestReport(t, kReportEvery);
  loop_.runDeferred();
}

void PulseBackend::sleepsUntil(std::uint64_t sample) {
  // The latency grows where real time may move on at once, up to the moment
  // the program sleeps until: by then nothing it hands over lies within what
  // the sink may take. Not as the stream starts, at the latency it started with.
  if (state_ != State::Ready || !mapped_ || corked_ || starting_ || !stream_) return;
  const auto t = SteadyClock::now();
  const std::int64_t room = static_cast<std::int64_t>(sample) + offset_ - heardNow(t) - renderer_.edgeSamples -
                            samplesOf(kLeadSeconds, render_.rate);
  const std::int64_t longer = std::min(samplesOf(kSinkSeconds, render_.rate), room);
  if (longer <= askedBound_) return;
  askedBound_ = longer;
  const pa_buffer_attr attr = bufferAttr(double(longer) / render_.rate);
  if (pa_operation* op = pa_stream_set_buffer_attr(stream_, &attr, nullptr, nullptr)) pa_operation_unref(op);
  loop_.runDeferred();
}

SoundBackend::Progress PulseBackend::progress() {
  // What the server said while the program did not listen for it.
  loop_.look();
  Progress p;
  p.state = state_;
  if (state_ != State::Ready || !mapped_ || corked_) return p;
  const auto t = SteadyClock::now();
  p.advancing = true;
  // Room for a cut's fall as well: a cut there still sounds its edge whole.
  p.reach = scheduleSample(writableNow(t) + renderer_.edgeSamples);
  p.heard = std::min(p.reach, scheduleSample(heardNow(t)));
  p.fresh = !(reportAsked_ && t - askedAt_ > kAnswerLimit);
  p.quietSeconds = secondsOf(t - reportTime_);
  p.stillSeconds = secondsOf(reportTime_ - movedAt_);
  // Asked here only when no write has taken the question along for a while.
  requestReport(t, 2 * kReportEvery);
  loop_.runDeferred();
  return p;
}

void PulseBackend::cut(Periods at) {
  if (state_ != State::Ready || !mapped_) return;
  const std::uint64_t a = sampleAt(at, render_.rate);
  // A tone that the cut shortens has its fall anew, and a short one its rise:
  // it is written again from its start.
  std::uint64_t from = a;
  for (const auto& s : sounds_) {
    const SampleSpan span = samplesOf(s, render_.rate);
    if (span.first < a && a < span.end && !isSilent(s.hz)) from = std::min(from, span.first);
  }
  cutSounds(sounds_, at);
  end_ = std::min(end_, a);
  cutDone_ = true;
  if (from < writtenTo_) dirty_ = std::min(dirty_, from);
  // A cut about where the server stands (the program ends, a signal) is
  // written at once; one further ahead goes with the next write.
  const auto t = SteadyClock::now();
  if (static_cast<std::int64_t>(a) + offset_ < writableNow(t) + samplesOf(kMarginSeconds, render_.rate)) {
    writeOut(t, true);
    requestReport(t, {});
    loop_.runDeferred();
  }
}

void PulseBackend::idle() {
  resting_ = true;
  ranOut_ = false;
  if (state_ == State::Ready && !corked_) restSoon();
}

void PulseBackend::restSoon() {
  if (!context_ || restTimer_) return;
  // Once the sink has sounded what it was handed. The server is asked where
  // it stands, and asked again at the time until it has: a guess from an old
  // report may fall short of the end for good.
  const auto t = SteadyClock::now();
  const std::int64_t left = std::max<std::int64_t>(streamEnd_ - heardNow(t), 0);
  const pa_usec_t later = static_cast<pa_usec_t>(double(left) / render_.rate * 1e6) + 100000;
  requestReport(t, {});
  restTimer_ = pa_context_rttime_new(context_, pa_rtclock_now() + later, onRest, this);
  loop_.runDeferred();
}

void PulseBackend::onRest(pa_mainloop_api* api, pa_time_event* e, const struct timeval*, void* self) {
  auto& b = *static_cast<PulseBackend*>(self);
  api->time_free(e);
  b.restTimer_ = nullptr;
  if (!b.resting_ || b.state_ != State::Ready || b.corked_) return;
  if (b.heardNow(SteadyClock::now()) >= b.streamEnd_) {
    b.cork(true);
  } else {
    b.restSoon();
  }
}

void PulseBackend::drop() { teardown(); }

void PulseBackend::finish() { teardown(); }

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
                                               Poller& poller) {
  return std::make_unique<PulseBackend>(device, render, poller);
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
