#pragma once
// The transcript of the transmissions: each line the run mode's screen shows
// below its prompt, to standard output (unattended) and, dated, to a log file.
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/notices.h"

namespace cw {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

struct Transcript {
  std::FILE* out = nullptr;                     // every line as the screen shows it, or none
  std::unique_ptr<std::FILE, FileCloser> log;   // transmission lines, appended with their date
  std::string logPath;
  std::function<std::time_t()> now = [] { return std::time(nullptr); };  // dates the log lines
  bool logFailed = false;
};

// Opens `path` for appending, creating it when missing; never truncates it.
// "" on success, else one line saying why not.
std::string openTranscriptLog(Transcript& t, const std::string& path);

// Hands over one line (UTF-8, without its end): as it is to `out`, and with the
// local date in front to the log, each flushed at once so that a reader following
// the files sees a transmission as soon as its line ends. Empty lines only space
// the screen and are left out of the log. Returns "" or, the first time the log
// cannot be written, one line saying so; the station goes on either way.
std::string writeTranscriptLine(Transcript& t, std::string_view line);

// A line of the code page 437 screen as UTF-8, each byte as the screen draws it.
std::string utf8OfCp437(std::string_view line);

// The platform's line sink for a transcript: screen lines converted to UTF-8 and
// written; a log that stops taking lines is said once as a machine notice.
std::function<void(std::string_view)> transcriptSink(Transcript& t, Notices& notices);

// "YYYY-MM-DD" of the local date at `t`.
std::string isoDate(std::time_t t);

}  // namespace cw
