// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/sim.h"

#include <algorithm>

#include "platform/abandon.h"

namespace cw {

// Drives the program on virtual time, which moves only here and never backwards. The terminal
// keeps its script in time order and tells the clock when the first event is due; the clock's
// waits jump to that moment or to the wake-up asked for, and readKeys then takes what is due. A
// wait for input with no script left throws SimEnded, and passing the limit throws Abandon. The
// transmitter stamps its changes from the same clock.
void SimClock::advanceTo(Periods t) {
  if (t > limit_) {
    now_ = std::max(now_, limit_);
    throw Abandon{Abandon::Reason::TimeUp};
  }
  now_ = std::max(now_, t);
}

Periods SimClock::lateness() {
  Periods late = 0;
  if (lateUpTo_ > 0) {
    random_ = random_ * 6364136223846793005ULL + 1442695040888963407ULL;
    // The remainder includes the bound: lateUpTo_ 3 gives 0 to 3. The high bits are used because
    // the low bits of such a generator repeat in short cycles.
    late = (random_ >> 33) % (lateUpTo_ + 1);
  }
  if (now_ >= stallAt_) {
    late += stallFor_;
    // Disarmed, so one call of stallAt delays one wait.
    stallAt_ = ~Periods{0};
  }
  return late;
}

void SimClock::waitUntil(Periods t) {
  ++waits;
  const Periods wake = t + lateness();
  // Input cuts the wait short: a wake-up at 120 with a key at 110 ends at 110. A key already
  // overdue ends it at now_, without moving time.
  advanceTo(std::min(wake, std::max(nextInput_, now_)));
}

void SimClock::waitForInput() {
  ++waits;
  if (nextInput_ == ~Periods{0}) throw SimEnded(SimEnded::Why::Idle, "no more scripted input");
  advanceTo(nextInput_);
}

std::int64_t SimClock::hundredthsOfDay() {
  const auto elapsed = static_cast<std::int64_t>(static_cast<double>(now_) * kPeriodSeconds * 100.0);
  return (start_ + elapsed) % kHundredthsPerDay;
}

void SimTerminal::type(Periods at, std::string key) {
  ScriptedInput in{at, std::move(key), 0};
  // upper_bound places the event after those of the same time, so keys typed for one moment arrive
  // in the order they were scripted.
  auto pos = std::upper_bound(script_.begin(), script_.end(), at,
                              [](Periods t, const ScriptedInput& e) { return t < e.at; });
  script_.insert(pos, std::move(in));
  updateNext();
}

void SimTerminal::signal(Periods at, int sig) {
  ScriptedInput in{at, {}, sig};
  auto pos = std::upper_bound(script_.begin(), script_.end(), at,
                              [](Periods t, const ScriptedInput& e) { return t < e.at; });
  script_.insert(pos, std::move(in));
  updateNext();
}

void SimTerminal::readKeys(std::vector<std::string>& keys) {
  while (!script_.empty() && script_.front().at <= clock_.now()) {
    auto& in = script_.front();
    if (in.signal != 0) {
      // The first signal stays; later ones are consumed without replacing it.
      if (signal_ == 0) signal_ = in.signal;
    } else {
      keys.push_back(std::move(in.key));
    }
    script_.pop_front();
  }
  // What is left lies after now, so the next wait moves time on.
  updateNext();
}

void SimTerminal::updateNext() { clock_.setNextInput(script_.empty() ? ~Periods{0} : script_.front().at); }

void SoundTimeline::cut(Periods at) {
  cuts.push_back(at);
  cutSounds(sounds, at);
}

void SimTransmitter::ask(bool on) {
  ++calls;
  // Set before the failure check, so a failed request counts as answered too.
  answer_.answered = ++answer_.asked;
  const Periods t = clock_.now();
  if (t >= failFrom && t < failUntil) {
    // A port gone takes the line with it.
    if (keyed) changes.push_back({t, false});
    keyed = false;
    answer_.on = false;
    answer_.problem = "port gone";
    return;
  }
  // Only a change of the line is recorded: asking for on twice gives two calls but one change.
  if (on != keyed) changes.push_back({t, on});
  keyed = on;
  answer_.on = on;
  answer_.problem.clear();
}

namespace {
// Counts itself in openNow for as long as it lives. It holds a reference to the store's counter,
// so the MemoryFiles must outlive its readers.
class CountedReader final : public ByteReader {
 public:
  CountedReader(std::string bytes, bool fail, int& openNow) : inner_(std::move(bytes), fail), openNow_(openNow) {
    ++openNow_;
  }
  ~CountedReader() override { --openNow_; }
  int next() override { return inner_.next(); }

 private:
  StringReader inner_;
  int& openNow_;
};
}  // namespace

std::unique_ptr<ByteReader> MemoryFiles::openRead(const std::string& name) {
  const auto it = files.find(name);
  if (it == files.end() || unreadable.count(name)) return nullptr;
  ++opens;
  return std::make_unique<CountedReader>(it->second, readFailing.count(name) > 0, openNow);
}

std::string MemoryFiles::replace(const std::string& name, std::string_view bytes) {
  if (readOnly) return "Permission denied";
  files[name] = std::string(bytes);
  return {};
}

std::string MemoryFiles::remove(const std::string& name) {
  if (readOnly) return "Permission denied";
  files.erase(name);
  unreadable.erase(name);
  return {};
}

}  // namespace cw
