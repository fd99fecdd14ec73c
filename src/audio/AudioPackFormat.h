// The audio packs of the intermediate audio file: a pack header
// (ISO/IEC 13818-1 2.5.3.3), one audio PES packet (2.4.3.6) and, where the
// payload is short, a padding packet, in 2048 bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/ByteWriter.h"

namespace plovdek::audio_pack {

inline constexpr size_t kPackSize = 2048;

// Pack header.
inline constexpr size_t PACK_START_CODE = 0;
inline constexpr size_t SYSTEM_CLOCK_REFERENCE = 4;  // 6 bytes; the muxer writes the real SCR
inline constexpr size_t PROGRAM_MUX_RATE = 10;       // 22 bits and two marker bits
inline constexpr size_t PACK_STUFFING_LENGTH = 13;   // five reserved bits, then the length
inline constexpr size_t kPackHeaderSize = 14;

inline constexpr uint32_t kPackStartCode = 0x000001BA;
inline constexpr uint32_t kProgramMuxRateField = 0x0189C3;  // 25200 × 50 bytes/s, markers set
inline constexpr uint8_t kPackStuffingField = 0xF8;         // reserved bits, no stuffing
// SCR placeholders: a valid SCR of 0 with its marker bits, or all zeros.
inline constexpr std::array<uint8_t, 6> kScrPlaceholder = {0x44, 0x00, 0x04, 0x00, 0x04, 0x01};
inline constexpr std::array<uint8_t, 6> kScrZero = {};

// PES packet header.
inline constexpr size_t PACKET_START_CODE_PREFIX = 14;  // 00 00 01 and stream_id
inline constexpr size_t PES_PACKET_LENGTH = 18;
inline constexpr size_t PES_FLAGS =
    20;  // '10', scrambling, priority, alignment, copyright, original
inline constexpr size_t PTS_DTS_FLAGS = 21;  // PTS_DTS_flags, ESCR ... PES_extension_flag
inline constexpr size_t PES_HEADER_DATA_LENGTH = 22;
inline constexpr size_t PTS = 23;  // 5 bytes, in every pack
inline constexpr size_t kPtsSize = 5;
inline constexpr size_t kAfterPts = PTS + kPtsSize;  // 28

inline constexpr uint32_t kMpegAudioStream0 = 0x000001C0;
inline constexpr uint32_t kPrivateStream1 = 0x000001BD;
inline constexpr uint32_t kPaddingStream = 0x000001BE;

inline constexpr uint8_t kPesOriginal = 0x81;  // '10', original_or_copy = 1
inline constexpr uint8_t kPesCopy = 0x80;      // '10', original_or_copy = 0
inline constexpr uint8_t kPtsOnly = 0x80;
inline constexpr uint8_t kPtsAndExtension = 0x81;

// The PES extension of the first AC-3 and linear PCM pack: P-STD buffer of
// 58 × 1024 bytes (2.4.3.7), behind the extension flags byte.
inline constexpr size_t PES_EXTENSION_FLAGS = 28;
inline constexpr size_t P_STD_BUFFER = 29;
inline constexpr std::array<uint8_t, 3> kPstdExtension = {0x1E, 0x60, 0x3A};

// Full packs carry 2028 bytes after PES_packet_length (linear PCM 1940).
inline constexpr uint16_t kFullPesLength = kPackSize - PES_PACKET_LENGTH - 2;  // 2028
static_assert(kFullPesLength == 2028);

// MPEG audio: data from byte 28 to the end of the pack.
inline constexpr size_t kMpegPayload = kPackSize - kAfterPts;  // 2020
static_assert(kMpegPayload == 2020);

// AC-3 (private stream 1): sub-stream id, frame count, first access unit
// pointer, then data. The first pack also carries the P-STD extension.
inline constexpr uint8_t kAc3SubStream0 = 0x80;
inline constexpr size_t kAc3FirstSubStream = 31;
inline constexpr size_t kAc3LaterSubStream = 28;
inline constexpr size_t kAc3PrivateHeaderSize = 4;  // id, frames, pointer
inline constexpr size_t kAc3FirstPayload = kPackSize - kAc3FirstSubStream - kAc3PrivateHeaderSize;
inline constexpr size_t kAc3LaterPayload = kPackSize - kAc3LaterSubStream - kAc3PrivateHeaderSize;
static_assert(kAc3FirstPayload == 2013 && kAc3LaterPayload == 2016);

// Linear PCM frames of 1/600 s: six to a full pack.
inline constexpr size_t kLpcmFrameHeadersPerPack = 6;

// Linear PCM (private stream 1): header data length 10 (PTS, extension or
// stuffing, stuffing), sub-stream id and the linear PCM header, 1920 bytes of
// samples, then a padding packet of 82 bytes.
inline constexpr uint8_t kLpcmHeaderDataLength = 10;
inline constexpr size_t LPCM_STUFFING = 31;  // FF FF
inline constexpr size_t LPCM_SUB_STREAM_ID = 33;
inline constexpr size_t NUMBER_OF_FRAME_HEADERS = 34;
inline constexpr size_t FIRST_ACCESS_UNIT_POINTER = 35;
inline constexpr size_t AUDIO_FRAME_NUMBER = 37;  // emphasis, mute, frame number
inline constexpr size_t LPCM_FORMAT = 38;         // quantization, sampling frequency, channels
inline constexpr size_t DYNAMIC_RANGE_CONTROL = 39;
inline constexpr size_t kLpcmHeaderEnd = 40;
inline constexpr size_t kLpcmPayload = 1920;  // 480 sample pairs of 16 bits: 10 ms at 48 kHz
inline constexpr size_t kLpcmFrameBytes = kLpcmPayload / kLpcmFrameHeadersPerPack;
inline constexpr size_t kLpcmPaddingStart = kLpcmHeaderEnd + kLpcmPayload;  // 1960
inline constexpr uint16_t kLpcmPesLength = kLpcmPaddingStart - PES_PACKET_LENGTH - 2;
static_assert(kLpcmPesLength == 1940);
inline constexpr uint8_t kLpcmSubStream0 = 0xA0;
inline constexpr uint8_t kLpcmFrameHeaders = kLpcmFrameHeadersPerPack;
inline constexpr uint16_t kLpcmFirstAccessUnit = 4;
inline constexpr uint8_t kLpcmFrameNumber = 0x00;
inline constexpr uint8_t kLpcm16Bit48kStereo = 0x01;
inline constexpr uint8_t kLpcmDynamicRange = 0x80;

// A padding packet: start code, length, then length bytes of 0xFF.
inline constexpr size_t kPaddingHeaderSize = 6;
inline constexpr size_t kLpcmPaddingLength = kPackSize - kLpcmPaddingStart - kPaddingHeaderSize;
static_assert(kLpcmPaddingLength == 82);

// Writes the pack header with the given SCR placeholder.
inline void WritePackHeader(ByteWriter& pack, std::span<const uint8_t> scr) {
  pack.Be32(PACK_START_CODE, kPackStartCode);
  pack.Bytes(SYSTEM_CLOCK_REFERENCE, scr);
  pack.Be24(PROGRAM_MUX_RATE, kProgramMuxRateField);
  pack.U8(PACK_STUFFING_LENGTH, kPackStuffingField);
}

// The PTS field (2.4.3.7): '0010', PTS[32..30], marker; PTS[29..22];
// PTS[21..15], marker; PTS[14..7]; PTS[6..0], marker. Byte k is the time
// stamp shifted right by `shift` (left by one for the last byte), masked, with
// the prefix and marker bits set. A 32-bit time stamp leaves PTS[32] at 0.
struct PtsByteRule {
  int shift;
  uint8_t mask;
  uint8_t set;
};
inline constexpr std::array<PtsByteRule, kPtsSize> kPtsByteRules = {{
    {29, 0x06, 0x21},
    {22, 0xFF, 0x00},
    {14, 0xFE, 0x01},
    {7, 0xFF, 0x00},
    {-1, 0xFE, 0x01},
}};

constexpr uint8_t PtsFieldByte(uint32_t t, size_t k) {
  const PtsByteRule& rule = kPtsByteRules[k];
  const uint64_t moved = rule.shift >= 0 ? uint64_t{t} >> rule.shift : uint64_t{t} << -rule.shift;
  return static_cast<uint8_t>((moved & rule.mask) | rule.set);
}
static_assert(PtsFieldByte(8003, 0) == 0x21 && PtsFieldByte(8003, 3) == 0x3E &&
              PtsFieldByte(8003, 4) == 0x87);

inline void WritePts(ByteWriter& pack, size_t offset, uint32_t t) {
  for (size_t k = 0; k < kPtsSize; ++k) pack.U8(offset + k, PtsFieldByte(t, k));
}

// Writes the PES header up to and including the PTS.
inline void WritePesHeader(ByteWriter& pack, uint32_t streamCode, uint16_t pesLength, uint8_t flags,
                           uint8_t ptsFlags, uint8_t headerDataLength, uint32_t pts) {
  pack.Be32(PACKET_START_CODE_PREFIX, streamCode);
  pack.Be16(PES_PACKET_LENGTH, pesLength);
  pack.U8(PES_FLAGS, flags);
  pack.U8(PTS_DTS_FLAGS, ptsFlags);
  pack.U8(PES_HEADER_DATA_LENGTH, headerDataLength);
  WritePts(pack, PTS, pts);
}

// Writes a padding packet at offset whose length field says length.
inline void WritePadding(ByteWriter& pack, size_t offset, uint16_t length) {
  pack.Be32(offset, kPaddingStream);
  pack.Be16(offset + 4, length);
  pack.Fill(offset + kPaddingHeaderSize, length, 0xFF);
}

}  // namespace plovdek::audio_pack
