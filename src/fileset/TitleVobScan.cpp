#include "fileset/TitleVobScan.h"

#include <stdexcept>

#include "fileset/IfoAttributes.h"
#include "platform/ByteWriter.h"
#include "video/PackFormats.h"

namespace plovdek {

namespace {

// Start codes of the pack and of its first packet, at bytes 0 and 14
// (ISO/IEC 13818-1 2.5.3.3, 2.4.3.6).
constexpr uint32_t kPackStartCode = 0x000001BA;
constexpr uint32_t kSystemHeaderCode = 0x000001BB;
constexpr uint32_t kVideoStreamCode = 0x000001E0;
constexpr uint32_t kStartCodePrefix = 0x000001;
constexpr uint8_t kPtsFlag = 0x80;
// A video PES header with a PTS and a DTS (10 bytes) or with the P-STD
// buffer extension as well (13 bytes) opens a sequence and so a GOP.
constexpr uint8_t kGopHeaderLengthShort = 10;
constexpr uint8_t kGopHeaderLengthLong = 13;
// The GOP start code is looked for in the first bytes of the payload.
constexpr size_t kGopSearchFirst = 22;
constexpr size_t kGopSearchLast = 209;
constexpr uint32_t kGopStartCode = 0x000001B8;

uint32_t TimeCodeFrames(std::span<const uint8_t, kSectorSize> sector, size_t at, uint32_t rate) {
  // time_code of group_of_pictures_header (ISO/IEC 13818-2 6.2.2.6).
  BitReader bits(sector, at);
  bits.Skip(1);  // drop_frame_flag
  const auto hours = static_cast<uint32_t>(bits.Get(5));
  const auto minutes = static_cast<uint32_t>(bits.Get(6));
  bits.Skip(1);  // marker_bit
  const auto seconds = static_cast<uint32_t>(bits.Get(6));
  const auto pictures = static_cast<uint32_t>(bits.Get(6));
  return ((hours * 60 + minutes) * 60 + seconds) * rate + pictures;
}

}  // namespace

PackClass ClassifyPack(std::span<const uint8_t, kSectorSize> sector) {
  const ByteReader r(sector);
  if (r.Be32(0) != kPackStartCode) return PackClass::kNone;
  const uint32_t code = r.Be32(vob::kPacketStartCode);
  if (code == kSystemHeaderCode) return PackClass::kNavigation;
  if (code >> 8 != kStartCodePrefix) return PackClass::kNone;
  if (code == kVideoStreamCode) {
    const uint8_t length = r.U8(vob::kPesHeaderDataLength);
    if (length == kGopHeaderLengthShort || length == kGopHeaderLengthLong)
      return PackClass::kVideoOpeningGop;
  }
  return PackClass::kOther;
}

bool HasSystemHeader(std::span<const uint8_t, kSectorSize> sector) {
  return ByteReader(sector).Be32(vob::kPacketStartCode) == kSystemHeaderCode;
}

TitleVobScanner::TitleVobScanner(uint8_t frameRateCode) : frameRateCode_(frameRateCode) {}

void TitleVobScanner::Add(std::span<const uint8_t, kSectorSize> sector) {
  if (sector_ > UINT32_MAX) throw std::length_error("title VOB of more than 2^32 sectors");
  const auto n = static_cast<uint32_t>(sector_);
  switch (ClassifyPack(sector)) {
    case PackClass::kNavigation:
      scan_.vobuStartSector.push_back(n);
      scan_.lastSector = 0;
      NoteVobuTimes(sector);
      break;
    case PackClass::kVideoOpeningGop:
      OpenGop(sector);
      scan_.lastSector = n;
      break;
    case PackClass::kOther:
      scan_.lastSector = n;
      break;
    case PackClass::kNone:
      break;
  }
  ++sector_;
}

void TitleVobScanner::NoteVobuTimes(std::span<const uint8_t, kSectorSize> sector) {
  const ByteReader r(sector);
  if (scan_.vobuStartSector.size() == 1)
    firstVobuStartPtm_ = r.Be32(vob::kPciOffset + vob::VOBU_S_PTM);
  lastVobuEndPtm_ = r.Be32(vob::kPciOffset + vob::VOBU_E_PTM);
}

void TitleVobScanner::OpenGop(std::span<const uint8_t, kSectorSize> sector) {
  const ByteReader r(sector);
  timeCode_ = 0;
  for (size_t k = kGopSearchFirst; k <= kGopSearchLast; ++k) {
    if (r.Be32(k) == kGopStartCode) {
      timeCode_ = TimeCodeFrames(sector, k + 4, FramesPerSecond(frameRateCode_));
      if (haveGopTimeCode_ && timeCode_ < lastGopTimeCode_) timeCodeRestarts_ = true;
      haveGopTimeCode_ = true;
      lastGopTimeCode_ = timeCode_;
      break;
    }
  }
  if (sector_ == 1) firstTimeCode_ = timeCode_;
  if (r.U8(vob::kPesFlags2) & kPtsFlag) {
    lastPts_ = vob::ReadTimeStamp(sector, vob::kPesOptionalFields);
    if (!havePts_) firstPts_ = lastPts_;
    havePts_ = true;
  }
}

TitleVobScan TitleVobScanner::Finish() {
  TitleVobScan result = std::move(scan_);
  scan_ = TitleVobScan{};
  result.vobuCount = static_cast<uint32_t>(result.vobuStartSector.size());
  result.lastVobuStartSector = result.vobuCount ? result.vobuStartSector.back() : 0;
  result.firstSector = 0;
  // The navigation packs give the title's presentation times: from the
  // start of the first VOBU to the end of the last. Without them, the time
  // codes measure the title unless they restart or wrap; then the
  // presentation times of the packs opening a GOP do, where they carry them.
  const uint32_t period = PicturePeriod(frameRateCode_);
  const bool timeCodesRise = timeCode_ >= firstTimeCode_;
  if (lastVobuEndPtm_ > firstVobuStartPtm_) {
    const uint64_t ticks = lastVobuEndPtm_ - firstVobuStartPtm_;
    result.durationFrames = static_cast<uint32_t>((ticks + period / 2) / period);
  } else if (havePts_ && (timeCodeRestarts_ || !timeCodesRise)) {
    const uint64_t ticks = (lastPts_ + vob::kClockLimit - firstPts_) % vob::kClockLimit;
    result.durationFrames = static_cast<uint32_t>((ticks + period / 2) / period);
  } else {
    result.durationFrames = timeCodesRise ? timeCode_ - firstTimeCode_ : 0;
  }
  return result;
}

}  // namespace plovdek
