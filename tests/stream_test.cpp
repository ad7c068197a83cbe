// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/stream/icecast_source.h"
#include "platform/stream/mp3_encoder.h"
#include "platform/stream/stream_encoder.h"
#include "platform/stream/stream_fanout.h"
#include "platform/stream/stream_format.h"
#include "platform/web/listen_render.h"

namespace cw {
namespace {

using namespace std::chrono_literals;

// Checks the path from keyed tones to listeners: encoding tones as MP3, sharing the bytes among
// bounded listeners, naming an Icecast target, and rendering the listen page. The fan-out tests
// use small limits and bytes that count upwards, so a byte's value shows its place in the stream.
// The encoder tests with a thread wait in real time before they read its sample count. URL parsing
// and page rendering are tested as plain input and output.
std::vector<std::uint8_t> bytes(std::size_t n, std::uint8_t first = 0) {
  std::vector<std::uint8_t> b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(first + i);
  return b;
}

// Small enough to work out by hand: two listeners, at most 100 bytes waiting for each, and a burst
// of 30 bytes in frames of 10.
FanoutLimits limits() {
  FanoutLimits l;
  l.listeners = 2;
  l.queueBytes = 100;
  l.burstBytes = 30;
  l.frameBytes = 10;
  return l;
}

TEST(StreamFanout, ANewListenerStartsABurstBackAtAFrame) {
  StreamFanout f(limits());
  f.write(bytes(55));
  auto c = f.join("a");
  ASSERT_TRUE(c);
  std::uint8_t out[100];
  // 30 back from 55 is 25; the next frame starts at 30.
  ASSERT_EQ(f.read(*c, out, 0ms), 25);
  // bytes() starts at 0, so the value 30 is also the position, and positions 30 to 54 make up the
  // 25 bytes read.
  EXPECT_EQ(out[0], 30);
  EXPECT_EQ(f.read(*c, out, 0ms), 0);
  f.leave(*c);
}

TEST(StreamFanout, MoreThanTheBoundAreRefusedAndALeaverMakesRoom) {
  StreamFanout f(limits());
  auto a = f.join(""), b = f.join("");
  EXPECT_TRUE(a && b);
  EXPECT_FALSE(f.join(""));
  f.leave(*a);
  EXPECT_TRUE(f.join(""));
  // Only the third join counts as refused; the one after leave() took the freed place.
  EXPECT_EQ(f.stats().refused, 1u);
}

TEST(StreamFanout, OneThatFallsBehindIsDroppedAndToldWhyTheOthersGoOn) {
  StreamFanout f(limits());
  auto slow = f.join("slow"), fast = f.join("fast");
  std::uint8_t out[200];
  // fast empties its queue after each write and never has more than 40 bytes waiting. slow reads
  // nothing, so the third write brings it to 120, past the bound of 100.
  for (int k = 0; k < 5; ++k) {
    f.write(bytes(40));
    ASSERT_EQ(f.read(*fast, out, 0ms), 40);
  }
  EXPECT_EQ(f.read(*slow, out, 0ms), StreamFanout::kDropped);
  EXPECT_NE(f.whyDropped("slow").find("fell"), std::string::npos);
  EXPECT_EQ(f.whyDropped("fast"), "");
  EXPECT_EQ(f.stats().dropped, 1u);
  // A dropped listener gives up its place without calling leave(), so only fast is still counted.
  EXPECT_EQ(f.stats().listeners, 1u);
  f.end();
  EXPECT_EQ(f.read(*fast, out, 0ms), StreamFanout::kEnd);
}

TEST(StreamFanout, AReaderWaitsOnlyAsLongAsItIsTold) {
  StreamFanout f(limits());
  auto c = f.join("");
  std::uint8_t out[10];
  const auto t0 = std::chrono::steady_clock::now();
  // Nothing was written, so the read gives 0 bytes, and it must not do so before the 20 ms are
  // over.
  EXPECT_EQ(f.read(*c, out, 20ms), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - t0, 20ms);
}

TEST(Mp3Encoder, FramesOfOneLengthWithoutTags) {
  Mp3Encoder e;
  std::vector<std::int16_t> pcm(kStreamRate * 2);
  for (std::size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<std::int16_t>((i / 12) % 2 ? 8000 : -8000);
  std::vector<std::uint8_t> out;
  e.encode(pcm, out);
  // Makes sure the loop below has at least ten whole frames to look at.
  ASSERT_GT(out.size(), 10 * kStreamFrameBytes);
  // Stepping by one fixed length finds a header each time only if no tag comes first and no frame
  // is longer or shorter. The sync mark is eleven set bits: all of the first byte and the top
  // three of the second. A partial frame at the end is left out.
  for (std::size_t at = 0; at + kStreamFrameBytes <= out.size(); at += kStreamFrameBytes) {
    ASSERT_EQ(out[at], 0xFF) << "no frame header at " << at;
    ASSERT_EQ(out[at + 1] & 0xE0, 0xE0) << "no frame header at " << at;
  }
}

// What the encoder has rendered, once its thread has looked (it looks every 40 ms).
std::uint64_t encodedAfterALook(StreamEncoder& e) {
  // 150 ms leaves room for three looks 40 ms apart.
  std::this_thread::sleep_for(150ms);
  return e.stats().samples;
}

TEST(StreamEncoder, ATonePastWhatIsFinalWaitsOnlySilenceGoesOn) {
  StreamTaps taps;
  std::atomic<std::size_t> got{0};
  taps.bytes.push_back([&](std::span<const std::uint8_t> b) { got += b.size(); });
  StreamEncoder e({48000, 0.0, 1.0, Waveform::Square}, taps);
  const Periods toneAt = periodsOfSeconds(10);  // far ahead of real time
  e.play({toneAt, 1000, 1000});
  e.settle(periodsOfSeconds(0.5));
  e.heard(periodsOfSeconds(0.5));
  const std::uint64_t n = encodedAfterALook(e);
  // Silence up to real time past what was heard, never into the tone.
  EXPECT_GE(n, sampleAt(periodsOfSeconds(0.5), kStreamRate));
  EXPECT_LT(n, sampleAt(toneAt, kStreamRate));
  // Half a second was heard and the wait adds about 0.15, so 1.5 seconds leaves slack for a slow
  // machine while still catching an encoder that runs ahead.
  EXPECT_LT(n, sampleAt(periodsOfSeconds(1.5), kStreamRate));
}

TEST(StreamEncoder, ACutToneIsEncodedAsCutAndTheEndIsFinal) {
  StreamTaps taps;
  // Atomic, so the callback may set it on the encoder's thread while the test reads it here.
  std::atomic<bool> ended{false};
  taps.ended = [&] { ended = true; };
  StreamEncoder e({48000, 0.0, 1.0, Waveform::Square}, taps);
  e.play({100, 2000, 1000});
  e.settle(50);
  // The cut at 600 lies past the settled 50 and inside the tone that starts at 100.
  e.cut(600);
  e.finish(700);
  std::this_thread::sleep_for(150ms);
  EXPECT_TRUE(ended);
  // The count must reach 700 exactly: the silence after the cut is encoded too, and nothing of the
  // tone's first length beyond the end.
  EXPECT_EQ(e.stats().samples, sampleAt(700, kStreamRate));
}

TEST(IcecastUrl, TheFormsTakenAndRefused) {
  struct Case {
    const char* url;
    bool ok;
    const char* host;
    int port;
    const char* mount;
  } cases[] = {
      {"http://127.0.0.1:8000/cw", true, "127.0.0.1", 8000, "/cw"},
      {"http://radio.example.org/club/cw", true, "radio.example.org", 8000, "/club/cw"},
      {"http://[::1]:8010/cw", true, "::1", 8010, "/cw"},
      {"https://radio.example.org/cw", false, "", 0, ""},
      {"http://radio.example.org:8000", false, "", 0, ""},
      {"http://radio.example.org:8000/", false, "", 0, ""},
      {"http://source:pw@radio.example.org/cw", false, "", 0, ""},
      {"http://radio.example.org:99999/cw", false, "", 0, ""},
      {"http://:8000/cw", false, "", 0, ""},
      {"http://radio.example.org/c w", false, "", 0, ""},
      {"http://radio.example.org/cw?x=1", false, "", 0, ""},
  };
  for (const auto& c : cases) {
    const auto r = parseIcecastUrl(c.url);
    ASSERT_EQ(std::holds_alternative<IcecastTarget>(r), c.ok) << c.url;
    // A refused URL holds the variant's other alternative, and std::get would throw on it.
    if (!c.ok) continue;
    const auto& t = std::get<IcecastTarget>(r);
    EXPECT_EQ(t.host, c.host) << c.url;
    EXPECT_EQ(t.port, c.port) << c.url;
    EXPECT_EQ(t.mount, c.mount) << c.url;
  }
  // The host is kept without brackets, so they have to be put back for an IPv6 address, or its
  // colons would run into the port.
  EXPECT_EQ(icecastUrlText({"::1", 8010, "/cw"}), "http://[::1]:8010/cw");
}

TEST(ListenPage, ThePlayButtonOnlyWithAStreamAndWhyItIsSilent) {
  WebFacts f;
  EXPECT_EQ(listenBlockHtml(f).find("listen-play"), std::string::npos);
  EXPECT_NE(listenBlockHtml(f).find("practice-toggle"), std::string::npos);  // practice works with a receiver
  f.stream.listen = true;
  f.stream.listenersMax = 8;
  const std::string open = listenBlockHtml(f);
  EXPECT_NE(open.find("listen-play"), std::string::npos);
  EXPECT_NE(open.find("of 8 listeners"), std::string::npos);
  EXPECT_EQ(silenceReason(f), "");
  // The same reason must reach both the page and the JSON, while listening itself stays enabled.
  f.inhibited = true;
  EXPECT_NE(listenBlockHtml(f).find("The transmitter is inhibited: the stream is silent"), std::string::npos);
  EXPECT_NE(streamJson(f).find("\"silent\":\"The transmitter is inhibited"), std::string::npos);
  // The mount holds markup characters to show that the URL is escaped before it goes into the
  // page. Having a target is not being connected, so the metric stays 0.
  f.stream.icecast = "http://radio.example.org:8000/c<w>";
  EXPECT_NE(listenBlockHtml(f).find("http://radio.example.org:8000/c&lt;w&gt;"), std::string::npos);
  EXPECT_NE(streamMetrics(f).find("cwstation_icecast_up 0"), std::string::npos);
}

}  // namespace
}  // namespace cw
