// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the sound device's callback plays: the schedule handed over through a
// lock-free ring, rendered buffer by buffer. The callback side never blocks,
// never allocates; the program side only pushes and reads atomics.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <span>

#include "platform/sound/renderer.h"
#include "platform/sound/sound_ring.h"

namespace cw {

// Silence played before the schedule may start: a stream's first milliseconds
// may be lost on the way (PulseAudio's monitor misses 8-15 ms of a new stream).
inline constexpr unsigned kPreRollBuffers = 2;  // about 85 ms

struct FeedCommand {
  enum class Kind : std::uint8_t { Start, Play, Cut } kind = Kind::Start;
  ScheduledSound sound;
  Periods at = 0;
};

// The sounds still to play, in time order, in fixed storage. When it is full,
// the next sound waits in the ring (see fillBuffer) until those before it end.
struct HeldSounds {
  static constexpr std::size_t kCapacity = 64;
  std::array<ScheduledSound, kCapacity> items{};
  std::size_t count = 0;

  bool empty() const { return count == 0; }
  bool full() const { return count == kCapacity; }
  ScheduledSound& back() { return items[count - 1]; }
  void pop_back() { --count; }
  void push_back(const ScheduledSound& s) { items[count++] = s; }  // not when full
  void dropEndedBefore(std::uint64_t sample, std::uint32_t rate);
};

struct DeviceFeed {
  Renderer renderer;
  SpscRing<FeedCommand, 256> commands;
  std::atomic<bool> started{false};        // the schedule's sample 0 has been rendered
  std::atomic<std::uint64_t> rendered{0};  // schedule samples handed to the device
  std::atomic<std::uint64_t> wakeAt{~std::uint64_t{0}};  // eventFd is written once rendered reaches it
  std::atomic<bool> failed{false};
  std::atomic<std::uint64_t> underflows{0};  // the device ran dry while sounds were held
  std::atomic<std::int64_t> renderedAtNs{0};  // steady-clock time of the last buffer rendered
  int eventFd = -1;

  // the callback's own
  HeldSounds held;
  FeedCommand next;           // taken from the ring, not yet acted on: a play that found `held` full
  bool haveNext = false;
  unsigned silentBuffers = 0;
  std::chrono::steady_clock::time_point paceSince{};
  std::uint64_t paceFrames = 0;
};

// Fills one buffer: silence until the first command has come after the pre-roll,
// from then on the schedule, its sample 0 first. Every sound handed over plays:
// should more come at once than `held` holds, the buffer is rendered in pieces,
// each up to where the next sound starts, so that the ones before it have ended
// and made room. (A cut that waits behind such a sound takes effect once the
// sound is taken; only a schedule far denser than the station's gets there.)
// A stream opened after the schedule began starts at its first sound.
// `ranDry`: the device says it ran out of samples before this buffer; counted
// when the schedule had sounds held for it.
void fillBuffer(DeviceFeed& feed, std::span<float> out, bool ranDry = false);

// True when the device takes samples much faster than it can play them, as a
// PulseAudio stream whose server went away is called back without pause.
bool runsAway(DeviceFeed& feed, unsigned frames, std::chrono::steady_clock::time_point now);

}  // namespace cw
