// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/unattended.h"

#include <unistd.h>

#include <cstdio>
#include <optional>

#include "console/top_level.h"
#include "platform/process/signals.h"
#include "station/run_mode.h"
#include "station/station_id.h"

namespace cw {

BeaconId readBeaconId(FileStore& files) {
  std::string text;
  bool cut = false;
  const IdLoad outcome = readStationIdFile(files, text, &cut);
  const std::string how = "; a beacon must identify: write one with menu B of the interactive program "
                          "(cwstation without --unattended, started in this directory)";
  const std::string notice = cut ? firstLineCut(kStationIdFile) : "";
  if (outcome == IdLoad::Editor) return {{}, std::string(kStationIdFile) + " holds an empty station ID" + how, notice};
  if (outcome == IdLoad::Failed) {
    return {{}, unreadableIdFile() + how, notice};
  }
  return {text, {}, notice};
}

int runUnattended(Station& st, const std::string& id, const BeaconSettings& settings,
                  const std::function<void()>& onRunMode) {
  st.run.idText = id;
  int status = 0;
  try {
    startUpSequence(st);
    if (settings.toneHz) setToneHz(st.settings, *settings.toneHz);
    if (settings.pcTiming) setPcTiming(st.settings, *settings.pcTiming);
    if (onRunMode) onRunMode();
    startRunMode(st);  // with the ID held the loader never hands over
  } catch (const Abandon& a) {
    // With no keyboard no hot key is ever pressed: a signal asks to stop, the
    // standard output is gone, or a render's station time is over.
    if (a.reason == Abandon::Reason::TimeUp) {
      exitProgram(st);
      throw;
    }
    if (a.reason == Abandon::Reason::OutputLost) status = a.status;
    // A signal that means nothing here ends the beacon as it ends any program
    // (128 + N), not as a stop asked for.
    if (a.reason == Abandon::Reason::Signal && endsAsItsDefault(a.status - 128)) status = a.status;
    // The sound device stayed away: a status of its own, so that the service
    // manager starts the beacon again.
    if (a.reason == Abandon::Reason::DeviceGone) status = a.status;
  }
  exitProgram(st);
  return status;
}

std::string serviceLine(const StationFacts& f) {
  std::string text;
  if (f.runMode) {
    text = "run mode, ";
    if (isTransmission(f.onAir)) text += std::string(labelOf(f.onAir)) + " on the air, ";
    if (f.onAir != AirKind::Id) {
      if (f.secondsToId) {
        text += "next ID in about " + std::to_string(static_cast<long long>(*f.secondsToId + 0.5)) + " s, ";
      } else if (f.cadence.burstsToId) {
        text += "next ID after " + std::to_string(*f.cadence.burstsToId) + " bursts, ";
      } else {
        text += "next ID after the QSO, ";
      }
    }
  } else {
    // A beacon has no menu: before its run mode it is starting.
    text = f.stopped.empty() ? "start-up, " : "stopped, ";
  }
  text += f.machine.soundUp ? "sound: " + f.machine.device : std::string("no sound");
  if (f.machine.inhibited) {
    text += std::string(", ") + kInhibitedRow;
  } else if (const char* ptt = wordsOf(f.machine.ptt).row; *ptt) {
    text += std::string(", ") + ptt;
  }
  return text;
}

bool runOffline(Station& st, const std::string& id, const BeaconSettings& settings) {
  try {
    runUnattended(st, id, settings);
    return false;  // a signal: the recording ends where the station stopped
  } catch (const Abandon&) {
    return true;  // the station time is over; the clock stands at its end
  }
}

}  // namespace cw
