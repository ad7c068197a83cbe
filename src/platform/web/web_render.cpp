// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/web/web_render.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "platform/clock/time_of_day.h"
#include "platform/json_text.h"
#include "platform/web/listen_render.h"

namespace cw {

namespace {

// Turns the station's facts and the PageExtras of one answer into the text the web service sends:
// JSON, metrics, a health line, the page and event frames. Nothing is kept between calls, so
// connection threads can render at once from one set of facts. The page leaves here with its facts
// filled in; its script then polls the JSON and writes the values into elements found by id. The
// ids in pageHtml, the keys in statusJson and the names in the script must therefore change
// together. The same freshness test, stepping, drives the page's banner, the JSON and the health
// status.
std::string number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", v);
  std::string s = buf;
  while (!s.empty() && s.back() == '0') s.pop_back();
  // The loop above stops at the point, so zeros before it survive: 100 goes from "100.000" to
  // "100." and here to "100", while 2.5 is already "2.5".
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

std::string boolean(bool b) { return b ? "true" : "false"; }

std::string recordsJson(const std::vector<WebRecord>& records) {
  std::string out = "[";
  for (const auto& r : records) {
    // More than the opening bracket means that a record is already written, so the next one needs
    // a comma.
    if (out.size() > 1) out += ',';
    out += "{\"time\":" + jsonString(r.time) + ",\"kind\":" + jsonString(r.kind) + ",\"text\":" + jsonString(r.text);
    // Left out when false: the script reads a missing key as not cut.
    if (r.cut) out += ",\"cut\":true";
    out += '}';
  }
  return out + "]";
}

// Held at 0 when the clock was set back past the start: started at 1030 and asked at 1000 gives 0,
// not -30.
double uptime(const WebFacts& f, const PageExtras& x) { return x.now > f.startedAt ? x.now - f.startedAt : 0; }

// A label of the Prometheus text format: a backslash, a quote and a line end escaped.
std::string labelValue(std::string_view v) {
  std::string out;
  for (char c : v) {
    if (c == '\\' || c == '"') out += '\\';
    // The line end is replaced, not prefixed: the continue keeps the raw character out, which
    // would otherwise end the sample's line in the middle of the label.
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out;
}

// The local time of day of a Unix time, hh:mm:ss.
std::string clockTime(double unix) {
  // The cast drops the fraction of a second. The broken-down time goes into a local buffer because
  // several connections may render at the same time.
  const auto t = static_cast<std::time_t>(unix);
  std::tm local{};
  ::localtime_r(&t, &local);
  char buf[16];
  std::strftime(buf, sizeof buf, "%H:%M:%S", &local);
  return buf;
}

// Writes one metric family: its two header lines, present even without samples, then a line for
// each sample, such as name{a="x",b="y"} 1.5. Only label values are escaped, so the name, the type
// and the help must hold no line end.
void writeMetric(std::string& out, const Metric& m) {
  out += "# HELP " + m.name + " " + m.help + "\n# TYPE " + m.name + " " + m.type + "\n";
  for (const auto& s : m.samples) {
    out += m.name;
    // A sample without labels has no braces at all: the name, a space and the value.
    if (!s.labels.empty()) {
      out += '{';
      for (std::size_t i = 0; i < s.labels.size(); ++i) {
        out += (i ? "," : "") + s.labels[i].first + "=\"" + labelValue(s.labels[i].second) + "\"";
      }
      out += '}';
    }
    out += " " + number(s.value) + "\n";
  }
}

}  // namespace

// The bound itself still counts as fresh: facts published at 100 are fresh at 105 and stale at
// 105.1. A publishing time ahead of the clock gives a negative age, which is fresh too.
bool stepping(const PageExtras& x) { return x.now - x.publishedAt <= kFactsStaleSeconds; }

// Builds the object by hand, in the shape the script's show function reads: health, texts, state,
// mode and the record lists by these very keys. Renaming one here without the script breaks the
// polled page.
std::string statusJson(const WebFacts& f, const PageExtras& x) {
  std::string texts = "{";
  // The rows become one object keyed by row id. The script copies each entry into the element of
  // that id, so a new row needs no change there, but the ids must be unique.
  for (const auto& r : f.rows) texts += (texts.size() > 1 ? "," : "") + jsonString(r.id) + ":" + jsonString(r.text);
  texts += "}";
  // Null stands for a value that does not apply: seconds that are not set, or a burst count below
  // zero. A count of 0 is a real answer and is written as 0. Times such as steppedAt are Unix
  // seconds; the script multiplies by 1000 where it needs milliseconds.
  std::string out = "{\"version\":" + jsonString(f.version) + ",\"mode\":" +
                    jsonString(f.beacon ? "beacon" : "interactive") + ",\"state\":" + jsonString(f.state) +
                    ",\"ptt\":" + jsonString(f.ptt) + ",\"inhibited\":" + boolean(f.inhibited) +
                    ",\"inhibitedBy\":" + jsonString(f.inhibitedBy) + ",\"device\":" + jsonString(f.device) +
                    ",\"soundUp\":" + boolean(f.soundUp) + ",\"secondsToId\":" +
                    (f.secondsToId ? number(*f.secondsToId) : "null") +
                    ",\"burstsToId\":" + (f.burstsToId >= 0 ? std::to_string(f.burstsToId) : "null") +
                    ",\"nextQso\":" + jsonString(f.nextQso) +
                    ",\"burstsToQso\":" + (f.burstsToQso >= 0 ? std::to_string(f.burstsToQso) : "null") +
                    ",\"onAir\":{\"kind\":" + jsonString(f.onAirKind) + ",\"label\":" + jsonString(f.onAirLabel) +
                    ",\"since\":" + jsonString(f.onAirSince) + "}" +
                    ",\"health\":{\"headline\":" + jsonString(f.headline) + ",\"tone\":" + jsonString(f.tone) +
                    ",\"problem\":" + jsonString(f.problem) + ",\"stepping\":" + boolean(stepping(x)) +
                    ",\"steppedAt\":" + number(x.publishedAt) + "}" +
                    ",\"texts\":" + texts +
                    ",\"toneHz\":" + std::to_string(f.toneHz) + ",\"pcTiming\":" + std::to_string(f.pcTiming) +
                    ",\"started\":" + jsonString(f.started) + ",\"startedAt\":" + number(f.startedAt) +
                    ",\"uptimeSeconds\":" + number(uptime(f, x)) + ",\"control\":" + boolean(x.control) +
                    ",\"transmissions\":" + recordsJson(f.transmissions) + ",\"notices\":" + recordsJson(f.notices) +
                    ",\"transcript\":[";
  for (std::size_t i = 0; i < x.transcript.size(); ++i) out += (i ? "," : "") + jsonString(x.transcript[i]);
  // What streamJson returns follows the closed array directly, so it must be empty or start with
  // its own comma.
  return out + "]" + streamJson(f) + "}\n";
}

std::string metricsText(const WebFacts& f, const PageExtras& x) {
  std::string out;
  for (const Metric& m : f.metrics) writeMetric(out, m);
  // The two gauges from here on are worked out when the answer is made, not when the facts were
  // published, so they go on growing while the station is stalled.
  writeMetric(out, {"cwstation_uptime_seconds", "gauge", "Seconds since the start.", {{{}, uptime(f, x)}}});
  // This age is how a stall shows in the metrics, which are still answered with the last facts. It
  // is held at 0 if the clock was set back.
  writeMetric(out, {"cwstation_facts_age_seconds", "gauge",
                    "Seconds since the station last published its facts (it does so at least once a second).",
                    {{{}, x.now > x.publishedAt ? x.now - x.publishedAt : 0}}});
  out += streamMetrics(f);
  return out;
}

// Staleness is tested first, because a stalled station's last facts may still call it healthy.
// After that a non-empty problem decides, and its text becomes the answer.
Health health(const WebFacts& f, const PageExtras& x) {
  if (!stepping(x)) {
    // The age is rounded to whole seconds: 12.4 s without facts reads "(12 s)".
    return {503, "the station has not stepped since " + clockTime(x.publishedAt) + " (" +
                     std::to_string(std::llround(x.now - x.publishedAt)) + " s)\n"};
  }
  if (!f.problem.empty()) return {503, f.problem + "\n"};
  return {200, "ok: " + f.headline + "\n"};
}

// Looks at each input character once, so the ampersand of an entity just written is not escaped
// again: a<b becomes a&lt;b. Both quotes are covered because pageHtml also puts values inside
// quoted attributes.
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

std::string pageHtml(const WebFacts& f, const PageExtras& x) {
  // The id given here is what the script looks up to refresh the cell, so it must equal the key
  // under texts, or the fixed name the script uses (state, uptime).
  const auto row = [](const std::string& label, const std::string& id, const std::string& value) {
    return "<tr><th>" + htmlText(label) + "</th><td id=\"" + htmlText(id) + "\">" + htmlText(value) + "</td></tr>\n";
  };
  // Script and style are linked, never inline: the Content-Security-Policy sent with each answer
  // allows them from this server only, and an inline block would not run.
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>cwstation</title>\n<link rel=\"stylesheet\" href=\"/cwstation.css\">\n"
      "<script src=\"/cwstation.js\" defer></script>\n</head>\n<body>\n";
  // Shown by the script while the station does not answer.
  out += "<p id=\"stale\" class=\"stale\" role=\"alert\"";
  // The banner element is written in either case, empty and hidden while the facts are fresh,
  // since the script uses it without checking that it exists.
  if (stepping(x)) {
    out += " hidden></p>\n";
  } else {
    out += ">no answer from the station since " + clockTime(x.publishedAt) + ": the facts below are the last known</p>\n";
  }
  out += "<h1>cwstation</h1>\n";
  // The tone doubles as a CSS class that picks the colour; the script sets the class name in the
  // same form on each poll.
  out += "<p id=\"air\" class=\"air " + htmlText(f.tone) + "\">" + htmlText(f.headline) + "</p>\n";
  // The switch comes first: on a phone it is at hand without scrolling.
  if (x.control) {
    // Present only when a token is configured; the script tests for these elements before it
    // attaches to them. The buttons are of type button, so a click submits nothing by itself and
    // the script sends the request with the token in a header.
    out += "<form id=\"control\">\n"
           "<label>Token <input id=\"token\" type=\"password\" autocomplete=\"off\"></label>\n"
           "<label class=\"keep\"><input id=\"keep-token\" type=\"checkbox\"> keep on this device</label>\n"
           "<button type=\"button\" id=\"inhibit\">Inhibit the transmitter</button>\n"
           "<button type=\"button\" id=\"release\">Release it</button>\n"
           "<output id=\"control-answer\"></output>\n</form>\n"
           "<noscript><p>The switch needs JavaScript, or: curl -X POST -H 'Authorization: Bearer TOKEN' "
           "this address's /transmitter/inhibit or /transmitter/release.</p></noscript>\n";
  }
  out += "<table id=\"facts\">\n";
  // The script builds this text again from mode and state; the wording must stay the same in both,
  // or the cell changes at the first poll.
  out += row("State", "state", (f.beacon ? "beacon, " : "interactive, ") + f.state);
  for (const PageRow& r : f.rows) out += row(r.label, r.id, r.text);
  // The cast drops the fraction, as the script's floor does, so 59.9 seconds shows as 59.
  out += row("Up", "uptime", durationText(static_cast<std::int64_t>(uptime(f, x))) + " since " + f.started);
  out += row("Version", "version", f.version);
  out += "</table>\n<h2>Transcript</h2>\n<pre id=\"transcript\">";
  // Lines are joined, not ended, so that the last one stays open: the script appends echoed text
  // straight to it.
  for (std::size_t i = 0; i < x.transcript.size(); ++i) out += (i ? "\n" : "") + htmlText(x.transcript[i]);
  out += "</pre>\n<h2>Transmissions</h2>\n<ol id=\"transmissions\">\n";
  // Walked backwards, so the last record of the list comes first on the page. The JSON keeps the
  // stored order and the script reverses it itself.
  for (auto it = f.transmissions.rbegin(); it != f.transmissions.rend(); ++it) {
    out += "<li><time>" + htmlText(it->time) + "</time> " + htmlText(it->kind) + " " + htmlText(it->text) +
           (it->cut ? " (cut)" : "") + "</li>\n";
  }
  out += "</ol>\n<h2>Notices</h2>\n<ol id=\"notices\">\n";
  // The kind of a notice is not shown, here or in the script's list.
  for (auto it = f.notices.rbegin(); it != f.notices.rend(); ++it) {
    out += "<li><time>" + htmlText(it->time) + "</time> " + htmlText(it->text) + "</li>\n";
  }
  out += "</ol>\n";
  out += listenBlockHtml(f);
  out += "<p class=\"links\"><a href=\"/status.json\">status.json</a> <a href=\"/metrics\">metrics</a> "
         "<a href=\"/healthz\">healthz</a> <a href=\"/events\">events</a></p>\n</body>\n</html>\n";
  return out;
}

std::string_view pageScript() {
  // Polls alone do not clear the banner after the event stream breaks: eventsBroken holds it up
  // until the stream opens again. A record event carries nothing into the page but triggers a
  // poll, while an echo is appended directly and the transcript is cut to its last 24 lines,
  // counting the open one. Polls leave the transcript alone. Values are set as text content, so
  // markup in them is shown and not interpreted.
  return R"JS("use strict";
// Keeps the page live: the facts polled, the transcript and the records as
// they happen. When the station stops answering (a poll fails or takes too
// long, the events break off, or the station says its flow no longer steps)
// the page says so at its top and marks the facts as the last known, until it
// answers again. The token stays in this page unless "keep on this device" is
// ticked; then this browser's storage keeps it until it is unticked.
(function () {
  const $ = (id) => document.getElementById(id);
  const text = (id, value) => { const e = $(id); if (e) e.textContent = value; };
  const POLL_MS = 2000, ANSWER_MS = 5000, KEPT = "cwstation-token";
  let lastAnswer = Date.now(), eventsBroken = false;
  function clock(ms) {
    const d = new Date(ms);
    return [d.getHours(), d.getMinutes(), d.getSeconds()].map((n) => String(n).padStart(2, "0")).join(":");
  }
  function duration(s) {
    s = Math.floor(s);
    const h = Math.floor(s / 3600), m = Math.floor(s / 60) % 60, r = s % 60;
    return h + ":" + String(m).padStart(2, "0") + ":" + String(r).padStart(2, "0");
  }
  function stale(sinceMs) {
    const banner = $("stale");
    if (sinceMs === null) {
      banner.hidden = true;
      document.body.classList.remove("last-known");
      return;
    }
    banner.textContent = "no answer from the station since " + clock(sinceMs) + ": the facts below are the last known";
    banner.hidden = false;
    document.body.classList.add("last-known");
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
    a.textContent = f.health.headline;
    a.className = "air " + f.health.tone;
    text("state", (f.mode === "beacon" ? "beacon, " : "interactive, ") + f.state);
    for (const id of Object.keys(f.texts)) text(id, f.texts[id]);
    text("uptime", duration(f.uptimeSeconds) + " since " + f.started);
    list("transmissions", f.transmissions, true);
    list("notices", f.notices, false);
    if (!f.health.stepping) {
      stale(f.health.steppedAt * 1000);
    } else {
      lastAnswer = Date.now();
      if (!eventsBroken) stale(null);
    }
  }
  function poll() {
    const ask = new AbortController();
    const late = setTimeout(() => ask.abort(), ANSWER_MS);
    fetch("/status.json", { cache: "no-store", signal: ask.signal })
      .then((r) => { if (!r.ok) throw new Error(String(r.status)); return r.json(); })
      .then(show)
      .catch(() => stale(lastAnswer))
      .finally(() => clearTimeout(late));
  }
  setInterval(poll, POLL_MS);
  const transcript = $("transcript");
  if (window.EventSource) {
    const events = new EventSource("/events");
    events.addEventListener("echo", (e) => {
      transcript.textContent += JSON.parse(e.data).text;
      const lines = transcript.textContent.split("\n");
      if (lines.length > 24) transcript.textContent = lines.slice(-24).join("\n");
    });
    events.addEventListener("record", poll);
    events.addEventListener("open", () => { eventsBroken = false; poll(); });
    events.addEventListener("error", () => { eventsBroken = true; stale(lastAnswer); });
  }
  const token = $("token"), keep = $("keep-token");
  function kept(value) {
    try {
      if (value === undefined) return window.localStorage.getItem(KEPT);
      if (value === null) window.localStorage.removeItem(KEPT); else window.localStorage.setItem(KEPT, value);
    } catch (e) {
      return null;
    }
    return null;
  }
  if (token && keep) {
    const saved = kept();
    if (saved) {
      token.value = saved;
      keep.checked = true;
    }
    keep.addEventListener("change", () => kept(keep.checked && token.value ? token.value : null));
    token.addEventListener("change", () => { if (keep.checked) kept(token.value || null); });
  }
  function control(action) {
    const answer = $("control-answer");
    if (keep && keep.checked) kept(token.value || null);
    fetch("/transmitter/" + action, { method: "POST", headers: { "Authorization": "Bearer " + token.value } })
      .then((r) => r.text().then((t) => { answer.textContent = r.status === 200 ? t.trim() : r.status + " " + t.trim(); }))
      .then(poll)
      .catch((e) => { answer.textContent = String(e); });
  }
  if ($("inhibit")) $("inhibit").addEventListener("click", () => control("inhibit"));
  if ($("release")) $("release").addEventListener("click", () => control("release"));
})();
)JS";
}

// The classes after .air are the tones that have a colour of their own; another tone falls back to
// the grey of .air. The last-known class is put on the body by the script and dims the table and
// the headline, but not the banner.
std::string_view pageStyle() {
  return R"CSS(body { font-family: sans-serif; margin: 0.5em; max-width: 48em; }
table { border-collapse: collapse; width: 100%; }
th { text-align: left; padding-right: 1em; white-space: nowrap; vertical-align: top; }
td, th { border-bottom: 1px solid #ccc; padding: 0.2em; }
pre { background: #111; color: #eee; padding: 0.5em; white-space: pre-wrap; word-break: break-all; min-height: 4em; }
.stale { position: sticky; top: 0; z-index: 1; margin: 0 0 0.5em; padding: 0.5em; font-weight: bold;
  background: #c00; color: #fff; border-radius: 0.2em; }
.air { font-size: 1.3em; font-weight: bold; padding: 0.3em; border-radius: 0.2em; background: #ddd; }
.air.keyed, .air.vox { background: #c00; color: #fff; }
.air.inhibited { background: #f90; color: #000; }
.air.silent, .air.failed { background: #600; color: #fff; }
.air.stopped { background: #333; color: #fff; }
.last-known #facts, .last-known .air { opacity: 0.55; }
form { margin: 0.5em 0; }
form label { display: inline-block; margin: 0.2em 0.5em 0.2em 0; }
ol { padding-left: 1.5em; }
time { color: #555; font-size: 0.9em; }
button { font-size: 1em; padding: 0.5em; margin: 0.2em 0; }
input { font-size: 1em; }
@media (max-width: 30em) {
  h1 { font-size: 1.3em; margin: 0.2em 0; }
  button { width: 100%; }
  #token { width: 12em; }
}
)CSS";
}

std::string eventFrame(const WebEvent& e, std::uint64_t id) {
  // A record's data is sent as it is, so it must already be JSON on a single line. An echo is raw
  // text and is wrapped as a JSON string, where a line end is escaped and cannot split the data
  // field.
  const std::string data = e.kind == WebEvent::Kind::Record ? e.data : "{\"text\":" + jsonString(e.data) + "}";
  // The event name selects the script's handler and the blank line completes the frame. An echo of
  // K numbered 7 has the lines event: echo, id: 7 and data: {"text":"K"}.
  return std::string("event: ") + (e.kind == WebEvent::Kind::Record ? "record" : "echo") + "\nid: " +
         std::to_string(id) + "\ndata: " + data + "\n\n";
}

}  // namespace cw
