// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/stream/mp3_encoder.h"

#include <lame/lame.h>

#include <cstdarg>
#include <stdexcept>

#include "platform/stream/stream_format.h"

namespace cw {

namespace {
// LAME's messages would land on the operator's screen.
void quiet(const char*, va_list) {}
}  // namespace

Mp3Encoder::Mp3Encoder() : lame_(lame_init()) {
  if (!lame_) throw std::runtime_error("the MP3 encoder cannot start");
  lame_set_errorf(lame_, quiet);
  lame_set_debugf(lame_, quiet);
  lame_set_msgf(lame_, quiet);
  lame_set_num_channels(lame_, 1);
  lame_set_mode(lame_, MONO);
  lame_set_in_samplerate(lame_, static_cast<int>(kStreamRate));
  lame_set_out_samplerate(lame_, static_cast<int>(kStreamRate));
  lame_set_VBR(lame_, vbr_off);
  lame_set_brate(lame_, kStreamKbps);
  lame_set_quality(lame_, 2);
  // A stream has no start to put a tag at: no Xing frame, no ID3.
  lame_set_bWriteVbrTag(lame_, 0);
  lame_set_write_id3tag_automatic(lame_, 0);
  if (lame_init_params(lame_) < 0) {
    lame_close(lame_);
    throw std::runtime_error("the MP3 encoder does not take mono " + std::to_string(kStreamRate) + " Hz at " +
                             std::to_string(kStreamKbps) + " kbit/s");
  }
}

Mp3Encoder::~Mp3Encoder() { lame_close(lame_); }

void Mp3Encoder::encode(std::span<const std::int16_t> samples, std::vector<std::uint8_t>& out) {
  // LAME's own bound of what one call may give.
  scratch_.resize(samples.size() + samples.size() / 4 + 7200);
  const int n = lame_encode_buffer(lame_, samples.data(), samples.data(), static_cast<int>(samples.size()),
                                   scratch_.data(), static_cast<int>(scratch_.size()));
  if (n > 0) out.insert(out.end(), scratch_.begin(), scratch_.begin() + n);
}

int Mp3Encoder::delaySamples() const { return lame_get_encoder_delay(lame_); }

}  // namespace cw
