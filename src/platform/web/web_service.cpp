// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/web/web_service.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <stdexcept>

#include "platform/web/web_render.h"

namespace cw {

namespace {

// A screen line is 80 columns; a line without an end is kept to this.
constexpr std::size_t kLongestTranscriptLine = 320;

double unixNow() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// What a connection's requests keep between the server's calls.
struct RequestState {
  bool control = false;
  std::size_t bodyBytes = 0;
};

}  // namespace

struct WebService::Impl {
  WebConfig config;
  MHD_Daemon* daemon = nullptr;
  int wake = -1;

  std::mutex lock;
  std::condition_variable changed;  // an event posted, controls done, or the end
  bool stopping = false;
  std::shared_ptr<const StationFacts> facts;  // none until the station publishes its first
  std::deque<std::string> transcript{""};
  std::deque<std::pair<std::uint64_t, WebEvent>> events;
  std::uint64_t nextEvent = 1;
  std::deque<ControlRequest> controls;
  std::uint64_t controlsAsked = 0;  // numbered as queued
  std::uint64_t controlsTaken = 0;
  std::uint64_t controlsAnswered = 0;
  std::string controlAnswer;        // what the station said when it last answered
  std::atomic<unsigned> listeners{0};
  std::atomic<bool> controlsWaiting{false};  // read by the flow without the lock

  PageExtras extras(bool withTranscript) {
    PageExtras x;
    if (withTranscript) x.transcript.assign(transcript.begin(), transcript.end());
    x.control = !config.token.empty();
    x.now = unixNow();
    return x;
  }
};

namespace {

using Impl = WebService::Impl;

// Headers of every answer: nothing is kept by a cache (the control's token
// least of all), nothing from elsewhere runs in the page, and no other site
// may frame it or read its answers.
void secure(MHD_Response* r, const char* type) {
  MHD_add_response_header(r, MHD_HTTP_HEADER_CONTENT_TYPE, type);
  MHD_add_response_header(r, MHD_HTTP_HEADER_CACHE_CONTROL, "no-store");
  MHD_add_response_header(r, "X-Content-Type-Options", "nosniff");
  MHD_add_response_header(r, "X-Frame-Options", "DENY");
  MHD_add_response_header(r, "Referrer-Policy", "no-referrer");
  MHD_add_response_header(r, "Content-Security-Policy",
                          "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; "
                          "img-src 'self'; form-action 'self'; frame-ancestors 'none'; base-uri 'none'");
}

MHD_Result answer(MHD_Connection* c, unsigned status, std::string_view body, const char* type,
                  const char* allow = "") {
  MHD_Response* r = MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_MUST_COPY);
  if (!r) return MHD_NO;
  secure(r, type);
  if (*allow) MHD_add_response_header(r, MHD_HTTP_HEADER_ALLOW, allow);
  if (status == MHD_HTTP_UNAUTHORIZED) MHD_add_response_header(r, MHD_HTTP_HEADER_WWW_AUTHENTICATE, "Bearer");
  const MHD_Result q = MHD_queue_response(c, status, r);
  MHD_destroy_response(r);
  return q;
}

MHD_Result refuse(MHD_Connection* c, unsigned status, std::string_view why, const char* allow = "") {
  return answer(c, status, std::string(why) + "\n", "text/plain; charset=utf-8", allow);
}

std::string_view header(MHD_Connection* c, const char* name) {
  const char* v = MHD_lookup_connection_value(c, MHD_HEADER_KIND, name);
  return v ? std::string_view(v) : std::string_view();
}

std::string clientAddress(MHD_Connection* c) {
  const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  if (!info || !info->client_addr) return "unknown";
  char buf[INET6_ADDRSTRLEN] = "";
  const sockaddr* sa = info->client_addr;
  if (sa->sa_family == AF_INET) {
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr, buf, sizeof buf);
  } else if (sa->sa_family == AF_INET6) {
    ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr, buf, sizeof buf);
  }
  return *buf ? buf : "unknown";
}

// A listener of /events: where it stands in the events, and what of a frame
// did not fit the last buffer.
struct Listener {
  Impl* impl;
  std::uint64_t next;
  std::string pending;
  std::chrono::steady_clock::time_point lastSent = std::chrono::steady_clock::now();
};

ssize_t readEvents(void* cls, std::uint64_t, char* buf, std::size_t max) {
  auto* l = static_cast<Listener*>(cls);
  Impl& s = *l->impl;
  if (l->pending.empty()) {
    std::unique_lock<std::mutex> guard(s.lock);
    const auto until = l->lastSent + s.config.limits.heartbeat;
    s.changed.wait_until(guard, until, [&] { return s.stopping || s.nextEvent > l->next; });
    if (s.stopping) return MHD_CONTENT_READER_END_OF_STREAM;
    if (!s.events.empty() && l->next < s.events.front().first) {
      // Fallen behind further than the events kept: told so, it goes on from the oldest.
      l->pending += ": " + std::to_string(s.events.front().first - l->next) + " events lost\n\n";
      l->next = s.events.front().first;
    }
    std::vector<std::pair<std::uint64_t, WebEvent>> taken;
    for (const auto& e : s.events) {
      if (e.first >= l->next) taken.push_back(e);
    }
    l->next = s.nextEvent;
    guard.unlock();
    for (const auto& [id, e] : taken) l->pending += eventFrame(e, id);
    if (l->pending.empty()) l->pending = ": still here\n\n";
  }
  const std::size_t n = std::min(max, l->pending.size());
  std::memcpy(buf, l->pending.data(), n);
  l->pending.erase(0, n);
  l->lastSent = std::chrono::steady_clock::now();
  return static_cast<ssize_t>(n);
}

void listenerGone(void* cls) {
  auto* l = static_cast<Listener*>(cls);
  --l->impl->listeners;
  delete l;
}

MHD_Result events(Impl& s, MHD_Connection* c) {
  if (++s.listeners > s.config.limits.listeners) {
    --s.listeners;
    return refuse(c, MHD_HTTP_SERVICE_UNAVAILABLE, "too many listeners");
  }
  std::uint64_t from;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    from = s.nextEvent;
  }
  auto* l = new Listener{&s, from, "retry: 2000\n\n"};
  MHD_Response* r = MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, 4096, readEvents, l, listenerGone);
  if (!r) {
    listenerGone(l);
    return MHD_NO;
  }
  secure(r, "text/event-stream; charset=utf-8");
  const MHD_Result q = MHD_queue_response(c, MHD_HTTP_OK, r);
  MHD_destroy_response(r);
  return q;
}

MHD_Result control(Impl& s, MHD_Connection* c, Route route) {
  const ControlHeaders h{header(c, MHD_HTTP_HEADER_AUTHORIZATION), header(c, "Origin"), header(c, MHD_HTTP_HEADER_HOST),
                         header(c, "Sec-Fetch-Site")};
  if (const int refused = controlRefusal(s.config.token, h)) {
    return refuse(c, unsigned(refused), refused == 401 ? "the control needs the token" : "no control here");
  }
  const bool inhibit = route == Route::Inhibit;
  std::unique_lock<std::mutex> guard(s.lock);
  if (s.controls.size() >= s.config.limits.controlsQueued) {
    guard.unlock();
    return refuse(c, MHD_HTTP_SERVICE_UNAVAILABLE, "too many control requests at once");
  }
  s.controls.push_back({inhibit ? ControlRequest::Action::Inhibit : ControlRequest::Action::Release, clientAddress(c)});
  const std::uint64_t mine = ++s.controlsAsked;
  const std::uint64_t one = 1;
  s.controlsWaiting = true;
  [[maybe_unused]] const auto w = ::write(s.wake, &one, sizeof one);
  const bool done = s.changed.wait_for(guard, s.config.limits.controlWait,
                                       [&] { return s.stopping || s.controlsAnswered >= mine; });
  const std::string said = s.controlAnswer;
  guard.unlock();
  if (!done) return refuse(c, MHD_HTTP_ACCEPTED, s.config.notTaken);
  return refuse(c, MHD_HTTP_OK, said);
}

MHD_Result handle(void* cls, MHD_Connection* c, const char* url, const char* method, const char*,
                  const char*, std::size_t* uploadSize, void** state) {
  Impl& s = *static_cast<Impl*>(cls);
  auto* rs = static_cast<RequestState*>(*state);
  if (!rs) {
    // The first call has the headers alone: a request refused now is refused
    // before any body is read.
    const RouteChoice choice = routeOf(method, url);
    if (!choice.route) {
      return choice.status == 404 ? refuse(c, MHD_HTTP_NOT_FOUND, "not found")
                                  : refuse(c, MHD_HTTP_METHOD_NOT_ALLOWED, "method not allowed", choice.allow);
    }
    if (isControl(*choice.route)) {
      const std::string_view length = header(c, MHD_HTTP_HEADER_CONTENT_LENGTH);
      if (length.size() > 9 ||
          (!length.empty() && std::strtoull(std::string(length).c_str(), nullptr, 10) > s.config.limits.bodyBytes)) {
        return refuse(c, MHD_HTTP_CONTENT_TOO_LARGE, "a control request needs no body");
      }
      *state = new RequestState{true, 0};
      return MHD_YES;
    }
    PageExtras x;
    std::shared_ptr<const StationFacts> f;
    {
      std::lock_guard<std::mutex> guard(s.lock);
      f = s.facts;
      x = s.extras(*choice.route == Route::Page || *choice.route == Route::Status);
    }
    if (!f && *choice.route != Route::Script && *choice.route != Route::Style) {
      return refuse(c, MHD_HTTP_SERVICE_UNAVAILABLE, "the station is starting");
    }
    switch (*choice.route) {
      case Route::Page: return answer(c, MHD_HTTP_OK, pageHtml(*f, x), "text/html; charset=utf-8");
      case Route::Script: return answer(c, MHD_HTTP_OK, pageScript(), "text/javascript; charset=utf-8");
      case Route::Style: return answer(c, MHD_HTTP_OK, pageStyle(), "text/css; charset=utf-8");
      case Route::Status: return answer(c, MHD_HTTP_OK, statusJson(*f, x), "application/json");
      case Route::Metrics: return answer(c, MHD_HTTP_OK, metricsText(*f, x), "text/plain; version=0.0.4; charset=utf-8");
      case Route::Events: return events(s, c);
      default: return refuse(c, MHD_HTTP_NOT_FOUND, "not found");
    }
  }
  if (*uploadSize > 0) {
    rs->bodyBytes += *uploadSize;
    *uploadSize = 0;
    return MHD_YES;
  }
  if (rs->bodyBytes > s.config.limits.bodyBytes) return refuse(c, MHD_HTTP_CONTENT_TOO_LARGE, "a control request needs no body");
  return control(s, c, routeOf(method, url).route.value_or(Route::Inhibit));
}

void requestDone(void*, MHD_Connection*, void** state, MHD_RequestTerminationCode) {
  delete static_cast<RequestState*>(*state);
  *state = nullptr;
}

}  // namespace

WebService::WebService(const WebConfig& config) : impl_(std::make_unique<Impl>()) {
  Impl& s = *impl_;
  s.config = config;
  s.wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (s.wake < 0) throw std::runtime_error(std::string("--http: ") + std::strerror(errno));
  sockaddr_storage addr{};
  const ListenAddress& a = config.address;
  if (a.v6) {
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&addr);
    in6->sin6_family = AF_INET6;
    in6->sin6_port = htons(static_cast<std::uint16_t>(a.port));
    ::inet_pton(AF_INET6, a.host.c_str(), &in6->sin6_addr);
  } else {
    auto* in4 = reinterpret_cast<sockaddr_in*>(&addr);
    in4->sin_family = AF_INET;
    in4->sin_port = htons(static_cast<std::uint16_t>(a.port));
    ::inet_pton(AF_INET, a.host.c_str(), &in4->sin_addr);
  }
  const WebLimits& l = config.limits;
  // A thread a connection, their number bounded: a listener of /events and a
  // control request waiting for the station block only their own.
  unsigned flags = MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL;
  if (a.v6) flags |= MHD_USE_IPv6;
  s.daemon = MHD_start_daemon(flags, static_cast<std::uint16_t>(a.port), nullptr, nullptr, handle, &s,
                              MHD_OPTION_SOCK_ADDR, reinterpret_cast<sockaddr*>(&addr),
                              MHD_OPTION_CONNECTION_LIMIT, static_cast<unsigned>(l.connections),
                              MHD_OPTION_CONNECTION_TIMEOUT, static_cast<unsigned>(l.idleTimeout.count()),
                              MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<std::size_t>(l.connectionMemory),
                              MHD_OPTION_THREAD_STACK_SIZE, static_cast<std::size_t>(256 * 1024),
                              MHD_OPTION_NOTIFY_COMPLETED, requestDone, nullptr,
                              MHD_OPTION_LISTEN_BACKLOG_SIZE, 128u, MHD_OPTION_STRICT_FOR_CLIENT, 1, MHD_OPTION_END);
  if (!s.daemon) {
    const int err = errno;
    ::close(s.wake);
    throw std::runtime_error("--http: cannot listen on " + addressText(a) + (err ? std::string(": ") + std::strerror(err) : ""));
  }
}

WebService::~WebService() {
  Impl& s = *impl_;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    s.stopping = true;
  }
  s.changed.notify_all();
  MHD_stop_daemon(s.daemon);
  ::close(s.wake);
}

int WebService::port() const {
  const MHD_DaemonInfo* info = MHD_get_daemon_info(impl_->daemon, MHD_DAEMON_INFO_BIND_PORT);
  return info ? info->port : impl_->config.address.port;
}

int WebService::wakeFd() const { return impl_->wake; }

void WebService::publish(StationFacts facts) {
  auto next = std::make_shared<const StationFacts>(std::move(facts));
  std::lock_guard<std::mutex> guard(impl_->lock);
  impl_->facts.swap(next);
}

void WebService::post(WebEvent event) {
  Impl& s = *impl_;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    if (event.kind == WebEvent::Kind::Echo) {
      for (char ch : event.data) {
        if (ch == '\n') {
          s.transcript.emplace_back();
          if (s.transcript.size() > s.config.limits.transcriptLines) s.transcript.pop_front();
        } else if (s.transcript.back().size() < kLongestTranscriptLine) {
          s.transcript.back() += ch;
        }
      }
    }
    s.events.emplace_back(s.nextEvent++, std::move(event));
    if (s.events.size() > s.config.limits.eventsKept) s.events.pop_front();
  }
  s.changed.notify_all();
}

std::vector<ControlRequest> WebService::takeControls() {
  Impl& s = *impl_;
  if (!s.controlsWaiting.exchange(false)) return {};
  std::uint64_t count;
  [[maybe_unused]] const auto r = ::read(s.wake, &count, sizeof count);
  std::lock_guard<std::mutex> guard(s.lock);
  std::vector<ControlRequest> taken(std::make_move_iterator(s.controls.begin()), std::make_move_iterator(s.controls.end()));
  s.controls.clear();
  s.controlsTaken = s.controlsAsked;
  return taken;
}

void WebService::controlsDone(std::string answer) {
  Impl& s = *impl_;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    s.controlAnswer = std::move(answer);
    s.controlsAnswered = s.controlsTaken;
  }
  s.changed.notify_all();
}

}  // namespace cw
