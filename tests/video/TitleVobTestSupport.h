// Streams made byte by byte for the muxer tests, and a reader of title VOBs
// that checks every pack on the way.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "video/PackFormats.h"

namespace plovdek::test {

using Bytes = std::vector<uint8_t>;

// How a picture of a made sequence is shown: its temporal_reference and,
// with `coded` set, the picture coding extension's top_field_first and
// repeat_first_field (ISO/IEC 13818-2 6.3.10).
struct MadePicture {
  char type;  // 'I', 'P' or 'B'
  unsigned temporalReference;
  bool coded = false;
  bool topFieldFirst = false;
  bool repeatFirstField = false;
};

// A video sequence: sequence header (with a sequence extension when a
// picture has a coding extension), then one picture header per picture, the
// rest filled with bytes that hold no start code, `length` bytes in all.
inline Bytes MakeSequence(const std::vector<MadePicture>& pictures, size_t length,
                          bool progressiveSequence = false) {
  Bytes s = {0x00, 0x00, 0x01, 0xB3, 0x2D, 0x01, 0xE0, 0x24, 0xFF, 0xFF, 0xE0, 0x00};
  // Room for the whole sequence at once; growing the 12 bytes above draws a
  // false -Warray-bounds from GCC 12's inlined vector::insert in Release builds.
  s.reserve(length);
  bool coded = false;
  for (const MadePicture& p : pictures) coded = coded || p.coded;
  if (coded)
    s.insert(s.end(),
             {0x00, 0x00, 0x01, 0xB5, 0x14, static_cast<uint8_t>(progressiveSequence ? 0x8A : 0x82),
              0x00, 0x01, 0x00, 0x00});
  size_t headers = s.size();
  for (const MadePicture& p : pictures) headers += p.coded ? 15 : 6;
  if (length < headers) throw std::logic_error("sequence too short for its pictures");
  const size_t gap = pictures.empty() ? 0 : (length - headers) / pictures.size();
  for (size_t j = 0; j < pictures.size(); ++j) {
    const MadePicture& p = pictures[j];
    const uint8_t type = p.type == 'I' ? 1 : p.type == 'P' ? 2 : 3;
    const unsigned tr = p.temporalReference & 0x3FF;
    s.insert(s.end(), {0x00, 0x00, 0x01, 0x00, static_cast<uint8_t>(tr >> 2),
                       static_cast<uint8_t>((tr & 3) << 6 | type << 3)});
    if (p.coded)
      s.insert(s.end(), {0x00, 0x00, 0x01, 0xB5, 0x8F, 0xFF, 0xF3,
                         static_cast<uint8_t>((p.topFieldFirst ? 0x80 : 0) |
                                              (p.repeatFirstField ? 0x02 : 0)),
                         0x80});
    s.insert(s.end(), gap, static_cast<uint8_t>(0x10 + j));
  }
  s.resize(length, 0xAA);
  return s;
}

// The same with temporal references counting on from the first.
inline Bytes MakeSequence(const std::string& types, size_t length,
                          unsigned firstTemporalReference = 0) {
  std::vector<MadePicture> pictures;
  for (size_t j = 0; j < types.size(); ++j)
    pictures.push_back({types[j], static_cast<unsigned>(firstTemporalReference + j)});
  return MakeSequence(pictures, length);
}

inline std::string Pictures(size_t count) {
  std::string types = "I";
  while (types.size() < count) types += types.size() % 3 == 0 ? 'P' : 'B';
  return types.substr(0, count);
}

inline void Append(Bytes& to, const Bytes& bytes) {
  to.insert(to.end(), bytes.begin(), bytes.end());
}

// An MPEG audio pack as the intermediate audio file holds it: placeholder
// clock, PTS at bytes 23 to 27, payload bytes all `mark`.
inline Bytes MakeAudioPack(uint32_t pts, uint8_t mark) {
  Bytes p(vob::kPackSize, mark);
  const Bytes head = {0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04, 0x00, 0x04, 0x01, 0x01, 0x89,
                      0xC3, 0xF8, 0x00, 0x00, 0x01, 0xC0, 0x07, 0xEC, 0x80, 0x80, 0x05};
  std::copy(head.begin(), head.end(), p.begin());
  vob::WriteTimeStamp(p, 23, vob::kPtsOnlyPrefix, pts);
  return p;
}

enum class PackKind { kNavigation, kVideo, kAudio };

struct PackView {
  PackKind kind;
  vob::ClockReference clock;
  vob::VideoPacket video;  // video packs
  uint64_t audioPts = 0;   // audio packs
  uint8_t audioMark = 0;
  uint8_t audioStream = 0;         // MPEG audio stream id, or the sub-stream id in private stream 1
  vob::NavigationData navigation;  // navigation packs
};

// Every pack of a title VOB, each checked: a pack header, then a navigation
// pack's packets, or one video packet with its padding, or an audio packet.
// The video payload goes to `video`.
inline std::vector<PackView> ReadTitle(const Bytes& vob, Bytes* video = nullptr) {
  std::vector<PackView> packs;
  EXPECT_EQ(vob.size() % vob::kPackSize, 0u);
  for (size_t at = 0; at + vob::kPackSize <= vob.size(); at += vob::kPackSize) {
    const std::span<const uint8_t> pack(vob.data() + at, vob::kPackSize);
    const size_t lbn = at / vob::kPackSize;
    PackView v{};
    EXPECT_TRUE(vob::IsPackHeader(pack)) << "pack " << lbn;
    v.clock = vob::ReadClockReference(pack);
    switch (vob::PacketStreamCode(pack)) {
      case vob::kSystemHeaderCode:
        v.kind = PackKind::kNavigation;
        v.navigation = vob::ReadNavigationPack(pack);
        break;
      case vob::kVideoStreamCode: {
        v.kind = PackKind::kVideo;
        v.video = vob::ReadVideoPacketHeader(pack);
        const size_t from = vob::VideoPayloadOffset(v.video);
        const size_t end = from + v.video.payloadLength;
        if (video) video->insert(video->end(), pack.begin() + from, pack.begin() + end);
        if (end < vob::kPackSize) {
          EXPECT_GT(vob::kPackSize - end, vob::kPaddingHeaderSize) << "pack " << lbn;
          EXPECT_EQ(vob::ReadPaddingLength(pack, end), long(vob::kPackSize - end - 6))
              << "pack " << lbn;
        }
        break;
      }
      default: {
        const uint8_t code = vob::PacketStreamCode(pack);
        const bool mpeg = code >= vob::kMpegAudioStreamCode && code < vob::kMpegAudioStreamCode + 8;
        if (!mpeg && code != vob::kPrivateStream1Code)
          ADD_FAILURE() << "pack " << lbn << " of no known kind";
        v.kind = PackKind::kAudio;
        v.audioPts = vob::ReadTimeStamp(pack, 23);
        v.audioMark = pack[2047];
        v.audioStream =
            mpeg ? code : pack[vob::kPesOptionalFields + pack[vob::kPesHeaderDataLength]];
      }
    }
    packs.push_back(v);
  }
  return packs;
}

// The LBNs of the navigation packs.
inline std::vector<uint32_t> NavigationLbns(const std::vector<PackView>& packs) {
  std::vector<uint32_t> lbns;
  for (size_t i = 0; i < packs.size(); ++i)
    if (packs[i].kind == PackKind::kNavigation) lbns.push_back(static_cast<uint32_t>(i));
  return lbns;
}

}  // namespace plovdek::test
