#include "support/sim_session.h"

#include "platform/sound/tone_queue.h"

namespace cw::test {

Periods soundPeriods(float t) { return soundLength(t); }

SimSession::SimSession() { io.outputs.push_back(&sound); }

void SimSession::typeText(Periods at, const std::string& text, Periods gap) {
  for (char c : text) {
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
    if (a.reason != Abandon::Reason::TimeUp) throw;
    return -1;
  }
}

std::string SimSession::row(int r) const {
  std::string s = io.screen.rowText(r);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string SimSession::screenText() const { return screenTextOf(io.screen); }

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
  entries.push_back({clock_.now(), s, screenTextOf(screen_)});
  if (onHandover) onHandover(entries.size() - 1);
}

void SimSession::keyTransmitter(const KeyingTimes& times, KeyingScope scope, Periods retry) {
  io.ptt.transmitter = &ptt;
  io.ptt.times = times;
  io.ptt.retry = retry;
  st.keyingScope = scope;
}

Periods SimSession::endOfSound() const {
  return sound.sounds.empty() ? 0 : sound.sounds.back().start + sound.sounds.back().length;
}

}  // namespace cw::test
