// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The real machine a station runs on, wired once for the interactive program
// and the real-time beacon: the poller every wait sleeps on, the sound device
// and any recording fed alike, the time of day, the working directory's
// files, the machine notices, the transmitter's line.
#include <memory>
#include <string>

#include "platform/clock/time_of_day.h"
#include "platform/files/disk_files.h"
#include "platform/loop/poller.h"
#include "platform/notices.h"
#include "platform/platform.h"
#include "platform/sound/audio_device.h"
#include "platform/sound/sound_recorder.h"
#include "platform/transmitter/ptt_worker.h"
#include "program/options.h"
#include "program/station_lock.h"
#include "station/station_facts.h"

namespace cw {

struct Machine {
  // `recorder` may be null; it is opened by the caller, before the terminal, so
  // that a file that cannot be written is said on a plain terminal. `here` is
  // the station's hold on its directory, taken before anything starts.
  Machine(const Options& o, StationLock& here, Terminal& terminal, SoundRecorder* recorder);
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  StationLock& here;
  Poller poller;  // first made, last gone: every other part may sleep on it
  Notices notices;
  SystemTimeOfDay timeOfDay;
  DiskFiles files;
  // Ends after the sound device, whose end may still sleep on the poller,
  // which wakes on the transmitter's thread.
  std::unique_ptr<PttWorker> transmitter;  // none without --ptt, or when it cannot be opened
  AudioDevice device;
  std::string pttProblem;                  // why it could not be opened, or ""
  Platform platform;
};

// Everything the station's facts take from the machine: the PTT's state and
// the sound device's, read here and nowhere else.
MachineFacts machineFacts(Machine& m, const Options& o);
// The PTT times the options give, in schedule time.
PttTimes pttTimesOf(const PttOptions& o);

// Says on standard error that the recording at `path` stopped early; returns the
// exit status of a file that could not be written.
int recordingStopped(const std::string& path);

}  // namespace cw
