// The packs of a title VOB: an MPEG-2 program stream (ISO/IEC 13818-1) of
// 2048-byte packs in the form DVD-Video uses. Every function here both writes
// and reads one structure, so that the writer and every reader agree.
//
// Pack kinds, told apart by the start code at bytes 14 to 17:
//   00 00 01 BB  navigation pack (system header, PCI packet, DSI packet)
//   00 00 01 E0  video pack
//   00 00 01 C0 / 00 00 01 BD  audio pack (written by the audio packetizer)
//
// Times are ticks of the 90 kHz system clock, kept in 64 bits and written in
// the full 33 bits of the MPEG fields.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "mpeg/ProgramStream.h"

namespace plovdek::vob {

// The program-stream layer below: pack size, start codes, pack header,
// PES header fields, time stamps and padding.
using namespace ps;

// --- System header (ISO/IEC 13818-1 2.5.3.5), bytes 14 to 37 of a navigation pack
inline constexpr size_t kSystemHeaderOffset = 14;
inline constexpr std::array<uint8_t, 24> kSystemHeader = {
    0x00, 0x00, 0x01, 0xBB,  // system_header_start_code
    0x00, 0x12,              // header_length 18
    0x80, 0xC4, 0xE1,        // rate_bound 25200
    0x00,                    // audio_bound 0, fixed_flag 0, CSPS_flag 0
    0xE1,                    // audio and video lock flags, video_bound 1
    0x7F,                    // packet_rate_restriction_flag 0
    0xB9, 0xE0, 0xE8,        // all video streams: P-STD buffer scale 1, size 232
    0xB8, 0xC0, 0x20,        // all MPEG audio streams: scale 0, size 32
    0xBD, 0xE0, 0x3A,        // private stream 1: scale 1, size 58
    0xBF, 0xE0, 0x02,        // private stream 2: scale 1, size 2
};
static_assert(kSystemHeaderOffset + kSystemHeader.size() == 38);
// The stream_id bytes of the table are the program-stream codes.
static_assert(kSystemHeader[3] == kSystemHeaderCode && kSystemHeader[18] == kPrivateStream1Code &&
              kSystemHeader[21] == kPrivateStream2Code);

// --- Video PES packet (ISO/IEC 13818-1 2.4.3.6) -----------------------------
inline constexpr uint8_t kPesFlags1Value = 0x81;  // '10', not scrambled, original
inline constexpr uint8_t kFlagsPtsDtsExtension = 0xC1;
inline constexpr uint8_t kFlagsPtsDts = 0xC0;
inline constexpr uint8_t kFlagsNone = 0x00;
// PES extension: only P-STD_buffer_flag; P-STD buffer scale 1, size 232.
inline constexpr std::array<uint8_t, 3> kPesExtensionPstd = {0x1E, 0x60, 0xE8};

enum class VideoPacketForm {
  kTitleStart,     // first pack of the title: PTS, DTS and the P-STD buffer extension
  kSequenceStart,  // first pack of every later sequence: PTS and DTS
  kContinuation,   // every other pack: no optional fields
};

// PES_header_data_length of a form without stuffing: 13, 10 or 0.
size_t VideoHeaderDataLength(VideoPacketForm form);
// Payload bytes of a pack that runs to its end without stuffing: 2012, 2015 or 2025.
size_t VideoPayloadCapacity(VideoPacketForm form);

struct VideoPacket {
  VideoPacketForm form = VideoPacketForm::kContinuation;
  uint64_t pts = 0;  // kTitleStart and kSequenceStart only
  uint64_t dts = 0;
  size_t payloadLength = 0;  // elementary stream bytes that follow the header
  size_t stuffing = 0;       // FF bytes after the optional fields
};

// Writes the PES header at byte 14 of pack; returns the offset of the payload.
// The pack header is not touched.
size_t WriteVideoPacketHeader(std::span<uint8_t> pack, const VideoPacket& packet);
// Reads the PES header at byte 14; throws std::runtime_error when it is none
// of the forms above.
VideoPacket ReadVideoPacketHeader(std::span<const uint8_t> pack);
// Offset of the payload of the packet read above.
size_t VideoPayloadOffset(const VideoPacket& packet);

// --- Navigation pack ----------------------------------------------------------
inline constexpr size_t kPciPacketOffset = 38;  // 00 00 01 BF, length
inline constexpr size_t kPciSubstreamOffset = 44;
inline constexpr size_t kPciOffset = 45;
inline constexpr size_t kPciPacketLength = 980;  // substream id and PCI
inline constexpr size_t kDsiPacketOffset = 1024;
inline constexpr size_t kDsiSubstreamOffset = 1030;
inline constexpr size_t kDsiOffset = 1031;
inline constexpr size_t kDsiPacketLength = 1018;  // substream id and DSI
inline constexpr uint8_t kPciSubstreamId = 0x00;
inline constexpr uint8_t kDsiSubstreamId = 0x01;
static_assert(kPciSubstreamOffset + kPciPacketLength == kDsiPacketOffset);
static_assert(kDsiSubstreamOffset + kDsiPacketLength == kPackSize);
static_assert(kPciPacketLength == 980 && kDsiPacketLength == 1018);

// PCI fields, offsets from the start of the PCI (pack byte 45).
inline constexpr size_t NV_PCK_LBN_PCI = 0x00;
inline constexpr size_t VOBU_CAT = 0x04;
inline constexpr size_t VOBU_UOP_CTL = 0x08;
inline constexpr size_t VOBU_S_PTM = 0x0C;
inline constexpr size_t VOBU_E_PTM = 0x10;
inline constexpr size_t VOBU_SE_E_PTM = 0x14;
inline constexpr size_t C_ELTM_PCI = 0x18;
inline constexpr size_t PCI_REST = 0x1C;  // ISRC, highlight and recording information
inline constexpr size_t kPciSize = 979;
static_assert(kPciSize == kPciPacketLength - 1);

// DSI fields, offsets from the start of the DSI (pack byte 1031).
inline constexpr size_t NV_PCK_SCR = 0x000;
inline constexpr size_t NV_PCK_LBN_DSI = 0x004;
inline constexpr size_t VOBU_EA = 0x008;
inline constexpr size_t VOBU_1STREF_EA = 0x00C;
inline constexpr size_t VOBU_2NDREF_EA = 0x010;
inline constexpr size_t VOBU_3RDREF_EA = 0x014;
inline constexpr size_t VOBU_VOB_IDN = 0x018;
inline constexpr size_t VOBU_C_IDN = 0x01B;
inline constexpr size_t C_ELTM_DSI = 0x01C;
inline constexpr size_t SML_PBI = 0x020;
inline constexpr size_t VOB_V_S_PTM = 0x02C;
inline constexpr size_t VOB_V_E_PTM = 0x030;
inline constexpr size_t SML_AGLI = 0x0B4;
inline constexpr size_t VOBU_SRI = 0x0EA;
inline constexpr size_t A_SYNCA = 0x192;
inline constexpr size_t SP_SYNCA = 0x1A2;
// A_SYNCA: one entry of 2 bytes for each audio stream of the title set.
inline constexpr size_t kAudioSyncEntries = 8;
static_assert(A_SYNCA + 2 * kAudioSyncEntries == SP_SYNCA);
using AudioSyncEntries = std::array<uint16_t, kAudioSyncEntries>;
// SP_SYNCA: one entry of 4 bytes for each subpicture stream.
inline constexpr size_t kSubpictureSyncEntries = 32;
using SubpictureSyncEntries = std::array<uint32_t, kSubpictureSyncEntries>;
inline constexpr size_t DSI_REST = 0x222;
static_assert(SP_SYNCA + 4 * kSubpictureSyncEntries == DSI_REST);
inline constexpr size_t kDsiSize = 1017;
static_assert(kDsiSize == kDsiPacketLength - 1);
static_assert(DSI_REST + 471 == kDsiSize);

// VOBU_SRI: 42 entries of 4 bytes, named as libdvdread's vobu_sri_t names
// them. FWDA holds FWDI 240, 120, 60, 20 and 15 down to 1; BWDA holds BWDI 1
// up to 15, then 20, 60, 120 and 240 (steps in VOBUs).
inline constexpr size_t kSearchEntryCount = 42;
inline constexpr size_t kSearchStepCount = 19;
inline constexpr size_t SRI_NEXT_VIDEO = 0;  // FWDI Video
inline constexpr size_t SRI_FWDA = 1;
inline constexpr size_t SRI_NEXT_VOBU = SRI_FWDA + kSearchStepCount;  // FWDI Next
inline constexpr size_t SRI_PREV_VOBU = SRI_NEXT_VOBU + 1;            // BWDI Prev
inline constexpr size_t SRI_BWDA = SRI_PREV_VOBU + 1;
inline constexpr size_t SRI_PREV_VIDEO = SRI_BWDA + kSearchStepCount;  // BWDI Video
static_assert(SRI_NEXT_VOBU == 20 && SRI_BWDA == 22 && SRI_PREV_VIDEO + 1 == kSearchEntryCount);
static_assert(VOBU_SRI + 4 * kSearchEntryCount == A_SYNCA);
inline constexpr std::array<uint16_t, kSearchStepCount> kFwdaSteps = {
    240, 120, 60, 20, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
inline constexpr std::array<uint16_t, kSearchStepCount> kBwdaSteps = {
    1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 20, 60, 120, 240};
// Steps of 20 VOBUs and more are coarse: their entries mark video (bit 30)
// and tell an overshooting step from the end of the cell.
inline constexpr uint16_t kCoarseSearchStep = 20;
using SearchEntries = std::array<uint32_t, kSearchEntryCount>;

// The fields of a navigation pack that carry values; all others are 0.
struct NavigationData {
  uint32_t lbn = 0;  // NV_PCK_LBN, in the PCI and the DSI
  uint32_t vobuStartPtm = 0;
  uint32_t vobuEndPtm = 0;
  uint32_t sequenceEndPtm = 0;
  uint32_t cellElapsedTime = 0;  // C_ELTM, in the PCI and the DSI
  uint32_t scr = 0;              // NV_PCK_SCR: low 32 bits of the pack's SCR base
  uint32_t vobuEndAddress = 0;
  std::array<uint32_t, 3> referenceEndAddress{};  // VOBU_1STREF_EA to VOBU_3RDREF_EA
  uint16_t vobIdn = 1;
  uint8_t cellIdn = 1;
  uint32_t vobVideoStartPtm = 0;
  uint32_t vobVideoEndPtm = 0;
  SearchEntries search{};
  // A_SYNCA, by audio stream number: bit 15 backward, bits 14-0 the distance.
  AudioSyncEntries audioSync{};
  // SP_SYNCA, by subpicture stream number: bit 31 backward, bits 30-0 the
  // distance.
  SubpictureSyncEntries subpictureSync{};
  bool operator==(const NavigationData&) const = default;
};

// Bytes 38 to 2047: the PCI and DSI packets.
void WriteNavigationPackets(std::span<uint8_t> pack, const NavigationData& data);
// The whole navigation pack: header, system header, PCI and DSI.
void WriteNavigationPack(std::span<uint8_t> pack, ClockReference clock, const NavigationData& data);
// True when bytes 14 to 17 start a system header and the PCI and DSI packets
// stand where they belong.
bool IsNavigationPack(std::span<const uint8_t> pack);
// True when the PCI and DSI packet headers stand at bytes 38 and 1024.
bool HasNavigationPacketHeads(std::span<const uint8_t> pack);
NavigationData ReadNavigationPack(std::span<const uint8_t> pack);
// Every field of a navigation pack where the layout puts it, whatever it
// holds (a reader of other tools' discs); NV_PCK_LBN and C_ELTM come from the
// DSI. `pack` holds at least kPackSize bytes.
NavigationData ReadNavigationFields(std::span<const uint8_t> pack);

// The fields that can only be known once the title is complete.
void WriteVobTimes(std::span<uint8_t> pack, uint32_t videoStartPtm, uint32_t videoEndPtm);
void WriteSearchEntries(std::span<uint8_t> pack, const SearchEntries& entries);
// VOBU_C_IDN and C_ELTM (in the PCI and the DSI): the cell of the VOBU and
// the time from the start of that cell.
void WriteCellFields(std::span<uint8_t> pack, uint8_t cellIdn, uint32_t cellElapsedTime);

// C_ELTM for `pictures` pictures: BCD hours, minutes, seconds, then the
// frame-rate flag (bits 7-6) and the BCD picture count within the second.
uint32_t CellElapsedTime(uint64_t pictures, uint8_t frameRateCode);
// The pictures that a C_ELTM value counts, at the rate its flag names.
uint64_t CellElapsedPictures(uint32_t cellElapsedTime);

// VOBU_SRI of VOBU k in a title whose navigation packs lie at lbns.
SearchEntries ComputeSearchEntries(std::span<const uint32_t> lbns, size_t k);

}  // namespace plovdek::vob
