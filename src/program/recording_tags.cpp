// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/recording_tags.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "keyer/station_settings.h"
#include "platform/terminal/cp437.h"
#include "program/offline.h"
#include "program/options.h"
#include "station/qso.h"
#include "station/station_id.h"

namespace cw {

namespace {

std::string plural(int n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

std::string countsText(const TransmissionCounts& c) {
  // One ID and no QSO read "; 1 ID, 0 QSOs": the leading semicolon lets the text follow the
  // description of the sound directly.
  return "; " + plural(c.ids, "ID", "IDs") + ", " + plural(c.qsos, "QSO", "QSOs");
}

std::string edgeText(double ms) {
  char buf[32];
  // %g drops trailing zeros: 5.0 gives "5 ms edges", 2.5 gives "2.5 ms edges".
  std::snprintf(buf, sizeof buf, "%g ms edges", ms);
  return buf;
}

}  // namespace

void countTransmission(TransmissionCounts& counts, const LogRecord& record) {
  const auto kind = transmissionNamed(record.kind);
  // A kind that names no transmission leaves both counts as they are.
  if (!kind) return;
  if (*kind == AirKind::Id) ++counts.ids;
  if (qsoGroupOf(*kind)) ++counts.qsos;
}

std::function<void(const LogRecord&)> countingSink(TransmissionCounts& counts,
                                                   std::function<void(const LogRecord&)> next) {
  // The sink holds a reference to the counts but owns `next`, so the counts must live as long as
  // the sink does.
  return [&counts, next = std::move(next)](const LogRecord& r) {
    countTransmission(counts, r);
    if (next) next(r);
  };
}

RecordingSettings recordingSettings(const Options& o, const RecordingFacts& facts) {
  RecordingSettings r;
  r.render = {o.audio.rate, o.audio.edgeMs, o.audio.gain, o.audio.waveform};
  r.quality = o.quality;

  RecordingTags& t = r.tags;
  t.title = o.title;
  if (t.title.empty()) {
    t.title = "Morse practice";
    // Rounded to whole seconds first: 89.5 is passed on as 90.
    if (facts.stationSeconds) t.title += ", " + durationText(std::llround(*facts.stationSeconds));
  }
  t.artist = utf8OfCp437(facts.id);
  char date[16] = "";
  std::tm local{};
  // When the time cannot be converted, the buffer stays empty and so does the date tag.
  if (localtime_r(&facts.start, &local)) std::strftime(date, sizeof date, "%Y-%m-%d", &local);
  t.date = date;
  t.software = std::string("cwstation ") + CWSTATION_VERSION;

  std::string& c = t.comment;
  if (facts.keyingFixed) {
    StationSettings defaults;
    setDefaults(defaults);
    c += "tone " + std::to_string(o.toneHz.value_or(defaults.toneHz)) + " Hz, PC Timing " +
         std::to_string(o.pcTiming.value_or(defaults.pcTiming)) + ", ";
  }
  c += std::string(waveformName(o.audio.waveform)) + " wave, " + edgeText(o.audio.edgeMs);
  if (facts.counting) {
    // `base` is copied before the counts known ahead are added below, so the comment made at the
    // close tells counts once even when both are given. The numbers are read through the pointer
    // when this is called, not now.
    r.commentAtClose = [base = c, counts = facts.counting] { return base + countsText(*counts); };
  }
  if (facts.countsAhead) c += countsText(*facts.countsAhead);
  return r;
}

}  // namespace cw
