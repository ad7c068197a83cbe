// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sound/recording_repair.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace cw {

namespace {

// The file, read through a window of it, written in place.
class File {
 public:
  explicit File(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_CLOEXEC)) {
    struct stat st {};
    if (fd_ >= 0 && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) size_ = static_cast<std::uint64_t>(st.st_size);
  }
  ~File() {
    if (fd_ >= 0) ::close(fd_);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool open() const { return fd_ >= 0; }
  std::uint64_t size() const { return size_; }

  // The bytes [at, at + n), n at most a window; false past the end.
  const std::uint8_t* bytes(std::uint64_t at, std::size_t n) {
    if (at + n > size_ || n > kWindow) return nullptr;
    if (at < windowAt_ || at + n > windowAt_ + window_.size()) {
      window_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kWindow, size_ - at)));
      std::size_t got = 0;
      while (got < window_.size()) {
        const ssize_t r = ::pread(fd_, window_.data() + got, window_.size() - got, static_cast<off_t>(at + got));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += static_cast<std::size_t>(r);
      }
      window_.resize(got);
      windowAt_ = at;
      if (got < n) return nullptr;
    }
    return window_.data() + (at - windowAt_);
  }

  bool write(std::uint64_t at, const std::uint8_t* p, std::size_t n) {
    window_.clear();
    return ::pwrite(fd_, p, n, static_cast<off_t>(at)) == static_cast<ssize_t>(n);
  }

  // Cuts the file at `end`; nothing to do when it ends there.
  bool cut(std::uint64_t end) {
    window_.clear();
    if (end == size_) return true;
    if (::ftruncate(fd_, static_cast<off_t>(end)) != 0) return false;
    size_ = end;
    return true;
  }

  static constexpr std::size_t kWindow = 1 << 20;

 private:
  int fd_;
  std::uint64_t size_ = 0;
  std::vector<std::uint8_t> window_;
  std::uint64_t windowAt_ = 0;
};

std::uint32_t bigEndian(const std::uint8_t* p, int n) {
  std::uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | p[i];
  return v;
}

void putBigEndian(std::uint8_t* p, int n, std::uint32_t v) {
  for (int i = n - 1; i >= 0; --i, v >>= 8) p[i] = static_cast<std::uint8_t>(v);
}

// --- FLAC ---------------------------------------------------------------------

std::uint8_t crc8(const std::uint8_t* p, std::size_t n) {
  std::uint8_t c = 0;
  for (std::size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int b = 0; b < 8; ++b) c = static_cast<std::uint8_t>(c & 0x80 ? (c << 1) ^ 0x07 : c << 1);
  }
  return c;
}

std::uint16_t crc16(std::uint16_t c, std::uint8_t byte) {
  c ^= static_cast<std::uint16_t>(byte << 8);
  for (int b = 0; b < 8; ++b) c = static_cast<std::uint16_t>(c & 0x8000 ? (c << 1) ^ 0x8005 : c << 1);
  return c;
}

struct FlacFrame {
  std::uint64_t number = 0;     // the frame's number, or its first sample's with variable blocks
  std::uint32_t blockSize = 0;  // samples
  std::size_t headerBytes = 0;
  bool variable = false;
};

// The longest frame header: sync and codes, a seven-byte number, the block
// size and rate in 16 bits each, the checksum.
constexpr std::size_t kLongestFlacHeader = 16;

// The frame header at `p` (`n` bytes there), if that is one: its codes, its
// number and its checksum all right.
std::optional<FlacFrame> flacFrameHeader(const std::uint8_t* p, std::size_t n) {
  if (n < 6 || p[0] != 0xFF || (p[1] & 0xFE) != 0xF8) return std::nullopt;
  const int blockCode = p[2] >> 4, rateCode = p[2] & 0x0F;
  if (blockCode == 0 || rateCode == 15 || (p[3] >> 4) > 10 || ((p[3] >> 1) & 7) == 3 || (p[3] & 1)) return std::nullopt;
  std::size_t i = 4;
  const std::uint8_t lead = p[i++];
  int more = 0;
  std::uint64_t number = 0;
  if (lead < 0x80) {
    number = lead;
  } else {
    more = lead >= 0xFE ? 6 : lead >= 0xFC ? 5 : lead >= 0xF8 ? 4 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    if (more < 0 || lead == 0xFF) return std::nullopt;
    number = lead & (0x3F >> more);
  }
  for (int k = 0; k < more; ++k) {
    if (i >= n || (p[i] & 0xC0) != 0x80) return std::nullopt;
    number = number << 6 | (p[i++] & 0x3F);
  }
  std::uint32_t blockSize = 0;
  if (blockCode == 6) {
    if (i >= n) return std::nullopt;
    blockSize = p[i++] + 1u;
  } else if (blockCode == 7) {
    if (i + 1 >= n) return std::nullopt;
    blockSize = bigEndian(p + i, 2) + 1;
    i += 2;
  } else {
    blockSize = blockCode == 1 ? 192 : blockCode <= 5 ? 576u << (blockCode - 2) : 256u << (blockCode - 8);
  }
  if (rateCode == 12) i += 1;
  if (rateCode == 13 || rateCode == 14) i += 2;
  if (i >= n || crc8(p, i) != p[i]) return std::nullopt;
  return FlacFrame{number, blockSize, i + 1, (p[1] & 1) != 0};
}

std::optional<std::uint64_t> findFlacFrame(File& f, std::uint64_t from, std::uint64_t number);

// Where the first frame header from `from` on that `wanted` takes (given the
// bytes from there to the end of the window) begins; none before the end.
// Looked for a block at a time, the blocks overlapping by a header, so that
// frames close together are found in the window already read.
template <class Wanted>
std::optional<std::uint64_t> findFlacFrameWhere(File& f, std::uint64_t from, Wanted wanted) {
  constexpr std::size_t kBlock = 64 * 1024;
  for (std::uint64_t at = from; at < f.size(); at += kBlock - kLongestFlacHeader) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, f.size() - at));
    const std::uint8_t* p = f.bytes(at, n);
    if (!p) return std::nullopt;
    for (std::size_t i = 0; i < n; ++i) {
      const void* hit = std::memchr(p + i, 0xFF, n - i);
      if (!hit) break;
      i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - p);
      if (wanted(p + i, n - i)) return at + i;
    }
    if (n < kBlock) break;
  }
  return std::nullopt;
}

// Where the next frame header of any number begins, from `from` on.
std::optional<std::uint64_t> findFlacFrameAny(File& f, std::uint64_t from) {
  return findFlacFrameWhere(f, from, [](const std::uint8_t* q, std::size_t left) {
    return left >= kLongestFlacHeader && flacFrameHeader(q, left).has_value();
  });
}

// Where the frame numbered `number` begins, from `from` on.
std::optional<std::uint64_t> findFlacFrame(File& f, std::uint64_t from, std::uint64_t number) {
  return findFlacFrameWhere(f, from, [number](const std::uint8_t* q, std::size_t left) {
    const auto frame = flacFrameHeader(q, left);
    return frame && frame->number == number;
  });
}

// Where to begin walking the frames: a frame near the end whose successor
// follows it, so that the walk costs the tail of the file, not all of it;
// else the first frame. Every frame before the tail is whole: a failed write
// only ever cut the last. `samples` is set to the samples before it.
std::uint64_t walkFrom(File& f, std::uint64_t audio, std::uint32_t blockSize, std::uint64_t& samples) {
  constexpr std::uint64_t kTail = 4 << 20;
  samples = 0;
  if (f.size() > audio + kTail && blockSize > 0) {
    const std::uint64_t tail = f.size() - kTail;
    for (std::uint64_t at = tail; at + kLongestFlacHeader < f.size();) {
      const auto found = findFlacFrameAny(f, at);
      if (!found) break;
      const std::uint8_t* h = f.bytes(*found, kLongestFlacHeader);
      const auto frame = h ? flacFrameHeader(h, kLongestFlacHeader) : std::nullopt;
      if (frame) {
        const std::uint64_t next = frame->variable ? frame->number + frame->blockSize : frame->number + 1;
        if (findFlacFrame(f, *found + frame->headerBytes, next)) {
          samples = frame->variable ? frame->number : frame->number * blockSize;
          return *found;
        }
      }
      at = *found + 1;
    }
  }
  return audio;
}

// The end of the frame at `start` when it is whole: the last place up to the
// end of the file where the bytes before it end in their checksum and either
// the file or another frame's sync begins.
std::optional<std::uint64_t> lastFrameEnd(File& f, std::uint64_t start, std::size_t headerBytes) {
  const std::uint64_t length = f.size() - start;
  if (length > File::kWindow || length < headerBytes + 2) return std::nullopt;
  const std::uint8_t* p = f.bytes(start, static_cast<std::size_t>(length));
  if (!p) return std::nullopt;
  const auto n = static_cast<std::size_t>(length);
  std::optional<std::uint64_t> end;
  std::uint16_t crc = 0;
  for (std::size_t j = 0; j + 2 <= n; ++j) {
    const std::size_t k = j + 2;
    const bool syncAfter = k == n || (p[k] == 0xFF && (k + 1 == n || (p[k + 1] & 0xFE) == 0xF8));
    if (j >= headerBytes && syncAfter && bigEndian(p + j, 2) == crc) end = start + k;
    crc = crc16(crc, p[j]);
  }
  return end;
}

}  // namespace

bool repairCutFlac(const std::string& path) {
  File f(path);
  if (!f.open()) return false;
  const std::uint8_t* marker = f.bytes(0, 4);
  if (!marker || std::memcmp(marker, "fLaC", 4) != 0) return false;
  // The metadata blocks: the stream info first, the frames after the last.
  std::uint64_t at = 4, info = 0;
  for (bool last = false; !last;) {
    const std::uint8_t* h = f.bytes(at, 4);
    if (!h) return false;
    last = (h[0] & 0x80) != 0;
    const std::uint32_t length = bigEndian(h + 1, 3);
    if ((h[0] & 0x7F) == 0) {
      if (length != 34) return false;
      info = at + 4;
    }
    at += 4 + length;
  }
  if (info == 0 || at > f.size()) return false;
  const std::uint8_t* streamInfo = f.bytes(info, 34);
  if (!streamInfo) return false;
  std::uint8_t s[34];
  std::memcpy(s, streamInfo, sizeof s);
  // A stream of one block size (libFLAC's) numbers its frames: frame n begins at sample n times it.
  const std::uint32_t blockSize = bigEndian(s, 2) == bigEndian(s + 2, 2) ? bigEndian(s, 2) : 0;
  const auto header = [&f](std::uint64_t pos) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(kLongestFlacHeader, f.size() - pos));
    const std::uint8_t* p = f.bytes(pos, n);
    return p ? flacFrameHeader(p, n) : std::nullopt;
  };
  std::uint64_t samples = 0;
  std::uint64_t start = walkFrom(f, at, blockSize, samples);
  std::uint64_t end = start;
  auto frame = header(start);
  if (frame && (start != at || frame->number == 0)) {
    for (;;) {
      const std::uint64_t next = frame->variable ? frame->number + frame->blockSize : frame->number + 1;
      const auto nextAt = findFlacFrame(f, start + frame->headerBytes, next);
      if (!nextAt) {
        if (const auto whole = lastFrameEnd(f, start, frame->headerBytes)) {
          samples += frame->blockSize;
          end = *whole;
        }
        break;
      }
      samples += frame->blockSize;
      end = start = *nextAt;
      frame = header(start);
      if (!frame) break;
    }
  }
  const std::uint64_t counted = (std::uint64_t(s[13] & 0x0F) << 32) | bigEndian(s + 14, 4);
  if (counted == samples && end == f.size()) return true;  // whole as it was closed
  // 36 bits of samples; the MD5 signature of what was cut is unknown (zero).
  s[13] = static_cast<std::uint8_t>((s[13] & 0xF0) | ((samples >> 32) & 0x0F));
  putBigEndian(s + 14, 4, static_cast<std::uint32_t>(samples));
  std::memset(s + 18, 0, 16);
  return f.write(info, s, sizeof s) && f.cut(end);
}

// --- MP3 --------------------------------------------------------------------------

namespace {

struct MpegFrame {
  std::size_t length = 0;
  std::size_t sideInfo = 0;  // bytes of side information after the header
};

// A Layer III frame header at `h`: its frame's length.
std::optional<MpegFrame> mpegFrame(const std::uint8_t* h) {
  if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return std::nullopt;
  const int version = (h[1] >> 3) & 3;  // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
  const int layer = (h[1] >> 1) & 3;    // 1: Layer III
  const int bitrate = h[2] >> 4, rate = (h[2] >> 2) & 3, padding = (h[2] >> 1) & 1;
  if (version == 1 || layer != 1 || bitrate == 0 || bitrate == 15 || rate == 3) return std::nullopt;
  static constexpr int kKbps1[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
  static constexpr int kKbps2[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
  static constexpr int kRates[4][3] = {{11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};
  const bool mpeg1 = version == 3, mono = (h[3] >> 6) == 3;
  const int hz = kRates[version][rate];
  MpegFrame f;
  f.length = static_cast<std::size_t>((mpeg1 ? 144000 * kKbps1[bitrate] : 72000 * kKbps2[bitrate]) / hz + padding);
  f.sideInfo = mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
  return f;
}

// LAME's checksum of its tag: CRC-16 with the reflected polynomial 0xA001.
std::uint16_t lameCrc(const std::uint8_t* p, std::size_t n) {
  std::uint16_t c = 0;
  for (std::size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int b = 0; b < 8; ++b) c = static_cast<std::uint16_t>(c & 1 ? (c >> 1) ^ 0xA001 : c >> 1);
  }
  return c;
}

// The Xing or Info frame at the start made to count the frames from `offsets`
// (the first is its own), which end at `end`.
bool recountInfoFrame(File& f, const std::vector<std::uint64_t>& offsets, std::uint64_t end) {
  const std::uint64_t start = offsets.front();
  const std::size_t length = static_cast<std::size_t>((offsets.size() > 1 ? offsets[1] : end) - start);
  const std::uint8_t* p = f.bytes(start, length);
  if (!p) return false;
  std::vector<std::uint8_t> frame(p, p + length);
  const auto header = mpegFrame(frame.data());
  std::size_t at = 4 + header->sideInfo;
  if (at + 8 > length || (std::memcmp(&frame[at], "Xing", 4) != 0 && std::memcmp(&frame[at], "Info", 4) != 0)) {
    return true;  // no info frame: nothing counts the frames
  }
  const std::uint32_t flags = bigEndian(&frame[at + 4], 4);
  at += 8;
  const auto frames = static_cast<std::uint32_t>(offsets.size() - 1);
  const auto bytes = static_cast<std::uint32_t>(end - start);
  if (flags & 1) {
    if (at + 4 > length) return false;
    putBigEndian(&frame[at], 4, frames);
    at += 4;
  }
  if (flags & 2) {
    if (at + 4 > length) return false;
    putBigEndian(&frame[at], 4, bytes);
    at += 4;
  }
  if (flags & 4) {
    // The seek table: where each hundredth of the frames begins, in 256ths of the bytes.
    if (at + 100 > length) return false;
    for (std::size_t i = 0; i < 100; ++i) {
      const std::size_t k = frames == 0 ? 0 : 1 + i * frames / 100;
      const std::uint64_t offset = (k < offsets.size() ? offsets[k] : end) - start;
      frame[at + i] = static_cast<std::uint8_t>(std::min<std::uint64_t>(255, bytes ? offset * 256 / bytes : 0));
    }
    at += 100;
  }
  if (flags & 8) at += 4;
  // LAME's tag: the music's length, and its own checksum over the frame before it.
  if (at + 36 <= length && std::memcmp(&frame[at], "LAME", 4) == 0) {
    putBigEndian(&frame[at + 28], 4, bytes);
    const std::uint16_t crc = lameCrc(frame.data(), at + 34);
    putBigEndian(&frame[at + 34], 2, crc);
  }
  return f.write(start, frame.data(), frame.size());
}

}  // namespace

bool repairCutMp3(const std::string& path) {
  File f(path);
  if (!f.open()) return false;
  std::uint64_t at = 0;
  if (const std::uint8_t* id3 = f.bytes(0, 10); id3 && std::memcmp(id3, "ID3", 3) == 0) {
    const std::uint64_t size = (std::uint64_t(id3[6] & 0x7F) << 21) | ((id3[7] & 0x7F) << 14) | ((id3[8] & 0x7F) << 7) |
                               (id3[9] & 0x7F);
    at = 10 + size + ((id3[5] & 0x10) ? 10 : 0);
  }
  std::vector<std::uint64_t> offsets;
  std::uint64_t end = at;
  for (;;) {
    const std::uint8_t* h = f.bytes(at, 4);
    const auto frame = h ? mpegFrame(h) : std::nullopt;
    if (!frame || at + frame->length > f.size()) {
      // An ID3v1 tag at the very end stays; anything else after the last whole frame goes.
      const std::uint8_t* tag = f.size() - at == 128 ? f.bytes(at, 3) : nullptr;
      end = tag && std::memcmp(tag, "TAG", 3) == 0 ? f.size() : at;
      break;
    }
    offsets.push_back(at);
    at += frame->length;
  }
  if (offsets.empty()) return false;
  const std::uint64_t audioEnd = std::min(end, at);
  return recountInfoFrame(f, offsets, audioEnd) && f.cut(end);
}

bool repairCutOgg(const std::string& path) {
  File f(path);
  if (!f.open()) return false;
  // Each page: "OggS", its fixed header of 27 bytes, its segment table, its segments.
  std::uint64_t at = 0;
  for (;;) {
    const std::uint8_t* h = f.bytes(at, 27);
    if (!h || std::memcmp(h, "OggS", 4) != 0 || h[4] != 0) break;
    const std::uint8_t* table = f.bytes(at + 27, h[26]);
    if (!table) break;
    std::uint64_t length = 27 + h[26];
    for (int i = 0; i < h[26]; ++i) length += table[i];
    if (at + length > f.size()) break;
    at += length;
  }
  return at > 0 && f.cut(at);
}

}  // namespace cw
