// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The files of the working directory, as the system reaches them.
#include <memory>
#include <string>
#include <string_view>

namespace cw {

// A file open for reading, byte by byte. Closed when destroyed.
class ByteReader {
 public:
  static constexpr int kEnd = -1;
  static constexpr int kError = -2;
  virtual ~ByteReader() = default;
  // The next byte (0 to 255), kEnd at the physical end, kError when reading failed.
  virtual int next() = 0;
};

class FileStore {
 public:
  virtual ~FileStore() = default;
  // nullptr when the file cannot be opened for reading.
  virtual std::unique_ptr<ByteReader> openRead(const std::string& name) = 0;
  // Replaces the whole file with `bytes` so that the old content stays whole until
  // the new one is complete. Returns "" on success, else why it failed.
  virtual std::string replace(const std::string& name, std::string_view bytes) = 0;
};

// Reads from a string: for in-memory files and parsers fed from tests.
class StringReader final : public ByteReader {
 public:
  explicit StringReader(std::string bytes, bool failAtEnd = false)
      : bytes_(std::move(bytes)), failAtEnd_(failAtEnd) {}
  int next() override {
    if (pos_ < bytes_.size()) return static_cast<unsigned char>(bytes_[pos_++]);
    return failAtEnd_ ? kError : kEnd;
  }

 private:
  std::string bytes_;
  std::size_t pos_ = 0;
  bool failAtEnd_;
};

}  // namespace cw
