// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/web_views.h"

#include <cmath>
#include <ctime>

#include "program/station_log.h"
#include "station/qso.h"

namespace cw {

namespace {

// Renders the station's facts and the run's fixed facts as words, a headline and metrics, keeping
// no state of its own. webFactsOf draws the rest together: it fills one WebFacts from a single
// pair of facts, so the page's rows, the headline, the health text and the metrics agree with one
// another. Unix times arrive as doubles and are rounded to the nearest second before they become
// local time. The texts are chosen by tests in order of precedence, so reordering the tests
// changes what is shown.
std::time_t whole(double unix) { return static_cast<std::time_t>(std::llround(unix)); }

// hh:mm:ss of the local time, as the screen's time stamps read.
std::string clockTime(double unix) { return isoLocalTime(whole(unix)).substr(11, 8); }

std::string onAirText(const StationFacts& f) {
  if (f.onAir == AirKind::Idle) return "nothing";
  return std::string(labelOf(f.onAir)) + " since " + clockTime(f.onAirSince);
}

// The tests run from the surest answer to the vaguest. An estimate in seconds needs some noise and
// at least one burst heard, so early in the run mode the burst count stands in for it. Neither is
// there once the ID of the current count has been heard. An estimate of 41.6 reads "in about 42
// s".
std::string nextIdText(const StationFacts& f) {
  if (!f.runMode) return "not in the run mode";
  if (f.onAir == AirKind::Id) return "on the air now";
  if (f.secondsToId) return "in about " + std::to_string(std::llround(*f.secondsToId)) + " s";
  if (f.cadence.burstsToId) return "after " + std::to_string(*f.cadence.burstsToId) + " bursts";
  return "after the next QSO";
}

std::string nextQsoText(const StationFacts& f) {
  // nextQso is tested before it is dereferenced below; FactsKeeper clears the whole cadence
  // outside the run mode.
  if (!f.runMode || !f.cadence.nextQso) return "not in the run mode";
  return f.cadence.nextQso->header() + std::string(" after ") + std::to_string(f.cadence.burstsToQso) + " bursts";
}

std::string stateOf(const StationFacts& f, bool beacon) {
  // Tested first because stopping leaves runMode as it was last heard, so a stopped station could
  // otherwise still read "run mode".
  if (!f.stopped.empty()) return "stopped";
  if (f.runMode) return "run mode";
  // A beacon has no menu: before its run mode it is starting.
  return f.onAir == AirKind::StartUp || beacon ? "start-up" : "menu";
}

// The empty braces are the label set: one sample, without labels.
Metric gauge(const char* name, const char* help, double value) { return {name, "gauge", help, {{{}, value}}}; }
Metric counter(const char* name, const char* help, double value) { return {name, "counter", help, {{{}, value}}}; }

std::vector<Metric> metricsOf(const StationFacts& f, const RunFacts& run) {
  const MachineFacts& m = f.machine;
  std::vector<Metric> out;
  out.push_back({"cwstation_build_info", "gauge", "The program's version, as a label; always 1.",
                 {{{{"version", run.version}}, 1}}});
  Metric sent{"cwstation_transmissions_total", "counter", "Transmissions heard since the start, by kind.", {}};
  Metric last{"cwstation_last_transmission_time_seconds", "gauge",
              "Unix time of the last transmission heard, by kind (the log's time of its end).", {}};
  for (const AirKindNames& k : airKinds()) {
    // Leaves ID, QSO13 and QSO20 as the values of the `kind` label; noise, the start-up signature
    // and the speed test are not counted.
    if (!k.transmission) continue;
    sent.samples.push_back({{{"kind", k.logName}}, double(sentOf(f, k.kind))});
    // A count of 0 is a true value and is given from the start, but a time of 0 would read as a
    // transmission in 1970, so a kind not yet heard has no sample here.
    if (lastSentAtOf(f, k.kind) != 0) last.samples.push_back({{{"kind", k.logName}}, double(lastSentAtOf(f, k.kind))});
  }
  out.push_back(std::move(sent));
  // Before the first transmission the whole metric is left out, not sent without samples.
  if (!last.samples.empty()) out.push_back(std::move(last));
  out.push_back(counter("cwstation_keyed_seconds_total", "Seconds the transmitter was keyed.", m.secondsKeyed));
  out.push_back(gauge("cwstation_ptt_keyed", "1 while the transmitter is keyed.", m.ptt == PttFact::Keyed ? 1 : 0));
  out.push_back(gauge("cwstation_ptt_failed", "1 while the PTT port has failed, or could not be opened.",
                      m.ptt == PttFact::Failed || m.ptt == PttFact::NoPort ? 1 : 0));
  out.push_back(gauge("cwstation_inhibited", "1 while the control operator's switch holds the transmitter off.",
                      m.inhibited ? 1 : 0));
  out.push_back(gauge("cwstation_sound_device_up", "1 while a sound device takes the schedule.", m.soundUp ? 1 : 0));
  out.push_back(counter("cwstation_sound_losses_total", "Times the sound device was lost.", double(f.soundLosses)));
  out.push_back(counter("cwstation_sound_underflows_total", "Times the sound device ran dry while sound was held.",
                        double(m.underflows)));
  out.push_back(counter("cwstation_ptt_failures_total", "Times the PTT port failed.", double(m.pttFailures)));
  out.push_back(gauge("cwstation_log_failed", "1 once the log stopped taking records.", f.logFailed ? 1 : 0));
  // Left out while there is no estimate: a 0 would read as an ID due now.
  if (f.secondsToId) out.push_back(gauge("cwstation_next_id_seconds", "About how long to the next ID.", *f.secondsToId));
  out.push_back(gauge("cwstation_start_time_seconds", "Unix time of the start.", run.startedAt));
  return out;
}

}  // namespace

std::string transmitterText(const StationFacts& f) {
  // The switch outranks the port's own state, so an inhibited station never shows the PTT's word
  // here.
  if (f.machine.inhibited) return "inhibited" + (f.inhibitedBy.empty() ? std::string() : " (" + f.inhibitedBy + ")");
  switch (f.machine.ptt) {
    case PttFact::None: return "no PTT line (VOX or always keyed)";
    case PttFact::NoPort: return "PTT port could not be opened: unkeyed";
    default: return std::string("PTT ") + wordsOf(f.machine.ptt).name;
  }
}

// The first condition that holds gives the headline, the gravest first. With the switch on and the
// sound device lost it says "Inhibited", while problemOf still reports the lost device.
Headline headlineOf(const StationFacts& f) {
  const MachineFacts& m = f.machine;
  if (!f.stopped.empty()) return {"Stopped (" + f.stopped + ")", "stopped"};
  if (m.inhibited) return {"Inhibited" + (f.inhibitedBy.empty() ? std::string() : " " + f.inhibitedBy), "inhibited"};
  if (!m.soundUp) return {"Silent: no sound device since " + clockTime(f.silentSince), "silent"};
  if (m.ptt == PttFact::NoPort) return {"PTT failed: its port could not be opened, nothing is keyed", "failed"};
  if (m.ptt == PttFact::Failed) return {"PTT failed since " + clockTime(f.pttFailedSince) + ": nothing is keyed", "failed"};
  // Empty when idle, so it can be appended without a test: an ID on the air gives "On the air, PTT
  // keyed: ID since 12:03:07", and idle ends at "keyed".
  const std::string sending = f.onAir == AirKind::Idle ? "" : ": " + onAirText(f);
  if (m.ptt == PttFact::Keyed) return {"On the air, PTT keyed" + sending, "keyed"};
  if (m.ptt == PttFact::Unkeyed) return {"Off the air, PTT unkeyed" + sending, "unkeyed"};
  // The keyed, unkeyed and failed states have returned by now. Without a line to read, only what
  // the station sends tells whether it is on the air.
  if (f.onAir == AirKind::Idle) return {"Idle: nothing is sent (VOX or always keyed)", "idle"};
  return {"On the air (VOX or always keyed)" + sending, "vox"};
}

// Inhibition and a failed PTT leave this empty, so the headline's tone can be "failed" while no
// problem is reported.
std::string problemOf(const StationFacts& f) {
  if (!f.stopped.empty()) return "the station stopped (" + f.stopped + ")";
  if (!f.machine.soundUp) return "no sound device since " + clockTime(f.silentSince);
  return {};
}

WebFacts webFactsOf(const StationFacts& f, const RunFacts& run) {
  const MachineFacts& m = f.machine;
  WebFacts w;
  w.version = run.version;
  w.beacon = run.beacon;
  w.state = stateOf(f, run.beacon);
  w.ptt = m.inhibited ? kInhibitedName : wordsOf(m.ptt).name;
  w.inhibited = m.inhibited;
  w.inhibitedBy = f.inhibitedBy;
  w.soundUp = m.soundUp;
  w.device = m.soundUp ? m.device : "no sound";
  w.secondsToId = f.secondsToId;
  // Outside the run mode these fields keep the defaults of WebFacts.
  if (f.runMode) {
    // -1 stands for no known count, which also occurs in the run mode once the current ID has been
    // heard.
    w.burstsToId = f.cadence.burstsToId.value_or(-1);
    if (f.cadence.nextQso) w.nextQso = f.cadence.nextQso->header();
    w.burstsToQso = f.cadence.burstsToQso;
  }
  w.onAirKind = logNameOf(f.onAir);
  w.onAirLabel = labelOf(f.onAir);
  // Left unset when idle, as onAirText names no time then either.
  if (f.onAir != AirKind::Idle) w.onAirSince = isoLocalTime(whole(f.onAirSince));
  const Headline h = headlineOf(f);
  w.headline = h.text;
  w.tone = h.tone;
  w.problem = problemOf(f);
  w.rows = {
      {"On the air", "on-air", onAirText(f)},
      {"Transmitter", "ptt", transmitterText(f)},
      {"Sound", "device", m.soundUp ? m.device : "no sound device since " + clockTime(f.silentSince)},
      {"Next ID", "next-id", nextIdText(f)},
      {"Next QSO", "next-qso", nextQsoText(f)},
      {"Tone", "tone", std::to_string(f.toneHz) + " Hz"},
      {"PC Timing", "pc-timing", std::to_string(f.pcTiming)},
  };
  w.toneHz = f.toneHz;
  w.pcTiming = f.pcTiming;
  w.startedAt = run.startedAt;
  w.started = run.started;
  // Oldest first, as FactsKeeper appends new records and drops from the front past 20.
  for (const HeardRecord& r : f.transmissions) {
    w.transmissions.push_back({isoLocalTime(r.at), r.record.kind, r.record.text, r.record.cut});
  }
  for (const HeardRecord& r : f.notices) w.notices.push_back({isoLocalTime(r.at), r.record.kind, r.record.text, r.record.cut});
  w.metrics = metricsOf(f, run);
  return w;
}

}  // namespace cw
