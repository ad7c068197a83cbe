#include "console/transcript.h"

#include <cerrno>
#include <cstring>

namespace cw {

std::string openTranscriptLog(Transcript& t, const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "a");
  if (!f) return "cannot open the log file " + path + ": " + std::strerror(errno);
  t.log.reset(f);
  t.logPath = path;
  t.logFailed = false;
  return {};
}

std::string isoDate(std::time_t t) {
  std::tm local{};
  localtime_r(&t, &local);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &local);
  return buf;
}

std::string writeTranscriptLine(Transcript& t, std::string_view line) {
  if (t.out) {
    std::fwrite(line.data(), 1, line.size(), t.out);
    std::fputc('\n', t.out);
    std::fflush(t.out);
  }
  if (!t.log || t.logFailed || line.empty()) return {};
  const std::string dated = isoDate(t.now()) + " " + std::string(line) + "\n";
  const bool ok = std::fwrite(dated.data(), 1, dated.size(), t.log.get()) == dated.size() &&
                  std::fflush(t.log.get()) == 0;
  if (ok) return {};
  t.logFailed = true;
  return "cannot write the log file " + t.logPath + ": " + std::strerror(errno) + "; logging stopped";
}

}  // namespace cw
