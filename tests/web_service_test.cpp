// SPDX-License-Identifier: GPL-3.0-or-later
// The web service itself, on a port of the loopback: the names it answers
// to, IPv4 clients of IPv6's any address, the bounds on slow clients (a
// request's deadline, an address's unfinished requests, the place a whole
// request always finds) and the answer of a switch the station could not keep.
#include "platform/web/web_service.h"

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
#include <vector>

namespace cw {
namespace {

using namespace std::chrono_literals;

const std::string kToken = "0123456789abcdef0123";

// A client socket of the test, closed when it goes.
struct Client {
  int fd = -1;
  // Connects from `from` (an address of the loopback) to `to`:`port`; IPv6 when `to` has a colon.
  Client(const std::string& to, int port, const std::string& from = "") {
    const bool v6 = to.find(':') != std::string::npos;
    fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_storage a{};
    socklen_t length;
    if (v6) {
      auto* in6 = reinterpret_cast<sockaddr_in6*>(&a);
      in6->sin6_family = AF_INET6;
      in6->sin6_port = htons(static_cast<std::uint16_t>(port));
      ::inet_pton(AF_INET6, to.c_str(), &in6->sin6_addr);
      length = sizeof *in6;
    } else {
      if (!from.empty()) {
        sockaddr_in here{};
        here.sin_family = AF_INET;
        ::inet_pton(AF_INET, from.c_str(), &here.sin_addr);
        ::bind(fd, reinterpret_cast<sockaddr*>(&here), sizeof here);
      }
      auto* in4 = reinterpret_cast<sockaddr_in*>(&a);
      in4->sin_family = AF_INET;
      in4->sin_port = htons(static_cast<std::uint16_t>(port));
      ::inet_pton(AF_INET, to.c_str(), &in4->sin_addr);
      length = sizeof *in4;
    }
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), length) != 0) {
      ::close(fd);
      fd = -1;
    }
  }
  ~Client() {
    if (fd >= 0) ::close(fd);
  }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;
  bool send(const std::string& bytes) const { return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size()); }
  // Everything the server sends within `within`, until it closes or stops sending.
  std::string answer(std::chrono::milliseconds within = 5000ms) const {
    std::string got;
    const auto end = std::chrono::steady_clock::now() + within;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      pollfd p{fd, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0) return got;
      char buf[4096];
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) return got;
      got.append(buf, std::size_t(n));
      if (got.find("\r\n\r\n") != std::string::npos && got.find("\r\n\r\n") + 4 < got.size()) return got;
    }
  }
  // True once the server has closed the connection, within `within`.
  bool closedWithin(std::chrono::milliseconds within) const {
    const auto end = std::chrono::steady_clock::now() + within;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      pollfd p{fd, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0) return false;
      char buf[512];
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) return true;
    }
  }
};

// The status code of an answer, or 0 for none.
int statusOf(const std::string& answer) {
  if (answer.rfind("HTTP/1.", 0) != 0 || answer.size() < 12) return 0;
  return std::stoi(answer.substr(9, 3));
}

WebConfig config(const std::string& address = "127.0.0.1:0") {
  WebConfig c;
  const auto a = parseListenAddress(address == "127.0.0.1:0" ? "127.0.0.1:1" : address);
  c.address = std::get<ListenAddress>(a);
  c.address.port = 0;
  c.token = kToken;
  return c;
}

std::string get(const std::string& host, const std::string& path = "/status.json") {
  return "GET " + path + " HTTP/1.1\r\nHost: " + host + "\r\n\r\n";
}

TEST(WebService, AnswersOnlyTheNamesItIsReachedBy) {
  WebConfig c = config();
  c.hosts = {"station.example.org", "192.168.1.5"};
  WebService web(c);
  web.publish({});
  const std::string port = std::to_string(web.port());
  const struct {
    std::string request;
    int status;
  } cases[] = {
      {get("127.0.0.1:" + port), 200},
      {get("127.0.0.1"), 200},
      {get("localhost:" + port), 200},
      {get("LocalHost"), 200},
      {get("station.example.org"), 200},
      {get("Station.Example.Org:443"), 200},
      {get("192.168.1.5:8073"), 200},
      {"GET /status.json HTTP/1.0\r\n\r\n", 200},  // HTTP/1.0 without a Host: nothing to check
      {get("evil.example:" + port), 421},            // a rebinding site's name
      {get("127.0.0.1.evil.example"), 421},
      {get("localhost.evil.example"), 421},
      {get("127.0.0.2"), 421},                       // not the address it came in on
      {get("[::1]:" + port), 421},
      {get("example.org"), 421},
      {get("127.0.0.1:99999"), 421},
      {get("127.0.0.1:x"), 421},
      {get("station.example.org/x"), 421},
      {get("127.0.0.1:" + port, "/"), 200},
      {get("evil.example", "/"), 421},
      {get("evil.example", "/events"), 421},
      {"POST /transmitter/inhibit HTTP/1.1\r\nHost: evil.example\r\nAuthorization: Bearer " + kToken + "\r\n\r\n", 421},
  };
  for (const auto& k : cases) {
    Client client("127.0.0.1", web.port());
    ASSERT_TRUE(client.send(k.request));
    EXPECT_EQ(statusOf(client.answer()), k.status) << k.request;
  }
}

TEST(WebService, IPv6sAnyAddressTakesIPv4ClientsToo) {
  WebConfig c = config("[::]:1");
  std::optional<WebService> web;
  try {
    web.emplace(c);
  } catch (const std::runtime_error& e) {
    GTEST_SKIP() << "no IPv6 here: " << e.what();
  }
  web->publish({});
  Client v4("127.0.0.1", web->port());
  ASSERT_GE(v4.fd, 0) << "IPv4 cannot reach [::]:" << web->port();
  ASSERT_TRUE(v4.send(get("127.0.0.1")));
  EXPECT_EQ(statusOf(v4.answer()), 200);
  Client v6("::1", web->port());
  ASSERT_GE(v6.fd, 0);
  ASSERT_TRUE(v6.send(get("[::1]")));
  EXPECT_EQ(statusOf(v6.answer()), 200);
  // A specific IPv6 address listens there alone.
  std::optional<WebService> loopback;
  try {
    loopback.emplace(config("[::1]:1"));
  } catch (const std::runtime_error& e) {
    GTEST_SKIP() << e.what();
  }
  Client none("127.0.0.1", loopback->port());
  EXPECT_LT(none.fd, 0);
}

TEST(WebService, ARequestThatDoesNotComeWholeWithinTheDeadlineIsClosed) {
  WebConfig c = config();
  c.limits.requestDeadline = 1s;
  WebService web(c);
  web.publish({});
  Client slow("127.0.0.1", web.port());
  Client idle("127.0.0.1", web.port());
  ASSERT_TRUE(slow.send("GET /status.json HTTP/1.1\r\n"));
  const auto start = std::chrono::steady_clock::now();
  bool closed = false;
  // A header line now and then keeps libmicrohttpd's own idle time-out away.
  for (int i = 0; i < 40 && !closed; ++i) {
    slow.send("X-Slow: " + std::to_string(i) + "\r\n");
    closed = slow.closedWithin(250ms);
  }
  EXPECT_TRUE(closed) << "a request dribbled for 10 s was never closed";
  EXPECT_GE(std::chrono::steady_clock::now() - start, 900ms);
  EXPECT_TRUE(idle.closedWithin(5s)) << "a connection that sent nothing was never closed";
  // A kept connection waits for its next request within the deadline too.
  Client kept("127.0.0.1", web.port());
  ASSERT_TRUE(kept.send(get("127.0.0.1")));
  EXPECT_EQ(statusOf(kept.answer()), 200);
  EXPECT_TRUE(kept.closedWithin(5s));
  // An event stream is no request waiting: it stays.
  Client stream("127.0.0.1", web.port());
  ASSERT_TRUE(stream.send(get("127.0.0.1", "/events")));
  EXPECT_EQ(statusOf(stream.answer(500ms)), 200);
  EXPECT_FALSE(stream.closedWithin(1500ms));
}

TEST(WebService, AnAddressHoldsABoundedNumberOfUnfinishedRequests) {
  // Past its share an address's newcomer displaces its oldest unfinished
  // request once that is slow; before, the newcomer is refused.
  const struct {
    std::chrono::milliseconds slowAfter;
    std::vector<bool> closed;  // of five connections opened one after another
  } cases[] = {
      {0ms, {true, true, false, false, false}},
      {60000ms, {false, false, false, true, true}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.slowAfter.count());
    WebConfig c = config();
    c.limits.unfinishedPerAddress = 3;
    c.limits.slowAfter = k.slowAfter;
    WebService web(c);
    web.publish({});
    std::vector<std::unique_ptr<Client>> idle;
    for (int i = 0; i < 5; ++i) {
      idle.push_back(std::make_unique<Client>("127.0.0.1", web.port(), "127.0.0.7"));
      ASSERT_GE(idle.back()->fd, 0);
      std::this_thread::sleep_for(20ms);  // one after another: the oldest is known
    }
    for (std::size_t i = 0; i < idle.size(); ++i) {
      EXPECT_EQ(idle[i]->closedWithin(k.closed[i] ? 2000ms : 100ms), k.closed[i]) << i;
    }
    // Another address is not held by this one's share.
    Client other("127.0.0.1", web.port(), "127.0.0.8");
    ASSERT_TRUE(other.send(get("127.0.0.1")));
    EXPECT_EQ(statusOf(other.answer()), 200);
  }
}

TEST(WebService, AWholeRequestFindsAPlaceWhenEveryOtherIsTaken) {
  WebConfig c = config();
  c.limits.connections = 8;
  c.limits.reserved = 2;
  c.limits.controlWait = 3000ms;
  c.limits.slowAfter = 100ms;
  WebService web(c);
  web.publish({});
  // Two event streams, which nothing displaces, and unfinished requests from
  // many addresses up to the bound.
  std::vector<std::unique_ptr<Client>> held;
  for (int i = 0; i < 2; ++i) {
    held.push_back(std::make_unique<Client>("127.0.0.1", web.port(), "127.0.1.1"));
    ASSERT_TRUE(held.back()->send(get("127.0.0.1", "/events")));
    ASSERT_EQ(statusOf(held.back()->answer(500ms)), 200);
  }
  std::vector<std::unique_ptr<Client>> slow;
  for (int i = 0; i < 12; ++i) {
    slow.push_back(std::make_unique<Client>("127.0.0.1", web.port(), "127.0.2." + std::to_string(i + 1)));
    slow.back()->send("GET / HTTP/1.1\r\n");
    std::this_thread::sleep_for(10ms);
  }
  // Slow by now: the oldest may be displaced.
  std::this_thread::sleep_for(c.limits.slowAfter + 100ms);
  // The station takes the switch and answers it, as its flow would.
  std::atomic<bool> done{false};
  std::thread station([&] {
    while (!done) {
      pollfd p{web.wakeFd(), POLLIN, 0};
      if (::poll(&p, 1, 50) > 0 && !web.takeControls().empty()) web.controlsDone("inhibited");
    }
  });
  Client control("127.0.0.1", web.port());
  ASSERT_TRUE(control.send("POST /transmitter/inhibit HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " +
                           kToken + "\r\nContent-Length: 0\r\n\r\n"));
  EXPECT_EQ(statusOf(control.answer()), 200);
  done = true;
  station.join();
  for (const auto& s : held) EXPECT_FALSE(s->closedWithin(10ms)) << "an event stream was displaced";
  EXPECT_TRUE(slow[0]->closedWithin(2s)) << "the oldest unfinished request was not displaced";
}

TEST(WebService, ASwitchTheStationCouldNotKeepIsNoPlainSuccess) {
  WebService web(config());
  web.publish({});
  std::atomic<bool> done{false};
  std::thread station([&] {
    while (!done) {
      pollfd p{web.wakeFd(), POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const std::vector<ControlRequest> taken = web.takeControls();
      for (const ControlRequest& r : taken) {
        if (r.action == ControlRequest::Action::Inhibit) web.controlNotKept(r.number, "INHIBIT.TXT not written (full)");
      }
      WebFacts f;
      f.inhibited = true;
      web.publish(f);
      if (!taken.empty()) web.controlsDone("inhibited");
    }
  });
  const struct {
    const char* path;
    int status;
    const char* body;
  } cases[] = {
      {"/transmitter/inhibit", 507, "inhibited until a restart only: INHIBIT.TXT not written (full)\n"},
      {"/transmitter/release", 200, "inhibited\n"},
  };
  for (const auto& k : cases) {
    Client control("127.0.0.1", web.port());
    ASSERT_TRUE(control.send(std::string("POST ") + k.path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " +
                             kToken + "\r\nContent-Length: 0\r\n\r\n"));
    const std::string answer = control.answer();
    EXPECT_EQ(statusOf(answer), k.status) << answer;
    EXPECT_EQ(answer.substr(answer.find("\r\n\r\n") + 4), k.body);
  }
  done = true;
  station.join();
}

}  // namespace
}  // namespace cw
