#include "platform/sound/device_feed.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace cw {

void HeldSounds::dropEndedBefore(std::uint64_t sample, std::uint32_t rate) {
  std::size_t n = 0;
  while (n < count && samplesOf(items[n], rate).end <= sample) ++n;
  if (n == 0) return;
  std::move(items.begin() + static_cast<std::ptrdiff_t>(n), items.begin() + static_cast<std::ptrdiff_t>(count),
            items.begin());
  count -= n;
}

void fillBuffer(DeviceFeed& feed, std::span<float> out) {
  if (feed.silentBuffers < kPreRollBuffers) {
    ++feed.silentBuffers;
    std::memset(out.data(), 0, out.size_bytes());
    return;
  }
  FeedCommand c;
  bool any = false;
  while (feed.commands.pop(c)) {
    any = true;
    if (c.kind == FeedCommand::Kind::Play) feed.held.push_back(c.sound);
    else if (c.kind == FeedCommand::Kind::Cut) cutSounds(feed.held, c.at);
  }
  // The schedule starts with the buffer that finds its first command, so that
  // its first sound plays whole.
  if (!feed.started.load(std::memory_order_relaxed)) {
    if (!any) {
      std::memset(out.data(), 0, out.size_bytes());
      return;
    }
    feed.started.store(true);
  }
  const std::uint32_t rate = feed.renderer.settings.rate;
  const std::uint64_t from = feed.rendered.load(std::memory_order_relaxed);
  feed.held.dropEndedBefore(from, rate);
  renderSounds(feed.renderer, std::span<const ScheduledSound>(feed.held.items.data(), feed.held.count), from, out);
  const std::uint64_t done = from + out.size();
  feed.rendered.store(done);
  if (done >= feed.wakeAt.load()) {
    feed.wakeAt.store(~std::uint64_t{0});
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto n = ::write(feed.eventFd, &one, sizeof one);
  }
}

bool runsAway(DeviceFeed& feed, unsigned frames, std::chrono::steady_clock::time_point now) {
  if (feed.paceFrames == 0) feed.paceSince = now;
  feed.paceFrames += frames;
  const double seconds = std::chrono::duration<double>(now - feed.paceSince).count();
  // A quarter second of slack for the device's own buffers filling at the start.
  if (double(feed.paceFrames) > (seconds * 1.25 + 0.25) * feed.renderer.settings.rate) return true;
  if (seconds > 2.0) feed.paceFrames = 0;
  return false;
}

}  // namespace cw
