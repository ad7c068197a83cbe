// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The encoded stream handed to its listeners: the encoder writes each byte
// once into one ring, and every listener reads it at its own pace from its own
// place in it. What lies between a listener's place and the newest byte is its
// queue, bounded by the ring: one that falls further behind is dropped, and
// the reason kept for it to ask; the writer never waits for a listener.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace cw {

struct FanoutLimits {
  unsigned listeners = 8;         // at once; more are refused
  std::size_t queueBytes = 0;     // how far a listener may fall behind
  std::size_t burstBytes = 0;     // a new listener starts this far back, to fill its player at once
  std::size_t frameBytes = 1;     // the stream may be entered only where a frame starts
  std::size_t reasonsKept = 64;   // of the last listeners dropped
};

struct FanoutStats {
  unsigned listeners = 0;          // now
  std::uint64_t joined = 0;        // since the start
  std::uint64_t refused = 0;       // more than the bound
  std::uint64_t dropped = 0;       // fell behind
  std::uint64_t bytesWritten = 0;  // encoded
  std::uint64_t bytesSent = 0;     // to every listener, added up
};

class StreamFanout {
 public:
  explicit StreamFanout(const FanoutLimits& limits);
  StreamFanout(const StreamFanout&) = delete;
  StreamFanout& operator=(const StreamFanout&) = delete;

  // The encoder's side.
  void write(std::span<const std::uint8_t> bytes);
  // No more bytes come: every listener reaches the end of the stream.
  void end();

  // A listener's side. `key` names it for whyDropped ("" for none).
  struct Cursor {
    std::uint64_t at = 0;
    std::string key;
    int fd = -1;           // the listener's socket, shut when it is dropped
    bool open = false;
    bool dropped = false;
  };
  // A listener at `fd` (-1: none), or none when as many listeners as the
  // bound already listen. The cursor stays where it is put until leave().
  std::unique_ptr<Cursor> join(std::string key, int fd = -1);
  void leave(Cursor& c);
  // Waits up to `wait` for bytes at the cursor and copies what there is.
  // Bytes: how many; 0 nothing yet; kEnd the stream ended; kDropped the
  // listener fell behind further than its queue and is dropped (it has left).
  static constexpr std::ptrdiff_t kEnd = -1;
  static constexpr std::ptrdiff_t kDropped = -2;
  std::ptrdiff_t read(Cursor& c, std::span<std::uint8_t> out, std::chrono::milliseconds wait);
  // Why the listener of `key` was dropped, or "" when it was not.
  std::string whyDropped(const std::string& key) const;

  FanoutStats stats() const;
  const FanoutLimits& limits() const { return limits_; }

 private:
  const FanoutLimits limits_;
  mutable std::mutex lock_;
  std::condition_variable grown_;
  std::vector<std::uint8_t> ring_;
  std::uint64_t written_ = 0;  // bytes since the stream's start; the newest ends here
  bool ended_ = false;
  FanoutStats stats_;
  std::deque<std::pair<std::string, std::string>> reasons_;  // key, why
  std::vector<Cursor*> cursors_;  // of the listeners now

  void drop(Cursor& c);
};

}  // namespace cw
