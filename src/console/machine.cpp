/*
 * Joins the sound device, the terminal and the files into the station's io, then words the
 * device's state as status text and a broken recording as a message.
 */
#include "console/machine.h"

#include <cstdio>

namespace cw {

Machine::Machine(const Options& o, Terminal& terminal, std::vector<int> wakeFds, SoundRecorder* recorder)
    : wait(std::move(wakeFds)),
      device(o.audio, wait, notices),
      io(device, timeOfDay, terminal, files, notices) {
  io.outputs.push_back(&device);
  // The recorder is added as a bare pointer, so it must outlive io's use of it.
  if (recorder) io.outputs.push_back(recorder);
}

std::string machineStatus(const Machine& m, const Options& o) {
  if (!m.device.hasSound()) return "no sound";
  return "sound: " + (o.audio.device.empty() ? std::string("default output") : o.audio.device);
}

int recordingStopped(const std::string& path) {
  std::fprintf(stderr, "cwstation: the recording %s stopped early: the file could not be written\n", path.c_str());
  return 1;
}

}  // namespace cw
