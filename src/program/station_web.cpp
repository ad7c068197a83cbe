// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/station_web.h"

#include <algorithm>
#include <ctime>
#include <stdexcept>

#include "platform/terminal/cp437.h"
#include "program/station_log.h"

namespace cw {

namespace {

// The facts are published this often while nothing changes, and at once after
// a record or a switch.
constexpr auto kPublishEvery = std::chrono::seconds(1);

}  // namespace

std::string openWeb(std::optional<WebService>& web, const Options& o, StreamFanout* listen) {
  if (!o.http) return {};
  try {
    WebConfig config{*o.http, o.httpToken, {}, listen, o.httpHosts};
    config.notTaken = switchNotTakenText(stationDirName(o.dir), config.limits.controlWait);
    web.emplace(config);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return {};
}

StationWatch::StationWatch(Machine& machine, Station& st, const Options& o, WebService* web, const StationLog* log,
                           bool beacon)
    : m_(machine), st_(st), o_(o), web_(web), log_(log), keeper_(st),
      run_{CWSTATION_VERSION, beacon, unixSecondsNow(), isoLocalTime(std::time(nullptr))}, switch_(machine) {
  keeper_.onHeard = [this](const HeardRecord& r) {
    dirty_ = true;
    if (!web_) return;
    std::string line = logLine(r.record, r.at, LogFormat::Json);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    web_->post({WebEvent::Kind::Record, std::move(line)});
  };
  gather();
  // The page answers from the start with what is known then.
  if (web_) publish();
}

void StationWatch::attach(std::function<void(const LogRecord&)> next) {
  next_ = std::move(next);
  st_.records.log = [this](const LogRecord& r) { record(r); };
  if (!web_) return;
  m_.platform.display.echoShown = [this](std::string_view text) {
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
  // Stamped as the log stamps it; in the facts once heard.
  keeper_.record(r, roundedNow(r.heardIn));
}

void StationWatch::gather() { keeper_.gather({machineFacts(m_, o_), switch_.mark(), log_ && log_->failed}); }

void StationWatch::takeControls() {
  if (!web_ || !switch_.takeControls(*web_)) return;
  // Said, and so in the facts, before the clients that asked are answered.
  showNotices(m_.platform);
  gather();
  publish();
  web_->controlsDone(switch_.answer());
}

std::chrono::steady_clock::time_point StationWatch::nextPublish() const {
  if (!web_) return std::chrono::steady_clock::time_point::max();
  return dirty_ || switch_.changed ? published_ : published_ + kPublishEvery;
}

void StationWatch::publish() {
  published_ = std::chrono::steady_clock::now();
  switch_.changed = false;
  dirty_ = false;
  if (!web_) return;
  WebFacts f = webFactsOf(keeper_.facts(), run_);
  if (moreFacts) moreFacts(f);
  web_->publish(std::move(f));
}

void StationWatch::stop(const std::string& why) {
  gather();
  keeper_.stop(why);
  if (web_) publish();
}

}  // namespace cw
