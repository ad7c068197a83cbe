// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The control operator's switch as the running station takes it: from a
// client of the web page, or from the shell through the inhibit file, which
// keeps it across restarts whoever throws it.
#include <optional>
#include <string>

#include "platform/files/file_watch.h"
#include "platform/web/web_service.h"
#include "program/machine.h"

namespace cw {

class TransmitterSwitch {
 public:
  // A station started while the switch is thrown stays inhibited from its first sound.
  explicit TransmitterSwitch(Machine& machine);
  TransmitterSwitch(const TransmitterSwitch&) = delete;
  TransmitterSwitch& operator=(const TransmitterSwitch&) = delete;

  // Takes what the page's clients asked for; true when any request was taken,
  // so that the facts that show it are published before they are answered.
  bool takeControls(WebService& web);
  // A switch thrown from the shell, on the same file: a change of the file is
  // taken, whatever the station's state. Looked at when the file's watch says
  // it changed (fileFd() readable), or on a timer where there is no watch.
  void lookAtFile();
  int fileFd() const { return watch_.fd(); }

  // Who threw it and when, while inhibited; "" otherwise.
  const std::string& mark() const { return mark_; }
  // The switch as the station holds it now, as the clients who asked are answered.
  std::string answer() const;
  // Set whenever the switch changed; the caller clears it.
  bool changed = false;

 private:
  void set(bool on, const std::string& mark, const std::string& notice);
  // The switch taken is said where the shell waits for it.
  void acknowledge();

  Machine& m_;
  std::string mark_;
  std::optional<std::string> fileMark_;  // what the inhibit file said when last looked at, or was written
  FileWatch watch_;
};

}  // namespace cw
