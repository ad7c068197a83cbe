// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A recording whose file stopped taking bytes in mid-write (a full disk, the
// file-size limit) made whole up to its last complete frame, for the types
// whose encoders leave it otherwise: a FLAC file's encoder never gets to write
// its stream info (the header counts no samples) and leaves half a frame, at
// which a decoder loses sync; an MP3 file ends in half a frame, and its info
// frame counts all that was encoded, not what the file holds; an OGG file ends
// in half a page, so that its length cannot be found from its end. A WAV file
// closes whole by itself.
#include <string>

namespace cw {

// FLAC: the file is cut after its last complete frame (each frame found by
// its header's checksum and number, the last one checked by its own), and the
// stream info counts the samples of the frames left, their MD5 signature
// unknown. False when the file is no FLAC stream this can read.
bool repairCutFlac(const std::string& path);

// MP3: the file is cut after its last whole frame, and a Xing or Info frame at
// its start counts the frames and bytes left, its seek table spread over
// them, and its LAME tag's checksum made right again. False when the file
// holds no MPEG audio frame this can read.
bool repairCutMp3(const std::string& path);

// OGG: the file is cut after its last whole page, whose position then gives
// the stream's length. False when it does not begin with a page.
bool repairCutOgg(const std::string& path);

}  // namespace cw
