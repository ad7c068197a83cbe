// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/transcript.h"

#include <cstdio>
#include <cstring>

#include "platform/abandon.h"
#include "platform/files/queued_output.h"
#include "platform/files/stream_write.h"
#include "platform/terminal/cp437.h"

namespace cw {

bool writeTranscriptLine(Transcript& t, std::string_view line) {
  // No descriptor counts as success and the line is dropped; an earlier problem returns false
  // without another try.
  if (t.out < 0 || !t.problem.empty()) return t.problem.empty();
  std::string whole(line);
  whole += '\n';
  if (t.queued) {
    // True here means queued, not yet written.
    t.queued->push(std::move(whole));
    return true;
  }
  const StreamWrite w = writeStream(t.out, whole, t.signals);
  if (w.result != StreamWrite::Result::Failed) return true;
  t.problem = std::strerror(w.error);
  return false;
}

std::function<void(std::string_view)> transcriptSink(Transcript& t) {
  // Holds the transcript by reference, so it must outlive the sink.
  return [&t](std::string_view line) {
    // Only the line that fails throws; lines that come after it are dropped quietly, so Abandon is
    // not thrown again.
    if (!t.problem.empty()) return;
    if (!writeTranscriptLine(t, utf8OfCp437(line))) throw Abandon{Abandon::Reason::OutputLost, 1};
  };
}

int transcriptLost(const Transcript& t) {
  std::fprintf(stderr, "cwstation: cannot write the transcript to standard output: %s\n", t.problem.c_str());
  return 1;
}

}  // namespace cw
