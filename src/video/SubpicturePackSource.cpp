#include "video/SubpicturePackSource.h"

#include <algorithm>

#include "platform/ByteWriter.h"
#include "video/PackFormats.h"

namespace plovdek::mux {

namespace {

using vob::kPackSize;

// The PES header of a subpicture packet: PTS_DTS_flags '10' on a unit's
// first, no optional field on the others; the sub-stream id after it.
constexpr uint8_t kPtsOnlyFlags = 0x80;
constexpr size_t kPtsField = vob::kPesOptionalFields;
// SP_SYNCA: bit 31 marks a pack before the navigation pack.
constexpr uint32_t kSyncBackward = 0x80000000u;
constexpr uint32_t kSyncDistanceLimit = 0x7FFFFFFFu;

static_assert(SubpicturePackSource::kFirstPackData ==
              kPackSize - vob::kPesOptionalFields - vob::kTimeStampSize - 1);
static_assert(SubpicturePackSource::kNextPackData == kPackSize - vob::kPesOptionalFields - 1);

}  // namespace

void SubpicturePackSource::Open(const std::string& path, uint8_t number, uint64_t firstPts) {
  subStream_ = static_cast<uint8_t>(kFirstSubStream + number);
  base_ = firstPts;
  endPts_ = kNoPts;
  places_.fill(Placed{});
  placed_ = 0;
  buffer_.Reset(kSubpictureBufferBytes, kBufferEntries);
  file_.Open(path);
  NextUnit();
}

void SubpicturePackSource::Close() {
  file_.Close();
  atHand_ = false;
}

void SubpicturePackSource::Abort() {
  file_.Abort();
  atHand_ = false;
}

void SubpicturePackSource::Delay(uint64_t ticks) {
  base_ += ticks;
  if (atHand_) PlanPack();
}

void SubpicturePackSource::EndAt(uint64_t pts) {
  endPts_ = pts;
  if (atHand_ && sent_ == 0 && Pts() >= endPts_) atHand_ = false;
}

void SubpicturePackSource::NextUnit() {
  sent_ = 0;
  atHand_ = file_.Next(unit_) && (endPts_ == kNoPts || Pts() < endPts_);
  if (atHand_) PlanPack();
}

size_t SubpicturePackSource::PacksLeft() const {
  const size_t left = unit_.bytes.size() - sent_;
  if (sent_ > 0) return (left + kNextPackData - 1) / kNextPackData;
  if (left <= kFirstPackData) return 1;
  return 1 + (left - kFirstPackData + kNextPackData - 1) / kNextPackData;
}

// Every pack of a unit is due at its PTS, and goes at most
// kSubpictureLeadTicks before; the later packs of the unit follow it.
void SubpicturePackSource::PlanPack() {
  const size_t capacity = sent_ == 0 ? kFirstPackData : kNextPackData;
  due_.bytes = std::min(capacity, unit_.bytes.size() - sent_);
  due_.deadline = kSub * Pts();
  const uint64_t lead = kSub * kSubpictureLeadTicks;
  due_.earliest = due_.deadline > lead ? due_.deadline - lead : 0;
  const uint64_t margin = kPackTime * PacksLeft() + kSubpictureGuard;
  due_.latest = due_.deadline > margin ? due_.deadline - margin : 0;
}

const PackDue* SubpicturePackSource::AtHand() const {
  return atHand_ ? &due_ : nullptr;
}

SentPack SubpicturePackSource::Send(uint64_t t, const PackPlace& place) {
  const std::span<uint8_t> pack = place.room;
  const size_t count = static_cast<size_t>(due_.bytes);
  WritePack(pack, count);
  vob::WriteClockReference(pack, vob::ClockAtSevenths(t));
  const uint64_t removal = kSub * Pts();
  if (sent_ == 0) places_[placed_++ % kPlaces] = {Pts(), Pts() + unit_.shown, place.lbn};
  sent_ += count;
  if (sent_ < unit_.bytes.size())
    PlanPack();
  else
    NextUnit();
  return {pack.data(), removal};
}

// The pack header, the PES header (with the PTS on the unit's first), the
// sub-stream id and the bytes; a padding packet after a unit's last bytes,
// or stuffing in the PES header where the room is too short for one.
void SubpicturePackSource::WritePack(std::span<uint8_t> pack, size_t count) const {
  std::fill(pack.begin(), pack.end(), 0);
  ByteWriter w(pack);
  w.Bytes(0, vob::kPackHeaderNoClock);
  w.Be32(vob::kPacketStartCode, vob::StartCode(vob::kPrivateStream1Code));
  w.U8(vob::kPesFlags1, vob::kPesFlags1Value);
  const bool first = sent_ == 0;
  size_t headerData = first ? vob::kTimeStampSize : 0;
  const size_t capacity = first ? kFirstPackData : kNextPackData;
  const size_t room = capacity - count;
  const bool stuffed = room > 0 && room <= vob::kPaddingHeaderSize;
  const size_t stuffing = stuffed ? room : 0;
  w.U8(vob::kPesFlags2, first ? kPtsOnlyFlags : 0);
  if (first) vob::WriteTimeStamp(pack, kPtsField, vob::kPtsOnlyPrefix, Pts());
  w.Fill(kPtsField + headerData, stuffing, 0xFF);
  headerData += stuffing;
  w.U8(vob::kPesHeaderDataLength, static_cast<uint8_t>(headerData));
  const size_t subStreamAt = kPtsField + headerData;
  w.U8(subStreamAt, subStream_);
  w.Bytes(subStreamAt + 1, std::span<const uint8_t>(unit_.bytes).subspan(sent_, count));
  const size_t end = subStreamAt + 1 + count;
  w.Be16(vob::kPesPacketLength, static_cast<uint16_t>(end - vob::kPesLengthCountsFrom));
  if (end < kPackSize) vob::WritePadding(pack, end);
}

// The packs of the unit at hand, when it may go within [from, to]; the
// units after it are not read yet.
uint64_t SubpicturePackSource::PacksWithin(uint64_t from, uint64_t to) const {
  if (!atHand_ || due_.earliest > to || due_.deadline < from) return 0;
  return PacksLeft();
}

uint32_t SubpicturePackSource::SyncAddress(uint64_t vobuStartPts, uint32_t lbn) const {
  const size_t kept = static_cast<size_t>(std::min<uint64_t>(kPlaces, placed_));
  for (size_t k = 0; k < kept; ++k) {
    const Placed& p = places_[(placed_ - 1 - k) % kPlaces];
    if (p.pts > vobuStartPts) continue;
    if (p.end <= vobuStartPts) return 0;
    const uint32_t distance = p.lbn >= lbn ? p.lbn - lbn : lbn - p.lbn;
    if (distance > kSyncDistanceLimit) return 0;
    return p.lbn >= lbn ? distance : kSyncBackward | distance;
  }
  return 0;
}

}  // namespace plovdek::mux
