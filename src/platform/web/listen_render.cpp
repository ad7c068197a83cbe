// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/web/listen_render.h"

#include <cstdio>

#include "platform/json_text.h"
#include "platform/stream/stream_format.h"

namespace cw {

namespace {

// Turns a WebFacts snapshot into the listening and practice parts of the station's page, its
// status JSON and its metrics, and holds the script and style that go with them. The renderers
// keep no state: they read the facts, build a string and return it. listenBlockHtml writes the
// elements, the script finds them by id and then refreshes the listener count and the silence line
// from the fields streamJson writes, so an id or a JSON key must change on both sides together.
// silenceReason feeds both HTML and JSON, which keeps the first rendering and later refreshes in
// the same words.
std::string seconds(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", v);
  return buf;
}

}  // namespace

// The inhibit switch is the one cause looked at. The empty result matters as much as the text: it
// leaves the page's paragraph without content, which the style's :empty rule hides, and in the
// JSON it clears a reason shown earlier.
std::string silenceReason(const WebFacts& f) {
  if (f.inhibited) return "The transmitter is inhibited: the stream is silent until it is released.";
  return {};
}

// The player is written when /listen is served, the practice part in either case, since it works
// from /events and can be used with a receiver. The script copes with missing player elements, but
// stops before setting up practice when practice, practice-toggle or practice-copy is absent.
std::string listenBlockHtml(const WebFacts& f) {
  std::string out = "<section id=\"listen-block\">\n<link rel=\"stylesheet\" href=\"/listen.css\">\n";
  if (f.stream.listen) {
    // Adding half a million before the fraction is cut off rounds to the nearest megabyte:
    // 28,800,000 bytes an hour would give 29, not 28.
    const unsigned megabytesAnHour = unsigned((kStreamBytesPerSecond * 3600 + 500000) / 1000000);
    // The state, reason and count are starting values that the script overwrites. Text from the
    // facts passes through htmlText before it enters the markup; the numbers need no escaping. The
    // last paragraph stays open here so that the Icecast sentence can still join it.
    out += "<h2>Listen</h2>\n<p><button type=\"button\" id=\"listen-play\">Play</button> "
           "<span id=\"listen-state\">stopped</span></p>\n"
           "<audio id=\"listen-audio\" preload=\"none\"></audio>\n"
           "<p id=\"listen-why\" class=\"listen-why\">" + htmlText(silenceReason(f)) + "</p>\n"
           "<p class=\"listen-note\">What the station sends, live: MP3, mono, " + std::to_string(kStreamKbps) +
           " kbit/s (about " + std::to_string(megabytesAnHour) + " MB an hour); <span id=\"listen-count\">" +
           std::to_string(f.stream.listeners) + "</span> of " + std::to_string(f.stream.listenersMax) + " listeners.";
    // The URL is both attribute value and visible text, so it is escaped in both places.
    if (!f.stream.icecast.empty()) {
      out += " For more listeners: <a href=\"" + htmlText(f.stream.icecast) + "\">" + htmlText(f.stream.icecast) + "</a>.";
    }
    out += "</p>\n";
  }
  // The panel starts hidden because the script starts with practising false; the two must agree,
  // or the first click would not change the panel. With defer the script runs once the document is
  // parsed, so its lookups by id find their elements.
  out += "<h2>Practice</h2>\n<p><button type=\"button\" id=\"practice-toggle\">Practise copying</button></p>\n"
         "<div id=\"practice\" hidden>\n"
         "<p id=\"practice-state\">The transmissions' text stays hidden while they are on the air. Type what you "
         "copy; when a transmission has ended, as you hear it, it is shown beside your copy.</p>\n"
         "<textarea id=\"practice-copy\" rows=\"3\" autocomplete=\"off\" autocapitalize=\"characters\" "
         "spellcheck=\"false\" placeholder=\"Type what you copy\"></textarea>\n"
         "<p>Session: <span id=\"practice-total\">nothing scored yet</span></p>\n"
         "<ol id=\"practice-scores\"></ol>\n"
         "<p class=\"listen-note\">Kept in this page alone: nothing is sent to the station.</p>\n</div>\n"
         "<script src=\"/listen.js\" defer></script>\n</section>\n";
  return out;
}

// The leading comma makes this a fragment to add after a member of an object already open; it
// cannot stand alone. Without /listen the three listener fields are left out instead of sent as 0,
// and the script tests for undefined before it touches the count.
std::string streamJson(const WebFacts& f) {
  std::string out = ",\"stream\":{\"listen\":" + std::string(f.stream.listen ? "true" : "false");
  if (f.stream.listen) {
    out += ",\"listeners\":" + std::to_string(f.stream.listeners) + ",\"listenersMax\":" + std::to_string(f.stream.listenersMax) +
           ",\"listenersDropped\":" + std::to_string(f.stream.listenersDropped);
  }
  // These fields are sent whether or not /listen is served, so an Icecast feed alone is reported
  // too. The lag is a bare number with three decimals, 1.23456 as 1.235, which the script adds to
  // what the player has buffered.
  out += ",\"icecast\":" + jsonString(f.stream.icecast) + ",\"icecastUp\":" + (f.stream.icecastUp ? "true" : "false") +
         ",\"title\":" + jsonString(f.stream.title) + ",\"lagSeconds\":" + seconds(f.stream.lagSeconds) +
         ",\"silent\":" + jsonString(silenceReason(f)) + "}";
  return out;
}

std::string streamMetrics(const WebFacts& f) {
  std::string out;
  // Appends one family with a single unlabelled sample: with three listeners the last line reads
  // "cwstation_listeners 3". Names and help texts go in unescaped, so they must hold no line break
  // or backslash.
  const auto metric = [&](const char* name, const char* type, const char* help, const std::string& value) {
    out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n" + name + " " + value + "\n";
  };
  // Without /listen these families are missing altogether, so that 0 listeners means nobody is
  // there and not that nothing is served.
  if (f.stream.listen) {
    metric("cwstation_listeners", "gauge", "Listeners of /listen now.", std::to_string(f.stream.listeners));
    metric("cwstation_listeners_total", "counter", "Listeners of /listen since the start.", std::to_string(f.stream.listenersJoined));
    metric("cwstation_listeners_refused_total", "counter", "Listeners refused: more than the bound.",
           std::to_string(f.stream.listenersRefused));
    metric("cwstation_listeners_dropped_total", "counter", "Listeners dropped: they fell behind the stream.",
           std::to_string(f.stream.listenersDropped));
    metric("cwstation_stream_bytes_total", "counter", "Bytes of the stream encoded.", std::to_string(f.stream.bytesEncoded));
    metric("cwstation_listen_bytes_total", "counter", "Bytes sent to the listeners of /listen, added up.",
           std::to_string(f.stream.bytesListened));
  }
  // The test is on the configured URL, not on the connection: a lost server still reports
  // icecast_up as 0 instead of vanishing from the metrics.
  if (!f.stream.icecast.empty()) {
    metric("cwstation_icecast_up", "gauge", "1 while the Icecast server takes the stream.", f.stream.icecastUp ? "1" : "0");
    metric("cwstation_icecast_losses_total", "counter", "Times the Icecast server was lost.",
           std::to_string(f.stream.icecastLosses));
  }
  return out;
}

// The page's random key goes with the stream request and with /listen/why, which ties the answer
// to this page's stream. After an error or an end the script waits three seconds and starts again,
// but tests wanted both before asking and after the wait, so a press of Stop in between holds. In
// practice, records from /events queue in onAir, the closing mark in the echo takes the oldest one
// off, and reveal scores it after the listener's delay. An end echoed before its record is
// remembered in endedEarly and used when the record comes.
std::string_view listenScript() {
  // The echo's tail keeps four characters, one less than the closing mark, so a mark split between
  // two echoes is found and a whole one is not counted twice. score fills an edit-distance table
  // and walks it back from the far corner: sent "CQ DE" and copied "cqe" become CQDE and CQE,
  // giving three right, one missed (the D) and an accuracy of 75 %. With nothing sent and nothing
  // copied the accuracy is 100, which avoids a division by zero. The raw string passes backslashes
  // through as written, and the script must not contain the sequence that closes it.
  return R"JS("use strict";
// The live stream's play button, and copy practice: both in this page alone.
(function () {
  const $ = (id) => document.getElementById(id);
  const key = Math.random().toString(36).slice(2, 10) + Date.now().toString(36);
  let lag = 0;  // the stream behind the station's output, as the station says
  function facts() {
    return fetch("/status.json", { cache: "no-store" }).then((r) => r.json()).then((f) => {
      if (f.stream) {
        lag = f.stream.lagSeconds || 0;
        const why = $("listen-why");
        if (why) why.textContent = f.stream.silent;
        const count = $("listen-count");
        if (count && f.stream.listeners !== undefined) count.textContent = String(f.stream.listeners);
      }
      return f;
    }).catch(() => null);
  }

  // --- the stream -------------------------------------------------------------
  const audio = $("listen-audio"), play = $("listen-play"), state = $("listen-state");
  let wanted = false;
  const say = (t) => { if (state) state.textContent = t; };
  function start() {
    audio.src = "/listen?id=" + key + "&t=" + Date.now();
    say("connecting");
    audio.play().catch((e) => say("cannot play: " + e.message));
  }
  function stop() {
    audio.pause();
    audio.removeAttribute("src");
    audio.load();
  }
  if (audio && play) {
    play.addEventListener("click", () => {
      wanted = !wanted;
      play.textContent = wanted ? "Stop" : "Play";
      if (wanted) start(); else { stop(); say("stopped"); }
    });
    audio.addEventListener("playing", () => say("playing"));
    audio.addEventListener("waiting", () => say("buffering"));
    const cutOff = () => {
      if (!wanted) return;
      // The station says why it dropped this page's stream, if it did.
      fetch("/listen/why?id=" + key, { cache: "no-store" })
        .then((r) => (r.ok ? r.text() : ""), () => "")
        .then((why) => {
          say((why.trim() || "the stream stopped") + "; listening again in a moment");
          setTimeout(() => { if (wanted) start(); }, 3000);
        });
    };
    audio.addEventListener("error", cutOff);
    audio.addEventListener("ended", cutOff);
    setInterval(facts, 5000);
  }
  // How long after the station's output the listener hears a moment: the
  // stream's own lag and what the player holds, or nothing with a receiver.
  function listenerDelay() {
    if (!audio || audio.paused || !audio.buffered.length) return 0;
    return lag + Math.max(0, audio.buffered.end(audio.buffered.length - 1) - audio.currentTime);
  }

  // --- copy practice ----------------------------------------------------------
  const practice = $("practice"), toggle = $("practice-toggle"), copy = $("practice-copy");
  if (!practice || !toggle) return;
  const session = { right: 0, wrong: 0, missed: 0, extra: 0, count: 0 };
  const onAir = [];   // transmissions recorded, their end not yet heard
  let tail = "";      // the end of the echo so far
  let practising = false;
  toggle.addEventListener("click", () => {
    practising = !practising;
    document.body.classList.toggle("practice", practising);
    practice.hidden = !practising;
    toggle.textContent = practising ? "Show the transcript again" : "Practise copying";
    if (practising) copy.focus();
  });

  // The alignment of what was sent and what was copied with the fewest
  // changes; blanks and letter case do not count.
  function score(sent, copied) {
    const a = sent.toUpperCase().replace(/\s+/g, ""), b = copied.toUpperCase().replace(/\s+/g, "");
    const d = [];
    for (let i = 0; i <= a.length; i++) {
      d.push(new Array(b.length + 1).fill(0));
      d[i][0] = i;
    }
    for (let j = 0; j <= b.length; j++) d[0][j] = j;
    for (let i = 1; i <= a.length; i++) {
      for (let j = 1; j <= b.length; j++) {
        d[i][j] = Math.min(d[i - 1][j - 1] + (a[i - 1] === b[j - 1] ? 0 : 1), d[i - 1][j] + 1, d[i][j - 1] + 1);
      }
    }
    const ops = [];
    let i = a.length, j = b.length;
    while (i > 0 || j > 0) {
      if (i > 0 && j > 0 && d[i][j] === d[i - 1][j - 1] + (a[i - 1] === b[j - 1] ? 0 : 1)) {
        ops.push({ sent: a[i - 1], copy: b[j - 1], kind: a[i - 1] === b[j - 1] ? "right" : "wrong" });
        i--; j--;
      } else if (i > 0 && d[i][j] === d[i - 1][j] + 1) {
        ops.push({ sent: a[i - 1], copy: "", kind: "missed" });
        i--;
      } else {
        ops.push({ sent: "", copy: b[j - 1], kind: "extra" });
        j--;
      }
    }
    ops.reverse();
    const n = { right: 0, wrong: 0, missed: 0, extra: 0 };
    for (const o of ops) n[o.kind]++;
    return { ops, n };
  }
  const accuracy = (n) => {
    const all = n.right + n.wrong + n.missed + n.extra;
    return all ? Math.round((100 * n.right) / all) : 100;
  };
  const counts = (n) => n.right + " right, " + n.wrong + " wrong, " + n.missed + " missed, " + n.extra + " extra";
  function row(label, ops, side) {
    const div = document.createElement("div");
    div.className = "practice-row";
    div.appendChild(document.createTextNode(label));
    for (const o of ops) {
      const span = document.createElement("span");
      span.className = "practice-" + o.kind;
      span.textContent = o[side] || "\u00b7";
      div.appendChild(span);
    }
    return div;
  }
  function reveal(r) {
    const { ops, n } = score(r.text, copy.value);
    copy.value = "";
    const li = document.createElement("li");
    li.className = "practice-score";
    li.dataset.right = n.right; li.dataset.wrong = n.wrong; li.dataset.missed = n.missed; li.dataset.extra = n.extra;
    const head = document.createElement("div");
    head.textContent = r.kind + " " + r.time + ": " + counts(n) + ", accuracy " + accuracy(n) + " %";
    li.appendChild(head);
    li.appendChild(row("sent  ", ops, "sent"));
    li.appendChild(row("copy  ", ops, "copy"));
    $("practice-scores").prepend(li);
    for (const k of ["right", "wrong", "missed", "extra"]) session[k] += n[k];
    session.count++;
    $("practice-total").textContent = session.count + (session.count === 1 ? " transmission: " : " transmissions: ") +
      counts(session) + ", accuracy " + accuracy(session) + " %";
    $("practice-state").textContent = "Scored. Type what you copy of the next transmission.";
  }
  // A transmission's end as the listener hears it: its closing "  -  " echoed
  // when the station's output played it, and the stream's delay after that.
  function ended() {
    const r = onAir.shift();
    if (!r) return;
    const wait = listenerDelay();
    setTimeout(() => reveal(r), wait * 1000);
  }
  let endedEarly = 0;  // ends echoed before their record came
  if (window.EventSource) {
    const events = new EventSource("/events");
    events.addEventListener("record", (e) => {
      const r = JSON.parse(e.data);
      if (r.kind !== "ID" && r.kind !== "QSO13" && r.kind !== "QSO20") return;
      onAir.push(r);
      if (endedEarly > 0) { endedEarly--; ended(); }
    });
    events.addEventListener("echo", (e) => {
      const text = tail + JSON.parse(e.data).text;
      let at = text.indexOf("  -  ");
      while (at >= 0) {
        if (onAir.length) ended(); else endedEarly = 1;
        at = text.indexOf("  -  ", at + 5);
      }
      tail = text.slice(-4);
    });
  }
})();
)JS";
}

std::string_view listenStyle() {
  // The practice class that the script sets on the body hides the transcript, which would give the
  // answers away. In the score rows, white-space: pre and the monospace font keep the sent and
  // copied characters in the same columns, helped by the dot the script puts where one side has
  // none. The uppercase of the copy field is display only; score changes the case itself.
  return R"CSS(body.practice #transcript, body.practice #transmissions { display: none; }
#listen-play, #practice-toggle { min-width: 6em; }
.listen-why { color: #a50; font-weight: bold; }
.listen-why:empty { display: none; }
.listen-note { color: #555; font-size: 0.9em; }
#practice-copy { width: 100%; box-sizing: border-box; font-family: monospace; font-size: 1.2em; text-transform: uppercase; }
.practice-row { font-family: monospace; white-space: pre; overflow-x: auto; }
.practice-right { color: #060; }
.practice-wrong { color: #fff; background: #c00; }
.practice-missed { color: #c00; text-decoration: underline; }
.practice-extra { color: #00c; text-decoration: line-through; }
)CSS";
}

}  // namespace cw
