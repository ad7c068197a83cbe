// SPDX-License-Identifier: GPL-3.0-or-later
// --list-devices as the operator reads it: each sound system under a heading
// that says whether the beacon's systemd unit can reach it, its outputs one a
// line with single blanks, why a system offers nothing, and what the unit's
// configuration should name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sound/audio_device.h"

namespace cw {
namespace {

// Compares complete texts made from hand-written lists of systems, so the cases do not depend on
// the sound devices of the machine that runs them. The constants are the lines that several cases
// share, joined in the order in which the systems are listed.
const std::string kPulse =
    "pulse: PulseAudio (or PipeWire's PulseAudio service), the sound server of this login; a systemd unit cannot "
    "reach it\n";
const std::string kAlsa = "alsa: ALSA, the sound cards and ALSA's own devices\n";
// This is a whole output line. The cases need the bare reason, so substr(7, size - 8) drops the
// seven characters of "pulse: " and the final newline.
const std::string kNoPulse =
    "pulse: no PulseAudio server answers this login (PULSE_SERVER, or the socket in XDG_RUNTIME_DIR)\n";
const std::string kNothing = "No output devices: the station would run silent, timed by the system clock.\n";

TEST(ListDevices, EachSystemSaysWhatItOffersAndWhatASystemdUnitReaches) {
  // The last flag tells a sound card, which a systemd unit reaches, from an output behind the
  // login's server; the flag before it marks the default.
  const OutputInfo txsink{"txsink", "TX-feed", true, false};
  const OutputInfo viaServer{"default", "default", true, false};
  const OutputInfo card{"hw:CARD=Device,DEV=0", "USB Audio Device", false, true};
  const struct {
    const char* name;
    // A system with outputs has an empty reason; one without any carries the reason that is
    // printed after its name.
    std::vector<SystemOutputs> systems;
    std::string text;
  } cases[] = {
      {"a desktop: a sink, and ALSA through its server",
       {{"pulse", {txsink}, ""}, {"alsa", {viaServer}, ""}, {"jack", {}, "no JACK server answers"}},
       kPulse + "  txsink (TX-feed) (default)\n" + kAlsa +
           "  default (default): through the sound server of this login; a systemd unit cannot reach it\n"
           "jack: no JACK server answers\n"
           "A systemd unit reaches none of these: it plays through ALSA on a sound card (hw:CARD=...).\n"},
      {"a Raspberry Pi with a USB card and no server",
       {{"pulse", {}, kNoPulse.substr(7, kNoPulse.size() - 8)}, {"alsa", {card}, ""}},
       kNoPulse + kAlsa +
           "  hw:CARD=Device,DEV=0 (USB Audio Device): a sound card; a systemd unit reaches it\n"
           "For the systemd unit (/etc/cwstation.conf): audio-api = alsa, device = hw:CARD=Device,DEV=0\n"},
      {"no sound system at all",
       {{"pulse", {}, kNoPulse.substr(7, kNoPulse.size() - 8)},
        {"alsa", {}, "no sound card (the kernel has none)"},
        {"jack", {}, "no JACK server answers"}},
       kNoPulse + "alsa: no sound card (the kernel has none)\njack: no JACK server answers\n" + kNothing},
      {"PulseAudio alone, as --audio-api pulse asks", {{"pulse", {txsink}, ""}}, kPulse + "  txsink (TX-feed) (default)\n"},
  };
  // When pulse is the only system listed, the text ends with its outputs and no advice for the
  // unit follows.
  for (const auto& c : cases) EXPECT_EQ(outputsText(c.systems), c.text) << c.name;
}

TEST(ListDevices, NoneIsNoSoundSystem) {
  EXPECT_EQ(listOutputDevices("none"), "none: no sound system; the station runs silent, timing kept by the system clock.\n");
}

}  // namespace
}  // namespace cw
