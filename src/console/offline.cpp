/*
 * Runs the station on a simulated clock until a limit ends it by exception, and reports progress
 * in station time. The limit is set before start-up begins, and exitProgram follows whether the
 * run ended by the limit, by a signal or by returning. A ProgressLine takes its position from the
 * start of each sound played to it.
 */
#include "console/offline.h"

#include <charconv>
#include <cmath>

#include "console/activities.h"
#include "console/top_level.h"

namespace cw {

std::optional<double> parseStationSeconds(std::string_view text) {
  for (char c : text) {
    // from_chars would also take a minus sign, an exponent, inf or nan; only digits and points
    // pass here, so 1e3 is refused.
    if (!(c == '.' || (c >= '0' && c <= '9'))) return std::nullopt;
  }
  double s = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), s);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (!(s > 0 && s <= 366.0 * 24 * 3600)) return std::nullopt;
  return s;
}

Periods stationPeriods(double seconds) { return static_cast<Periods>(std::llround(seconds / kPeriodSeconds)); }

bool runOffline(Station& st, SimClock& clock, Periods limit, const std::string& id) {
  st.run.idText = id;
  clock.setLimit(limit);
  bool whole = false;
  try {
    startUpSequence(st);
    startRunMode(st);
  } catch (const SimEnded& e) {
    whole = e.why == SimEnded::Why::TimeUp;  // the clock stands at the limit
  } catch (const Abandon&) {
    // a signal: the recording ends where the station stopped
  }
  exitProgram(st);
  return whole;
}

// Hours are not wrapped into days: 90061 seconds gives 25:01:01.
std::string durationText(std::int64_t seconds) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%lld:%02d:%02d", static_cast<long long>(seconds / 3600),
                static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
  return buf;
}

void ProgressLine::show(Periods at) {
  if (total_ == 0) return;
  const Periods done = at < total_ ? at : total_;
  // Integer division rounds down, so 100 shows only once the limit is reached: 199 of 200 periods
  // gives 99.
  const int percent = static_cast<int>(done * 100 / total_);
  if (percent == shownPercent_) return;
  shownPercent_ = percent;
  const auto doneSeconds = static_cast<std::int64_t>(std::floor(double(done) * kPeriodSeconds));
  const auto totalSeconds = static_cast<std::int64_t>(std::llround(double(total_) * kPeriodSeconds));
  std::fprintf(out_, "\rcwstation: station time %s of %s (%d%%)", durationText(doneSeconds).c_str(),
               durationText(totalSeconds).c_str(), percent);
  std::fflush(out_);
}

void ProgressLine::play(const ScheduledSound& sound) { show(sound.start); }

void ProgressLine::finish(Periods at) {
  show(at);
  std::fputc('\n', out_);
  std::fflush(out_);
}

}  // namespace cw
