// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The transcript of the transmissions on a beacon's standard output: each line
// the run mode's screen shows below its prompt, as it shows it, in UTF-8.
#include <functional>
#include <string>
#include <string_view>

namespace cw {

class QueuedOutput;
class SignalPipe;

struct Transcript {
  int out = -1;                   // the descriptor written to, or none
  SignalPipe* signals = nullptr;  // a quit signal ends a wait for room on `out`
  // The live station's: lines are queued and written as `out` has room, never
  // waited for (a reader that stops reading stops nothing). None: a render
  // waits for room, as it has all the time it needs.
  QueuedOutput* queued = nullptr;
  std::string problem{};          // why `out` took no more lines: the run ends
};

// Writes one line (UTF-8, without its end) and its line end at once, so that a
// reader following the output sees a transmission as soon as its line ends;
// with `queued`, hands it to the queue. False, with `problem` set, when the
// output cannot take it (a full disk, a closed pipe); nothing is written after
// that. A quit signal that comes while the output has no room leaves the line
// unwritten, and the run ends by it.
bool writeTranscriptLine(Transcript& t, std::string_view line);

// The platform's line sink: screen lines converted to UTF-8 and written. An
// output that can no longer be written ends the run (Abandon, OutputLost,
// status 1): a beacon whose transcript is gone, or a render whose reader has
// left, has nothing to go on for.
std::function<void(std::string_view)> transcriptSink(Transcript& t);

// The line on standard error for a transcript that could not be written;
// returns the exit status for it.
int transcriptLost(const Transcript& t);

}  // namespace cw
