// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/json_text.h"
#include "platform/web/web_access.h"
#include "platform/web/web_render.h"

namespace cw {
namespace {

// Checks the web server's access rules and rendering by calling plain functions, with no socket
// and no running station. Access is tested through tables of accepted and refused input: listen
// addresses, routes, tokens and the headers that come with a switch request. Several rendering
// tests share one set of facts full of characters that JSON, HTML and the metrics format must
// escape. They pair it with a PageExtras that carries the clock, so uptimes and ages come out as
// fixed numbers. The token file test works on a real file in a temporary directory.
TEST(WebAccess, ListenAddresses) {
  struct Case {
    const char* text;
    const char* host;  // nullptr: refused
    int port;
    bool v6;
  };
  const Case cases[] = {
      {"8080", "127.0.0.1", 8080, false},     {"0.0.0.0:80", "0.0.0.0", 80, false},
      {"192.168.1.5:65535", "192.168.1.5", 65535, false}, {"[::1]:8080", "::1", 8080, true},
      {"[::]:1", "::", 1, true},              {"0", nullptr, 0, false},
      {"65536", nullptr, 0, false},           {"", nullptr, 0, false},
      {"localhost:8080", nullptr, 0, false},  {"1.2.3.4:", nullptr, 0, false},
      {"1.2.3.4:80x", nullptr, 0, false},     {"[::1]8080", nullptr, 0, false},
      {"::1:8080", nullptr, 0, false},        {"300.1.1.1:80", nullptr, 0, false},
      {"+80", nullptr, 0, false},             {"[::1:80", nullptr, 0, false},
  };
  for (const auto& c : cases) {
    const auto a = parseListenAddress(c.text);
    if (!c.host) {
      // A refusal comes back as the string alternative of the variant.
      EXPECT_TRUE(std::holds_alternative<std::string>(a)) << c.text;
      continue;
    }
    // ASSERT, because std::get would throw on the other alternative.
    ASSERT_TRUE(std::holds_alternative<ListenAddress>(a)) << c.text;
    const auto& l = std::get<ListenAddress>(a);
    EXPECT_EQ(l.host, c.host) << c.text;
    EXPECT_EQ(l.port, c.port) << c.text;
    EXPECT_EQ(l.v6, c.v6) << c.text;
  }
  // The brackets come back in the text form, without which the port would run into the address.
  EXPECT_EQ(addressText(std::get<ListenAddress>(parseListenAddress("[::1]:81"))), "[::1]:81");
}

TEST(WebAccess, Routes) {
  struct Case {
    const char* method;
    const char* path;
    int status;
    std::string allow;
  };
  // A known path asked with the wrong method gives 405 and lists in allow what it takes; an
  // unknown path gives 404 and leaves allow empty. Paths match exactly, so a trailing slash, other
  // case or a ".." step finds nothing.
  const Case cases[] = {
      {"GET", "/", 200, ""},          {"HEAD", "/status.json", 200, ""}, {"GET", "/events", 200, ""},
      {"GET", "/metrics", 200, ""},   {"POST", "/transmitter/inhibit", 200, ""},
      {"POST", "/transmitter/release", 200, ""},
      {"GET", "/transmitter/inhibit", 405, "POST"},  {"OPTIONS", "/transmitter/inhibit", 405, "POST"},
      {"POST", "/", 405, "GET, HEAD"}, {"DELETE", "/metrics", 405, "GET, HEAD"},
      {"GET", "/../etc/passwd", 404, ""}, {"GET", "/status.json/", 404, ""}, {"GET", "/STATUS.JSON", 404, ""},
      {"GET", "", 404, ""},           {"GET", "/transmitter", 404, ""},
  };
  for (const auto& c : cases) {
    const RouteChoice r = routeOf(c.method, c.path);
    EXPECT_EQ(r.status, c.status) << c.method << " " << c.path;
    // The route is set with status 200 alone, so a caller has to look at the status before it uses
    // the route.
    EXPECT_EQ(r.route.has_value(), c.status == 200) << c.method << " " << c.path;
    EXPECT_EQ(r.allow, c.allow) << c.method << " " << c.path;
  }
}

TEST(WebAccess, TheTokenOfTheHeaderAndItsComparison) {
  EXPECT_EQ(bearerToken("Bearer abc"), "abc");
  // The scheme's name matches in any case, and blanks around the token are dropped.
  EXPECT_EQ(bearerToken("bearer   abc  "), "abc");
  EXPECT_EQ(bearerToken("BEARER abc"), "abc");
  // The scheme alone is no token, with or without blanks after it, and "Bearerabc" fails for want
  // of a blank between the two.
  for (const char* bad : {"", "Bearer", "Bearer ", "Bearer    ", "Basic abc", "Bearerabc", "Token abc"}) {
    EXPECT_FALSE(bearerToken(bad)) << bad;
  }
  const std::string token = "0123456789abcdef";
  EXPECT_TRUE(tokensEqual(token, token));
  // Near misses: one character short, the last one differing only in case, one character too many.
  for (const std::string other : {"", "0123456789abcde", "0123456789abcdeF", "0123456789abcdef0", "x"}) {
    EXPECT_FALSE(tokensEqual(token, other)) << other;
  }
  EXPECT_FALSE(tokensEqual("", ""));  // no token: nothing matches it
}

TEST(WebAccess, WhoMayThrowTheSwitch) {
  const std::string token = "0123456789abcdef";
  const std::string good = "Bearer " + token;
  struct Case {
    std::string token, authorization, origin, host, site;
    // The HTTP status to refuse with, or 0 to let the request through.
    int refusal;
  };
  const Case cases[] = {
      {token, good, "", "127.0.0.1:8080", "", 0},
      {token, good, "http://127.0.0.1:8080", "127.0.0.1:8080", "same-origin", 0},
      {token, good, "", "", "none", 0},
      {"", good, "", "127.0.0.1:8080", "", 403},  // no token configured: no control at all
      {token, "", "", "127.0.0.1:8080", "", 401},
      {token, "Bearer 0123456789abcdeX", "", "127.0.0.1:8080", "", 401},
      {token, "Basic " + token, "", "127.0.0.1:8080", "", 401},
      {token, good, "http://evil.example", "127.0.0.1:8080", "", 403},
      {token, good, "null", "127.0.0.1:8080", "", 403},
      {token, good, "", "127.0.0.1:8080", "cross-site", 403},
      {token, good, "", "127.0.0.1:8080", "same-site", 403},
  };
  for (const auto& c : cases) {
    // Filled by position: authorization, origin, host, site. All four are strings, so a swapped
    // pair would still compile.
    const ControlHeaders h{c.authorization, c.origin, c.host, c.site};
    EXPECT_EQ(controlRefusal(c.token, h), c.refusal) << c.authorization << " " << c.origin << " " << c.site;
  }
}

// A token file in a fresh directory of its own, both removed when the test ends.
struct TokenFile {
  // Must be declared before path, which is built from it: members are initialised in order of
  // declaration. mkdtemp writes the final name into its argument, hence the writable array.
  std::string dir = [] {
    char name[] = "/tmp/cwstation-token.XXXXXX";
    return std::string(::mkdtemp(name));
  }();
  std::string path = dir + "/token";
  ~TokenFile() {
    // The file goes first, since rmdir removes only an empty directory.
    std::remove(path.c_str());
    ::rmdir(dir.c_str());
  }
  void write(const std::string& text, mode_t mode) {
    // The temporary stream closes at the end of this statement, so the text is on file before the
    // mode changes. The mode is set by chmod each time because truncating an existing file keeps
    // its old one, and the umask could narrow a new one.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    ::chmod(path.c_str(), mode);
  }
};

TEST(WebAccess, TheTokenFile) {
  TokenFile f;
  // Only the first line counts, without its trailing blanks. What remains is 16 characters, the
  // shortest length accepted.
  f.write("0123456789abcdef  \nsecond line\n", 0600);
  auto r = readTokenFile(f.path);
  EXPECT_EQ(r.problem, "");
  EXPECT_EQ(r.token, "0123456789abcdef");
  struct Case {
    std::string text;
    mode_t mode;
    const char* said;
  };
  // The first three hold a good token, so the mode alone refuses them; 0602 shows that write
  // permission for others is enough. The 513 characters are one past the upper bound.
  const Case cases[] = {
      {"0123456789abcdef\n", 0644, "group or others"}, {"0123456789abcdef\n", 0640, "group or others"},
      {"0123456789abcdef\n", 0602, "group or others"}, {"short\n", 0600, "16 to 512"},
      {"", 0600, "16 to 512"},                         {std::string(513, 'a'), 0600, "16 to 512"},
      {"0123456789 abcdef\n", 0600, "no blanks"},      {"0123456789abcdef\x01\n", 0600, "visible ASCII"},
  };
  for (const auto& c : cases) {
    f.write(c.text, c.mode);
    r = readTokenFile(f.path);
    EXPECT_NE(r.problem.find(c.said), std::string::npos) << r.problem;
    // A refused file yields no token, so what was read cannot be used by mistake.
    EXPECT_EQ(r.token, "");
  }
  // mkdtemp creates the directory with mode 0700, so the complaint about group or others does not
  // come into play here.
  r = readTokenFile(f.dir);
  EXPECT_NE(r.problem.find("not a regular file"), std::string::npos) << r.problem;
  r = readTokenFile(f.dir + "/missing");
  EXPECT_NE(r.problem.find("No such file"), std::string::npos) << r.problem;
}

// Facts whose texts hold quotes, backslashes, markup, line ends and control codes. The expected
// strings of the tests below are spelled out from these values, so a change here has to be carried
// over there.
WebFacts hostileFacts() {
  WebFacts f;
  f.version = "1.0.0";
  f.beacon = true;
  f.state = "run mode";
  f.ptt = "keyed";
  f.device = "dev \"<b>\"\\";
  f.secondsToId = 12.4;
  f.burstsToId = 3;
  f.nextQso = "13 WPM QSO";
  f.burstsToQso = 7;
  f.onAirKind = "QSO13";
  f.onAirLabel = "13 WPM QSO";
  f.headline = "On the air <b>";
  f.tone = "keyed";
  // A row is its label, its id and its value. The JSON uses id and value under "texts"; the page
  // shows the label and puts the id on the cell.
  f.rows = {{"Sound", "device", f.device}, {"Next \"ID\"", "next-id", "in <about> 12 s"}};
  f.toneHz = 700;
  f.pcTiming = 50;
  f.startedAt = 1000;
  f.started = "2026-12-31T08:20:49+01:00";
  f.transmissions = {{"2026-12-31T08:21:00+01:00", "ID", "DE <script>alert(1)</script> & \"Q\"\n", true}};
  f.notices = {{"2026-12-31T08:21:01+01:00", "NOTICE", "line\r\nbreak\x01", false}};
  f.metrics = {{"cwstation_transmissions_total", "counter", "By kind.",
                {{{{"kind", "ID"}}, 2}, {{{"kind", "Q\"\\\n"}}, 0}}},
               {"cwstation_keyed_seconds_total", "counter", "Keyed.", {{{}, 61.25}}}};
  return f;
}

TEST(WebRender, TheFactsAsJson) {
  // Transcript, control, now, publishedAt. With startedAt 1000, now 1100 gives an uptime of 100 s;
  // facts 1 s old still count as stepping.
  PageExtras x{{"CQ \"DE\"", "K"}, true, 1100, 1099};
  const std::string j = statusJson(hostileFacts(), x);
  for (const char* part : {"\"state\":\"run mode\"", "\"device\":\"dev \\\"<b>\\\"\\\\\"", "\"secondsToId\":12.4",
                           "\"burstsToId\":3", "\"uptimeSeconds\":100", "\"control\":true",
                           "\"onAir\":{\"kind\":\"QSO13\",\"label\":\"13 WPM QSO\"",
                           "\"stepping\":true,\"steppedAt\":1099",
                           "\"texts\":{\"device\":\"dev \\\"<b>\\\"\\\\\",\"next-id\":\"in <about> 12 s\"}",
                           "\"text\":\"DE <script>alert(1)</script> & \\\"Q\\\"\\u000a\",\"cut\":true",
                           "\"text\":\"line\\u000d\\u000abreak\\u0001\"", "\"transcript\":[\"CQ \\\"DE\\\"\",\"K\"]"}) {
    EXPECT_NE(j.find(part), std::string::npos) << part << "\n" << j;
  }
  // One line: every control code escaped.
  EXPECT_EQ(j.find('\n'), j.size() - 1);
  // Counts that are not known yet must come out as null, since 0 would mean that the ID is due.
  WebFacts before;
  const std::string k = statusJson(before, {});
  EXPECT_NE(k.find("\"secondsToId\":null,\"burstsToId\":null"), std::string::npos) << k;
  // Facts older than the bound: the flow does not step.
  x.now = x.publishedAt + kFactsStaleSeconds + 1;
  EXPECT_NE(statusJson(hostileFacts(), x).find("\"stepping\":false"), std::string::npos);
}

// JSON is UTF-8: whatever bytes a text holds (an inhibit file's mark, a
// device's name), its string is valid UTF-8, UTF-8 text itself unchanged.
TEST(JsonText, EveryStringIsValidUtf8) {
  const struct {
    std::string text, json;
  } cases[] = {
      {"by \xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\xbb", "\"by \xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\xbb\""},
      {"\xff\xfe", "\"\\ufffd\\ufffd\""},                            // no UTF-8 at all
      {"a\xc3", "\"a\\ufffd\""},                                     // cut short
      {"\xc0\xaf", "\"\\ufffd\\ufffd\""},                            // overlong
      {"\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},                // a surrogate
      {"\xf4\x90\x80\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\""},     // past U+10FFFF
      {"\x80q\"\\\x1b", "\"\\ufffdq\\\"\\\\\\u001b\""},                // with the escapes of ASCII
  };
  for (const auto& c : cases) EXPECT_EQ(jsonString(c.text), c.json) << c.text;
}

TEST(WebRender, MetricsInThePrometheusTextFormat) {
  // The facts are 1100 - 1097.5 = 2.5 s old, and the uptime is 1100 - 1000 = 100 s.
  const std::string m = metricsText(hostileFacts(), {{}, false, 1100, 1097.5});
  for (const char* line : {"cwstation_transmissions_total{kind=\"ID\"} 2\n",
                           "cwstation_transmissions_total{kind=\"Q\\\"\\\\\\n\"} 0\n",
                           "cwstation_keyed_seconds_total 61.25\n", "cwstation_uptime_seconds 100\n",
                           "cwstation_facts_age_seconds 2.5\n"}) {
    EXPECT_NE(m.find(line), std::string::npos) << line << m;
  }
  // Every sample has its HELP and TYPE lines before it, once.
  std::istringstream in(m);
  // The family named by the latest TYPE line, to which the samples after it must belong.
  std::string l, typed;
  std::set<std::string> families;
  while (std::getline(in, l)) {
    if (l.rfind("# HELP ", 0) == 0) {
      // The name lies between the 7 characters of "# HELP " and the next blank. insert reports
      // false for a family already seen, which catches a second HELP line.
      EXPECT_TRUE(families.insert(l.substr(7, l.find(' ', 7) - 7)).second) << l;
    }
    if (l.rfind("# TYPE ", 0) == 0) typed = l.substr(7, l.find(' ', 7) - 7);
    if (l.empty() || l[0] == '#') continue;
    // A prefix test, because labels or the value follow the name on the same line.
    EXPECT_EQ(l.rfind(typed, 0), 0u) << l;
  }
}

TEST(WebRender, ThePageEscapesWhatTheStationSays) {
  const std::string page = pageHtml(hostileFacts(), {{"<i>x</i>"}, true, 1100, 1100});
  EXPECT_EQ(page.find("<script>alert"), std::string::npos);
  EXPECT_NE(page.find("DE &lt;script&gt;alert(1)&lt;/script&gt; &amp; &quot;Q&quot;"), std::string::npos);
  EXPECT_NE(page.find("&lt;i&gt;x&lt;/i&gt;"), std::string::npos);
  EXPECT_NE(page.find("<th>Next &quot;ID&quot;</th><td id=\"next-id\">in &lt;about&gt; 12 s</td>"), std::string::npos);
  EXPECT_NE(page.find("<p id=\"air\" class=\"air keyed\">On the air &lt;b&gt;</p>"), std::string::npos);
  // 100 s of uptime, from 1000 to 1100, written as hours, minutes and seconds.
  EXPECT_NE(page.find("0:01:40 since"), std::string::npos);
  EXPECT_NE(page.find("id=\"inhibit\""), std::string::npos);
  // Nothing from outside the program: every resource is the page's own.
  for (const char* outside : {"http://", "https://", "//cdn", "@import"}) {
    EXPECT_EQ(page.find(outside), std::string::npos) << outside;
    EXPECT_EQ(std::string(pageScript()).find(outside), std::string::npos) << outside;
    EXPECT_EQ(std::string(pageStyle()).find(outside), std::string::npos) << outside;
  }
  // No switch on the page without a token.
  EXPECT_EQ(pageHtml(hostileFacts(), {{}, false, 0, 0}).find("id=\"inhibit\""), std::string::npos);
  EXPECT_EQ(htmlText("<a href='x'>&\"</a>"), "&lt;a href=&#39;x&#39;&gt;&amp;&quot;&lt;/a&gt;");
}

// On a phone the switch must be at hand: before the facts, the transcript and
// the notices; the token kept only when asked for.
TEST(WebRender, TheSwitchComesBeforeTheFactsAndTheNotices) {
  const std::string page = pageHtml(hostileFacts(), {{}, true, 1100, 1100});
  // EXPECT, as gtest's ASSERT cannot be used in a function that returns a value. A missing element
  // is reported here, even where npos would satisfy the comparison.
  const auto at = [&](const char* what) {
    const auto n = page.find(what);
    EXPECT_NE(n, std::string::npos) << what;
    return n;
  };
  EXPECT_LT(at("id=\"air\""), at("id=\"inhibit\""));
  EXPECT_LT(at("id=\"release\""), at("id=\"facts\""));
  EXPECT_LT(at("id=\"release\""), at("id=\"notices\""));
  // The match runs from the type straight to the closing bracket, so a "checked" attribute would
  // break it: the box starts empty.
  EXPECT_NE(page.find("<input id=\"keep-token\" type=\"checkbox\"> keep on this device"), std::string::npos);
  const std::string script(pageScript());
  EXPECT_NE(script.find("localStorage"), std::string::npos);
}

// While the facts are fresh the banner is hidden; once the flow stops
// stepping, the page as served says so, and /healthz answers 503.
TEST(WebRender, StaleFactsAreSaidAndHealthFollowsThem) {
  WebFacts f = hostileFacts();
  PageExtras x{{}, false, 2000, 2000};
  EXPECT_NE(pageHtml(f, x).find("<p id=\"stale\" class=\"stale\" role=\"alert\" hidden></p>"), std::string::npos);
  Health h = health(f, x);
  EXPECT_EQ(h.status, 200u);
  // The health answer is plain text, so the headline keeps its <b> unescaped.
  EXPECT_EQ(h.text, "ok: On the air <b>\n");
  // A problem the station reports gives 503 even while the facts are fresh.
  f.problem = "no sound device since 08:21:00";
  h = health(f, x);
  EXPECT_EQ(h.status, 503u);
  EXPECT_EQ(h.text, "no sound device since 08:21:00\n");
  // The problem is still set, but staleness is said first: facts this old no longer tell whether
  // it lasts.
  x.now = x.publishedAt + kFactsStaleSeconds + 7;
  h = health(f, x);
  EXPECT_EQ(h.status, 503u);
  EXPECT_EQ(h.text.rfind("the station has not stepped since ", 0), 0u) << h.text;
  // The age is kFactsStaleSeconds + 7, so 12 s holds for a bound of 5 s; a new bound needs a new
  // number here.
  EXPECT_NE(h.text.find("(12 s)"), std::string::npos) << h.text;
  const std::string page = pageHtml(f, x);
  EXPECT_NE(page.find(">no answer from the station since "), std::string::npos);
  EXPECT_EQ(page.find("role=\"alert\" hidden"), std::string::npos);
}

TEST(WebRender, EventFrames) {
  // An echo is raw text and gets wrapped as JSON. Its line end must be escaped, because a real one
  // would end the data line, and a blank line ends the event.
  EXPECT_EQ(eventFrame({WebEvent::Kind::Echo, "A\n\"B"}, 7), "event: echo\nid: 7\ndata: {\"text\":\"A\\u000a\\\"B\"}\n\n");
  // A record already is JSON and goes out as it stands; wrapping it again would turn the object
  // into a string.
  EXPECT_EQ(eventFrame({WebEvent::Kind::Record, "{\"kind\":\"ID\"}"}, 8),
            "event: record\nid: 8\ndata: {\"kind\":\"ID\"}\n\n");
}

}  // namespace
}  // namespace cw
