// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/sim_session.h"

#include <algorithm>
#include <regex>

#include "platform/sound/tone_queue.h"

namespace cw::test {

// Runs a whole station on the simulated machine and gathers what it did. SimSession scripts keys,
// runs the program and turns the end of the simulated world into -1; HandoverLog keeps the screen
// beside each sound. TranscriptSession wraps a session, collects transcript lines through a
// callback and can press F10 from inside it. The station files must be in place before the program
// reads them.
Periods soundPeriods(float t) { return soundLength(t); }

SimSession::SimSession() { platform.sound.addOutput(sound); }

void SimSession::typeText(Periods at, const std::string& text, Periods gap) {
  for (char c : text) {
    // With `at` 10 and a gap of 2, "AB" types A at 10 and B at 12.
    terminal.type(at, std::string(1, c));
    at += gap;
  }
}

int SimSession::run(Periods limit) {
  clock.setLimit(limit);
  try {
    return runProgram(st);
  } catch (const SimEnded&) {
    return -1;
  } catch (const Abandon& a) {
    // Only the end of station time counts as the world's end; any other reason goes on to the
    // test.
    if (a.reason != Abandon::Reason::TimeUp) throw;
    return -1;
  }
}

std::string SimSession::row(int r) const {
  std::string s = platform.display.screen.rowText(r);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string SimSession::screenText() const { return screenTextOf(platform.display.screen); }

std::string screenTextOf(const Screen& screen) {
  std::string out;
  for (int r = 1; r <= Screen::kRows; ++r) {
    std::string s = screen.rowText(r);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    out += s + "\n";
  }
  return out;
}

void HandoverLog::play(const ScheduledSound& s) {
  // The screen is taken as text now, because screen_ refers to the live screen, which goes on
  // changing.
  entries.push_back({clock_.now(), s, screenTextOf(screen_)});
  // Called once the entry is stored, so the callback can look it up by the index it gets.
  if (onHandover) onHandover(entries.size() - 1);
}

void SimSession::keyTransmitter(const PttTimes& times, PttScope scope, Periods retry) {
  attachPtt(platform, ptt, times, retry, 0, -1);
  st.pttScope = scope;
}

Periods SimSession::endOfSound() const {
  // The end of the last sound in the list: start 100 and length 20 give 120. With no sounds it is
  // 0.
  return sound.sounds.empty() ? 0 : sound.sounds.back().start + sound.sounds.back().length;
}

TranscriptSession::TranscriptSession() {
  // The callback holds `this`, so the session must stay at its address while the station may write
  // lines.
  s.st.records.transcriptLine = [this](std::string_view l) {
    lines.push_back({withoutTimes(l), s.st.run.idCount, s.st.run.burstCount, s.st.settings.speedCurrent, s.st.unit});
    // Typed for the present moment, the key is due at the program's next readKeys, behind keys
    // already scripted for that time.
    if (stopWhen && stopWhen(lines.back())) s.terminal.type(s.clock.now(), fkey(10));
  };
}

int TranscriptSession::runFromMenuA(Periods at, Periods limit) {
  s.terminal.type(at, "A");
  return s.run(limit);
}

std::vector<std::string> TranscriptSession::texts() const {
  std::vector<std::string> out;
  for (const auto& l : lines) out.push_back(l.text);
  return out;
}

int TranscriptSession::find(const std::string& text, std::size_t from) const {
  for (std::size_t i = from; i < lines.size(); ++i)
    if (lines[i].text == text) return static_cast<int>(i);
  return -1;
}

int TranscriptSession::count(const std::string& text) const {
  return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const auto& l) { return l.text == text; }));
}

std::string withoutTimes(std::string_view line) {
  // Static, so the pattern is compiled once and not for each line. "12:00:05 AB" becomes "TIME
  // AB".
  static const std::regex time("[0-2][0-9]:[0-5][0-9]:[0-5][0-9]");
  return std::regex_replace(std::string(line), time, "TIME");
}

void addStationFiles(MemoryFiles& files, const std::string& id) {
  files.files["IDERDAT.DAT"] = "\"" + id + "\"\r\n";
  for (const char* g : {"1B-", "1C-"}) {
    for (int n = 1; n <= 5; ++n) {
      const std::string name = g + std::to_string(n);
      files.files[name] = "QSO " + name + "\r\nSECOND LINE\r\n";
    }
  }
}

std::unique_ptr<ByteReader> HotKeyOnOpen::openRead(const std::string& name) {
  auto reader = inner.openRead(name);
  // Only an open that succeeds presses the key, and none is pressed until the test has set
  // `platform`.
  if (reader && platform) platform->keys.hot.pending.push_back(HotKey::F2);
  return reader;
}

}  // namespace cw::test
