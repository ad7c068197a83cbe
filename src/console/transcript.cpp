/*
 * Carries lines of the code page 437 screen to an output stream and a dated log file. The sink
 * converts each line to UTF-8, has it written and posts any problem as a notice. Transcript holds
 * the shared state: opening a log clears its failure mark, and the first failed write sets it,
 * after which only the stream gets lines.
 */
#include "console/transcript.h"

#include <cerrno>
#include <cstring>

#include "platform/terminal/cp437.h"

namespace cw {

std::string openTranscriptLog(Transcript& t, const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "a");
  if (!f) return "cannot open the log file " + path + ": " + std::strerror(errno);
  // Closes a log opened before; a failed open above leaves that one in use.
  t.log.reset(f);
  t.logPath = path;
  t.logFailed = false;
  return {};
}

std::string utf8OfCp437(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  for (char byte : line) {
    char32_t c = cp437ToUnicode(static_cast<std::uint8_t>(byte));
    if (c == 0) c = U' ';  // the screen draws byte 0 blank
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      // Two bytes: 0x82, é, is U+00E9 and becomes C3 A9.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::function<void(std::string_view)> transcriptSink(Transcript& t, Notices& notices) {
  // Holds references, so the transcript and the notices must outlive the returned function.
  return [&t, &notices](std::string_view line) {
    const std::string problem = writeTranscriptLine(t, utf8OfCp437(line));
    if (!problem.empty()) postNotice(notices, problem);
  };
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
  // The flush counts too, since fwrite may only have filled the buffer.
  const bool ok = std::fwrite(dated.data(), 1, dated.size(), t.log.get()) == dated.size() &&
                  std::fflush(t.log.get()) == 0;
  if (ok) return {};
  t.logFailed = true;
  return "cannot write the log file " + t.logPath + ": " + std::strerror(errno) + "; logging stopped";
}

}  // namespace cw
