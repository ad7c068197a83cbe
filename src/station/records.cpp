// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/records.h"

#include "platform/terminal/cp437.h"
#include "station/station.h"

namespace cw {

void recordPrinted(Station& st, std::string_view text, bool lineEnd) {
  StationRecords& r = st.records;
  if (r.transmissionText) *r.transmissionText += text;
  if (!r.transcribing) return;
  st.platform.display.echoWhenHeard(text, lineEnd);
  if (!r.transcriptLine) return;
  r.transcriptPending += text;
  if (!lineEnd) return;
  r.transcriptLine(r.transcriptPending);
  r.transcriptPending.clear();
}

void recordNotice(Station& st, const std::string& line) {
  if (st.records.log) st.records.log({kNoticeKind, line, false});
}

void flushTranscript(StationRecords& r) {
  if (r.transcriptPending.empty()) return;
  if (r.transcriptLine) r.transcriptLine(r.transcriptPending);
  r.transcriptPending.clear();
}

TranscriptScope::TranscriptScope(Station& s) : st(s) {
  st.records.transcriptPending.clear();
  st.records.transcribing = true;
}

TranscriptScope::~TranscriptScope() {
  st.records.transcribing = false;
  // Runs while a hot key or a signal unwinds: a line that cannot be handed over
  // now is lost rather than ending the program.
  try {
    flushTranscript(st.records);
  } catch (...) {
    st.records.transcriptPending.clear();
  }
}

SendingScope::SendingScope(Station& st, AirKind kind) : records_(st.records), before_(st.records.sending) {
  records_.sending = kind;
}

SendingScope::~SendingScope() { records_.sending = before_; }

TransmissionScope::TransmissionScope(Station& st, AirKind kind) : st_(st), kind_(kind) {
  st_.records.transmitting = true;
  sending_.emplace(st_, kind_);
}

TransmissionScope::~TransmissionScope() {
  if (st_.records.transmissionText == &text_) st_.records.transmissionText = nullptr;
  if (handedOver_) return;
  // Runs while an Abandon unwinds: a record that cannot be handed over now is
  // lost rather than ending the program.
  try {
    handOver(true);
  } catch (...) {
  }
}

void TransmissionScope::gatherText(bool on) { st_.records.transmissionText = on ? &text_ : nullptr; }

void TransmissionScope::done(bool cut) {
  if (st_.records.transmissionText == &text_) st_.records.transmissionText = nullptr;
  if (!handedOver_) handOver(cut);
}

// How soon the end of what was handed over is heard: where the schedule
// stands, unless the program's end (F10, a quit signal) silenced every output
// where it is heard now, and nothing handed over since.
static double endHeardIn(Platform& p) { return p.sound.silenced() ? 0.0 : secondsAhead(p); }

void TransmissionScope::handOver(bool cut) {
  handedOver_ = true;
  st_.records.transmitting = false;
  sending_.reset();
  if (st_.records.log) st_.records.log({logNameOf(kind_), utf8OfCp437(text_), cut, endHeardIn(st_.platform)});
}

}  // namespace cw
