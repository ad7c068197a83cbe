// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The stream as the source of an Icecast server (libshout), which hands it on
// to as many listeners as it and its relays carry. On a thread of its own: the
// encoder hands the bytes over without waiting, and what the server does not
// take in time is dropped, never held. A server that goes away is tried again
// with a growing back-off; its loss and its return are each said once, as
// notices the flow takes.
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace cw {

struct IcecastTarget {
  std::string host;
  int port = 8000;
  std::string mount;  // "/cw"
};
// "http://HOST[:PORT]/MOUNT" (port 8000 when none), or why not.
std::variant<IcecastTarget, std::string> parseIcecastUrl(std::string_view url);
// As the notices and the page name it: "http://HOST:PORT/MOUNT".
std::string icecastUrlText(const IcecastTarget& t);

struct IcecastSettings {
  IcecastTarget target;
  std::string password;
  std::string name = "cwstation";
  std::string description = "Morse code practice station";
  std::chrono::milliseconds retryFirst{1000};    // the first try again after a loss,
  std::chrono::milliseconds retryLongest{10000};  // doubled each time up to this
  std::chrono::milliseconds openLimit{5000};      // a connection not made by then has failed
  std::size_t queueBytes = 32768;                 // waiting for the server; more and it is lost
};

struct IcecastStats {
  bool connected = false;
  std::uint64_t connects = 0;
  std::uint64_t losses = 0;
  std::uint64_t bytesSent = 0;
  std::string title;  // the last one the server was given
};

class IcecastSource {
 public:
  explicit IcecastSource(const IcecastSettings& settings);
  ~IcecastSource();
  IcecastSource(const IcecastSource&) = delete;
  IcecastSource& operator=(const IcecastSource&) = delete;

  // The encoder's side: never waits.
  void send(std::span<const std::uint8_t> bytes);
  void title(const std::string& text);
  // The flow's side: what is to be said, once each.
  std::vector<std::string> takeNotices();
  IcecastStats stats() const;

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace cw
