// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/web/web_access.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "platform/files/secret_file.h"

namespace cw {

namespace {

// Holds the rules for reaching the web service: the listening address, the names a Host header may
// carry, the routes with their methods, and the control token. Apart from readTokenFile, which
// reads a file, the functions work on their arguments alone and share nothing but a constant route
// table. Addresses pass through numericAddress and names through hostName, so that different
// spellings end as equal strings and plain comparison is enough. For a control request,
// controlRefusal checks the origin first, then takes the token out with bearerToken and compares
// it with tokensEqual.
bool sameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The whole text must be the number: for "80x" from_chars stops at the x and the end test fails. 0
// and 65536 fall outside the range, and a number too big for int is refused through ec.
std::optional<int> portOf(std::string_view text) {
  int port = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size() || port < 1 || port > 65535) {
    return std::nullopt;
  }
  return port;
}

}  // namespace

std::variant<ListenAddress, std::string> parseListenAddress(std::string_view text) {
  const std::string how = "must be PORT (the loopback address only) or ADDRESS:PORT, a numeric address";
  ListenAddress a;
  std::string_view host, port = text;
  if (!text.empty() && text.front() == '[') {
    const auto close = text.find(']');
    // In "[::1]:8080" the bracket closes at 4, so the host is the three characters from 1 and the
    // port starts at 6. The size test comes before the index, which keeps "[::1]" from reading
    // past its end.
    if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') return how;
    host = text.substr(1, close - 1);
    port = text.substr(close + 2);
    a.v6 = true;
  } else if (const auto colon = text.rfind(':'); colon != std::string_view::npos) {
    // The split is at the last colon. An IPv6 address without brackets lands here too, but v6
    // stays false and inet_pton refuses its host as IPv4.
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
  }
  const auto p = portOf(port);
  if (!p) return how;
  a.port = *p;
  // "8080" and ":8080" both come to the loopback address. "[]:8080" keeps its empty host, which
  // inet_pton then refuses.
  a.host = host.empty() && !a.v6 ? "127.0.0.1" : std::string(host);
  unsigned char scratch[sizeof(in6_addr)];
  if (::inet_pton(a.v6 ? AF_INET6 : AF_INET, a.host.c_str(), scratch) != 1) return how;
  return a;
}

std::string addressText(const ListenAddress& a) {
  return (a.v6 ? "[" + a.host + "]" : a.host) + ":" + std::to_string(a.port);
}

namespace {

// A numeric address in the one form inet_ntop gives it (an IPv4 address
// mapped into IPv6 as the IPv4 one), or "" when `text` is none.
std::string numericAddress(const std::string& text) {
  unsigned char bytes[sizeof(in6_addr)];
  char out[INET6_ADDRSTRLEN] = "";
  if (::inet_pton(AF_INET, text.c_str(), bytes) == 1) return ::inet_ntop(AF_INET, bytes, out, sizeof out) ? out : "";
  if (::inet_pton(AF_INET6, text.c_str(), bytes) != 1) return {};
  const auto* a = reinterpret_cast<const in6_addr*>(bytes);
  if (IN6_IS_ADDR_V4MAPPED(a)) return ::inet_ntop(AF_INET, bytes + 12, out, sizeof out) ? out : "";
  return ::inet_ntop(AF_INET6, bytes, out, sizeof out) ? out : "";
}

std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

std::optional<std::string> hostName(std::string_view text) {
  std::string t(text);
  if (t.size() > 2 && t.front() == '[' && t.back() == ']') t = t.substr(1, t.size() - 2);
  // Numeric forms are tried first because the colons of IPv6 would fail the letter test below.
  if (const std::string a = numericAddress(t); !a.empty()) return a;
  if (t.empty() || t.size() > 253 || t.front() == '.' || t.front() == '-' || t.find("..") != std::string::npos) {
    return std::nullopt;
  }
  const bool letters = std::all_of(t.begin(), t.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
  });
  if (!letters) return std::nullopt;
  return lowered(t);
}

bool hostAllowed(std::string_view host, std::string_view local, const std::vector<std::string>& names) {
  if (host.empty()) return true;
  std::string_view name = host;
  if (name.front() == '[') {
    const auto close = name.find(']');
    if (close == std::string_view::npos) return false;
    if (close + 1 < name.size() && (name[close + 1] != ':' || !portOf(name.substr(close + 2)))) return false;
    // The brackets stay on the name, which exempts it from the bare IPv6 test below; hostName
    // takes them off.
    name = name.substr(0, close + 1);
  } else if (const auto colon = name.find(':'); colon != std::string_view::npos) {
    if (!portOf(name.substr(colon + 1))) return false;
    name = name.substr(0, colon);
  }
  // A bare IPv6 address has no place in a Host: its colons would be a port's.
  if (name.size() > 2 && name.front() != '[' && name.find(':') != std::string_view::npos) return false;
  const auto given = hostName(name);
  if (!given) return false;
  // Both sides are in numericAddress's form, so a connection reported as IPv4 mapped into IPv6
  // still matches a plain IPv4 Host.
  if (*given == "localhost" || (!local.empty() && *given == numericAddress(std::string(local)))) return true;
  return std::find(names.begin(), names.end(), *given) != names.end();
}

bool isAnyAddress(const ListenAddress& a) { return numericAddress(a.host) == (a.v6 ? "::" : "0.0.0.0"); }

RouteChoice routeOf(std::string_view method, std::string_view path) {
  static constexpr struct {
    const char* path;
    Route route;
  } kSite[] = {
      {"/", Route::Page},           {"/cwstation.js", Route::Script}, {"/cwstation.css", Route::Style},
      {"/status.json", Route::Status}, {"/events", Route::Events},     {"/metrics", Route::Metrics},
      {"/transmitter/inhibit", Route::Inhibit}, {"/transmitter/release", Route::Release},
      {"/healthz", Route::Health},
      {"/listen", Route::Listen}, {"/listen/why", Route::ListenWhy},
      {"/listen.js", Route::ListenScript}, {"/listen.css", Route::ListenStyle},
  };
  // Paths must match exactly, so the query has to be cut off beforehand: "/listen?id=1" would give
  // 404. A known path with a wrong method ends the search with 405.
  for (const auto& entry : kSite) {
    if (path != entry.path) continue;
    if (isControl(entry.route)) {
      if (method == "POST") return {entry.route, 200, ""};
      return {std::nullopt, 405, "POST"};
    }
    if (method == "GET" || method == "HEAD") return {entry.route, 200, ""};
    return {std::nullopt, 405, "GET, HEAD"};
  }
  return {std::nullopt, 404, ""};
}

std::optional<std::string_view> bearerToken(std::string_view authorization) {
  constexpr std::string_view scheme = "bearer";
  // The length test comes first, so that the character after the scheme exists when it is read.
  if (authorization.size() <= scheme.size() || !sameText(authorization.substr(0, scheme.size()), scheme) ||
      authorization[scheme.size()] != ' ') {
    return std::nullopt;
  }
  std::string_view token = authorization.substr(scheme.size());
  while (!token.empty() && token.front() == ' ') token.remove_prefix(1);
  while (!token.empty() && token.back() == ' ') token.remove_suffix(1);
  if (token.empty()) return std::nullopt;
  // The result is a view into the header's text and must not outlive it.
  return token;
}

bool tokensEqual(std::string_view expected, std::string_view given) {
  // Every byte of the expected token is compared, whatever the given one
  // holds: the time tells nothing of how much of it was right.
  std::size_t differ = expected.size() ^ given.size();
  // At least 1, so that the remainder below never divides by zero. A shorter token is read round
  // again: "ab" against "abcd" compares a, b, a, b, and the differing sizes have already set
  // differ.
  const std::size_t n = given.empty() ? 1 : given.size();
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const unsigned char g = given.empty() ? 0 : static_cast<unsigned char>(given[i % n]);
    differ |= static_cast<unsigned char>(expected[i]) ^ g;
  }
  // An empty expected token matches nothing, not even an empty given one.
  return expected.size() > 0 && differ == 0;
}

int controlRefusal(std::string_view token, const ControlHeaders& h) {
  if (token.empty()) return 403;
  // A page of another site cannot throw the switch, whatever it holds: a
  // browser names the origin of every POST it sends.
  if (!h.fetchSite.empty() && h.fetchSite != "same-origin" && h.fetchSite != "none") return 403;
  if (!h.origin.empty()) {
    const auto scheme = h.origin.find("://");
    // What follows "://" is compared with the whole Host, port included, so another port on the
    // same host counts as another origin. An origin of "null" has no "://" and is refused.
    if (scheme == std::string_view::npos || h.host.empty() || !sameText(h.origin.substr(scheme + 3), h.host)) {
      return 403;
    }
  }
  const auto given = bearerToken(h.authorization);
  if (!given || !tokensEqual(token, *given)) return 401;
  return 0;
}

TokenRead readTokenFile(const std::string& path) {
  const std::string name = "--http-token-file " + path + ": ";
  SecretRead read = readSecretFile("--http-token-file", path, kLongestToken);
  if (!read.problem.empty()) return {{}, read.problem};
  std::string token = std::move(read.text);
  if (token.size() < kShortestToken || token.size() > kLongestToken) {
    return {{}, name + "the token (its first line) must have " + std::to_string(kShortestToken) + " to " +
                    std::to_string(kLongestToken) + " characters"};
  }
  // Bytes above ASCII are refused whether char is signed or not: they are either negative, so
  // below the blank, or above '~'.
  if (std::any_of(token.begin(), token.end(), [](char c) { return c <= ' ' || c > '~'; })) {
    return {{}, name + "the token may hold only visible ASCII characters, no blanks"};
  }
  return {token, {}};
}

}  // namespace cw
