#include "InputKind.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/PathProblem.h"

namespace plovdek::cli {

namespace {

// The bytes looked at: enough for the longest wrapper in front of an AC-3
// frame and for two transport packets.
constexpr size_t kLookBytes = 512;

// start_code_prefix (ISO/IEC 13818-1 2.5.3.4, 13818-2 6.2.1) and the codes
// that begin the streams told apart here.
constexpr uint8_t kPackStartCode = 0xBA;  // pack_start_code: a program stream
// AC-3 syncword 0x0B77 (ATSC A/52 5.4.1.1), behind a wrapper of at most this
// many bytes.
constexpr uint8_t kAc3Sync[] = {0x0B, 0x77};
constexpr size_t kMaxAc3Wrapper = 47;
// Transport stream sync_byte (ISO/IEC 13818-1 2.4.3.2) and packet length.
constexpr uint8_t kTransportSync = 0x47;
constexpr size_t kTransportPacket = 188;

bool Begins(std::string_view bytes, std::string_view with, size_t at = 0) {
  return bytes.size() >= at + with.size() && bytes.compare(at, with.size(), with) == 0;
}

// MPEG audio syncword: 11 bits set, and a layer other than the reserved 00
// (ISO/IEC 11172-3 2.4.1.3).
bool MpegAudioSync(std::string_view b) {
  if (b.size() < 2) return false;
  const auto first = static_cast<uint8_t>(b[0]), second = static_cast<uint8_t>(b[1]);
  return first == 0xFF && (second & 0xE0) == 0xE0 && (second & 0x06) != 0;
}

bool IsAudio(std::string_view b) {
  if (Begins(b, "RIFF") || Begins(b, "FORM") || Begins(b, "ID3")) return true;
  if (MpegAudioSync(b)) return true;
  const std::string_view sync(reinterpret_cast<const char*>(kAc3Sync), sizeof kAc3Sync);
  const size_t ac3 = b.find(sync);
  return ac3 != std::string_view::npos && ac3 <= kMaxAc3Wrapper;
}

// A start code after any zero bytes: an elementary stream of video (MPEG-1,
// MPEG-2, H.264 alike; the build names those it does not take), or a
// program stream, whose audio the build reads. A transport stream is video
// the build names.
InputKind StartCodeKind(std::string_view b) {
  if (b.size() > kTransportPacket && static_cast<uint8_t>(b[0]) == kTransportSync &&
      static_cast<uint8_t>(b[kTransportPacket]) == kTransportSync)
    return InputKind::kVideo;
  size_t zeros = 0;
  while (zeros < b.size() && b[zeros] == 0) ++zeros;
  if (zeros < 2 || zeros + 1 >= b.size() || b[zeros] != 1) return InputKind::kUnknown;
  return static_cast<uint8_t>(b[zeros + 1]) == kPackStartCode ? InputKind::kAudio
                                                              : InputKind::kVideo;
}

// The extensions of the subtitle files the build reads.
constexpr std::string_view kSubtitleExtensions[] = {".srt", ".ass", ".ssa", ".vtt", ".idx", ".sub"};

bool HasSubtitleExtension(const std::string& path) {
  const size_t dot = path.find_last_of("./");
  if (dot == std::string::npos || path[dot] != '.') return false;
  std::string extension = path.substr(dot);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return std::find(std::begin(kSubtitleExtensions), std::end(kSubtitleExtensions), extension) !=
         std::end(kSubtitleExtensions);
}

// A SubRip cue's start: its number on a line, then "hh:mm:ss,mmm -->".
bool StartsSubRip(std::string_view b) {
  size_t at = 0;
  while (at < b.size() && std::isdigit(static_cast<unsigned char>(b[at]))) ++at;
  if (at == 0) return false;
  if (Begins(b, "\r", at)) ++at;
  if (!Begins(b, "\n", at)) return false;
  const std::string_view time = b.substr(at + 1);
  return time.size() > 16 && time[2] == ':' && time[5] == ':' && time[8] == ',' &&
         time.find("-->") != std::string_view::npos;
}

// The words a text subtitle file begins with, after any UTF-8 byte order mark.
bool StartsSubtitleText(std::string_view b) {
  if (Begins(b, "\xEF\xBB\xBF")) b.remove_prefix(3);
  return Begins(b, "WEBVTT") || Begins(b, "[Script Info]") || Begins(b, "# VobSub index file") ||
         StartsSubRip(b);
}

}  // namespace

InputKind KindOfInput(const std::string& path, std::string& cause) {
  cause = PathProblem(path, PathUse::kReadFile);
  if (!cause.empty()) return InputKind::kUnreadable;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    cause = std::strerror(errno);
    return InputKind::kUnreadable;
  }
  std::array<char, kLookBytes> bytes{};
  const ssize_t got = ::read(fd, bytes.data(), bytes.size());
  ::close(fd);
  if (got < 0) {
    cause = std::strerror(errno);
    return InputKind::kUnreadable;
  }
  const std::string_view b(bytes.data(), static_cast<size_t>(got));
  if (HasSubtitleExtension(path) || StartsSubtitleText(b)) return InputKind::kSubtitle;
  const InputKind started = StartCodeKind(b);
  if (started != InputKind::kUnknown) return started;
  return IsAudio(b) ? InputKind::kAudio : InputKind::kUnknown;
}

}  // namespace plovdek::cli
