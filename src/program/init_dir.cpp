// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/process/say_error.h"
#include "program/init_dir.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include <unistd.h>

namespace cw {

namespace fs = std::filesystem;

const std::array<const char*, 10>& practiceFileNames() {
  static const std::array<const char*, 10> names = {"1B-1", "1B-2", "1B-3", "1B-4", "1B-5",
                                                    "1C-1", "1C-2", "1C-3", "1C-4", "1C-5"};
  return names;
}

std::vector<std::string> practiceFileFolders() {
  std::vector<std::string> folders;
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) folders.push_back((exe.parent_path().parent_path() / "share" / "cwstation").string());
#ifdef CWSTATION_DATA_DIR
  folders.emplace_back(CWSTATION_DATA_DIR);
#endif
  return folders;
}

std::string findPracticeFiles(const std::vector<std::string>& folders) {
  for (const auto& folder : folders) {
    bool all = true;
    for (const char* name : practiceFileNames()) {
      std::error_code ec;
      if (!fs::is_regular_file(fs::path(folder) / name, ec)) {
        all = false;
        break;
      }
    }
    if (all) return folder;
  }
  return {};
}

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

struct CopyOutcome {
  bool existed = false;
  std::string error;
};

// Copies src to a new file dst. The exclusive open decides in one step whether
// dst is already there, so that no file of the station is ever replaced.
CopyOutcome copyNew(const fs::path& src, const fs::path& dst) {
  File in(std::fopen(src.c_str(), "rb"));
  if (!in) return {false, "cannot read " + src.string() + ": " + std::strerror(errno)};
  File out(std::fopen(dst.c_str(), "wbx"));
  if (!out) {
    if (errno == EEXIST) return {true, {}};
    return {false, "cannot create " + dst.string() + ": " + std::strerror(errno)};
  }
  char buf[4096];
  std::size_t n;
  bool failed = false;
  while ((n = std::fread(buf, 1, sizeof buf, in.get())) > 0) {
    if (std::fwrite(buf, 1, n, out.get()) != n) {
      failed = true;
      break;
    }
  }
  failed = failed || std::ferror(in.get());
  const int closed = std::fclose(out.release());
  if (failed || closed != 0) {
    const std::string why = std::strerror(errno);
    std::error_code ec;
    fs::remove(dst, ec);  // a half-written practice file would be keyed as it stands
    return {false, "cannot write " + dst.string() + ": " + why};
  }
  return {};
}

}  // namespace

InitResult initStationDir(const std::string& dir, const std::string& from) {
  InitResult result;
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) {
    result.error = "cannot create the directory " + dir + ": " + ec.message();
    return result;
  }
  if (!fs::is_directory(dir, ec)) {
    result.error = dir + " is not a directory";
    return result;
  }
  for (const char* name : practiceFileNames()) {
    const CopyOutcome c = copyNew(fs::path(from) / name, fs::path(dir) / name);
    if (c.existed) {
      result.kept.emplace_back(name);
    } else if (!c.error.empty()) {
      result.error = c.error;
      return result;
    } else {
      result.copied.emplace_back(name);
    }
  }
  return result;
}

std::string enterStationDir(const std::string& dir, bool make) {
  std::error_code ec, there;
  // A directory that could not be made says why; a name taken by something
  // else is said by the entering.
  if (make && !fs::create_directories(dir, ec) && ec && !fs::exists(dir, there)) {
    return "--dir: cannot create the directory " + dir + ": " + ec.message();
  }
  if (::chdir(dir.c_str()) != 0) return "--dir: cannot enter " + dir + ": " + std::strerror(errno);
  return {};
}

int initMain(const std::string& dir) {
  const std::vector<std::string> folders = practiceFileFolders();
  const std::string from = findPracticeFiles(folders);
  if (from.empty()) {
    std::string looked;
    for (const auto& f : folders) looked += (looked.empty() ? "" : ", ") + f;
    sayError("the practice files are not installed (looked in " + looked + ")");
    return 1;
  }
  const InitResult r = initStationDir(dir, from);
  if (!r.error.empty()) {
    sayError(r.error);
    return 1;
  }
  std::printf("%s: %zu practice files copied, %zu already there and kept\n", dir.c_str(), r.copied.size(),
              r.kept.size());
  std::error_code ec;
  if (!fs::exists(fs::path(dir) / "IDERDAT.DAT", ec)) {
    std::printf("Write the station ID with menu B: cd %s && cwstation\n", dir.c_str());
  }
  return 0;
}

}  // namespace cw
