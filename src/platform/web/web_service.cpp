// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/web/web_service.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/eventfd.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <list>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "platform/web/listen_render.h"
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

// A connection as the service keeps it, for the bounds on slow clients.
struct Slot {
  int fd = -1;         // a duplicate of its socket: ours to shut down, never another connection's
  std::string client;  // the address it came from
  std::string local;   // the address it came in on
  // Waiting for a whole request (the first, or the next on a kept
  // connection), answering one, or holding an event stream.
  enum class State { Waiting, Answering, Streaming } state = State::Waiting;
  std::chrono::steady_clock::time_point since;  // of the state
  bool closing = false;  // shut down by the service: its end is under way
};

// A numeric address, an IPv4 one that a dual-stack socket maps into IPv6 as
// the IPv4 one, so that a client is one address whichever way it came.
std::string addressOf(const sockaddr* sa) {
  char buf[INET6_ADDRSTRLEN] = "";
  if (!sa) return {};
  if (sa->sa_family == AF_INET) {
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr, buf, sizeof buf);
  } else if (sa->sa_family == AF_INET6) {
    const in6_addr& a6 = reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr;
    if (IN6_IS_ADDR_V4MAPPED(&a6)) {
      ::inet_ntop(AF_INET, a6.s6_addr + 12, buf, sizeof buf);
    } else {
      ::inet_ntop(AF_INET6, &a6, buf, sizeof buf);
    }
  }
  return buf;
}

}  // namespace

struct WebService::Impl {
  WebConfig config;
  MHD_Daemon* daemon = nullptr;
  int wake = -1;

  std::mutex lock;
  std::condition_variable changed;  // an event posted, controls done, or the end
  bool stopping = false;
  std::shared_ptr<const WebFacts> facts;  // none until the station publishes its first
  double publishedAt = 0;                 // Unix time of the last
  std::deque<std::string> transcript{""};
  std::deque<std::pair<std::uint64_t, WebEvent>> events;
  std::uint64_t nextEvent = 1;
  std::deque<ControlRequest> controls;
  std::uint64_t controlsAsked = 0;  // numbered as queued
  std::uint64_t controlsTaken = 0;
  std::uint64_t controlsAnswered = 0;
  std::deque<std::pair<std::uint64_t, std::string>> notKept;  // by request number; the newest kept
  std::string controlAnswer;        // what the station said when it last answered
  std::atomic<unsigned> listeners{0};
  std::atomic<bool> controlsWaiting{false};  // read by the flow without the lock
  std::atomic<bool> stoppingNow{false};      // read by the stream's listeners without the lock

  // The connections, and their warden: it closes those past the request's deadline.
  std::mutex slotsLock;
  std::condition_variable slotsChanged;
  std::list<Slot> slots;
  bool wardenStopping = false;
  // The warden waits for no deadline: a new one must wake it. Any other wait
  // ends in time, since a deadline set now is later than every one set before.
  bool wardenIdle = false;
  std::thread warden;

  PageExtras extras(bool withTranscript) {
    PageExtras x;
    if (withTranscript) x.transcript.assign(transcript.begin(), transcript.end());
    x.control = !config.token.empty();
    x.now = unixNow();
    x.publishedAt = publishedAt;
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
                          "img-src 'self'; media-src 'self'; form-action 'self'; frame-ancestors 'none'; base-uri 'none'");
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
  const std::string a = info ? addressOf(info->client_addr) : "";
  return a.empty() ? "unknown" : a;
}

// --- slow clients -------------------------------------------------------------
//
// libmicrohttpd closes a connection that stays quiet, but not one that sends
// a byte now and then: 256 such (a slowloris) would hold every place. So the
// service keeps its own account of the connections (told each one's start and
// end, and each request's), and a thread of its own, the warden, shuts down a
// connection whose request has not come whole, or whose answer has not been
// taken, within the deadline. It admits new connections itself, below the
// server's own bound by `reserved`: past `connections`, or past an address's
// share of unfinished requests, a newcomer displaces the oldest unfinished
// request (of its address, or of all) that is slow, unfinished for
// `slowAfter`, whose place drains while the newcomer has one of the reserved;
// with none that slow it is refused, at once and at no cost. So a request
// that comes whole at once, the control operator's, finds a place unless
// every connection is answering, holds an event stream (the listeners' bound
// keeps them few) or was opened within `slowAfter`.

Slot* slotOf(MHD_Connection* c) {
  const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
  return info ? static_cast<Slot*>(info->socket_context) : nullptr;
}

void setState(Impl& s, MHD_Connection* c, Slot::State state) {
  Slot* slot = slotOf(c);
  if (!slot) return;
  std::lock_guard<std::mutex> guard(s.slotsLock);
  slot->state = state;
  slot->since = std::chrono::steady_clock::now();
  if (s.wardenIdle) s.slotsChanged.notify_all();
}

// With slotsLock held. The connection's own thread sees its socket end and closes it.
void shutDown(Slot& slot) {
  ::shutdown(slot.fd, SHUT_RDWR);
  slot.closing = true;
}

// The unfinished request that waited longest, of `client` or of all, if it
// has waited long enough to be displaced; with slotsLock held.
Slot* oldestUnfinished(Impl& s, const std::string* client) {
  Slot* oldest = nullptr;
  for (Slot& slot : s.slots) {
    if (slot.closing || slot.fd < 0 || slot.state != Slot::State::Waiting) continue;
    if (client && slot.client != *client) continue;
    if (!oldest || slot.since < oldest->since) oldest = &slot;
  }
  if (oldest && std::chrono::steady_clock::now() - oldest->since < s.config.limits.slowAfter) return nullptr;
  return oldest;
}

// The server's accept policy, before each new connection.
MHD_Result admit(void* cls, const sockaddr* addr, socklen_t) {
  Impl& s = *static_cast<Impl*>(cls);
  const std::string client = addressOf(addr);
  const WebLimits& l = s.config.limits;
  std::lock_guard<std::mutex> guard(s.slotsLock);
  unsigned open = 0, unfinished = 0;
  for (const Slot& slot : s.slots) {
    if (slot.closing) continue;
    ++open;
    if (slot.state == Slot::State::Waiting && slot.client == client) ++unfinished;
  }
  if (unfinished >= l.unfinishedPerAddress) {
    Slot* old = oldestUnfinished(s, &client);
    if (!old) return MHD_NO;
    shutDown(*old);
    --open;
  }
  if (open >= l.connections) {
    Slot* old = oldestUnfinished(s, nullptr);
    if (!old) return MHD_NO;
    shutDown(*old);
  }
  return MHD_YES;
}

void connectionNotice(void* cls, MHD_Connection* c, void** socketContext, MHD_ConnectionNotificationCode code) {
  Impl& s = *static_cast<Impl*>(cls);
  if (code == MHD_CONNECTION_NOTIFY_STARTED) {
    Slot slot;
    if (const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD)) {
      slot.fd = ::fcntl(info->connect_fd, F_DUPFD_CLOEXEC, 0);
    }
    if (const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS)) {
      slot.client = addressOf(info->client_addr);
    }
    sockaddr_storage here{};
    socklen_t length = sizeof here;
    if (slot.fd >= 0 && ::getsockname(slot.fd, reinterpret_cast<sockaddr*>(&here), &length) == 0) {
      slot.local = addressOf(reinterpret_cast<const sockaddr*>(&here));
    }
    slot.since = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> guard(s.slotsLock);
    s.slots.push_back(std::move(slot));
    *socketContext = &s.slots.back();
    if (s.wardenIdle) s.slotsChanged.notify_all();
    return;
  }
  auto* slot = static_cast<Slot*>(*socketContext);
  if (!slot) return;
  std::lock_guard<std::mutex> guard(s.slotsLock);
  if (slot->fd >= 0) ::close(slot->fd);
  s.slots.remove_if([slot](const Slot& x) { return &x == slot; });
  *socketContext = nullptr;
}

void watchSlots(Impl& s) {
  std::unique_lock<std::mutex> guard(s.slotsLock);
  while (!s.wardenStopping) {
    const auto now = std::chrono::steady_clock::now();
    std::optional<std::chrono::steady_clock::time_point> next;
    for (Slot& slot : s.slots) {
      if (slot.closing || slot.fd < 0 || slot.state == Slot::State::Streaming) continue;
      const auto due = slot.since + s.config.limits.requestDeadline;
      if (due <= now) {
        shutDown(slot);
      } else if (!next || due < *next) {
        next = due;
      }
    }
    if (next) {
      s.slotsChanged.wait_until(guard, *next);
    } else {
      s.wardenIdle = true;
      s.slotsChanged.wait(guard);
      s.wardenIdle = false;
    }
  }
}

// An answer of no known length, read from `l` as the client takes it, `done`
// called once when it ends (or was never made). Its connection holds a
// stream: the request's deadline no longer applies.
MHD_Result queueStream(Impl& s, MHD_Connection* c, void* l, MHD_ContentReaderCallback read,
                       MHD_ContentReaderFreeCallback done, const char* type) {
  MHD_Response* r = MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, 4096, read, l, done);
  if (!r) {
    done(l);
    return MHD_NO;
  }
  secure(r, type);
  const MHD_Result q = MHD_queue_response(c, MHD_HTTP_OK, r);
  MHD_destroy_response(r);
  if (q == MHD_YES) setState(s, c, Slot::State::Streaming);
  return q;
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
  // No deadline: its heartbeats keep it, the listeners' bound bounds it.
  return queueStream(s, c, new Listener{&s, from, "retry: 2000\n\n"}, readEvents, listenerGone,
                     "text/event-stream; charset=utf-8");
}

// --- the live stream: /listen and /listen/why ----------------------------------

// A listener's socket keeps little of the stream in the kernel: one that does
// not read falls behind in its queue, where it is seen, and not in buffers.
constexpr int kListenerSendBuffer = 8192;
// A listener waits for new bytes this long at a time, then looks whether the
// service ends.
constexpr auto kListenerLook = std::chrono::milliseconds(250);

struct StreamListener {
  Impl* impl;
  std::unique_ptr<StreamFanout::Cursor> cursor;
};

// The key a page names its listener by (?id=), so that it can ask why it was dropped.
std::string listenerKey(MHD_Connection* c) {
  const char* v = MHD_lookup_connection_value(c, MHD_GET_ARGUMENT_KIND, "id");
  std::string key = v ? v : "";
  if (key.size() > 64 || std::any_of(key.begin(), key.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); })) {
    return {};
  }
  return key;
}

ssize_t readListen(void* cls, std::uint64_t, char* buf, std::size_t max) {
  auto* l = static_cast<StreamListener*>(cls);
  Impl& s = *l->impl;
  for (;;) {
    if (s.stoppingNow) return MHD_CONTENT_READER_END_OF_STREAM;
    const std::ptrdiff_t n = s.config.stream->read(
        *l->cursor, std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(buf), max), kListenerLook);
    if (n > 0) return n;
    if (n == StreamFanout::kEnd) return MHD_CONTENT_READER_END_OF_STREAM;
    // Fallen behind: its connection ends; the page asks /listen/why.
    if (n == StreamFanout::kDropped) return MHD_CONTENT_READER_END_WITH_ERROR;
  }
}

void listenerDone(void* cls) {
  auto* l = static_cast<StreamListener*>(cls);
  l->impl->config.stream->leave(*l->cursor);
  delete l;
}

MHD_Result listen(Impl& s, MHD_Connection* c) {
  if (!s.config.stream) return refuse(c, MHD_HTTP_NOT_FOUND, "no live stream here: the station runs without --listen");
  const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD);
  const int fd = info ? info->connect_fd : -1;
  auto cursor = s.config.stream->join(listenerKey(c), fd);
  if (!cursor) {
    return refuse(c, MHD_HTTP_SERVICE_UNAVAILABLE,
                  "too many listeners: at most " + std::to_string(s.config.stream->limits().listeners) + " at once");
  }
  if (fd >= 0) {
    const int size = kListenerSendBuffer;
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
  }
  // No deadline either: the stream's own bound drops a listener that falls behind.
  return queueStream(s, c, new StreamListener{&s, std::move(cursor)}, readListen, listenerDone, "audio/mpeg");
}

MHD_Result listenWhy(Impl& s, MHD_Connection* c) {
  if (!s.config.stream) return refuse(c, MHD_HTTP_NOT_FOUND, "no live stream here: the station runs without --listen");
  const std::string why = s.config.stream->whyDropped(listenerKey(c));
  if (why.empty()) return refuse(c, MHD_HTTP_NOT_FOUND, "not dropped");
  return refuse(c, MHD_HTTP_OK, why);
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
  const std::uint64_t mine = ++s.controlsAsked;
  s.controls.push_back(
      {inhibit ? ControlRequest::Action::Inhibit : ControlRequest::Action::Release, clientAddress(c), mine});
  const std::uint64_t one = 1;
  s.controlsWaiting = true;
  [[maybe_unused]] const auto w = ::write(s.wake, &one, sizeof one);
  const bool done = s.changed.wait_for(guard, s.config.limits.controlWait,
                                       [&] { return s.stopping || s.controlsAnswered >= mine; });
  const bool now = s.facts && s.facts->inhibited;
  const std::string said = s.controlAnswer;
  std::string notKept;
  for (const auto& [number, why] : s.notKept) {
    if (number == mine) notKept = why;
  }
  guard.unlock();
  if (!done) return refuse(c, MHD_HTTP_ACCEPTED, s.config.notTaken);
  // Thrown, but not kept where a restart finds it: no plain success.
  if (!notKept.empty()) {
    return refuse(c, MHD_HTTP_INSUFFICIENT_STORAGE,
                  std::string(now ? "inhibited" : "released") + " until a restart only: " + notKept);
  }
  return refuse(c, MHD_HTTP_OK, said);
}

MHD_Result handle(void* cls, MHD_Connection* c, const char* url, const char* method, const char*,
                  const char*, std::size_t* uploadSize, void** state) {
  Impl& s = *static_cast<Impl*>(cls);
  auto* rs = static_cast<RequestState*>(*state);
  if (!rs) {
    // The first call has the headers alone: a request refused now is refused
    // before any body is read.
    setState(s, c, Slot::State::Answering);
    std::string local;
    if (Slot* slot = slotOf(c)) {
      std::lock_guard<std::mutex> guard(s.slotsLock);
      local = slot->local;
    }
    if (!hostAllowed(header(c, MHD_HTTP_HEADER_HOST), local, s.config.hosts)) {
      return refuse(c, MHD_HTTP_MISDIRECTED_REQUEST, "this page is not served under that name (Host)");
    }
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
    std::shared_ptr<const WebFacts> f;
    {
      std::lock_guard<std::mutex> guard(s.lock);
      f = s.facts;
      x = s.extras(*choice.route == Route::Page || *choice.route == Route::Status);
    }
    const bool fixed = *choice.route == Route::Script || *choice.route == Route::Style ||
                       *choice.route == Route::ListenScript || *choice.route == Route::ListenStyle;
    if (!f && !fixed) {
      return refuse(c, MHD_HTTP_SERVICE_UNAVAILABLE, "the station is starting");
    }
    switch (*choice.route) {
      case Route::Page: return answer(c, MHD_HTTP_OK, pageHtml(*f, x), "text/html; charset=utf-8");
      case Route::Script: return answer(c, MHD_HTTP_OK, pageScript(), "text/javascript; charset=utf-8");
      case Route::Style: return answer(c, MHD_HTTP_OK, pageStyle(), "text/css; charset=utf-8");
      case Route::Status: return answer(c, MHD_HTTP_OK, statusJson(*f, x), "application/json");
      case Route::Metrics: return answer(c, MHD_HTTP_OK, metricsText(*f, x), "text/plain; version=0.0.4; charset=utf-8");
      case Route::Health: {
        const Health h = health(*f, x);
        return answer(c, h.status, h.text, "text/plain; charset=utf-8");
      }
      case Route::Events: return events(s, c);
      case Route::Listen: return listen(s, c);
      case Route::ListenScript: return answer(c, MHD_HTTP_OK, listenScript(), "text/javascript; charset=utf-8");
      case Route::ListenStyle: return answer(c, MHD_HTTP_OK, listenStyle(), "text/css; charset=utf-8");
      case Route::ListenWhy: return listenWhy(s, c);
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

void requestDone(void* cls, MHD_Connection* c, void** state, MHD_RequestTerminationCode) {
  delete static_cast<RequestState*>(*state);
  *state = nullptr;
  // Kept open, the connection waits for its next request: within the deadline.
  setState(*static_cast<Impl*>(cls), c, Slot::State::Waiting);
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
  // IPv6's any address takes IPv4 clients too (as ::ffff:a.b.c.d); another
  // IPv6 address has none to take.
  if (a.v6) flags |= isAnyAddress(a) ? MHD_USE_DUAL_STACK : MHD_USE_IPv6;
  s.daemon = MHD_start_daemon(flags, static_cast<std::uint16_t>(a.port), admit, &s, handle, &s,
                              MHD_OPTION_SOCK_ADDR, reinterpret_cast<sockaddr*>(&addr),
                              MHD_OPTION_CONNECTION_LIMIT, static_cast<unsigned>(l.connections + l.reserved),
                              MHD_OPTION_CONNECTION_TIMEOUT, static_cast<unsigned>(l.idleTimeout.count()),
                              MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<std::size_t>(l.connectionMemory),
                              MHD_OPTION_THREAD_STACK_SIZE, static_cast<std::size_t>(256 * 1024),
                              MHD_OPTION_NOTIFY_COMPLETED, requestDone, &s,
                              MHD_OPTION_NOTIFY_CONNECTION, connectionNotice, &s,
                              MHD_OPTION_LISTEN_BACKLOG_SIZE, 128u, MHD_OPTION_STRICT_FOR_CLIENT, 1, MHD_OPTION_END);
  if (!s.daemon) {
    const int err = errno;
    ::close(s.wake);
    throw std::runtime_error("--http: cannot listen on " + addressText(a) + (err ? std::string(": ") + std::strerror(err) : ""));
  }
  try {
    s.warden = std::thread(watchSlots, std::ref(s));
  } catch (...) {
    MHD_stop_daemon(s.daemon);
    ::close(s.wake);
    throw;
  }
}

WebService::~WebService() {
  Impl& s = *impl_;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    s.stopping = true;
  }
  s.stoppingNow = true;
  s.changed.notify_all();
  {
    std::lock_guard<std::mutex> guard(s.slotsLock);
    s.wardenStopping = true;
  }
  s.slotsChanged.notify_all();
  s.warden.join();
  MHD_stop_daemon(s.daemon);
  ::close(s.wake);
}

int WebService::port() const {
  const MHD_DaemonInfo* info = MHD_get_daemon_info(impl_->daemon, MHD_DAEMON_INFO_BIND_PORT);
  return info ? info->port : impl_->config.address.port;
}

int WebService::wakeFd() const { return impl_->wake; }

void WebService::publish(WebFacts facts) {
  auto next = std::make_shared<const WebFacts>(std::move(facts));
  const double now = unixNow();
  std::lock_guard<std::mutex> guard(impl_->lock);
  impl_->facts.swap(next);
  impl_->publishedAt = now;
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

void WebService::controlNotKept(std::uint64_t number, std::string why) {
  Impl& s = *impl_;
  std::lock_guard<std::mutex> guard(s.lock);
  s.notKept.emplace_back(number, std::move(why));
  // Their clients have been answered long since: each waits a bounded time.
  while (s.notKept.size() > 2 * s.config.limits.controlsQueued) s.notKept.pop_front();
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
