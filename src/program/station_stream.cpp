// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/station_stream.h"

#include <algorithm>

#include "platform/files/secret_file.h"
#include "platform/stream/stream_format.h"
#include "platform/terminal/cp437.h"
#include "program/machine.h"
#include "station/qso.h"
#include "station/station_id.h"
#include "station/station.h"

namespace cw {

namespace {

// How far a listener of /listen may fall behind before it is dropped, and how
// much of the past a new one is given at once to fill its player.
constexpr double kListenerQueueSeconds = 6;
constexpr double kJoinBurstSeconds = 1;
// The longest source password taken.
constexpr std::size_t kLongestPassword = 255;

// What the output has played, and whether the transmitter's switch holds it
// silent: the one place the stream reads the sound path's facts.
struct HeardNow {
  Periods heard = 0;
  bool inhibited = false;
};
HeardNow heardNow(Platform& p) { return {cutMoment(p), p.sound.ptt.inhibited}; }

// What is on the air, as the stream's title says it.
std::string titleOf(const StationStream& s, const Station& st, bool inhibited) {
  if (inhibited) return "transmitter inhibited";
  if (s.onAirKind == kIdLogKind) return utf8OfCp437(st.run.idText);
  if (s.onAirKind == kQsoGroupB.logKind) return kQsoGroupB.header;
  if (s.onAirKind == kQsoGroupC.logKind) return kQsoGroupC.header;
  return st.records.transcribing ? "band noise" : "cwstation";
}

}  // namespace

std::string readIcecastPassword(Options& o) {
  SecretRead read = readSecretFile("--icecast-password-file", o.icecastPasswordFile, kLongestPassword);
  if (!read.problem.empty()) return read.problem;
  const std::string name = "--icecast-password-file " + o.icecastPasswordFile + ": ";
  if (read.text.empty() || read.text.size() > kLongestPassword) {
    return name + "the password (its first line) must have 1 to " + std::to_string(kLongestPassword) + " characters";
  }
  if (std::any_of(read.text.begin(), read.text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; })) {
    return name + "the password may hold no control characters";
  }
  o.icecastPassword = std::move(read.text);
  return {};
}

StationStream::StationStream(const Options& o) {
  if (o.listen) {
    FanoutLimits l;
    l.listeners = o.listenMax;
    l.queueBytes = static_cast<std::size_t>(kListenerQueueSeconds * kStreamBytesPerSecond);
    l.burstBytes = static_cast<std::size_t>(kJoinBurstSeconds * kStreamBytesPerSecond);
    l.frameBytes = kStreamFrameBytes;
    fanout.emplace(l);
  }
  if (o.icecast) {
    IcecastSettings s;
    s.target = *o.icecast;
    s.password = o.icecastPassword;
    icecast = std::make_unique<IcecastSource>(s);
    icecastUrl = icecastUrlText(*o.icecast);
  }
}

void StationStream::facts(StationFacts& f) const {
  f.stream.listen = fanout.has_value();
  if (fanout) {
    const FanoutStats s = fanout->stats();
    f.stream.listeners = s.listeners;
    f.stream.listenersMax = fanout->limits().listeners;
    f.stream.listenersJoined = s.joined;
    f.stream.listenersRefused = s.refused;
    f.stream.listenersDropped = s.dropped;
    f.stream.bytesEncoded = s.bytesWritten;
    f.stream.bytesListened = s.bytesSent;
  }
  f.stream.title = title;
  if (encoder) f.stream.lagSeconds = encoder->stats().lagSeconds;
  if (icecast) {
    const IcecastStats s = icecast->stats();
    f.stream.icecast = icecastUrl;
    f.stream.icecastUp = s.connected;
    f.stream.icecastLosses = s.losses;
  }
}

void openStream(std::optional<StationStream>& stream, const Options& o) {
  if (o.listen || o.icecast) stream.emplace(o);
}

void attachStream(StationStream& s, Machine& m, Station& st, const Options& o) {
  StreamTaps taps;
  if (s.fanout) {
    taps.bytes.push_back([f = &*s.fanout](std::span<const std::uint8_t> b) { f->write(b); });
    taps.ended = [f = &*s.fanout] { f->end(); };
  }
  if (s.icecast) {
    taps.bytes.push_back([i = s.icecast.get()](std::span<const std::uint8_t> b) { i->send(b); });
    taps.titles.push_back([i = s.icecast.get()](const std::string& t) { i->title(t); });
  }
  s.encoder = std::make_unique<StreamEncoder>(RenderSettings{o.audio.rate, o.audio.edgeMs, o.audio.gain, o.audio.waveform},
                                              std::move(taps));
  Platform& p = m.platform;
  p.sound.outputs.push_back(s.encoder.get());
  m.wait.wakeOn(s.encoder->wakeFd());
  // The transmissions as they begin and end, for the title.
  st.records.began = [&s](const std::string& kind) { s.onAirKind = kind; };
  auto logged = std::move(st.records.log);
  st.records.log = [&s, logged = std::move(logged)](const LogRecord& r) {
    if (r.kind == s.onAirKind) s.onAirKind.clear();
    if (logged) logged(r);
  };
  auto watched = std::move(p.input.watch);
  p.input.watch = [&s, &m, &st, watched = std::move(watched)] {
    Platform& pl = m.platform;
    const HeardNow now = heardNow(pl);
    s.encoder->heard(now.heard);
    if (std::string t = titleOf(s, st, now.inhibited); t != s.title) {
      s.title = t;
      s.encoder->titleFromNext(std::move(t));
    }
    if (s.icecast) {
      for (auto& line : s.icecast->takeNotices()) postNotice(pl.ports.notices, std::move(line));
    }
    if (watched) watched();
  };
}

}  // namespace cw
