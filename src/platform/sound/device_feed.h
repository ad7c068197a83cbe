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

// The sounds still to play, in time order, in fixed storage.
struct HeldSounds {
  static constexpr std::size_t kCapacity = 64;
  std::array<ScheduledSound, kCapacity> items{};
  std::size_t count = 0;

  bool empty() const { return count == 0; }
  ScheduledSound& back() { return items[count - 1]; }
  void pop_back() { --count; }
  void push_back(const ScheduledSound& s) {
    if (count < kCapacity) items[count++] = s;
  }
  void dropEndedBefore(std::uint64_t sample, std::uint32_t rate);
};

struct DeviceFeed {
  Renderer renderer;
  SpscRing<FeedCommand, 256> commands;
  std::atomic<bool> started{false};        // the schedule's sample 0 has been rendered
  std::atomic<std::uint64_t> rendered{0};  // schedule samples handed to the device
  std::atomic<std::uint64_t> wakeAt{~std::uint64_t{0}};  // eventFd is written once rendered reaches it
  std::atomic<bool> failed{false};
  std::atomic<std::int64_t> renderedAtNs{0};  // steady-clock time of the last buffer rendered
  int eventFd = -1;

  // the callback's own
  HeldSounds held;
  unsigned silentBuffers = 0;
  std::chrono::steady_clock::time_point paceSince{};
  std::uint64_t paceFrames = 0;
};

// Fills one buffer: silence until the first command has come after the pre-roll,
// from then on the schedule, its sample 0 first.
void fillBuffer(DeviceFeed& feed, std::span<float> out);

// True when the device takes samples much faster than it can play them, as a
// PulseAudio stream whose server went away is called back without pause.
bool runsAway(DeviceFeed& feed, unsigned frames, std::chrono::steady_clock::time_point now);

}  // namespace cw
