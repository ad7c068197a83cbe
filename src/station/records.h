// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The station's records of what it keys: each transmission (an ID, a QSO) as
// one record of the log, and the transcript of the run mode line by line. The
// platform hands over what it prints and the notices it shows; what they mean
// is kept here.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "station/air_kind.h"

namespace cw {

struct Station;

// A record of the station's log: a transmission (its kind's log name, ID,
// QSO13, QSO20) with the text it keyed, or an event (START, STOP, NOTICE) with
// its line. UTF-8.
// The kind of a machine notice's record.
inline constexpr const char* kNoticeKind = "NOTICE";

struct LogRecord {
  std::string kind;
  std::string text;
  bool cut = false;  // the transmission was cut short (a signal, a hot key, the end of a render, the ID's due)
  double heardIn = 0;  // seconds until its end is heard: the time its screen line shows
};

struct StationRecords {
  // The station's log: each transmission as one record, each machine notice
  // as it is shown. None: nothing is recorded.
  std::function<void(const LogRecord&)> log;
  // A transcript of the transmissions: while `transcribing` is on, what is
  // printed is gathered and handed over, without its line end, at each line
  // end; it is marked for the echo as well.
  std::function<void(std::string_view)> transcriptLine;
  bool transcribing = false;
  std::string transcriptPending;            // text of the line not yet ended
  std::string* transmissionText = nullptr;  // while set, what is printed is appended
  bool transmitting = false;                // a transmission (ID, QSO) is keyed, header to time stamp
  // What the station sends from the sound handed over next on: in schedule
  // time, ahead of what is heard.
  AirKind sending = AirKind::Idle;
};

// The station sends `kind` while it lives, then what it sent before.
class SendingScope {
 public:
  SendingScope(Station& st, AirKind kind);
  ~SendingScope();
  SendingScope(const SendingScope&) = delete;
  SendingScope& operator=(const SendingScope&) = delete;

 private:
  StationRecords& records_;
  AirKind before_;
};

// What the platform printed, for the records.
void recordPrinted(Station& st, std::string_view text, bool lineEnd);
// A machine notice, for the log.
void recordNotice(Station& st, const std::string& line);

// Transcribes what is printed from its construction to its end; a line left
// unended then (a transmission cut short) is handed over as it stands.
struct TranscriptScope {
  explicit TranscriptScope(Station& st);
  ~TranscriptScope();
  TranscriptScope(const TranscriptScope&) = delete;
  TranscriptScope& operator=(const TranscriptScope&) = delete;
  Station& st;
};
// Hands over the unended line, if any.
void flushTranscript(StationRecords& r);

// One transmission from its construction to done(), handed to the log as one
// record, and sent meanwhile. Its text is what is printed between
// gatherText(true) and gatherText(false), as the screen echoes it. Left without
// done() (an Abandon unwinds it) it is handed over as it stands, marked cut.
class TransmissionScope {
 public:
  TransmissionScope(Station& st, AirKind kind);
  ~TransmissionScope();
  TransmissionScope(const TransmissionScope&) = delete;
  TransmissionScope& operator=(const TransmissionScope&) = delete;
  void gatherText(bool on);
  // Hands it over; `cut` when its text was cut short on purpose.
  void done(bool cut = false);

 private:
  void handOver(bool cut);
  Station& st_;
  AirKind kind_;
  std::optional<SendingScope> sending_;  // until handed over
  std::string text_;  // code page 437, as printed
  bool handedOver_ = false;
};

}  // namespace cw
