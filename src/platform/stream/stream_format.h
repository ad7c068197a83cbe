// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The live stream's one format, for every listener and every server: MP3,
// mono, constant bit rate. Every phone's browser plays MP3 in its audio
// element; Morse and band noise below 5 kHz need no more than 24 kHz
// sampling. 64 kbit/s is the least bit rate found to keep every tone's rise
// and fall within a millisecond of the schedule's (48 kbit/s moved some by
// 2.4 ms, 32 kbit/s by 6.5 ms): 8000 bytes a second, 29 MB an hour.
#include <cstddef>
#include <cstdint>

namespace cw {

inline constexpr std::uint32_t kStreamRate = 24000;   // samples a second (MPEG-2 layer III)
inline constexpr int kStreamKbps = 64;                // constant bit rate
inline constexpr std::size_t kStreamBytesPerSecond = std::size_t(kStreamKbps) * 1000 / 8;
// Samples of one MPEG-2 layer III frame.
inline constexpr std::uint32_t kStreamFrameSamples = 576;
// Bytes of every frame: at this rate and bit rate no frame needs padding,
// so frames start at whole multiples of it from the stream's first byte.
inline constexpr std::size_t kStreamFrameBytes = 72 * std::size_t(kStreamKbps) * 1000 / kStreamRate;
static_assert(72 * kStreamKbps * 1000 % kStreamRate == 0, "every frame the same length");

}  // namespace cw
