// The packets inside a pack (ISO/IEC 13818-1 2.4.3.6, 2.5.3.5): the start
// code prefix, stream_id and length, and for PES packets of the MPEG-2 form
// the time stamps and the P-STD buffer size of the PES extension.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace plovdek {

struct PesPacket {
  uint8_t streamId = 0;
  size_t start = 0;    // offset of 00 00 01 in the pack
  size_t end = 0;      // one past the packet
  size_t payload = 0;  // first byte after the PES header
  bool hasPts = false, hasDts = false;
  uint64_t pts = 0, dts = 0;
  uint64_t pstdBufferSize = 0;  // bytes, 0 when not given
  bool headerValid = true;      // '10' bits, marker bits, lengths
};

enum class PesParse { kPacket, kNoStartCode, kPastEnd };

// Reads the packet that starts at offset at.
PesParse ReadPesPacket(std::span<const uint8_t> pack, size_t at, PesPacket& packet);

}  // namespace plovdek
