// SPDX-License-Identifier: GPL-3.0-or-later
#include "program/station_stream.h"

#include <algorithm>

#include "platform/files/secret_file.h"
#include "platform/stream/stream_format.h"
#include "platform/terminal/cp437.h"
#include "station/air_kind.h"

namespace cw {

namespace {

// How far a listener of /listen may fall behind before it is dropped, and how
// much of the past a new one is given at once to fill its player.
constexpr double kListenerQueueSeconds = 6;
constexpr double kJoinBurstSeconds = 1;
// The longest source password taken.
constexpr std::size_t kLongestPassword = 255;

}  // namespace

// Returns the problem as one line, or an empty string. The options' password is set only after
// every check has passed, so a refused file leaves it as it was.
std::string readIcecastPassword(Options& o) {
  SecretRead read = readSecretFile("--icecast-password-file", o.icecastPasswordFile, kLongestPassword);
  if (!read.problem.empty()) return read.problem;
  const std::string name = "--icecast-password-file " + o.icecastPasswordFile + ": ";
  // The length is counted in bytes: 128 two-byte UTF-8 letters make 256 and are refused.
  if (read.text.empty() || read.text.size() > kLongestPassword) {
    return name + "the password (its first line) must have 1 to " + std::to_string(kLongestPassword) + " characters";
  }
  // Without the cast, a platform whose char is signed would see UTF-8 bytes from 0x80 up as
  // negative, thus below 0x20, and refuse them as control characters.
  if (std::any_of(read.text.begin(), read.text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; })) {
    return name + "the password may hold no control characters";
  }
  o.icecastPassword = std::move(read.text);
  return {};
}

// Makes only the takers that the options ask for; the encoder waits for startEncoder. The Icecast
// password is copied from the options here, so it must have been read into them before.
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

// The first match wins: an inhibited transmitter hides whatever is on the air, then come the ID's
// own text and the QSO labels. Any other kind falls through to the last line, where run mode alone
// decides.
std::string streamTitleOf(const StationFacts& f, const std::string& idText) {
  if (f.machine.inhibited) return "transmitter inhibited";
  switch (f.onAir) {
    case AirKind::Id: return utf8OfCp437(idText);
    case AirKind::Qso13:
    case AirKind::Qso20: return labelOf(f.onAir);
    default: break;
  }
  return f.runMode ? labelOf(AirKind::Noise) : "cwstation";
}

void StationStream::facts(WebFacts& f) const {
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
  // There is no encoder before startEncoder; the caller's lag value then stays untouched.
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

// The taps keep plain pointers into this object, so it must stay where it is while the encoder
// lives. The encoder is declared after both takers and so is destroyed before them.
SoundOutput& StationStream::startEncoder(const RenderSettings& render) {
  StreamTaps taps;
  if (fanout) {
    taps.bytes.push_back([f = &*fanout](std::span<const std::uint8_t> b) { f->write(b); });
    taps.ended = [f = &*fanout] { f->end(); };
  }
  if (icecast) {
    taps.bytes.push_back([i = icecast.get()](std::span<const std::uint8_t> b) { i->send(b); });
    taps.titles.push_back([i = icecast.get()](const std::string& t) { i->title(t); });
  }
  encoder = std::make_unique<StreamEncoder>(render, std::move(taps));
  return *encoder;
}

// Needs startEncoder to have run, as the encoder is used unchecked.
void StationStream::step(Periods heard, const StationFacts& f, const std::string& idText, Notices& notices) {
  encoder->heard(heard);
  // Only a changed title is handed on. It is copied into the member first, because the call after
  // it moves the string away.
  if (std::string t = streamTitleOf(f, idText); t != title) {
    title = t;
    encoder->titleFromNext(std::move(t));
  }
  if (icecast) {
    for (auto& line : icecast->takeNotices()) postNotice(notices, std::move(line));
  }
}

}  // namespace cw
