#include "video/PackFormats.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "mpeg/FrameRate.h"
#include "platform/ByteWriter.h"

namespace plovdek::vob {

namespace {

// The packet start and length at 38 and 1024 of a navigation pack.
constexpr uint32_t kPrivateStream2StartCode = StartCode(kPrivateStream2Code);

uint8_t Bcd(unsigned value) {
  return static_cast<uint8_t>((value / 10) * 16 + value % 10);
}

// Bytes 38 to 44 and 1024 to 1030 of a navigation pack: the two private
// stream 2 packet headers and their substream ids.
void WritePacketHeads(ByteWriter& w) {
  w.Be32(kPciPacketOffset, kPrivateStream2StartCode);
  w.Be16(kPciPacketOffset + 4, static_cast<uint16_t>(kPciPacketLength));
  w.U8(kPciSubstreamOffset, kPciSubstreamId);
  w.Be32(kDsiPacketOffset, kPrivateStream2StartCode);
  w.Be16(kDsiPacketOffset + 4, static_cast<uint16_t>(kDsiPacketLength));
  w.U8(kDsiSubstreamOffset, kDsiSubstreamId);
}

}  // namespace

bool HasNavigationPacketHeads(std::span<const uint8_t> pack) {
  const ByteReader r(pack);
  return r.Be32(kPciPacketOffset) == kPrivateStream2StartCode &&
         r.Be16(kPciPacketOffset + 4) == kPciPacketLength &&
         r.U8(kPciSubstreamOffset) == kPciSubstreamId &&
         r.Be32(kDsiPacketOffset) == kPrivateStream2StartCode &&
         r.Be16(kDsiPacketOffset + 4) == kDsiPacketLength &&
         r.U8(kDsiSubstreamOffset) == kDsiSubstreamId;
}

namespace {

void WritePci(ByteWriter& w, const NavigationData& d) {
  constexpr size_t p = kPciOffset;
  w.Fill(p, kPciSize, 0);
  w.Be32(p + NV_PCK_LBN_PCI, d.lbn);
  w.Be32(p + VOBU_S_PTM, d.vobuStartPtm);
  w.Be32(p + VOBU_E_PTM, d.vobuEndPtm);
  w.Be32(p + VOBU_SE_E_PTM, d.sequenceEndPtm);
  w.Be32(p + C_ELTM_PCI, d.cellElapsedTime);
}

void WriteDsi(ByteWriter& w, const NavigationData& d) {
  constexpr size_t p = kDsiOffset;
  w.Fill(p, kDsiSize, 0);
  w.Be32(p + NV_PCK_SCR, d.scr);
  w.Be32(p + NV_PCK_LBN_DSI, d.lbn);
  w.Be32(p + VOBU_EA, d.vobuEndAddress);
  w.Be32(p + VOBU_1STREF_EA, d.referenceEndAddress[0]);
  w.Be32(p + VOBU_2NDREF_EA, d.referenceEndAddress[1]);
  w.Be32(p + VOBU_3RDREF_EA, d.referenceEndAddress[2]);
  w.Be16(p + VOBU_VOB_IDN, d.vobIdn);
  w.U8(p + VOBU_C_IDN, d.cellIdn);
  w.Be32(p + C_ELTM_DSI, d.cellElapsedTime);
  w.Be32(p + VOB_V_S_PTM, d.vobVideoStartPtm);
  w.Be32(p + VOB_V_E_PTM, d.vobVideoEndPtm);
  for (size_t i = 0; i < kSearchEntryCount; ++i) w.Be32(p + VOBU_SRI + 4 * i, d.search[i]);
  for (size_t i = 0; i < kAudioSyncEntries; ++i) w.Be16(p + A_SYNCA + 2 * i, d.audioSync[i]);
  for (size_t i = 0; i < kSubpictureSyncEntries; ++i)
    w.Be32(p + SP_SYNCA + 4 * i, d.subpictureSync[i]);
}

}  // namespace

size_t VideoHeaderDataLength(VideoPacketForm form) {
  switch (form) {
    case VideoPacketForm::kTitleStart:
      return 2 * kTimeStampSize + kPesExtensionPstd.size();
    case VideoPacketForm::kSequenceStart:
      return 2 * kTimeStampSize;
    case VideoPacketForm::kContinuation:
      break;
  }
  return 0;
}

size_t VideoPayloadCapacity(VideoPacketForm form) {
  return kPackSize - kPesOptionalFields - VideoHeaderDataLength(form);
}

size_t WriteVideoPacketHeader(std::span<uint8_t> pack, const VideoPacket& packet) {
  const size_t dataLength = VideoHeaderDataLength(packet.form) + packet.stuffing;
  const size_t payloadOffset = kPesOptionalFields + dataLength;
  if (packet.stuffing > kMaxPesStuffing || payloadOffset + packet.payloadLength > kPackSize)
    throw std::out_of_range("video packet larger than its pack");
  ByteWriter w(pack);
  w.Be32(kPacketStartCode, StartCode(kVideoStreamCode));
  w.Be16(kPesPacketLength,
         static_cast<uint16_t>(payloadOffset + packet.payloadLength - kPesLengthCountsFrom));
  w.U8(kPesFlags1, kPesFlags1Value);
  uint8_t flags = kFlagsNone;
  if (packet.form == VideoPacketForm::kTitleStart) flags = kFlagsPtsDtsExtension;
  if (packet.form == VideoPacketForm::kSequenceStart) flags = kFlagsPtsDts;
  w.U8(kPesFlags2, flags);
  w.U8(kPesHeaderDataLength, static_cast<uint8_t>(dataLength));
  size_t at = kPesOptionalFields;
  if (packet.form != VideoPacketForm::kContinuation) {
    WriteTimeStamp(pack, at, kPtsPrefixWithDts, packet.pts);
    WriteTimeStamp(pack, at + kTimeStampSize, kDtsPrefix, packet.dts);
    at += 2 * kTimeStampSize;
  }
  if (packet.form == VideoPacketForm::kTitleStart) {
    w.Bytes(at, kPesExtensionPstd);
    at += kPesExtensionPstd.size();
  }
  w.Fill(at, packet.stuffing, 0xFF);
  return payloadOffset;
}

VideoPacket ReadVideoPacketHeader(std::span<const uint8_t> pack) {
  ByteReader r(pack);
  if (r.Be32(kPacketStartCode) != StartCode(kVideoStreamCode) ||
      r.U8(kPesFlags1) != kPesFlags1Value)
    throw std::runtime_error("no video packet");
  VideoPacket packet;
  switch (r.U8(kPesFlags2)) {
    case kFlagsPtsDtsExtension:
      packet.form = VideoPacketForm::kTitleStart;
      break;
    case kFlagsPtsDts:
      packet.form = VideoPacketForm::kSequenceStart;
      break;
    case kFlagsNone:
      packet.form = VideoPacketForm::kContinuation;
      break;
    default:
      throw std::runtime_error("video packet with unexpected PES flags");
  }
  const size_t dataLength = r.U8(kPesHeaderDataLength);
  const size_t fixedLength = VideoHeaderDataLength(packet.form);
  if (dataLength < fixedLength) throw std::runtime_error("video packet header too short");
  packet.stuffing = dataLength - fixedLength;
  size_t at = kPesOptionalFields;
  if (packet.form != VideoPacketForm::kContinuation) {
    if (r.U8(at) >> 4 != kPtsPrefixWithDts || r.U8(at + kTimeStampSize) >> 4 != kDtsPrefix)
      throw std::runtime_error("video packet time stamps malformed");
    packet.pts = ReadTimeStamp(pack, at);
    packet.dts = ReadTimeStamp(pack, at + kTimeStampSize);
    at += 2 * kTimeStampSize;
  }
  if (packet.form == VideoPacketForm::kTitleStart) {
    auto extension = r.Bytes(at, kPesExtensionPstd.size());
    if (!std::equal(extension.begin(), extension.end(), kPesExtensionPstd.begin()))
      throw std::runtime_error("video packet extension malformed");
    at += kPesExtensionPstd.size();
  }
  for (size_t i = 0; i < packet.stuffing; ++i)
    if (r.U8(at + i) != 0xFF) throw std::runtime_error("video packet stuffing malformed");
  const size_t packetEnd = kPesLengthCountsFrom + r.Be16(kPesPacketLength);
  const size_t payloadOffset = kPesOptionalFields + dataLength;
  if (packetEnd > kPackSize || packetEnd < payloadOffset)
    throw std::runtime_error("video packet length outside its pack");
  packet.payloadLength = packetEnd - payloadOffset;
  return packet;
}

size_t VideoPayloadOffset(const VideoPacket& packet) {
  return kPesOptionalFields + VideoHeaderDataLength(packet.form) + packet.stuffing;
}

void WriteNavigationPackets(std::span<uint8_t> pack, const NavigationData& data) {
  ByteWriter w(pack);
  WritePacketHeads(w);
  WritePci(w, data);
  WriteDsi(w, data);
}

void WriteNavigationPack(std::span<uint8_t> pack, ClockReference clock,
                         const NavigationData& data) {
  WritePackHeader(pack, clock);
  ByteWriter(pack).Bytes(kSystemHeaderOffset, kSystemHeader);
  WriteNavigationPackets(pack, data);
}

bool IsNavigationPack(std::span<const uint8_t> pack) {
  if (pack.size() < kPackSize || !IsPackHeader(pack)) return false;
  ByteReader r(pack);
  auto header = r.Bytes(kSystemHeaderOffset, kSystemHeader.size());
  return std::equal(header.begin(), header.end(), kSystemHeader.begin()) &&
         HasNavigationPacketHeads(pack);
}

NavigationData ReadNavigationPack(std::span<const uint8_t> pack) {
  if (!IsNavigationPack(pack)) throw std::runtime_error("no navigation pack");
  const NavigationData d = ReadNavigationFields(pack);
  const ByteReader r(pack);
  if (r.Be32(kPciOffset + NV_PCK_LBN_PCI) != d.lbn ||
      r.Be32(kPciOffset + C_ELTM_PCI) != d.cellElapsedTime)
    throw std::runtime_error("navigation pack: PCI and DSI disagree");
  return d;
}

NavigationData ReadNavigationFields(std::span<const uint8_t> pack) {
  ByteReader r(pack);
  NavigationData d;
  constexpr size_t c = kPciOffset;
  d.vobuStartPtm = r.Be32(c + VOBU_S_PTM);
  d.vobuEndPtm = r.Be32(c + VOBU_E_PTM);
  d.sequenceEndPtm = r.Be32(c + VOBU_SE_E_PTM);
  constexpr size_t s = kDsiOffset;
  d.lbn = r.Be32(s + NV_PCK_LBN_DSI);
  d.cellElapsedTime = r.Be32(s + C_ELTM_DSI);
  d.scr = r.Be32(s + NV_PCK_SCR);
  d.vobuEndAddress = r.Be32(s + VOBU_EA);
  d.referenceEndAddress = {r.Be32(s + VOBU_1STREF_EA), r.Be32(s + VOBU_2NDREF_EA),
                           r.Be32(s + VOBU_3RDREF_EA)};
  d.vobIdn = r.Be16(s + VOBU_VOB_IDN);
  d.cellIdn = r.U8(s + VOBU_C_IDN);
  d.vobVideoStartPtm = r.Be32(s + VOB_V_S_PTM);
  d.vobVideoEndPtm = r.Be32(s + VOB_V_E_PTM);
  for (size_t i = 0; i < kSearchEntryCount; ++i) d.search[i] = r.Be32(s + VOBU_SRI + 4 * i);
  for (size_t i = 0; i < kAudioSyncEntries; ++i) d.audioSync[i] = r.Be16(s + A_SYNCA + 2 * i);
  for (size_t i = 0; i < kSubpictureSyncEntries; ++i)
    d.subpictureSync[i] = r.Be32(s + SP_SYNCA + 4 * i);
  return d;
}

void WriteVobTimes(std::span<uint8_t> pack, uint32_t videoStartPtm, uint32_t videoEndPtm) {
  ByteWriter w(pack);
  w.Be32(kDsiOffset + VOB_V_S_PTM, videoStartPtm);
  w.Be32(kDsiOffset + VOB_V_E_PTM, videoEndPtm);
}

void WriteSearchEntries(std::span<uint8_t> pack, const SearchEntries& entries) {
  ByteWriter w(pack);
  for (size_t i = 0; i < kSearchEntryCount; ++i) w.Be32(kDsiOffset + VOBU_SRI + 4 * i, entries[i]);
}

void WriteCellFields(std::span<uint8_t> pack, uint8_t cellIdn, uint32_t cellElapsedTime) {
  ByteWriter w(pack);
  w.Be32(kPciOffset + C_ELTM_PCI, cellElapsedTime);
  w.U8(kDsiOffset + VOBU_C_IDN, cellIdn);
  w.Be32(kDsiOffset + C_ELTM_DSI, cellElapsedTime);
}

uint32_t CellElapsedTime(uint64_t pictures, uint8_t frameRateCode) {
  const unsigned rate = FramesPerSecond(frameRateCode);
  const unsigned flag = TimeRateFlag(frameRateCode);
  const uint64_t seconds = pictures / rate;
  const auto hours = static_cast<unsigned>(seconds / 3600);
  if (hours > 99) throw std::out_of_range("cell elapsed time beyond 99 hours");
  const auto minutes = static_cast<unsigned>(seconds / 60 % 60);
  const auto secs = static_cast<unsigned>(seconds % 60);
  const auto frames = static_cast<unsigned>(pictures % rate);
  uint8_t bytes[4];
  ByteWriter w(bytes);
  w.U8(0, Bcd(hours));
  w.U8(1, Bcd(minutes));
  w.U8(2, Bcd(secs));
  w.U8(3, static_cast<uint8_t>(flag << 6 | Bcd(frames)));
  return ByteReader(bytes).Be32(0);
}

uint64_t CellElapsedPictures(uint32_t cellElapsedTime) {
  uint8_t bytes[4];
  ByteWriter(bytes).Be32(0, cellElapsedTime);
  auto fromBcd = [](uint8_t b) { return static_cast<uint64_t>(b >> 4) * 10 + (b & 0x0F); };
  const unsigned rate = FramesPerSecondOfFlag(static_cast<uint8_t>(bytes[3] >> 6));
  const uint64_t seconds = (fromBcd(bytes[0]) * 60 + fromBcd(bytes[1])) * 60 + fromBcd(bytes[2]);
  return seconds * rate + fromBcd(bytes[3] & 0x3F);
}

SearchEntries ComputeSearchEntries(std::span<const uint32_t> lbns, size_t k) {
  // Values of VOBU_SRI: bit 31 marks a VOBU that exists, bit 30 one that holds
  // video at a coarse step; 3FFFFFFF is the end of the cell, 7FFFFFFF a coarse
  // step that overshoots while a finer one does not, BFFFFFFF no VOBU with video.
  constexpr uint32_t kNear = 0x80000000u;
  constexpr uint32_t kFar = 0xC0000000u;
  constexpr uint32_t kEndOfCell = 0x3FFFFFFFu;
  constexpr uint32_t kBeyond = 0x7FFFFFFFu;
  constexpr uint32_t kNoVideo = 0xBFFFFFFFu;

  const size_t n = lbns.size();
  const uint32_t c = lbns[k];
  auto forward = [&](size_t step) { return lbns[k + step] - c; };
  auto backward = [&](size_t step) { return c - lbns[k - step]; };
  SearchEntries e{};
  e[SRI_NEXT_VIDEO] = k + 1 < n ? kNear + forward(1) : kNoVideo;
  for (size_t i = 0; i < kSearchStepCount; ++i) {
    const size_t step = kFwdaSteps[i];
    uint32_t& entry = e[SRI_FWDA + i];
    if (step < kCoarseSearchStep)
      entry = k + step < n ? kNear + forward(step) : kEndOfCell;
    else if (k + step < n)
      entry = kFar + forward(step);
    else
      entry = k + kFwdaSteps[i + 1] < n ? kBeyond : kEndOfCell;  // the next smaller step
  }
  e[SRI_NEXT_VOBU] = k + 1 < n ? kNear + forward(1) : kEndOfCell;
  e[SRI_PREV_VOBU] = k > 0 ? kNear + backward(1) : kEndOfCell;
  for (size_t i = 0; i < kSearchStepCount; ++i) {
    const size_t step = kBwdaSteps[i];
    uint32_t& entry = e[SRI_BWDA + i];
    if (step < kCoarseSearchStep)
      entry = k >= step ? kNear + backward(step) : kEndOfCell;
    else if (k >= step)
      entry = kFar + backward(step);
    else
      entry = k >= kBwdaSteps[i - 1] ? kBeyond : kEndOfCell;  // the next smaller step
  }
  e[SRI_PREV_VIDEO] = k > 0 ? kNear + backward(1) : kNoVideo;
  return e;
}

}  // namespace plovdek::vob
