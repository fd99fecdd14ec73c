// Where the audio frames of the audio work file's packs lie, found by the
// frames' own lengths from a frame start the stream gives: in AC-3 and
// linear PCM packs the private header's number_of_frame_headers and
// first_access_unit_pointer; in MPEG audio, which has no such header, the
// end of the frame before, from the stream's first byte on (ATSC A/52
// 5.4.1.4, ISO/IEC 11172-3 2.4.3.1). No sync word is hunted for, so a sync
// pattern inside a frame's data is never taken for a frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace plovdek::mux {

enum class AudioPackCoding : uint8_t { kMpeg, kAc3, kLpcm };

// The header private stream 1 carries before AC-3 and linear PCM data,
// offsets from its first byte: the sub-stream id, number_of_frame_headers,
// and first_access_unit_pointer, which counts from its own last byte;
// linear PCM adds audio_frame_number, the format byte and
// dynamic_range_control.
inline constexpr size_t kSubStreamId = 0;
inline constexpr size_t kNumberOfFrameHeaders = 1;
inline constexpr size_t kFirstAccessUnitPointer = 2;
inline constexpr size_t kAc3PrivateHeaderBytes = 4;
inline constexpr size_t kLpcmFormat = 5;
inline constexpr size_t kLpcmPrivateHeaderBytes = 7;
// Sub-streams of one kind: the first and the seven after it; so too the
// MPEG audio stream ids from 0xC0.
inline constexpr uint8_t kSubStreamsOfAKind = 8;
// Whether `code` is one of the eight first ids of its kind from `first`.
inline constexpr bool IsStreamOfKind(uint8_t code, uint8_t first) {
  return code >= first && code < first + kSubStreamsOfAKind;
}

// Where the data of an audio pack's packet lies.
struct PacketData {
  size_t start = 0;       // its first byte, the private header's
  size_t framesFrom = 0;  // the first byte after the private header
  size_t end = 0;         // the end of the packet
};
PacketData PacketDataOf(std::span<const uint8_t> pack, AudioPackCoding coding);

// The frames of one pack.
struct PackFrames {
  // A frame of the stream that ends beyond its last byte.
  static constexpr size_t kPastStreamEnd = SIZE_MAX;

  PacketData data;
  // The frames that start in the pack, in order.
  std::vector<size_t> starts;
  // Where the last of them ends, counted as the pack's bytes: beyond
  // data.end when it goes on in the packs after; kPastStreamEnd when the
  // stream ends inside its header.
  size_t lastEnd = 0;

  // The bytes of the last frame that lie in the packs after this one.
  size_t Beyond() const {
    return lastEnd == kPastStreamEnd ? kPastStreamEnd : lastEnd > data.end ? lastEnd - data.end : 0;
  }
  bool StartsWithFrame() const { return !starts.empty() && starts.front() == data.framesFrom; }
};

class AudioFrameLocator {
 public:
  // The coding of the stream that begins with `first`, its first pack.
  static AudioPackCoding CodingOf(std::span<const uint8_t> first);

  // A stream of this coding, its first pack next.
  void Begin(AudioPackCoding coding);
  AudioPackCoding coding() const { return coding_; }
  // The frames of the stream's next pack; `after` is the pack that follows
  // it (empty at the end of the stream), where the header of a frame that
  // starts in the pack's last bytes goes on.
  void Locate(std::span<const uint8_t> pack, std::span<const uint8_t> after, PackFrames& frames);

 private:
  AudioPackCoding coding_ = AudioPackCoding::kMpeg;
  // MPEG audio: where the next frame starts, counted from the next pack's
  // first data byte.
  size_t mpegCarry_ = 0;
};

}  // namespace plovdek::mux
