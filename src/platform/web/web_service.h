// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The station's web page (--http): an HTTP server on threads of its own,
// which reads what the station's flow last published and queues what a
// control operator asks for. The flow never waits for a client: publishing
// and posting take a lock that a client's thread holds only to copy out, and
// the requests are taken at the flow's next step boundary, woken through
// wakeFd().
#include <memory>
#include <string>
#include <vector>

#include "platform/stream/stream_fanout.h"
#include "platform/web/web_facts.h"
#include "platform/web/web_access.h"

namespace cw {

struct WebConfig {
  ListenAddress address;
  std::string token;  // "" for no control at all
  WebLimits limits;
  StreamFanout* stream = nullptr;  // the live stream of /listen; none: no /listen
  std::vector<std::string> hosts;  // names a Host may give beside the address and localhost (hostName's forms)
  // The answer to a control request the station did not take within
  // limits.controlWait; the station words it, as it words the others.
  std::string notTaken = "asked: the station takes it at its next step";
};

class WebService {
 public:
  // Listens at once; throws std::runtime_error saying why it cannot.
  explicit WebService(const WebConfig& config);
  ~WebService();
  WebService(const WebService&) = delete;
  WebService& operator=(const WebService&) = delete;

  // The port listened on (the one asked for, or the system's choice for 0).
  int port() const;
  // Readable while control requests wait to be taken.
  int wakeFd() const;

  // The flow's side.
  void publish(WebFacts facts);
  void post(WebEvent event);
  std::vector<ControlRequest> takeControls();
  // A request taken changed the switch, but not the file that keeps it across
  // a restart: its client hears `why` instead of a plain success.
  void controlNotKept(std::uint64_t number, std::string why);
  // The requests taken were acted on (and the facts that show it published):
  // the clients that asked are answered with `answer`, the switch as it stands.
  void controlsDone(std::string answer);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace cw
