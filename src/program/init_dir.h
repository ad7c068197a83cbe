// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Sets up a station's working directory with the practice files shipped with the
// program, never touching a file that is already there.
#include <array>
#include <string>
#include <vector>

namespace cw {

// "1B-1" to "1B-5", then "1C-1" to "1C-5".
const std::array<const char*, 10>& practiceFileNames();

// The folders that may hold the shipped practice files, most likely first: the
// share/cwstation beside the running binary (an install tree, or the build tree,
// which is laid out as one), then the configured install location.
std::vector<std::string> practiceFileFolders();
// The first folder that holds all ten practice files; "" when none does.
std::string findPracticeFiles(const std::vector<std::string>& folders);

struct InitResult {
  std::vector<std::string> copied;  // names written
  std::vector<std::string> kept;    // names already there, left alone
  std::string error;                // "" on success, else what failed
};

// Creates `dir` (and its parents) when missing and copies into it each practice
// file of `from` that it does not already hold.
InitResult initStationDir(const std::string& dir, const std::string& from);

// --dir DIR: makes DIR the working directory, first making it (and its
// parents) when `make` and it is missing. "" on success, else one line saying
// why not, the making's own failure included.
std::string enterStationDir(const std::string& dir, bool make);

// --init DIR: sets up DIR from the shipped practice files and says what it did.
// Returns the exit status: 0, or 1 when the files are not found or cannot be written.
int initMain(const std::string& dir);

}  // namespace cw
