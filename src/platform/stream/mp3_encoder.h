// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// LAME, set up for the stream's format (stream_format.h): samples in, whole
// MP3 frames out, no tags, so that the bytes can be cut at any frame.
#include <cstdint>
#include <span>
#include <vector>

struct lame_global_struct;

namespace cw {

class Mp3Encoder {
 public:
  // Throws std::runtime_error when LAME takes not the format.
  Mp3Encoder();
  ~Mp3Encoder();
  Mp3Encoder(const Mp3Encoder&) = delete;
  Mp3Encoder& operator=(const Mp3Encoder&) = delete;

  // Encodes the samples, appending the frames finished to `out`.
  void encode(std::span<const std::int16_t> samples, std::vector<std::uint8_t>& out);
  // Samples the decoder puts before the first one given (the encoder's delay).
  int delaySamples() const;

 private:
  lame_global_struct* lame_ = nullptr;
  std::vector<std::uint8_t> scratch_;
};

}  // namespace cw
