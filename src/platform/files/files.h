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

// The most of a file that the station reads for the text it keys from it (a
// QSO's first line, the ID's first field): far more than any text it keys,
// and a file without a line end (gigabytes of zeros) is read no further. The
// bound is taken as the file's end.
inline constexpr std::size_t kFirstLineBytes = 64 * 1024;

// Gives the end once `limit` bytes of `in` are read, and says whether `in`
// held more then.
class BoundedReader final : public ByteReader {
 public:
  BoundedReader(ByteReader& in, std::size_t limit) : in_(in), left_(limit) {}
  int next() override {
    if (left_ > 0) {
      --left_;
      return in_.next();
    }
    if (!looked_) {
      looked_ = true;
      after_ = in_.next();
    }
    return after_ == kError ? kError : kEnd;
  }
  // True when the reading went to the bound and the file went on past it.
  bool cut() const { return looked_ && after_ >= 0; }

 private:
  ByteReader& in_;
  std::size_t left_;
  bool looked_ = false;
  int after_ = kEnd;
};

// What the station says of a file cut at kFirstLineBytes.
inline std::string firstLineCut(const std::string& name) {
  return name + ": no line end in its first " + std::to_string(kFirstLineBytes) + " bytes; the text is cut there";
}

class FileStore {
 public:
  virtual ~FileStore() = default;
  // nullptr when the file cannot be opened for reading.
  virtual std::unique_ptr<ByteReader> openRead(const std::string& name) = 0;
  // Replaces the whole file with `bytes` so that the old content stays whole until
  // the new one is complete. Returns "" on success, else the path it failed
  // at and why ("/srv/station: Read-only file system").
  virtual std::string replace(const std::string& name, std::string_view bytes) = 0;
  // Removes the name; "" when removed or when it named nothing, else why not.
  virtual std::string remove(const std::string& name) = 0;
  // True when the name names anything, a link that leads nowhere included,
  // and when that cannot be told: false only for a name that is free.
  virtual bool names(const std::string& name) = 0;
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
