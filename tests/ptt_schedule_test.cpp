// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <functional>
#include <thread>
#include <string>
#include <vector>

#include "platform/transmitter/ptt_worker.h"
#include "station/run_mode.h"
#include "support/held_port.h"
#include "support/sim_session.h"

namespace cw::test {
namespace {

constexpr Periods kMenuUp = ticks(200);  // the start-up is over, the menu waits
constexpr Periods kLead = 29;            // 50 ms
constexpr Periods kTail = 29;
const std::string kEsc(1, kEscape);

PttTimes times(Periods lead = kLead, Periods tail = kTail, Periods limit = 0, Periods rest = 0) {
  PttTimes t;
  t.lead = lead;
  t.tail = tail;
  t.limit = limit;
  t.rest = rest;
  return t;
}

struct Station : SimSession {
  Station() {
    files.files["IDERDAT.DAT"] = "\"AB\"\r\n";
    for (const char* g : {"1B-", "1C-"}) {
      for (int n = 1; n <= 5; ++n) files.files[g + std::to_string(n)] = std::string("QSO ") + g + "\r\n";
    }
  }
  // The PTT's keyed stretches, [on, off).
  std::vector<std::pair<Periods, Periods>> stretches() const {
    std::vector<std::pair<Periods, Periods>> out;
    for (const auto& c : ptt.changes) {
      if (c.on) out.push_back({c.at, ~Periods{0}});
      else if (!out.empty()) out.back().second = c.at;
    }
    return out;
  }
  // The end of the last sound heard that starts before `before`.
  Periods lastToneEnd(Periods before) const {
    Periods end = 0;
    for (const auto& s : sound.sounds) {
      if (s.start < before && !isSilent(s.hz) && s.length > 0) end = std::max(end, s.start + s.length);
    }
    return end;
  }
  const ScheduledSound* soundAt(Periods start) const {
    for (const auto& s : sound.sounds) if (s.start == start) return &s;
    return nullptr;
  }
};

// Where the start-up signature begins again after an F1, or never.
Periods restartAt(const Station& s, Periods after) {
  for (std::size_t i = 0; i + 1 < s.sound.sounds.size(); ++i) {
    const auto& a = s.sound.sounds[i];
    if (a.start > after && a.hz == 880 && a.length == 165 && s.sound.sounds[i + 1].hz == 988) return a.start;
  }
  return ~Periods{0};
}

// How a case ends its keying: the tail after the last tone; or that, unless
// the activity ended later, at a key taken after its last tone (then at once);
// or at once as the program ends (F10, signals).
enum class Off { Tail, TailOrKey, Now };

struct Case {
  const char* name;
  PttScope scope;
  std::function<void(Station&)> script;
  std::size_t stretches;
  Off off;
  int status;
};

void menuA(Station& s) { s.terminal.type(kMenuUp, "A"); }
constexpr Periods kHot = kMenuUp + ticks(300);  // inside the run mode's noise
constexpr Periods kLater = kHot + ticks(400);   // back at the menu

// Stops the run mode with F2 once the line after the first QSO's text has ended.
void untilAfterQso(Station& s) {
  menuA(s);
  s.st.records.transcriptLine = [&s, seen = false](std::string_view l) mutable {
    if (seen && l.empty()) {
      s.terminal.type(s.clock.now(), fkey(2));
      s.terminal.type(s.clock.now() + ticks(300), fkey(10));
      seen = false;
    }
    if (l.rfind("QSO ", 0) == 0) seen = true;
  };
}

const Case kCases[] = {
    {"run mode, Escape", PttScope::Activity,
     [](Station& s) { menuA(s); s.terminal.type(kHot, kEsc); s.terminal.type(kLater, fkey(10)); }, 1, Off::Tail, 0},
    {"run mode, F2", PttScope::Activity,
     [](Station& s) { menuA(s); s.terminal.type(kHot, fkey(2)); s.terminal.type(kLater, fkey(10)); }, 1, Off::Tail, 0},
    {"run mode, F1", PttScope::Activity,
     [](Station& s) { menuA(s); s.terminal.type(kHot, fkey(1)); s.terminal.type(kLater, fkey(10)); }, 1, Off::Tail, 0},
    {"run mode, F10", PttScope::Activity,
     [](Station& s) { menuA(s); s.terminal.type(kHot, fkey(10)); }, 1, Off::Now, 0},
    {"run mode, SIGTERM", PttScope::Activity,
     [](Station& s) { menuA(s); s.terminal.signal(kHot, SIGTERM); }, 1, Off::Now, 128 + SIGTERM},
    {"run mode, SIGHUP", PttScope::Activity,
     [](Station& s) { menuA(s); s.terminal.signal(kHot, SIGHUP); }, 1, Off::Now, 128 + SIGHUP},
    {"run mode, SIGINT", PttScope::Activity,
     [](Station& s) { menuA(s); s.terminal.signal(kHot, SIGINT); }, 1, Off::Now, 128 + SIGINT},
    {"run mode to a QSO, activity", PttScope::Activity, untilAfterQso, 1, Off::Tail, 0},
    {"run mode to a QSO, transmissions: the ID and the QSO", PttScope::Transmissions, untilAfterQso, 2,
     Off::Tail, 0},
    {"run mode, transmissions: nothing keyed before the first ID", PttScope::Transmissions,
     [](Station& s) { menuA(s); s.terminal.type(kHot, fkey(10)); }, 0, Off::Now, 0},
    {"speed test, activity", PttScope::Activity,
     [](Station& s) { s.terminal.type(kMenuUp, "e"); s.terminal.type(kMenuUp + ticks(1500), "x");
                      s.terminal.type(kMenuUp + ticks(1600), fkey(10)); }, 1, Off::Tail, 0},
    {"speed test, transmissions: its text and the ID", PttScope::Transmissions,
     [](Station& s) { s.terminal.type(kMenuUp, "e"); s.terminal.type(kMenuUp + ticks(1500), "x");
                      s.terminal.type(kMenuUp + ticks(1600), fkey(10)); }, 2, Off::Tail, 0},
    {"speed test, F2 in its text", PttScope::Activity,
     [](Station& s) { s.terminal.type(kMenuUp, "e"); s.terminal.type(kMenuUp + ticks(300), fkey(2));
                      s.terminal.type(kMenuUp + ticks(800), fkey(10)); }, 1, Off::TailOrKey, 0},
    {"editor's ID, activity", PttScope::Activity,
     [](Station& s) { s.terminal.type(kMenuUp, "b"); s.typeText(kMenuUp + 1, "NEW\r");
                      s.terminal.type(kMenuUp + ticks(400), fkey(10)); }, 1, Off::Tail, 0},
    {"editor's ID, transmissions", PttScope::Transmissions,
     [](Station& s) { s.terminal.type(kMenuUp, "b"); s.typeText(kMenuUp + 1, "NEW\r");
                      s.terminal.type(kMenuUp + ticks(400), fkey(10)); }, 1, Off::Tail, 0},
};

// Keyed `lead` before the first sound, a silence of exactly the lead between;
// unkeyed `tail` after the last tone, or at once when the program ends; never
// keyed in the start-up or at the menu; unkeyed at the end.
TEST(Ptt, LeadAndTailAroundEachActivityAndTransmission) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Station s;
    s.keyTransmitter(times(), c.scope);
    c.script(s);
    EXPECT_EQ(s.run(ticks(200000)), c.status);
    const auto st = s.stretches();
    ASSERT_EQ(st.size(), c.stretches);
    EXPECT_FALSE(s.ptt.keyed);
    for (std::size_t i = 0; i < st.size(); ++i) {
      SCOPED_TRACE(i);
      const auto [on, off] = st[i];
      EXPECT_GE(on, kMenuUp);
      const ScheduledSound* lead = s.soundAt(on);
      ASSERT_NE(lead, nullptr);
      EXPECT_EQ(lead->hz, silenceHz);
      EXPECT_EQ(lead->length, kLead);
      EXPECT_NE(s.soundAt(on + kLead), nullptr);
      const Periods tail = s.lastToneEnd(std::min(off, restartAt(s, on))) + kTail;
      if (c.off == Off::Now && i + 1 == st.size()) {
        // As F10 is pressed, or the signal comes; the sound may end later.
        EXPECT_EQ(off, kHot);
        EXPECT_LE(off, s.sound.finishedAt);
      } else if (c.off == Off::TailOrKey) {
        // The key is taken at the next sound handed over, a unit or two later.
        EXPECT_GE(off, tail);
        EXPECT_LE(off, std::max(tail, kMenuUp + ticks(300) + ticks(10)));
      } else {
        EXPECT_EQ(off, tail);
      }
    }
  }
}

// With PTT the run mode sounds as without, each sound later by the lead.
TEST(Ptt, TheLeadDelaysTheScheduleAndChangesNothingElse) {
  Station plain, keyed;
  keyed.keyTransmitter(times(), PttScope::Activity);
  for (Station* s : {&plain, &keyed}) {
    menuA(*s);
    s->terminal.type(kMenuUp + ticks(3000), fkey(10));
    s->run();
  }
  const auto& a = plain.sound.sounds;
  const auto& b = keyed.sound.sounds;
  ASSERT_GT(a.size(), 200u);
  ASSERT_GT(b.size(), a.size() - 5);
  for (std::size_t i = 0; i < 15; ++i) EXPECT_EQ(a[i].start, b[i].start);
  EXPECT_EQ(b[15].hz, silenceHz);
  EXPECT_EQ(b[15].length, kLead);
  // The last sound or two differ where F10 cut them.
  for (std::size_t i = 15; i + 3 < a.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(b[i + 1].start, a[i].start + kLead);
    EXPECT_EQ(b[i + 1].length, a[i].length);
    EXPECT_EQ(b[i + 1].hz, a[i].hz);
  }
}

// No PTT asked for: nothing is keyed and no lead is queued.
TEST(Ptt, WithoutATransmitterNothingIsKeyedNorQueued) {
  Station s;
  menuA(s);
  s.terminal.type(kHot, fkey(10));
  s.run();
  EXPECT_EQ(s.ptt.calls, 0);
  for (std::size_t i = 15; i < s.sound.sounds.size(); ++i) EXPECT_NE(s.sound.sounds[i].length, kLead) << i;
}

// A 0-tick sound stops all sound, but the lead queued just before it stays
// whole: the next sound still follows it.
TEST(Ptt, AStopOfAllSoundSparesTheLead) {
  Station s;
  s.keyTransmitter(times(), PttScope::Activity);
  beginPtt(s.platform);
  playSound(s.platform, 1000, 0);
  playSound(s.platform, 1000, 2);
  endPtt(s.platform);
  ASSERT_EQ(s.sound.sounds.size(), 2u);
  EXPECT_EQ(s.sound.sounds[0].length, kLead);
  EXPECT_EQ(s.sound.sounds[1].start, kLead);
  EXPECT_EQ(s.sound.cuts, std::vector<Periods>{kLead});
}

// The limit: keyed `limit`, then unkeyed and muted for `rest`, keyed again with
// the sound muted for a lead, and so on; the schedule itself never moves, and
// each rest is said once.
TEST(Ptt, LimitAndRestKeepTheSchedule) {
  const Periods limit = periodsOfSeconds(60), rest = periodsOfSeconds(10);
  const Periods end = kMenuUp + periodsOfSeconds(250);
  Station plain, limited;
  plain.keyTransmitter(times(), PttScope::Activity);
  limited.keyTransmitter(times(kLead, kTail, limit, rest), PttScope::Activity);
  std::vector<std::string> lines[2];
  int n = 0;
  for (Station* s : {&plain, &limited}) {
    auto& out = lines[n++];
    s->st.records.transcriptLine = [&out](std::string_view l) { out.emplace_back(l); };
    menuA(*s);
    s->terminal.type(end, fkey(10));
    s->run();
  }
  ASSERT_EQ(plain.stretches().size(), 1u);
  const Periods a = plain.stretches()[0].first;
  const Periods f10 = end;  // unkeyed as it is pressed
  // PTT as the limit cycles it, up to F10.
  std::vector<std::pair<Periods, Periods>> expected;
  for (Periods on = a; on < f10; on += limit + rest) expected.push_back({on, std::min(on + limit, f10)});
  EXPECT_EQ(limited.stretches(), expected);
  ASSERT_GE(expected.size(), 3u);
  const auto muted = [&](Periods t) {
    for (std::size_t k = 0; k < expected.size(); ++k) {
      const Periods from = a + k * (limit + rest) + limit, to = from + rest + kLead;
      if (t >= from && t < to) return true;
    }
    return false;
  };
  // Nothing is heard while muted; everything else is heard as without a limit.
  for (const auto& s : limited.sound.sounds) {
    if (isSilent(s.hz)) continue;
    EXPECT_FALSE(muted(s.start)) << s.start;
    EXPECT_FALSE(muted(s.start + s.length - 1)) << s.start;
  }
  std::size_t matched = 0;
  for (const auto& s : plain.sound.sounds) {
    if (isSilent(s.hz) || s.start + s.length > f10) continue;
    bool touches = false;
    for (Periods t = s.start; t < s.start + s.length && !touches; ++t) touches = muted(t);
    if (touches) continue;
    const ScheduledSound* same = limited.soundAt(s.start);
    ASSERT_NE(same, nullptr) << s.start;
    EXPECT_EQ(same->length, s.length);
    EXPECT_EQ(same->hz, s.hz);
    ++matched;
  }
  EXPECT_GT(matched, 100u);
  // The transmissions keep their places: the same lines, the same time stamps.
  EXPECT_EQ(lines[0], lines[1]);
  int said = 0;
  for (const auto& l : limited.terminal.notices) said += l.rfind("Transmit limit:", 0) == 0;
  EXPECT_EQ(said, static_cast<int>(expected.size()) - (expected.back().second == f10 ? 1 : 0));
}

// A port that fails while keyed: found at the next check, said once, tried
// again until it answers, said once more; the station goes on meanwhile.
TEST(Ptt, APortThatFailsMidRunIsSaidOnceAndTriedAgain) {
  const Periods retry = periodsOfSeconds(5);
  Station plain, failing;
  std::vector<std::string> lines[2];
  int n = 0;
  for (Station* s : {&plain, &failing}) {
    s->keyTransmitter(times(), PttScope::Activity, retry);
    auto& out = lines[n++];
    s->st.records.transcriptLine = [&out](std::string_view l) { out.emplace_back(l); };
    menuA(*s);
    s->terminal.type(kMenuUp + periodsOfSeconds(120), fkey(10));
  }
  failing.ptt.failFrom = kMenuUp + periodsOfSeconds(20);
  failing.ptt.failUntil = kMenuUp + periodsOfSeconds(42);
  plain.run();
  failing.run();
  const auto st = failing.stretches();
  ASSERT_EQ(st.size(), 2u);
  EXPECT_GE(st[0].second, failing.ptt.failFrom);
  EXPECT_LE(st[0].second, failing.ptt.failFrom + retry);
  EXPECT_GE(st[1].first, failing.ptt.failUntil);
  EXPECT_LE(st[1].first, failing.ptt.failUntil + retry);
  EXPECT_EQ(st[1].second, kMenuUp + periodsOfSeconds(120));  // F10
  // Tried again every `retry` while it failed, no more.
  EXPECT_LE(failing.ptt.calls - plain.ptt.calls, 6);
  std::vector<std::string> said;
  for (const auto& l : failing.terminal.notices) if (l.rfind("PTT", 0) == 0) said.push_back(l);
  ASSERT_EQ(said.size(), 2u);
  EXPECT_EQ(said[0], "PTT failed (port gone): the station goes on unkeyed and tries again every 5 s.");
  EXPECT_EQ(said[1], "PTT port answers again: keying goes on.");
  EXPECT_EQ(lines[0], lines[1]);
  EXPECT_EQ(failing.sound.sounds.size(), plain.sound.sounds.size());
}

// A port that keeps its first request for a minute, on the port's own thread
// as the program runs it: the station goes on meanwhile sound for sound and
// line for line as with a port that answers at once. The port is said failed
// once, when it has not answered in time, and answering again once; until then
// the PTT is unkeyed as last confirmed.
TEST(Ptt, APortThatDoesNotAnswerHoldsUpNothing) {
  using namespace std::chrono_literals;
  const Periods retry = periodsOfSeconds(5), letGo = kMenuUp + periodsOfSeconds(60);
  Station plain, stuck;
  auto port = std::make_shared<HeldPortState>();
  port->hold();
  PttWorker worker(std::make_unique<HeldPort>(port));
  std::vector<std::string> lines[2];
  int n = 0;
  for (Station* s : {&plain, &stuck}) {
    s->keyTransmitter(times(), PttScope::Activity, retry);
    auto& out = lines[n++];
    s->st.records.transcriptLine = [&out](std::string_view l) { out.emplace_back(l); };
    menuA(*s);
    s->terminal.type(kMenuUp + periodsOfSeconds(120), fkey(10));
  }
  attachPtt(stuck.platform, worker, times(), retry, periodsOfSeconds(2), -1);
  bool failedAsConfirmed = false, caughtUpEachStep = true;
  std::atomic<bool> released{false}, rescued{false};
  // Were the flow to wait for the port, only this would let it go on.
  std::thread rescue([&] {
    for (int i = 0; i < 600 && !released; ++i) std::this_thread::sleep_for(50ms);
    if (!released) {
      rescued = true;
      port->release();
    }
  });
  // From then on the port answers at once, as time on the simulated machine
  // goes: each step waits until the port's thread has answered what was asked
  // (which the flow takes at its next step).
  const auto caughtUp = [&] {
    for (int i = 0; i < 200000; ++i) {
      const PttAnswer a = worker.answer();
      if (a.answered == a.asked) return true;
      std::this_thread::sleep_for(100us);
    }
    return false;
  };
  stuck.platform.loop.add({.name = "the port's test",
                           .run =
                               [&](const EventLoop::Why&) {
                                 if (!released && stuck.clock.now() >= letGo) {
                                   failedAsConfirmed = stuck.platform.ptt.state() == PttState::Failed;
                                   released = true;
                                   port->release();
                                 }
                                 if (released) caughtUpEachStep = caughtUp() && caughtUpEachStep;
                               },
                           .everyStep = true});
  plain.run();
  stuck.run();
  released = true;
  rescue.join();
  EXPECT_FALSE(rescued) << "the flow waited for the port";
  EXPECT_TRUE(failedAsConfirmed);
  EXPECT_TRUE(caughtUpEachStep);
  ASSERT_EQ(stuck.sound.sounds.size(), plain.sound.sounds.size());
  for (std::size_t i = 0; i < plain.sound.sounds.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(stuck.sound.sounds[i].start, plain.sound.sounds[i].start);
    EXPECT_EQ(stuck.sound.sounds[i].length, plain.sound.sounds[i].length);
    EXPECT_EQ(stuck.sound.sounds[i].hz, plain.sound.sounds[i].hz);
  }
  EXPECT_EQ(lines[0], lines[1]);
  std::vector<std::string> said;
  for (const auto& l : stuck.terminal.notices) if (l.rfind("PTT", 0) == 0) said.push_back(l);
  EXPECT_EQ(said, (std::vector<std::string>{
                      "PTT failed (no answer in 2 s): the station goes on unkeyed and tries again every 5 s.",
                      "PTT port answers again: keying goes on."}));
  std::lock_guard lock(port->m);
  ASSERT_GE(port->calls.size(), 2u);
  EXPECT_TRUE(port->calls.front());   // the request it kept, never asked again meanwhile
  EXPECT_FALSE(port->calls.back());   // F10
}

// No carrier without audio: a sound device lost unkeys at once and says so.
TEST(Ptt, ALostSoundDeviceUnkeysAndStaysUnkeyed) {
  Station s;
  const Periods lost = kMenuUp + periodsOfSeconds(30);
  s.keyTransmitter(times(), PttScope::Activity);
  s.clock.soundUntil = lost;
  menuA(s);
  s.terminal.type(kMenuUp + periodsOfSeconds(60), fkey(2));
  s.terminal.type(kMenuUp + periodsOfSeconds(61), "A");  // the run mode again, still no sound
  s.terminal.type(kMenuUp + periodsOfSeconds(90), fkey(10));
  s.run();
  const auto st = s.stretches();
  ASSERT_EQ(st.size(), 1u);
  EXPECT_GE(st[0].second, lost);
  EXPECT_LE(st[0].second, lost + periodsOfSeconds(1));
  int said = 0;
  for (const auto& l : s.terminal.notices) said += l.rfind("PTT held off", 0) == 0;
  EXPECT_EQ(said, 1);  // once for the loss, however often keying is asked for
}

}  // namespace
}  // namespace cw::test

// The control operator's switch: thrown, PTT goes off at once and nothing is
// heard; released, PTT leads the next sound again; everything outside the
// switch's stretch is heard as without it, and the transmissions keep their
// places.
namespace cw::test {
namespace {

TEST(Ptt, TheSwitchUnkeysAndMutesAndTheScheduleGoesOn) {
  const Periods on = kMenuUp + periodsOfSeconds(40), off = kMenuUp + periodsOfSeconds(90);
  const Periods end = kMenuUp + periodsOfSeconds(150);
  Station plain, switched;
  std::vector<std::string> lines[2];
  Periods thrownAt = kNever, releasedAt = kNever;
  int n = 0;
  for (Station* s : {&plain, &switched}) {
    s->keyTransmitter(times(), PttScope::Activity);
    auto& out = lines[n++];
    s->st.records.transcriptLine = [&out](std::string_view l) { out.emplace_back(l); };
    menuA(*s);
    s->terminal.type(end, fkey(10));
  }
  switched.platform.loop.add({.name = "the control operator",
                              .run =
                                  [&](const EventLoop::Why&) {
                                    const Periods t = switched.platform.ports.clock.playedOut();
                                    if (thrownAt == kNever && t >= on) {
                                      thrownAt = t;
                                      inhibitTransmitter(switched.platform);
                                      inhibitTransmitter(switched.platform);  // a second time changes nothing
                                    } else if (thrownAt != kNever && releasedAt == kNever && t >= off) {
                                      releasedAt = t;
                                      releaseTransmitter(switched.platform);
                                    }
                                  },
                              .everyStep = true});
  plain.run();
  switched.run();
  ASSERT_NE(releasedAt, kNever);
  ASSERT_EQ(plain.stretches().size(), 1u);
  const auto st = switched.stretches();
  ASSERT_EQ(st.size(), 2u);
  EXPECT_EQ(st[0].first, plain.stretches()[0].first);
  EXPECT_LE(st[0].second, thrownAt + 1) << "PTT off as the switch is thrown";
  EXPECT_GE(st[1].first, releasedAt);
  EXPECT_LT(st[1].first, releasedAt + periodsOfSeconds(2));
  // Heard: nothing from the throw to a lead after the keying starts again.
  const Periods quietTo = st[1].first + kLead;
  std::size_t matched = 0;
  for (const auto& s : switched.sound.sounds) {
    if (isSilent(s.hz) || s.length == 0) continue;
    EXPECT_FALSE(s.start + s.length > thrownAt && s.start < quietTo) << s.start;
  }
  for (const auto& s : plain.sound.sounds) {
    if (isSilent(s.hz) || s.start + s.length > end || (s.start + s.length > thrownAt && s.start < quietTo)) continue;
    const ScheduledSound* same = switched.soundAt(s.start);
    ASSERT_NE(same, nullptr) << s.start;
    EXPECT_EQ(same->hz, s.hz);
    EXPECT_EQ(same->length, s.length);
    ++matched;
  }
  EXPECT_GT(matched, 100u);
  EXPECT_EQ(lines[0], lines[1]);
  const auto keyed = [](Station& s) { return s.platform.ptt.keyedPeriods(s.platform.ports.clock.playedOut()); };
  EXPECT_GT(keyed(switched), 0u);
  EXPECT_LT(keyed(switched), keyed(plain));
}

}  // namespace
}  // namespace cw::test
