// The audio packs of the intermediate audio file: a pack header
// (ISO/IEC 13818-1 2.5.3.3), one audio PES packet (2.4.3.6) and, where the
// payload is short, a padding packet, in 2048 bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "mpeg/ProgramStream.h"
#include "platform/ByteWriter.h"

namespace plovdek::audio_pack {

using ps::kPackSize;
using ps::kPaddingHeaderSize;

// The PES header fields the packetizer rewrites, in the layer's offsets.
inline constexpr size_t PES_PACKET_LENGTH = ps::kPesPacketLength;
inline constexpr size_t PES_HEADER_DATA_LENGTH = ps::kPesHeaderDataLength;
// The PTS follows the PES header in every audio pack.
inline constexpr size_t PTS = ps::kPesOptionalFields;
inline constexpr size_t kPtsSize = ps::kTimeStampSize;
inline constexpr size_t kAfterPts = PTS + kPtsSize;  // 28
static_assert(kAfterPts == 28);

inline constexpr uint32_t kMpegAudioStream0 = ps::StartCode(ps::kMpegAudioStreamCode);
inline constexpr uint32_t kPrivateStream1 = ps::StartCode(ps::kPrivateStream1Code);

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
inline constexpr uint8_t kAc3SubStream0 = ps::kAc3SubStream0;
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
inline constexpr uint8_t kLpcmSubStream0 = ps::kLpcmSubStream0;
inline constexpr uint8_t kLpcmFrameHeaders = kLpcmFrameHeadersPerPack;
inline constexpr uint16_t kLpcmFirstAccessUnit = 4;
inline constexpr uint8_t kLpcmFrameNumber = 0x00;
inline constexpr uint8_t kLpcm16Bit48kStereo = 0x01;
inline constexpr uint8_t kLpcmDynamicRange = 0x80;

// The padding packet behind the linear PCM samples.
inline constexpr size_t kLpcmPaddingLength = kPackSize - kLpcmPaddingStart - kPaddingHeaderSize;
static_assert(kLpcmPaddingLength == 82);

// Which SCR the pack header carries until the muxer writes the real one: a
// valid SCR of 0 with its marker bits, or all zeros.
enum class ScrPlaceholder { kZeroClock, kAllZeros };
inline constexpr ScrPlaceholder kScrPlaceholder = ScrPlaceholder::kZeroClock;
inline constexpr ScrPlaceholder kScrZero = ScrPlaceholder::kAllZeros;

// Writes the pack header (2.5.3.3) with the SCR placeholder.
inline void WritePackHeader(ByteWriter& pack, ScrPlaceholder scr) {
  ps::WritePackHeader(pack.bytes(), ps::ClockReference{});
  if (scr == ScrPlaceholder::kAllZeros)
    pack.Fill(ps::kSystemClockReference, ps::kClockReferenceSize, 0x00);
}

// The PTS field (2.4.3.7) of a 32-bit time stamp, which leaves PTS[32] at 0.
inline void WritePts(ByteWriter& pack, size_t offset, uint32_t t) {
  ps::WriteTimeStamp(pack.bytes(), offset, ps::kPtsOnlyPrefix, t);
}

// Writes the PES header up to and including the PTS.
inline void WritePesHeader(ByteWriter& pack, uint32_t streamCode, uint16_t pesLength, uint8_t flags,
                           uint8_t ptsFlags, uint8_t headerDataLength, uint32_t pts) {
  pack.Be32(ps::kPacketStartCode, streamCode);
  pack.Be16(ps::kPesPacketLength, pesLength);
  pack.U8(ps::kPesFlags1, flags);
  pack.U8(ps::kPesFlags2, ptsFlags);
  pack.U8(ps::kPesHeaderDataLength, headerDataLength);
  WritePts(pack, PTS, pts);
}

// Writes a padding packet (2.4.3.6) from offset to the end of the pack, of
// length 0 when only its 6 header bytes fit.
inline void WritePadding(ByteWriter& pack, size_t offset) {
  ps::WritePadding(pack.bytes(), offset, true);
}

}  // namespace plovdek::audio_pack
