// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/web/web_render.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/clock/time_of_day.h"
#include "platform/json_text.h"
#include "platform/web/listen_render.h"

namespace cw {

namespace {

std::string number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", v);
  std::string s = buf;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

std::string boolean(bool b) { return b ? "true" : "false"; }

std::string recordsJson(const std::vector<WebRecord>& records) {
  std::string out = "[";
  for (const auto& r : records) {
    if (out.size() > 1) out += ',';
    out += "{\"time\":" + jsonString(r.time) + ",\"kind\":" + jsonString(r.kind) + ",\"text\":" + jsonString(r.text);
    if (r.cut) out += ",\"cut\":true";
    out += '}';
  }
  return out + "]";
}

double uptime(const StationFacts& f, const PageExtras& x) { return x.now > f.startedAt ? x.now - f.startedAt : 0; }

std::string nextIdText(const StationFacts& f) {
  if (f.secondsToId) return "in about " + std::to_string(std::llround(*f.secondsToId)) + " s";
  if (f.burstsToId >= 0) return "after " + std::to_string(f.burstsToId) + " bursts";
  return "not in the run mode";
}

// A label of the Prometheus text format: a backslash, a quote and a line end escaped.
std::string labelValue(std::string_view v) {
  std::string out;
  for (char c : v) {
    if (c == '\\' || c == '"') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out;
}

}  // namespace

std::string pttText(const StationFacts& f) {
  if (f.inhibited) return "inhibited" + (f.inhibitedBy.empty() ? std::string() : " (" + f.inhibitedBy + ")");
  if (f.ptt == "none") return "no PTT port";
  return "PTT " + f.ptt;
}

std::string statusJson(const StationFacts& f, const PageExtras& x) {
  std::string out = "{\"version\":" + jsonString(f.version) + ",\"mode\":" +
                    jsonString(f.beacon ? "beacon" : "interactive") + ",\"state\":" + jsonString(f.state) +
                    ",\"ptt\":" + jsonString(f.ptt) + ",\"inhibited\":" + boolean(f.inhibited) +
                    ",\"inhibitedBy\":" + jsonString(f.inhibitedBy) + ",\"device\":" + jsonString(f.device) +
                    ",\"soundUp\":" + boolean(f.soundUp) + ",\"secondsToId\":" +
                    (f.secondsToId ? number(*f.secondsToId) : "null") +
                    ",\"burstsToId\":" + (f.burstsToId >= 0 ? std::to_string(f.burstsToId) : "null") +
                    ",\"nextQso\":" + jsonString(f.nextQso) +
                    ",\"burstsToQso\":" + (f.burstsToQso >= 0 ? std::to_string(f.burstsToQso) : "null") +
                    ",\"toneHz\":" + std::to_string(f.toneHz) + ",\"pcTiming\":" + std::to_string(f.pcTiming) +
                    ",\"started\":" + jsonString(f.started) + ",\"startedAt\":" + number(f.startedAt) +
                    ",\"uptimeSeconds\":" + number(uptime(f, x)) + ",\"control\":" + boolean(x.control) +
                    ",\"transmissions\":" + recordsJson(f.transmissions) + ",\"notices\":" + recordsJson(f.notices) +
                    ",\"transcript\":[";
  for (std::size_t i = 0; i < x.transcript.size(); ++i) out += (i ? "," : "") + jsonString(x.transcript[i]);
  return out + "]" + streamJson(f) + "}\n";
}

std::string metricsText(const StationFacts& f, const PageExtras& x) {
  std::string out;
  const auto metric = [&](const char* name, const char* type, const char* help) {
    out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
  };
  metric("cwstation_transmissions_total", "counter", "Transmissions since the start, by kind.");
  for (const char* kind : {"ID", "QSO13", "QSO20"}) {
    const auto it = f.transmissionsByKind.find(kind);
    out += std::string("cwstation_transmissions_total{kind=\"") + labelValue(kind) + "\"} " +
           std::to_string(it == f.transmissionsByKind.end() ? 0 : it->second) + "\n";
  }
  metric("cwstation_keyed_seconds_total", "counter", "Seconds the transmitter was keyed.");
  out += "cwstation_keyed_seconds_total " + number(f.secondsKeyed) + "\n";
  metric("cwstation_ptt_keyed", "gauge", "1 while the transmitter is keyed.");
  out += std::string("cwstation_ptt_keyed ") + (f.ptt == "keyed" ? "1" : "0") + "\n";
  metric("cwstation_inhibited", "gauge", "1 while the control operator's switch holds the transmitter off.");
  out += std::string("cwstation_inhibited ") + (f.inhibited ? "1" : "0") + "\n";
  metric("cwstation_sound_device_up", "gauge", "1 while a sound device takes the schedule.");
  out += std::string("cwstation_sound_device_up ") + (f.soundUp ? "1" : "0") + "\n";
  metric("cwstation_sound_losses_total", "counter", "Times the sound device was lost.");
  out += "cwstation_sound_losses_total " + std::to_string(f.soundLosses) + "\n";
  metric("cwstation_sound_underflows_total", "counter", "Times the sound device ran dry while sound was held.");
  out += "cwstation_sound_underflows_total " + std::to_string(f.underflows) + "\n";
  metric("cwstation_ptt_failures_total", "counter", "Times the PTT port failed.");
  out += "cwstation_ptt_failures_total " + std::to_string(f.pttFailures) + "\n";
  metric("cwstation_log_failed", "gauge", "1 once the log stopped taking records.");
  out += std::string("cwstation_log_failed ") + (f.logFailed ? "1" : "0") + "\n";
  if (f.secondsToId) {
    metric("cwstation_next_id_seconds", "gauge", "About how long to the next ID.");
    out += "cwstation_next_id_seconds " + number(*f.secondsToId) + "\n";
  }
  metric("cwstation_start_time_seconds", "gauge", "Unix time of the start.");
  out += "cwstation_start_time_seconds " + number(f.startedAt) + "\n";
  metric("cwstation_uptime_seconds", "gauge", "Seconds since the start.");
  out += "cwstation_uptime_seconds " + number(uptime(f, x)) + "\n";
  out += streamMetrics(f);
  return out;
}

std::string htmlText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string pageHtml(const StationFacts& f, const PageExtras& x) {
  const auto row = [](const char* label, const char* id, const std::string& value) {
    return std::string("<tr><th>") + label + "</th><td id=\"" + id + "\">" + htmlText(value) + "</td></tr>\n";
  };
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>cwstation</title>\n<link rel=\"stylesheet\" href=\"/cwstation.css\">\n"
      "<script src=\"/cwstation.js\" defer></script>\n</head>\n<body>\n<h1>cwstation</h1>\n";
  const std::string air = pttText(f);
  out += "<p id=\"air\" class=\"air " + htmlText(f.inhibited ? "inhibited" : f.ptt) + "\">" + htmlText(air) + "</p>\n";
  out += "<table>\n";
  out += row("State", "state", (f.beacon ? "beacon, " : "interactive, ") + f.state);
  out += row("Transmitter", "ptt", air);
  out += row("Sound", "device", f.device);
  out += row("Next ID", "next-id", nextIdText(f));
  out += row("Next QSO", "next-qso",
             f.nextQso.empty() ? "not in the run mode"
                               : f.nextQso + " after " + std::to_string(std::max(f.burstsToQso, 0)) + " bursts");
  out += row("Tone", "tone", std::to_string(f.toneHz) + " Hz");
  out += row("PC Timing", "pc-timing", std::to_string(f.pcTiming));
  out += row("Up", "uptime", durationText(static_cast<std::int64_t>(uptime(f, x))) + " since " + f.started);
  out += row("Version", "version", f.version);
  out += "</table>\n<h2>Transcript</h2>\n<pre id=\"transcript\">";
  for (std::size_t i = 0; i < x.transcript.size(); ++i) out += (i ? "\n" : "") + htmlText(x.transcript[i]);
  out += "</pre>\n<h2>Transmissions</h2>\n<ol id=\"transmissions\">\n";
  for (auto it = f.transmissions.rbegin(); it != f.transmissions.rend(); ++it) {
    out += "<li><time>" + htmlText(it->time) + "</time> " + htmlText(it->kind) + " " + htmlText(it->text) +
           (it->cut ? " (cut)" : "") + "</li>\n";
  }
  out += "</ol>\n<h2>Notices</h2>\n<ol id=\"notices\">\n";
  for (auto it = f.notices.rbegin(); it != f.notices.rend(); ++it) {
    out += "<li><time>" + htmlText(it->time) + "</time> " + htmlText(it->text) + "</li>\n";
  }
  out += "</ol>\n";
  if (x.control) {
    out += "<h2>Control</h2>\n<form id=\"control\">\n"
           "<label>Token <input id=\"token\" type=\"password\" autocomplete=\"off\"></label>\n"
           "<button type=\"button\" id=\"inhibit\">Inhibit the transmitter</button>\n"
           "<button type=\"button\" id=\"release\">Release it</button>\n"
           "<output id=\"control-answer\"></output>\n</form>\n"
           "<noscript><p>The switch needs JavaScript, or: curl -X POST -H 'Authorization: Bearer TOKEN' "
           "this address's /transmitter/inhibit or /transmitter/release.</p></noscript>\n";
  }
  out += listenBlockHtml(f);
  out += "<p class=\"links\"><a href=\"/status.json\">status.json</a> <a href=\"/metrics\">metrics</a> "
         "<a href=\"/events\">events</a></p>\n</body>\n</html>\n";
  return out;
}

std::string_view pageScript() {
  return R"JS("use strict";
// Keeps the page live: the facts polled, the transcript and the records as
// they happen. The token stays in this page alone, never stored.
(function () {
  const $ = (id) => document.getElementById(id);
  const text = (id, value) => { const e = $(id); if (e) e.textContent = value; };
  function duration(s) {
    s = Math.floor(s);
    const h = Math.floor(s / 3600), m = Math.floor(s / 60) % 60, r = s % 60;
    return h + ":" + String(m).padStart(2, "0") + ":" + String(r).padStart(2, "0");
  }
  function air(f) {
    if (f.inhibited) return "inhibited" + (f.inhibitedBy ? " (" + f.inhibitedBy + ")" : "");
    return f.ptt === "none" ? "no PTT port" : "PTT " + f.ptt;
  }
  function list(id, records, withKind) {
    const ol = $(id);
    if (!ol) return;
    ol.textContent = "";
    for (const r of records.slice().reverse()) {
      const li = document.createElement("li");
      const t = document.createElement("time");
      t.textContent = r.time;
      li.appendChild(t);
      li.appendChild(document.createTextNode(" " + (withKind ? r.kind + " " : "") + r.text + (r.cut ? " (cut)" : "")));
      ol.appendChild(li);
    }
  }
  function show(f) {
    const a = $("air");
    a.textContent = air(f);
    a.className = "air " + (f.inhibited ? "inhibited" : f.ptt);
    text("state", (f.mode === "beacon" ? "beacon, " : "interactive, ") + f.state);
    text("ptt", air(f));
    text("device", f.device);
    text("next-id", f.secondsToId !== null ? "in about " + Math.round(f.secondsToId) + " s"
                    : f.burstsToId !== null ? "after " + f.burstsToId + " bursts" : "not in the run mode");
    text("next-qso", f.nextQso ? f.nextQso + " after " + f.burstsToQso + " bursts" : "not in the run mode");
    text("tone", f.toneHz + " Hz");
    text("pc-timing", String(f.pcTiming));
    text("uptime", duration(f.uptimeSeconds) + " since " + f.started);
    list("transmissions", f.transmissions, true);
    list("notices", f.notices, false);
  }
  function poll() {
    fetch("/status.json", { cache: "no-store" }).then((r) => r.json()).then(show).catch(() => {});
  }
  setInterval(poll, 2000);
  const transcript = $("transcript");
  if (window.EventSource) {
    const events = new EventSource("/events");
    events.addEventListener("echo", (e) => {
      transcript.textContent += JSON.parse(e.data).text;
      const lines = transcript.textContent.split("\n");
      if (lines.length > 24) transcript.textContent = lines.slice(-24).join("\n");
    });
    events.addEventListener("record", poll);
  }
  function control(action) {
    const answer = $("control-answer");
    fetch("/transmitter/" + action, { method: "POST", headers: { "Authorization": "Bearer " + $("token").value } })
      .then((r) => r.text().then((t) => { answer.textContent = r.status === 200 ? t.trim() : r.status + " " + t.trim(); }))
      .then(poll)
      .catch((e) => { answer.textContent = String(e); });
  }
  if ($("inhibit")) $("inhibit").addEventListener("click", () => control("inhibit"));
  if ($("release")) $("release").addEventListener("click", () => control("release"));
})();
)JS";
}

std::string_view pageStyle() {
  return R"CSS(body { font-family: sans-serif; margin: 0.5em; max-width: 48em; }
table { border-collapse: collapse; width: 100%; }
th { text-align: left; padding-right: 1em; white-space: nowrap; vertical-align: top; }
td, th { border-bottom: 1px solid #ccc; padding: 0.2em; }
pre { background: #111; color: #eee; padding: 0.5em; white-space: pre-wrap; word-break: break-all; min-height: 4em; }
.air { font-size: 1.5em; font-weight: bold; padding: 0.3em; border-radius: 0.2em; background: #ddd; }
.air.keyed { background: #c00; color: #fff; }
.air.inhibited { background: #f90; color: #000; }
.air.failed { background: #600; color: #fff; }
ol { padding-left: 1.5em; }
time { color: #555; font-size: 0.9em; }
button { font-size: 1em; padding: 0.5em; margin: 0.2em 0; }
input { font-size: 1em; }
)CSS";
}

std::string eventFrame(const WebEvent& e, std::uint64_t id) {
  const std::string data = e.kind == WebEvent::Kind::Record ? e.data : "{\"text\":" + jsonString(e.data) + "}";
  return std::string("event: ") + (e.kind == WebEvent::Kind::Record ? "record" : "echo") + "\nid: " +
         std::to_string(id) + "\ndata: " + data + "\n\n";
}

}  // namespace cw
