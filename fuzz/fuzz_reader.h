// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A file for the readers under fuzzing: its bytes, an optional read failure at
// a chosen position, and a count of the bytes taken from it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/files/files.h"

namespace fuzz {

inline void require(bool ok) {
  if (!ok) std::abort();
}

inline constexpr std::size_t kNoFailure = static_cast<std::size_t>(-1);

class FuzzReader final : public cw::ByteReader {
 public:
  FuzzReader(std::string_view bytes, std::size_t failAt) : bytes_(bytes), failAt_(failAt) {}
  int next() override {
    if (pos_ == failAt_) return kError;
    if (pos_ >= bytes_.size()) return kEnd;
    return static_cast<unsigned char>(bytes_[pos_++]);
  }
  std::size_t taken() const { return pos_; }

 private:
  std::string_view bytes_;
  std::size_t failAt_;
  std::size_t pos_ = 0;
};

// The first byte of a fuzz input: bit 0 set means the read fails at the
// position given by the second byte; the file is the rest.
struct FileInput {
  std::string_view bytes;
  std::size_t failAt = kNoFailure;
};

inline FileInput decodeFileInput(const std::uint8_t* data, std::size_t size) {
  FileInput in;
  if (size == 0) return in;
  std::size_t skip = 1;
  if ((data[0] & 1) && size >= 2) {
    in.failAt = data[1];
    skip = 2;
  }
  in.bytes = std::string_view(reinterpret_cast<const char*>(data) + skip, size - skip);
  return in;
}

// What a reader must give for a file: the result and the bytes it takes.
struct Expected {
  bool ok = false;
  std::string text;
  std::size_t taken = 0;
};

}  // namespace fuzz
