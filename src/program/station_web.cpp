// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/station_web.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <stdexcept>

#include "platform/terminal/cp437.h"
#include "program/station_log.h"
#include "station/qso.h"

namespace cw {

namespace {

// The page's lists: the last transmissions, the last notices.
constexpr std::size_t kRecordsKept = 20;
// The facts are published this often at most, and at once after a record or a switch.
constexpr auto kPublishEvery = std::chrono::milliseconds(250);

double unixSeconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

double steadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool transmission(const std::string& kind) { return kind == "ID" || kind == "QSO13" || kind == "QSO20"; }

}  // namespace

std::string openWeb(std::optional<WebService>& web, const Options& o) {
  if (!o.http) return {};
  try {
    WebConfig config{*o.http, o.httpToken, {}};
    config.notTaken = switchNotTakenText(stationDirName(o.dir), config.limits.controlWait);
    web.emplace(config);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return {};
}

StationWatch::StationWatch(Machine& machine, Station& st, const Options& o, WebService* web, const StationLog* log,
                           bool beacon)
    : m_(machine), st_(st), o_(o), web_(web), log_(log), beacon_(beacon), startedAt_(unixSeconds()),
      started_(isoLocalTime(std::time(nullptr))), switch_(machine) {
  // The page answers from the start with what is known then.
  if (web_) publish();
}

void StationWatch::attach(std::function<void(const LogRecord&)> next) {
  next_ = std::move(next);
  Platform& p = m_.platform;
  p.input.watch = [this] { step(); };
  st_.records.log = [this](const LogRecord& r) { record(r); };
  if (!web_) return;
  p.display.echoShown = [this](std::string_view text) {
    std::string utf8;
    for (std::size_t from = 0; from <= text.size();) {
      const std::size_t end = std::min(text.find('\n', from), text.size());
      utf8 += utf8OfCp437(text.substr(from, end - from));
      if (end < text.size()) utf8 += '\n';
      from = end + 1;
    }
    web_->post({WebEvent::Kind::Echo, std::move(utf8)});
  };
}

void StationWatch::record(const LogRecord& r) {
  if (next_) next_(r);
  if (!web_) return;
  const std::time_t at = roundedNow(r.heardIn);
  std::deque<WebRecord>& list = transmission(r.kind) ? transmissions_ : notices_;
  if (transmission(r.kind) || r.kind == "NOTICE") {
    list.push_back({isoLocalTime(at), r.kind, r.text, r.cut});
    if (list.size() > kRecordsKept) list.pop_front();
  }
  if (transmission(r.kind)) ++counts_[r.kind];
  std::string line = logLine(r, at, LogFormat::Json);
  if (!line.empty() && line.back() == '\n') line.pop_back();
  web_->post({WebEvent::Kind::Record, std::move(line)});
  dirty_ = true;
}

void StationWatch::step() {
  const auto now = std::chrono::steady_clock::now();
  if (web_ && switch_.takeControls(*web_)) {
    // Said, and so in the facts, before the clients that asked are answered.
    showNotices(m_.platform);
    publish();
    published_ = now;
    switch_.changed = false;
    dirty_ = false;
    web_->controlsDone(switch_.answer());
  }
  switch_.lookAtFile(now);
  if (!web_) return;
  const bool sound = m_.device.clock.hasSound();
  if (soundWas_ && !sound) ++soundLosses_;
  soundWas_ = sound;
  if (switch_.changed || dirty_ || now - published_ >= kPublishEvery) {
    publish();
    published_ = now;
    switch_.changed = false;
    dirty_ = false;
  }
}

void StationWatch::publish() {
  const Platform& p = m_.platform;
  const PttState& k = p.sound.ptt;
  StationFacts f;
  f.version = CWSTATION_VERSION;
  f.beacon = beacon_;
  const bool running = st_.records.transcribing;
  f.state = running ? "run mode" : beacon_ && !runMode_ ? "start-up" : beacon_ ? "run mode" : "menu";
  f.inhibited = k.inhibited;
  f.inhibitedBy = switch_.mark();
  f.ptt = !o_.ptt.enabled || !k.transmitter ? "none" : k.inhibited ? "inhibited" : k.failed ? "failed"
          : k.lineOn ? "keyed" : "unkeyed";
  f.soundUp = m_.device.clock.hasSound();
  f.device = f.soundUp ? (o_.audio.device.empty() ? std::string("default output") : o_.audio.device) : "no sound";
  if (running) {
    const StationSettings& s = st_.settings;
    const StationRunState& r = st_.run;
    pace_.line(st_, "", steadySeconds());
    f.burstsToId = std::max(0, s.idInterval - r.idCount);
    if (pace_.burstsPerSecond > 0) f.secondsToId = f.burstsToId / pace_.burstsPerSecond;
    f.nextQso = (r.qsoToggle == 0 ? kQsoGroupB : kQsoGroupC).header;
    f.burstsToQso = std::max(0, s.qsoThreshold - r.burstCount);
  }
  f.toneHz = st_.settings.toneHz;
  f.pcTiming = st_.settings.pcTiming;
  f.startedAt = startedAt_;
  f.started = started_;
  f.transmissions.assign(transmissions_.begin(), transmissions_.end());
  f.notices.assign(notices_.begin(), notices_.end());
  f.transmissionsByKind = counts_;
  f.secondsKeyed = double(keyedPeriods(m_.platform)) * kPeriodSeconds;
  f.soundLosses = soundLosses_;
  f.underflows = m_.device.clock.underflows();
  f.pttFailures = k.failures;
  f.logFailed = log_ && log_->failed;
  web_->publish(std::move(f));
}

}  // namespace cw
