// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sound/library_versions.h"

#include <pulse/version.h>
#include <rtaudio/RtAudio.h>
#include <sndfile.h>

namespace cw {

// Asks RtAudio, libpulse and libsndfile for their versions at run time and joins the answers into
// one line.
std::string soundLibraryVersions() {
  return "RtAudio " + RtAudio::getVersion() + ", libpulse " + pa_get_library_version() + ", " + sf_version_string();
}

}  // namespace cw
