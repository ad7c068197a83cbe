// SPDX-License-Identifier: GPL-3.0-or-later
// A PTT that cannot be opened says which path and what is wrong with it, for
// every kind that opens a device file, through the real ports (Hamlib's own
// for the CM108 and a rig's CAT).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <stdexcept>
#include <string>

#include "platform/transmitter/ptt_port.h"
#include "support/disk.h"

namespace cw {
namespace {

std::string openingSays(const PttPort& port) {
  try {
    openTransmitter(port);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "opened";
}

TEST(PttOpen, ADeviceThatCannotBeOpenedIsNamedWithWhatIsWrong) {
  test::TempDir d;
  test::writeFile(d / "file", "not a device\n");
  const std::string missing = d / "hidraw99";
  const std::string file = d / "file";
  const struct {
    const char* what;
    PttPort port;
    std::string said;
  } cases[] = {
      {"CM108, missing", {PttKind::Cm108, 0, "", 0, missing, false, 3},
       "cannot open CM108 " + missing + ": No such file or directory"},
      {"CM108, a regular file", {PttKind::Cm108, 0, "", 0, file, false, 3},
       "cannot open CM108 " + file + ": not a device"},
      {"CAT, its serial port missing", {PttKind::Cat, 1020, missing, 0, "", false, -1},
       "cannot open rig model 1020 on " + missing + ": No such file or directory"},
      {"RTS, missing", {PttKind::Rts, 0, "", 0, missing, false, -1},
       "cannot open RTS of " + missing + ": No such file or directory"},
      {"GPIO, missing", {PttKind::Gpio, 0, "", 0, missing, false, 3},
       "cannot have line 3 of " + missing + ": No such file or directory"},
  };
  for (const auto& c : cases) EXPECT_EQ(openingSays(c.port), c.said) << c.what;
}

}  // namespace
}  // namespace cw
