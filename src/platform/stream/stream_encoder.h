// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The live stream as an output of the schedule: fed after the muting like the
// device and the recording, it renders only what is final (what no cut can
// change any more: settled, or heard already) and encodes it once, on a thread
// of its own, for whoever takes the bytes. Through stretches where nothing
// sounds it goes on with silence at the pace of real time, so that players
// never run dry. The flow only hands over and never waits: it takes a lock
// that the thread holds just to take what was handed over.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/sound/renderer.h"
#include "platform/sound/sound_output.h"

namespace cw {

// Who takes the stream, called on the encoder's thread: the bytes as they are
// encoded, and the title of what is on the air as the stream reaches it.
struct StreamTaps {
  std::vector<std::function<void(std::span<const std::uint8_t>)>> bytes;
  std::vector<std::function<void(const std::string&)>> titles;
  std::function<void()> ended;  // the stream is over
};

struct StreamEncoderStats {
  std::uint64_t samples = 0;       // encoded since the start
  std::uint64_t bytes = 0;
  double lagSeconds = 0;           // what is heard, ahead of what was encoded last
  std::uint64_t skips = 0;         // the thread fell so far behind that it went on from now
};

class StreamEncoder final : public SoundOutput {
 public:
  // `render` as the device's (tone shape, edges, level); the rate is the stream's.
  StreamEncoder(const RenderSettings& render, StreamTaps taps);
  ~StreamEncoder() override;
  StreamEncoder(const StreamEncoder&) = delete;
  StreamEncoder& operator=(const StreamEncoder&) = delete;

  void play(const ScheduledSound& sound) override;
  void cut(Periods at) override;
  void settle(Periods at) override;
  void finish(Periods at) override;

  // What the device has played out: final, whatever comes after.
  void heard(Periods at);
  // The stream's title from the next sound handed over on.
  void titleFromNext(std::string title);
  // Readable when the thread waits for word of what is heard (a tone it could
  // encode once heard); the flow answers with heard().
  int wakeFd() const;
  StreamEncoderStats stats() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace cw
