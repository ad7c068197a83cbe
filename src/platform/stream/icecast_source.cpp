// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/stream/icecast_source.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <shout/shout.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <charconv>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/stream/stream_format.h"

namespace cw {

std::variant<IcecastTarget, std::string> parseIcecastUrl(std::string_view url) {
  const std::string how = "must be http://HOST:PORT/MOUNT";
  constexpr std::string_view scheme = "http://";
  if (url.substr(0, scheme.size()) != scheme) return how + " (plain http)";
  std::string_view rest = url.substr(scheme.size());
  const auto slash = rest.find('/');
  if (slash == std::string_view::npos || slash + 1 >= rest.size()) return how + ": the mount is missing";
  std::string_view authority = rest.substr(0, slash);
  const std::string_view mount = rest.substr(slash);
  IcecastTarget t;
  if (authority.find('@') != std::string_view::npos) return how + ", the password in --icecast-password-file";
  std::string_view host = authority;
  if (!authority.empty() && authority.front() == '[') {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return how;
    host = authority.substr(1, close - 1);
    authority.remove_prefix(close + 1);
    if (!authority.empty() && authority.front() != ':') return how;
  } else if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    authority.remove_prefix(colon);
  } else {
    authority = {};
  }
  if (!authority.empty()) {
    const std::string_view port = authority.substr(1);
    int p = 0;
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), p);
    if (port.empty() || ec != std::errc{} || end != port.data() + port.size() || p < 1 || p > 65535) {
      return how + ", a port from 1 to 65535";
    }
    t.port = p;
  }
  if (host.empty()) return how + ": the host is missing";
  const auto bad = [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == 0x7F; };
  if (std::any_of(host.begin(), host.end(), bad) || std::any_of(mount.begin(), mount.end(), bad) ||
      mount.find_first_of("?#") != std::string_view::npos) {
    return how + ", without blanks, control characters, a query or a fragment";
  }
  t.host = std::string(host);
  t.mount = std::string(mount);
  return t;
}

std::string icecastUrlText(const IcecastTarget& t) {
  const bool v6 = t.host.find(':') != std::string::npos;
  return "http://" + (v6 ? "[" + t.host + "]" : t.host) + ":" + std::to_string(t.port) + t.mount;
}

namespace {

using Steady = std::chrono::steady_clock;

// The thread looks this often at what is to be sent, and at a connection under way.
constexpr auto kLookEvery = std::chrono::milliseconds(50);

std::once_flag shoutStarted;

// The title request's whole exchange, and the end's wait for the thread.
constexpr auto kTitleLimit = std::chrono::milliseconds(2000);
constexpr auto kEndLimit = std::chrono::milliseconds(3000);

std::string base64(std::string_view in) {
  static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < in.size(); i += 3) {
    std::uint32_t v = std::uint32_t(static_cast<unsigned char>(in[i])) << 16;
    if (i + 1 < in.size()) v |= std::uint32_t(static_cast<unsigned char>(in[i + 1])) << 8;
    if (i + 2 < in.size()) v |= static_cast<unsigned char>(in[i + 2]);
    out += digits[(v >> 18) & 63];
    out += digits[(v >> 12) & 63];
    out += i + 1 < in.size() ? digits[(v >> 6) & 63] : '=';
    out += i + 2 < in.size() ? digits[v & 63] : '=';
  }
  return out;
}

std::string urlEncoded(std::string_view in) {
  std::string out;
  for (char c : in) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u) || c == '-' || c == '_' || c == '.' || c == '~' || c == '/') {
      out += c;
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", u);
      out += hex;
    }
  }
  return out;
}

// Tells the server the stream's title (its admin request, as a source may
// make it), all within kTitleLimit: a server that hangs holds up this thread
// no longer. libshout's own request waits as long as the server does.
void sendTitle(const IcecastSettings& settings, const std::string& title) {
  const IcecastTarget& t = settings.target;
  const auto until = Steady::now() + kTitleLimit;
  const auto left = [&] {
    return static_cast<int>(std::max<long long>(
        0, std::chrono::duration_cast<std::chrono::milliseconds>(until - Steady::now()).count()));
  };
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(t.host.c_str(), std::to_string(t.port).c_str(), &hints, &found) != 0 || !found) return;
  const int fd = ::socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    ::freeaddrinfo(found);
    return;
  }
  const int c = ::connect(fd, found->ai_addr, found->ai_addrlen);
  ::freeaddrinfo(found);
  pollfd p{fd, POLLOUT, 0};
  if ((c == 0 || errno == EINPROGRESS) && ::poll(&p, 1, left()) == 1 && !(p.revents & (POLLERR | POLLHUP))) {
    const std::string request = "GET /admin/metadata?mount=" + urlEncoded(t.mount) + "&mode=updinfo&charset=UTF-8&song=" +
                                urlEncoded(title) + " HTTP/1.0\r\nHost: " + t.host + "\r\nUser-Agent: cwstation\r\n" +
                                "Authorization: Basic " + base64("source:" + settings.password) + "\r\n\r\n";
    std::size_t sent = 0;
    while (sent < request.size() && ::poll(&p, 1, left()) == 1) {
      const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += std::size_t(n);
    }
    // The answer is read, not judged: a server that refuses titles still takes the stream.
    p.events = POLLIN;
    char answer[512];
    while (sent == request.size() && ::poll(&p, 1, left()) == 1 && ::recv(fd, answer, sizeof answer, 0) > 0) {
    }
  }
  ::close(fd);
}

struct Shout {
  shout_t* s = nullptr;
  Shout() : s(shout_new()) {}
  ~Shout() {
    if (s) shout_free(s);
  }
  Shout(const Shout&) = delete;
  Shout& operator=(const Shout&) = delete;
};

}  // namespace

struct IcecastSource::Impl {
  IcecastSettings settings;
  mutable std::mutex lock;
  std::condition_variable changed;
  std::deque<std::uint8_t> queue;  // handed over, not yet sent
  std::uint64_t queuedFrom = 0;    // the stream's byte offset of queue.front()
  std::optional<std::string> pendingTitle;
  bool realign = false;  // bytes were dropped: the server is given the next frame's start
  std::vector<std::string> notices;
  IcecastStats stats;
  bool stopping = false;
  std::future<void> done;  // ready once the thread has ended

  void say(std::string text) {
    std::lock_guard<std::mutex> guard(lock);
    notices.push_back(std::move(text));
  }

  std::string where() const { return "Icecast server " + icecastUrlText(settings.target); }

  // Sleeps up to `d` or until the end; false at the end.
  bool rest(std::chrono::milliseconds d) {
    std::unique_lock<std::mutex> guard(lock);
    return !changed.wait_for(guard, d, [&] { return stopping; });
  }

  bool stopped() {
    std::lock_guard<std::mutex> guard(lock);
    return stopping;
  }

  // Sets the connection up once: libshout 2.4 frees no connection that was
  // never made, so one is kept and opened again and again, never one per try.
  bool configure(shout_t* s, std::string& why) {
    const IcecastTarget& t = settings.target;
    const std::string rate = std::to_string(kStreamRate), kbps = std::to_string(kStreamKbps);
    if (shout_set_host(s, t.host.c_str()) != SHOUTERR_SUCCESS || shout_set_port(s, static_cast<unsigned short>(t.port)) ||
        shout_set_mount(s, t.mount.c_str()) || shout_set_user(s, "source") ||
        shout_set_password(s, settings.password.c_str()) || shout_set_protocol(s, SHOUT_PROTOCOL_HTTP) ||
        shout_set_tls(s, SHOUT_TLS_DISABLED) ||
        shout_set_content_format(s, SHOUT_FORMAT_MP3, SHOUT_USAGE_AUDIO, nullptr) ||
        shout_set_audio_info(s, SHOUT_AI_BITRATE, kbps.c_str()) ||
        shout_set_audio_info(s, SHOUT_AI_SAMPLERATE, rate.c_str()) || shout_set_audio_info(s, SHOUT_AI_CHANNELS, "1") ||
        shout_set_meta(s, SHOUT_META_NAME, settings.name.c_str()) ||
        shout_set_meta(s, SHOUT_META_DESCRIPTION, settings.description.c_str()) ||
        shout_set_agent(s, "cwstation") || shout_set_nonblocking(s, 1)) {
      why = shout_get_error(s);
      return false;
    }
    return true;
  }

  // Connected within the open limit, or why not ("" at the end).
  bool open(shout_t* s, std::string& why) {
    int e = shout_open(s);
    const auto until = Steady::now() + settings.openLimit;
    while (e == SHOUTERR_BUSY || e == SHOUTERR_RETRY) {
      if (Steady::now() >= until) {
        why = "no answer within " + std::to_string(settings.openLimit.count() / 1000) + " s";
        shout_close(s);
        return false;
      }
      if (!rest(std::chrono::milliseconds(20))) return false;
      e = shout_get_connected(s);
      if (e == SHOUTERR_UNCONNECTED) e = shout_get_errno(s);
      if (e == SHOUTERR_SUCCESS) e = SHOUTERR_BUSY;
    }
    if (e != SHOUTERR_CONNECTED && e != SHOUTERR_SUCCESS) {
      why = shout_get_error(s);
      if (why.empty() || why == "No error") why = "cannot connect";
      shout_close(s);
      return false;
    }
    return true;
  }

  void run() {
    std::call_once(shoutStarted, [] { shout_init(); });
    Shout c;
    std::string why;
    if (!c.s || !configure(c.s, why)) {
      say(where() + " cannot be used: " + (c.s ? why : std::string("out of memory")));
      return;
    }
    auto retry = settings.retryFirst;
    bool wasUp = false;      // connected at least once
    bool awaySaid = false;   // the loss (or the first failure) was said
    std::vector<std::uint8_t> chunk;
    while (!stopped()) {
      why.clear();
      if (!open(c.s, why)) {
        if (stopped()) return;
        if (!awaySaid) {
          say(where() + (wasUp ? " is gone" : " cannot be reached") + " (" + why +
              "): the stream is offered to it again and again, less often the longer it stays away");
          awaySaid = true;
        }
        dropQueue();
        if (!rest(retry)) return;
        retry = std::min(retry * 2, settings.retryLongest);
        continue;
      }
      {
        std::lock_guard<std::mutex> guard(lock);
        ++stats.connects;
        stats.connected = true;
        // A title said while away is given to the server now.
        if (!stats.title.empty() && !pendingTitle) pendingTitle = stats.title;
      }
      if (awaySaid) say(where() + " is back: the stream goes to it again");
      awaySaid = false;
      wasUp = true;
      retry = settings.retryFirst;
      dropQueue();
      why = stream(c.s, chunk);
      shout_close(c.s);
      {
        std::lock_guard<std::mutex> guard(lock);
        stats.connected = false;
        if (!why.empty()) ++stats.losses;
      }
      if (why.empty()) return;  // the end
      say(where() + " is gone (" + why + "): the stream is offered to it again and again, less often the longer it stays away");
      awaySaid = true;
      if (!rest(retry)) return;
      retry = std::min(retry * 2, settings.retryLongest);
    }
  }

  // Whatever was handed over while there was no server is past: a server
  // takes the stream from now on, from the start of a frame.
  void dropQueue() {
    std::lock_guard<std::mutex> guard(lock);
    queuedFrom += queue.size();
    queue.clear();
  }

  // Sends until the server is lost (its reason) or the end ("").
  std::string stream(shout_t* s, std::vector<std::uint8_t>& chunk) {
    bool aligned = false;
    for (;;) {
      std::optional<std::string> title;
      {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait_for(guard, kLookEvery, [&] { return stopping || !queue.empty() || pendingTitle; });
        if (stopping) return {};
        if (realign) aligned = false;
        realign = false;
        // A new connection starts where a frame does.
        while (!aligned && !queue.empty() && queuedFrom % kStreamFrameBytes != 0) {
          queue.pop_front();
          ++queuedFrom;
        }
        if (!queue.empty()) aligned = true;
        chunk.assign(queue.begin(), queue.end());
        queuedFrom += queue.size();
        queue.clear();
        title.swap(pendingTitle);
      }
      if (!chunk.empty()) {
        const int e = shout_send(s, chunk.data(), chunk.size());
        if (e != SHOUTERR_SUCCESS && e != SHOUTERR_BUSY) return shout_get_error(s);
        std::lock_guard<std::mutex> guard(lock);
        stats.bytesSent += chunk.size();
      }
      const ssize_t waiting = shout_queuelen(s);
      if (waiting > static_cast<ssize_t>(settings.queueBytes)) return "it takes the stream too slowly";
      if (shout_get_connected(s) != SHOUTERR_CONNECTED) return shout_get_error(s);
      if (title) sendTitle(settings, *title);
    }
  }
};

IcecastSource::IcecastSource(const IcecastSettings& settings) : impl_(std::make_shared<Impl>()) {
  impl_->settings = settings;
  std::promise<void> ended;
  impl_->done = ended.get_future();
  // The thread holds its own share of what it works on: should a server's
  // lookup keep it past the end's wait, the program ends without it.
  std::thread([m = impl_, ended = std::move(ended)]() mutable {
    m->run();
    ended.set_value();
  }).detach();
}

IcecastSource::~IcecastSource() {
  {
    std::lock_guard<std::mutex> guard(impl_->lock);
    impl_->stopping = true;
  }
  impl_->changed.notify_all();
  impl_->done.wait_for(kEndLimit);
}

void IcecastSource::send(std::span<const std::uint8_t> bytes) {
  Impl& m = *impl_;
  {
    std::lock_guard<std::mutex> guard(m.lock);
    m.queue.insert(m.queue.end(), bytes.begin(), bytes.end());
    // Bounded: what the thread has not taken in time is dropped, oldest first.
    while (m.queue.size() > m.settings.queueBytes) {
      m.queue.pop_front();
      ++m.queuedFrom;
      m.realign = true;
    }
  }
  m.changed.notify_all();
}

void IcecastSource::title(const std::string& text) {
  Impl& m = *impl_;
  {
    std::lock_guard<std::mutex> guard(m.lock);
    m.pendingTitle = text;
    m.stats.title = text;
  }
  m.changed.notify_all();
}

std::vector<std::string> IcecastSource::takeNotices() {
  std::lock_guard<std::mutex> guard(impl_->lock);
  std::vector<std::string> taken;
  taken.swap(impl_->notices);
  return taken;
}

IcecastStats IcecastSource::stats() const {
  std::lock_guard<std::mutex> guard(impl_->lock);
  return impl_->stats;
}

}  // namespace cw
