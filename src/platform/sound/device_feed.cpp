// SPDX-License-Identifier: GPL-3.0-or-later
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

namespace {

// Acts on the commands of the ring in order while `held` has room; a play that
// finds it full stays as feed.next. True when any command was taken.
bool takeCommands(DeviceFeed& feed) {
  bool any = false;
  for (;;) {
    if (!feed.haveNext) {
      if (!feed.commands.pop(feed.next)) return any;
      feed.haveNext = true;
      any = true;
    }
    const FeedCommand& c = feed.next;
    if (c.kind == FeedCommand::Kind::Play) {
      if (feed.held.full()) return any;
      feed.held.push_back(c.sound);
    } else if (c.kind == FeedCommand::Kind::Cut) {
      cutSounds(feed.held, c.at);
    }
    feed.haveNext = false;
  }
}

}  // namespace

void fillBuffer(DeviceFeed& feed, std::span<float> out, bool ranDry) {
  if (feed.silentBuffers < kPreRollBuffers) {
    ++feed.silentBuffers;
    std::memset(out.data(), 0, out.size_bytes());
    return;
  }
  const std::uint32_t rate = feed.renderer.settings.rate;
  std::uint64_t from = feed.rendered.load(std::memory_order_relaxed);
  feed.held.dropEndedBefore(from, rate);
  const bool any = takeCommands(feed);
  // The schedule starts with the buffer that finds its first command, so that
  // its first sound plays whole; a stream opened after the schedule began
  // takes it up at its first sound.
  if (!feed.started.load(std::memory_order_relaxed)) {
    if (!any) {
      std::memset(out.data(), 0, out.size_bytes());
      return;
    }
    if (!feed.held.empty()) from = sampleAt(feed.held.items[0].start, rate);
    feed.started.store(true);
  }
  if (ranDry && !feed.held.empty()) feed.underflows.fetch_add(1);
  for (std::size_t done = 0; done < out.size();) {
    std::size_t end = out.size();
    if (feed.haveNext) {
      // The waiting sound starts after every held one; up to there they have ended.
      const std::uint64_t start = sampleAt(feed.next.sound.start, rate);
      if (start > from + done && start < from + out.size()) end = static_cast<std::size_t>(start - from);
    }
    renderSounds(feed.renderer, std::span<const ScheduledSound>(feed.held.items.data(), feed.held.count), from + done,
                 out.subspan(done, end - done));
    done = end;
    if (done < out.size()) {
      feed.held.dropEndedBefore(from + done, rate);
      takeCommands(feed);
    }
  }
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
