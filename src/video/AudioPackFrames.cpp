#include "video/AudioPackFrames.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "mpeg/AudioFrameHeader.h"
#include "mpeg/ProgramStream.h"
#include "platform/ByteWriter.h"

namespace plovdek::mux {

namespace {

constexpr size_t kHeaderBytes = std::max(kAc3HeaderBytes, kMpegAudioHeaderBytes);

// Linear PCM frames last 1/600 s; the format byte gives the quantization
// word length (bits 7-6: 16, 20 or 24 bits), the sampling frequency (bits
// 5-4: 48 or 96 kHz) and the channels less one (bits 2-0).
constexpr unsigned kLpcmFramesPerSecond = 600;
constexpr unsigned kLpcm96kHz = 1;

size_t LpcmFrameBytes(uint8_t format) {
  const unsigned bits = 16 + 4 * ((format >> 6) & 3);
  const unsigned rate = ((format >> 4) & 3) == kLpcm96kHz ? 96000 : 48000;
  const unsigned channels = (format & 7) + 1;
  return rate / kLpcmFramesPerSecond * channels * bits / 8;
}

// A pack of the stream with the pack after it, where a frame header that
// starts in its last bytes goes on.
struct Window {
  AudioPackCoding coding;
  std::span<const uint8_t> pack;
  PacketData data;
  std::span<const uint8_t> after;
};

// The stream's bytes from byte `at` of the pack, as many as a frame header
// takes: the pack's data, then the data of the pack after it.
std::span<const uint8_t> HeaderAt(const Window& w, size_t at,
                                  std::array<uint8_t, kHeaderBytes>& room) {
  const size_t own = std::min(kHeaderBytes, w.data.end - at);
  std::memcpy(room.data(), w.pack.data() + at, own);
  size_t more = 0;
  if (own < kHeaderBytes && !w.after.empty()) {
    const PacketData next = PacketDataOf(w.after, w.coding);
    more = std::min(kHeaderBytes - own, next.end - next.framesFrom);
    std::memcpy(room.data() + own, w.after.data() + next.framesFrom, more);
  }
  return {room.data(), own + more};
}

// The length of the frame whose header is at byte `at`: 0 when no usable
// header is there, kPastStreamEnd when the stream ends inside it.
size_t FrameLength(const Window& w, size_t at) {
  if (w.coding == AudioPackCoding::kLpcm) return LpcmFrameBytes(w.pack[w.data.start + kLpcmFormat]);
  std::array<uint8_t, kHeaderBytes> room{};
  const std::span<const uint8_t> header = HeaderAt(w, at, room);
  const bool ac3 = w.coding == AudioPackCoding::kAc3;
  if (header.size() < (ac3 ? kAc3HeaderBytes : kMpegAudioHeaderBytes))
    return w.after.empty() ? PackFrames::kPastStreamEnd : 0;
  const AudioFrameHeader h = ac3 ? ReadAc3FrameHeader(header) : ReadMpegAudioFrameHeader(header);
  return h.usable() ? h.length : 0;
}

// The first usable frame header after byte `at` and before the end of the
// data, else the end: where a stream whose frame lengths lead astray goes
// on, as the packetizer counted its frames.
size_t NextHeader(const Window& w, size_t at) {
  if (w.coding == AudioPackCoding::kLpcm) return w.data.end;
  for (size_t d = at + 1; d < w.data.end; ++d) {
    const size_t length = FrameLength(w, d);
    if (length != 0 && length != PackFrames::kPastStreamEnd) return d;
  }
  return w.data.end;
}

// Each frame from `at` on, by the frame lengths, while it starts in the pack
// and fewer than `most` are found; returns where the walk ends.
size_t Walk(const Window& w, size_t at, size_t most, PackFrames& frames) {
  while (at < w.data.end && frames.starts.size() < most) {
    const size_t length = FrameLength(w, at);
    if (length == 0) {  // an unusable header is no frame
      at = NextHeader(w, at);
      continue;
    }
    frames.starts.push_back(at);
    if (length == PackFrames::kPastStreamEnd) {
      frames.lastEnd = length;
      return w.data.end;
    }
    at += length;
    frames.lastEnd = at;
  }
  return at;
}

}  // namespace

PacketData PacketDataOf(std::span<const uint8_t> pack, AudioPackCoding coding) {
  const ByteReader r(pack);
  PacketData d;
  d.end = std::min(ps::kPackSize, ps::kPesLengthCountsFrom + r.Be16(ps::kPesPacketLength));
  d.start = std::min(d.end, ps::kPesOptionalFields + r.U8(ps::kPesHeaderDataLength));
  const size_t privateHeader = coding == AudioPackCoding::kAc3    ? kAc3PrivateHeaderBytes
                               : coding == AudioPackCoding::kLpcm ? kLpcmPrivateHeaderBytes
                                                                  : 0;
  d.framesFrom = std::min(d.end, d.start + privateHeader);
  return d;
}

AudioPackCoding AudioFrameLocator::CodingOf(std::span<const uint8_t> first) {
  if (IsStreamOfKind(ps::PacketStreamCode(first), ps::kMpegAudioStreamCode))
    return AudioPackCoding::kMpeg;
  const PacketData d = PacketDataOf(first, AudioPackCoding::kMpeg);
  const uint8_t subStream = d.start < d.end ? first[d.start + kSubStreamId] : 0;
  return IsStreamOfKind(subStream, ps::kAc3SubStream0) ? AudioPackCoding::kAc3
                                                       : AudioPackCoding::kLpcm;
}

void AudioFrameLocator::Begin(AudioPackCoding coding) {
  coding_ = coding;
  mpegCarry_ = 0;
}

void AudioFrameLocator::Locate(std::span<const uint8_t> pack, std::span<const uint8_t> after,
                               PackFrames& frames) {
  const Window w{coding_, pack, PacketDataOf(pack, coding_), after};
  frames.data = w.data;
  frames.starts.clear();
  frames.lastEnd = 0;
  if (coding_ == AudioPackCoding::kMpeg) {
    const size_t end = Walk(w, w.data.framesFrom + mpegCarry_, SIZE_MAX, frames);
    mpegCarry_ = end - w.data.end;
    return;
  }
  // The private header counts the frames that start in the packet and
  // points to the first (an offset from the pointer's last byte).
  if (w.data.framesFrom >= w.data.end) return;
  const ByteReader r(pack);
  const uint8_t count = r.U8(w.data.start + kNumberOfFrameHeaders);
  const uint16_t pointer = r.Be16(w.data.start + kFirstAccessUnitPointer);
  if (count == 0 || pointer == 0) return;
  Walk(w, w.data.start + kFirstAccessUnitPointer + 1 + pointer, count, frames);
}

}  // namespace plovdek::mux
