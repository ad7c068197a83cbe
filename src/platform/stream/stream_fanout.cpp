// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/stream/stream_fanout.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <sys/socket.h>

namespace cw {

// Copies encoded bytes into a ring and out to listeners, all under one mutex. Positions count
// bytes since the stream's start; only their remainder by the ring's size is a place in it, so the
// ring holds at least one byte. A listener joins, reads until kEnd or kDropped, then leaves. Both
// write and read hand a cursor that lags too far to drop, which relies on the lock they hold.
StreamFanout::StreamFanout(const FanoutLimits& limits)
    : limits_(limits), ring_(std::max<std::size_t>(limits.queueBytes, 1)) {}

void StreamFanout::write(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return;
  {
    std::lock_guard<std::mutex> guard(lock_);
    // Only the newest ring-full can be read: what came before is overwritten.
    if (bytes.size() > ring_.size()) {
      // With a ring of 100, a write of 250 moves written_ on by 150 here and by 100 below, so
      // positions still count all 250.
      written_ += bytes.size() - ring_.size();
      bytes = bytes.subspan(bytes.size() - ring_.size());
    }
    std::size_t at = static_cast<std::size_t>(written_ % ring_.size());
    // The copy may wrap: 30 bytes at place 90 of 100 go as 10 to the end and 20 from the start.
    const std::size_t first = std::min(bytes.size(), ring_.size() - at);
    std::memcpy(ring_.data() + at, bytes.data(), first);
    std::memcpy(ring_.data(), bytes.data() + first, bytes.size() - first);
    written_ += bytes.size();
    stats_.bytesWritten = written_;
    // A listener that does not read is not asked for more by its server: it
    // is dropped here, its socket shut so that its server lets it go.
    for (Cursor* c : cursors_) {
      if (!c->dropped && written_ - c->at > ring_.size()) drop(*c);
    }
  }
  grown_.notify_all();
}

void StreamFanout::end() {
  {
    // Set under the lock, so that a reader between its check and its wait cannot miss the end.
    std::lock_guard<std::mutex> guard(lock_);
    ended_ = true;
  }
  grown_.notify_all();
}

std::unique_ptr<StreamFanout::Cursor> StreamFanout::join(std::string key, int fd) {
  std::lock_guard<std::mutex> guard(lock_);
  if (stats_.listeners >= limits_.listeners) {
    ++stats_.refused;
    return nullptr;
  }
  ++stats_.listeners;
  ++stats_.joined;
  // A little of what was sent already, from the start of a frame, so that a
  // player has enough to begin with.
  const std::uint64_t back = std::min<std::uint64_t>({written_, limits_.burstBytes, ring_.size()});
  std::uint64_t at = written_ - back;
  const std::uint64_t frame = std::max<std::size_t>(limits_.frameBytes, 1);
  // Rounds up to a frame start: with frames of 192, 500 becomes 576. If that passes written_, the
  // next line goes back to the last frame start instead.
  at += (frame - at % frame) % frame;
  if (at > written_) at = written_ - written_ % frame;
  auto c = std::make_unique<Cursor>(Cursor{at, std::move(key), fd, true, false});
  // The list holds a plain pointer that write follows, so the caller must call leave before it
  // destroys the cursor.
  cursors_.push_back(c.get());
  return c;
}

void StreamFanout::leave(Cursor& c) {
  std::lock_guard<std::mutex> guard(lock_);
  std::erase(cursors_, &c);
  // A dropped cursor was still listed, but drop has already taken it off the count.
  if (!c.open) return;
  c.open = false;
  --stats_.listeners;
}

void StreamFanout::drop(Cursor& c) {
  ++stats_.dropped;
  const double behind = double(written_ - c.at);
  reasons_.emplace_back(c.key, "dropped: this listener fell " + std::to_string(std::lround(behind / 1024)) +
                                   " KiB behind the stream (more than its queue of " +
                                   std::to_string(ring_.size() / 1024) + " KiB); a connection this slow cannot keep up");
  if (reasons_.size() > limits_.reasonsKept) reasons_.pop_front();
  c.dropped = true;
  c.open = false;
  --stats_.listeners;
  // This ends traffic both ways but does not close the descriptor.
  if (c.fd >= 0) ::shutdown(c.fd, SHUT_RDWR);
}

std::ptrdiff_t StreamFanout::read(Cursor& c, std::span<std::uint8_t> out, std::chrono::milliseconds wait) {
  std::unique_lock<std::mutex> guard(lock_);
  if (c.dropped || !c.open) return kDropped;
  if (c.at == written_ && !ended_) grown_.wait_for(guard, wait, [&] { return written_ > c.at || ended_; });
  if (!c.dropped && written_ - c.at > ring_.size()) drop(c);
  if (c.dropped) return kDropped;
  // The end is told only once the bytes before it have been read.
  if (c.at == written_) return ended_ ? kEnd : 0;
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(written_ - c.at, out.size()));
  const std::size_t at = static_cast<std::size_t>(c.at % ring_.size());
  const std::size_t first = std::min(n, ring_.size() - at);
  std::memcpy(out.data(), ring_.data() + at, first);
  std::memcpy(out.data() + first, ring_.data(), n - first);
  c.at += n;
  stats_.bytesSent += n;
  return static_cast<std::ptrdiff_t>(n);
}

std::string StreamFanout::whyDropped(const std::string& key) const {
  if (key.empty()) return {};
  std::lock_guard<std::mutex> guard(lock_);
  // Newest first, so a key dropped twice gets its latest reason.
  for (auto it = reasons_.rbegin(); it != reasons_.rend(); ++it) {
    if (it->first == key) return it->second;
  }
  return {};
}

FanoutStats StreamFanout::stats() const {
  std::lock_guard<std::mutex> guard(lock_);
  return stats_;
}

}  // namespace cw
