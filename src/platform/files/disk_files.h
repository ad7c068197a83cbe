// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The files of the working directory on disk.
#include <functional>
#include <string>

#include "platform/files/files.h"
#include "platform/process/signals.h"

namespace cw {

class DiskFiles final : public FileStore {
 public:
  // `stopReading` is asked before each block a reader takes from its file: a
  // file of endless zeros is a regular file too, and a quit signal must still
  // end the program. Reading stops as a read error.
  explicit DiskFiles(std::string directory = ".",
                     std::function<bool()> stopReading = [] { return caughtQuitSignal() != 0; })
      : dir_(std::move(directory)), stopReading_(std::move(stopReading)) {}

  // Only a regular file (a link to one included) is read. A FIFO, a device or a
  // directory counts as a file that cannot be opened, and is never waited on:
  // it is opened without blocking, looked at, and closed.
  std::unique_ptr<ByteReader> openRead(const std::string& name) override;

  // Writes a temporary file beside the file the name stands for and renames it
  // over that file, then syncs the directory, so that a power cut leaves the
  // old file or the new one, whole, under the name. A symbolic link stays a
  // link: the file it names is replaced, in its own directory. The file keeps
  // its mode (and owner, where the program may set it). Anything but a regular
  // file or a missing one at the end of the links is refused, and so is a file
  // that nobody may write. Temporaries are named NAME.cwstation-XXXXXX and held
  // locked while in use: the next save removes those a killed save left behind.
  std::string replace(const std::string& name, std::string_view bytes) override;
  // A link is removed, not the file it names.
  std::string remove(const std::string& name) override;
  bool names(const std::string& name) override;

 private:
  std::string path(const std::string& name) const;
  std::string dir_;
  std::function<bool()> stopReading_;
};

// What reading a small file whole gave.
struct SmallFile {
  bool exists = false;  // something stands under the name
  std::string bytes;
  std::string problem;  // "" when read or missing, else why it was not read
};

// Reads the file at `path` whole, by the rule the station's own files are
// read by: only a regular file (a link to one included), opened without
// waiting on a FIFO or a device. A file of more than `limit` bytes is refused
// too, its bytes unread.
SmallFile readSmallFile(const std::string& path, std::size_t limit);

// The part of a temporary's name after the file's own name, before the six
// characters that make it unique.
inline constexpr const char* kTemporaryMark = ".cwstation-";

}  // namespace cw
