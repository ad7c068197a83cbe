#pragma once
// The files of the working directory on disk.
#include <string>

#include "platform/files/files.h"

namespace cw {

class DiskFiles final : public FileStore {
 public:
  explicit DiskFiles(std::string directory = ".") : dir_(std::move(directory)) {}
  std::unique_ptr<ByteReader> openRead(const std::string& name) override;
  // Writes a temporary file beside the target and renames it over the target.
  std::string replace(const std::string& name, std::string_view bytes) override;

 private:
  std::string path(const std::string& name) const;
  std::string dir_;
};

}  // namespace cw
