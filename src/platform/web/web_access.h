// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Who may ask the web service what, and how much: its limits, the address it
// listens on, the routes of its site, the control operator's token. Plain
// functions, so that every rule is checked without a server.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace cw {

// The service's bounds: no client, nor many, holds more than these.
struct WebLimits {
  unsigned connections = 256;             // open at once; more are refused by the server
  unsigned listeners = 64;                // of /events at once; more get 503
  std::chrono::seconds idleTimeout{15};   // a connection quiet this long is closed
  std::size_t connectionMemory = 16384;   // request line and headers; more get 431
  std::size_t bodyBytes = 1024;           // a control request's body; more get 413
  std::size_t eventsKept = 512;           // events a slow listener may fall behind by
  std::size_t transcriptLines = 24;       // the page's transcript
  std::chrono::seconds heartbeat{10};     // a listener with nothing new hears a comment this often
  std::chrono::milliseconds controlWait{2000};  // a control request waits this long for the station
  std::size_t controlsQueued = 16;        // not yet taken by the station; more get 503
  // Slow clients (a slowloris): a request must arrive whole within this, from
  // the connection's start or the end of its last answer, and so must its
  // answer be taken (an event stream aside); else the connection is closed.
  std::chrono::seconds requestDeadline{5};
  // Connections of one client address that have not yet sent a whole request;
  // one more displaces that address's oldest such, or is refused.
  unsigned unfinishedPerAddress = 16;
  // Above `connections`, kept for a new connection while an unfinished one
  // that it displaced is being closed: past `connections`, a new connection
  // displaces the oldest unfinished request of all, so that one coming whole
  // at once (the control operator's) finds a place.
  unsigned reserved = 16;
  // Only a request unfinished this long is displaced: a whole request comes
  // in one go, and clients that only open connections displace none of
  // their own, but are refused.
  std::chrono::milliseconds slowAfter{500};
};

struct ListenAddress {
  std::string host;   // numeric IPv4 or IPv6
  bool v6 = false;
  int port = 0;
};

// "PORT" (the loopback address only), "ADDR:PORT" or "[ADDR6]:PORT", numeric
// addresses; or why not.
std::variant<ListenAddress, std::string> parseListenAddress(std::string_view text);
// As a URL's authority names it: "127.0.0.1:8080", "[::1]:8080".
std::string addressText(const ListenAddress& a);
// The address of every interface: 0.0.0.0 or ::.
bool isAnyAddress(const ListenAddress& a);

// A name the page may be reached by, as --http-host gives it: a host name
// (letters, digits, '-' and '.') or a numeric address, an IPv6 one with or
// without its brackets; in the form hostAllowed compares, or none.
std::optional<std::string> hostName(std::string_view text);
// Whether a request's Host header names the page: the address the request
// came in on (`local`, numeric), localhost, or one of `names` (hostName's
// forms), whatever port it gives. A browser names the site it loaded in Host,
// so that a page of another name that resolves here (a rebinding attack)
// reads nothing. A request without a Host (HTTP/1.0) is let through.
bool hostAllowed(std::string_view host, std::string_view local, const std::vector<std::string>& names);

enum class Route { Page, Script, Style, Status, Events, Metrics, Health, Inhibit, Release, Listen, ListenWhy,
                   ListenScript, ListenStyle };

// What a request's method and path come to: a route, or the status that
// refuses it (404 for a path outside the site, 405 for a method the path does
// not take, with the methods it takes in `allow`).
struct RouteChoice {
  std::optional<Route> route;
  int status = 200;
  const char* allow = "";
};
RouteChoice routeOf(std::string_view method, std::string_view path);
inline bool isControl(Route r) { return r == Route::Inhibit || r == Route::Release; }

// The token of an Authorization header "Bearer TOKEN" (the scheme in any case),
// or none.
std::optional<std::string_view> bearerToken(std::string_view authorization);
// True when `given` is `expected`, in a time that depends on the length of
// `expected` alone.
bool tokensEqual(std::string_view expected, std::string_view given);

// The headers of a control request that matter to its access; empty when absent.
struct ControlHeaders {
  std::string_view authorization;
  std::string_view origin;
  std::string_view host;
  std::string_view fetchSite;  // Sec-Fetch-Site
};
// 0 when the request may throw the switch; else the status that refuses it:
// 403 without a token configured, or from a page of another origin; 401
// without the token, or with another.
int controlRefusal(std::string_view token, const ControlHeaders& h);

// The shortest token taken, and the longest.
inline constexpr std::size_t kShortestToken = 16;
inline constexpr std::size_t kLongestToken = 512;
// The token in the first line of the file at `path` (blanks at its end left
// out), or why it cannot be used: a file that its group or others may read or
// write, one that is no regular file, a token too short or too long or with
// characters a header cannot carry.
struct TokenRead {
  std::string token;
  std::string problem;  // "" when the token was read
};
TokenRead readTokenFile(const std::string& path);

}  // namespace cw
