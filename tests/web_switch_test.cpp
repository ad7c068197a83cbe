// SPDX-License-Identifier: GPL-3.0-or-later
// The web switch's answer through the real server: what the station said when
// it took the request, or, when it did not take it in time, the station's own
// words for that, never a "done" the station did not say.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/web/web_service.h"

namespace cw {
namespace {

const char* const kToken = "0123456789abcdef0123456789abcdef";

// One POST to the switch; the whole answer as the server sent it.
std::string post(int port, const std::string& path) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  ::inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return "<no connection>";
  }
  const std::string request = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                              "\r\nAuthorization: Bearer " + kToken + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  EXPECT_EQ(::write(fd, request.data(), request.size()), static_cast<ssize_t>(request.size()));
  std::string answer;
  char buf[4096];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 10000) <= 0) break;
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    answer.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return answer;
}

std::string statusLine(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }
std::string body(const std::string& answer) {
  const auto at = answer.find("\r\n\r\n");
  return at == std::string::npos ? "" : answer.substr(at + 4);
}

WebConfig config() {
  WebConfig c{{"127.0.0.1", false, 0}, kToken, {}, nullptr, {}};
  c.notTaken = "the station in /srv/beacon did not take it within 1 s";
  c.limits.controlWait = std::chrono::milliseconds(300);
  return c;
}

TEST(WebSwitch, NotTakenInTimeIsSaidInTheStationsWords) {
  WebService web(config());
  const std::string answer = post(web.port(), "/transmitter/inhibit");
  EXPECT_EQ(statusLine(answer), "HTTP/1.1 202 Accepted") << answer;
  EXPECT_EQ(body(answer), "the station in /srv/beacon did not take it within 1 s\n");
}

TEST(WebSwitch, TakenIsAnsweredWithWhatTheStationSaid) {
  WebService web(config());
  std::atomic<bool> stop{false};
  // The station's flow: takes what was asked and answers with the switch as it stands.
  std::thread flow([&] {
    while (!stop) {
      pollfd p{web.wakeFd(), POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const auto asked = web.takeControls();
      if (asked.empty()) continue;
      const bool inhibit = asked.back().action == ControlRequest::Action::Inhibit;
      web.controlsDone(std::string("taken by the station running in /srv/beacon (pid 42): ") +
                       (inhibit ? "PTT unkeyed" : "keying goes on"));
    }
  });
  const struct {
    const char* path;
    const char* body;
  } cases[] = {
      {"/transmitter/inhibit", "taken by the station running in /srv/beacon (pid 42): PTT unkeyed\n"},
      {"/transmitter/release", "taken by the station running in /srv/beacon (pid 42): keying goes on\n"},
  };
  for (const auto& c : cases) {
    const std::string answer = post(web.port(), c.path);
    EXPECT_EQ(statusLine(answer), "HTTP/1.1 200 OK") << c.path << ": " << answer;
    EXPECT_EQ(body(answer), c.body) << c.path;
  }
  stop = true;
  flow.join();
}

}  // namespace
}  // namespace cw
