#include "check/PesPacket.h"

#include "platform/ByteWriter.h"
#include "video/PackFormats.h"

namespace plovdek {

namespace {

constexpr size_t kPrefix = 6;  // start code prefix, stream_id, PES_packet_length

// Streams whose packets have no MPEG-2 PES header after the length
// (ISO/IEC 13818-1 table 2-18 and 2.4.3.7).
bool HasNoPesHeader(uint8_t id) {
  return id == vob::kSystemHeaderCode || id == vob::kPaddingStreamCode ||
         id == vob::kPrivateStream2Code || id == 0xBC || id == 0xF0 || id == 0xF1 || id == 0xF2 ||
         id == 0xF8 || id == 0xFF;
}

bool TimeStampMarkers(std::span<const uint8_t> b, size_t at) {
  return (b[at] & 1) && (b[at + 2] & 1) && (b[at + 4] & 1);
}

void ReadExtension(std::span<const uint8_t> b, size_t at, size_t end, PesPacket& p) {
  if (at >= end) return;
  const uint8_t flags = b[at++];
  if (flags & 0x80) at += 16;                     // PES_private_data
  if (flags & 0x40 && at < end) at += 1 + b[at];  // pack_header_field
  if (flags & 0x20) at += 2;                      // program_packet_sequence_counter
  if ((flags & 0x10) && at + 2 <= end) {
    const uint16_t v = ByteReader(b).Be16(at);
    const uint64_t scale = (v >> 13) & 1 ? 1024 : 128;
    p.pstdBufferSize = (v & 0x1FFF) * scale;
  }
}

}  // namespace

PesParse ReadPesPacket(std::span<const uint8_t> b, size_t at, PesPacket& p) {
  p = PesPacket{};
  if (at + kPrefix > b.size()) return PesParse::kPastEnd;
  if (b[at] != 0 || b[at + 1] != 0 || b[at + 2] != 1) return PesParse::kNoStartCode;
  p.streamId = b[at + 3];
  // Below 0xBB: no packet (a pack header or an elementary stream start code).
  if (p.streamId < vob::kSystemHeaderCode) return PesParse::kNoStartCode;
  p.start = at;
  p.end = at + kPrefix + ByteReader(b).Be16(at + 4);
  p.payload = at + kPrefix;
  if (p.end > b.size()) return PesParse::kPastEnd;
  if (HasNoPesHeader(p.streamId)) return PesParse::kPacket;
  const size_t h = at + kPrefix;
  if (h + 3 > p.end || (b[h] & 0xC0) != 0x80) {
    p.headerValid = false;
    p.payload = p.end;
    return PesParse::kPacket;
  }
  const uint8_t flags = b[h + 1];
  const size_t optional = h + 3;
  p.payload = optional + b[h + 2];
  if (p.payload > p.end) {
    p.headerValid = false;
    p.payload = p.end;
    return PesParse::kPacket;
  }
  size_t f = optional;
  const unsigned ptsDts = flags >> 6;
  if (ptsDts >= 2 && f + 5 <= p.payload) {
    p.hasPts = true;
    p.pts = vob::ReadTimeStamp(b, f);
    p.headerValid = p.headerValid && TimeStampMarkers(b, f) && (b[f] >> 4) == (ptsDts == 3 ? 3 : 2);
    f += 5;
  }
  if (ptsDts == 3 && f + 5 <= p.payload) {
    p.hasDts = true;
    p.dts = vob::ReadTimeStamp(b, f);
    p.headerValid = p.headerValid && TimeStampMarkers(b, f) && (b[f] >> 4) == 1;
    f += 5;
  }
  if (ptsDts == 1) p.headerValid = false;  // forbidden value
  if (flags & 0x20) f += 6;                // ESCR
  if (flags & 0x10) f += 3;                // ES_rate
  if (flags & 0x08) f += 1;                // DSM_trick_mode
  if (flags & 0x04) f += 1;                // additional_copy_info
  if (flags & 0x02) f += 2;                // previous_PES_CRC
  if (flags & 0x01) ReadExtension(b, f, p.payload, p);
  return PesParse::kPacket;
}

}  // namespace plovdek
