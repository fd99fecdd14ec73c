#include "video/VideoMuxer.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/ByteWriter.h"

namespace plovdek {

namespace {

using vob::kPackSize;

constexpr uint8_t kSequenceHeaderCode = 0xB3;
constexpr uint8_t kSequenceEndCode = 0xB7;
constexpr uint8_t kPictureStartCode = 0x00;
constexpr std::array<uint8_t, 4> kSequenceEnd = {0x00, 0x00, 0x01, kSequenceEndCode};
// The first bytes of the file where the first sequence header is looked for.
constexpr size_t kLeadInBytes = 256;
// Every this many blocks read or packs finished, progress is reported.
constexpr uint64_t kProgressBlocks = 1000;
// picture_coding_type (ISO/IEC 13818-2 6.3.9) sits in bits 5 to 3 of the
// byte five after the picture start code.
constexpr size_t kPictureTypeByte = 5;
constexpr uint8_t kIPicture = 1;
constexpr uint8_t kPPicture = 2;
constexpr uint8_t kBPicture = 3;
// Picture tags: bytes 4 and 5 of a video pack, where its clock reference will
// go, name the last picture that starts in the pack and its type.
constexpr size_t kTagNumber = 4;
constexpr size_t kTagType = 5;
constexpr uint8_t kTagBase = 0xE0;
// The time-stamp field of the first packet of a pack, video or audio.
constexpr size_t kPtsField = vob::kPesOptionalFields;
// The placeholder clock of a pack not yet scheduled.
constexpr vob::ClockReference kNoClock{};
constexpr uint32_t kPackStartCodeValue = 0x000001BA;

// The first p in [from, to) with bytes p and p + 1 both zero, the start of
// every start code prefix 00 00 01; `to` when there is none. Bytes up to
// `to` are read. Where the processor has vector registers, 64 positions a
// step are tested at once.
size_t FindZeroPair(const uint8_t* b, size_t from, size_t to) {
  size_t p = from;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  // The mask of positions q in [at, at + 16) where bytes q and q + 1 are zero.
  auto pairs = [&](size_t at) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + at));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + at + 1));
    return _mm_cmpeq_epi8(_mm_or_si128(here, next), zero);
  };
  for (;;) {
    // Most of a stream holds no zero pair: 64 positions a step until one does.
    while (p + 65 <= to) {
      const __m128i any = _mm_or_si128(_mm_or_si128(pairs(p), pairs(p + 16)),
                                       _mm_or_si128(pairs(p + 32), pairs(p + 48)));
      if (_mm_movemask_epi8(any)) break;
      p += 64;
    }
    if (p + 17 > to) break;
    const size_t stop = std::min(p + 64, to - 16);
    for (; p < stop; p += 16) {
      const int found = _mm_movemask_epi8(pairs(p));
      if (found) return p + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(found)));
    }
  }
#endif
  for (; p + 1 < to; ++p)
    if (b[p] == 0 && b[p + 1] == 0) return p;
  return to;
}

bool StartCodeAt(const uint8_t* p, uint8_t code) {
  return p[0] == 0 && p[1] == 0 && p[2] == 1 && p[3] == code;
}

std::span<uint8_t> PackAt(std::vector<uint8_t>& buffer, size_t index) {
  return std::span<uint8_t>(buffer).subspan(index * kPackSize, kPackSize);
}

// How the payload of a sequence's packs is laid out: every pack but the last
// is full; the last ends with stuffing (1 to 6 bytes), a padding packet
// (more than 6) or nothing. The end code goes whole into one pack.
struct PackPlan {
  size_t packs = 0;
  bool endCodeInLastDataPack = false;  // else in a pack of its own, when needed
};

vob::VideoPacketForm FormOf(size_t packIndex, size_t sequenceIndex) {
  if (packIndex > 0) return vob::VideoPacketForm::kContinuation;
  return sequenceIndex == 0 ? vob::VideoPacketForm::kTitleStart
                            : vob::VideoPacketForm::kSequenceStart;
}

PackPlan PlanPacks(size_t length, size_t sequenceIndex, bool appendEnd) {
  PackPlan plan;
  const size_t first = vob::VideoPayloadCapacity(FormOf(0, sequenceIndex));
  const size_t later = vob::VideoPayloadCapacity(vob::VideoPacketForm::kContinuation);
  size_t lastHolds = length;  // payload of the last data pack
  size_t lastCapacity = first;
  if (length <= first) {
    plan.packs = 1;
  } else {
    const size_t rest = length - first;
    plan.packs = 1 + (rest + later - 1) / later;
    lastHolds = rest - (plan.packs - 2) * later;
    lastCapacity = later;
  }
  if (appendEnd) {
    plan.endCodeInLastDataPack = lastCapacity - lastHolds >= kSequenceEnd.size();
    if (!plan.endCodeInLastDataPack) ++plan.packs;
  }
  return plan;
}

// Writes one video pack: pack header without a clock, the packet header, the
// payload parts, then the filler of the remaining bytes.
void WriteVideoPack(std::span<uint8_t> pack, vob::VideoPacket packet,
                    std::span<const uint8_t> payload, std::span<const uint8_t> tail) {
  vob::WritePackHeader(pack, kNoClock);
  packet.payloadLength = payload.size() + tail.size();
  const size_t room = vob::VideoPayloadCapacity(packet.form) - packet.payloadLength;
  // A remainder too small for a padding packet becomes stuffing in the header.
  packet.stuffing = room <= vob::kPaddingHeaderSize ? room : 0;
  const size_t at = vob::WriteVideoPacketHeader(pack, packet);
  ByteWriter w(pack);
  w.Bytes(at, payload);
  w.Bytes(at + payload.size(), tail);
  vob::WritePadding(pack, at + packet.payloadLength);
}

}  // namespace

CVideoMuxer::~CVideoMuxer() = default;

uint64_t CVideoMuxer::DecodeTimeStamp(std::span<const uint8_t> field) {
  return vob::ReadTimeStamp(field, 0);
}

void CVideoMuxer::SetFramePeriod() {
  framePeriod = frameRateCode == 3 ? 3600 : 3003;
}

void CVideoMuxer::RefuseSequence(const std::string& problem) const {
  throw std::runtime_error(videoPath_ + ": the video sequence at byte offset " +
                           std::to_string(sequenceOffset_) + " " + problem +
                           "; no title VOB is written.");
}

void CVideoMuxer::BeginTitle() {
  SetFramePeriod();
  sequence_.assign(kMaxSequenceBytes + kReadBlocks * kPackSize, 0);
  videoPacks_.assign(kMaxVideoPacks * kPackSize, 0);
  audioPacks_.assign(kMaxVobuPacks * kPackSize, 0);
  navigationPack_.assign(kPackSize, 0);
  slots_.clear();
  slots_.reserve(kMaxVobuPacks);
  audioPack_.assign(kPackSize, 0);
  pictures_.clear();
  pictures_.reserve(kMaxSequencePictures + 1);
  vobuTable.clear();
  packCount = 0;
  pictureCount = 0;
  vobStartPtm = vobuEndPtm = 0;
  gathered_ = 0;
  scanned_ = 0;
  sequenceOffset_ = 0;
  blocksRead_ = 0;
  videoEnded_ = false;
  OpenAudio();
}

void CVideoMuxer::OpenAudio() {
  audio_.Close();
  audioOpen_ = false;
  audioPacksRead_ = 0;
  nextAudioPts_ = kNoAudio;
  const std::string path = workFolder + kAudioFileName;
  // A missing file means a title without audio, like an empty one.
  if (!FileExists(path)) return;
  audio_.Open(path, CFile::modeRead);
  audioOpen_ = true;
  ReadAudioPack();
}

void CVideoMuxer::ReadAudioPack() {
  nextAudioPts_ = kNoAudio;
  if (!audioOpen_) return;
  if (audio_.Read(audioPack_.data(), kPackSize) < kPackSize) return;
  const std::span<const uint8_t> pack(audioPack_);
  if (ByteReader(pack).Be32(vob::kPackStartCode) != kPackStartCodeValue)
    throw std::runtime_error(audio_.GetFilePath() + ": pack " + std::to_string(audioPacksRead_) +
                             " is no audio pack.");
  if (vob::PacketStreamCode(pack) == 0)
    throw std::runtime_error(audio_.GetFilePath() + ": pack " + std::to_string(audioPacksRead_) +
                             " holds no packet.");
  ++audioPacksRead_;
  nextAudioPts_ = DecodeTimeStamp(pack.subspan(kPtsField, vob::kTimeStampSize));
}

void CVideoMuxer::ReleaseAudio() {
  audio_.Close();
  audioOpen_ = false;
  RemoveFileIfExists(workFolder + kAudioFileName);
}

bool CVideoMuxer::ScanSequence(bool atEnd, size_t& header) {
  const uint8_t* b = sequence_.data();
  size_t i = std::max<size_t>(scanned_, 4);  // the sequence's own header is no match
  while (i + 4 <= gathered_) {
    // A start code beginning at i or later, with its code byte present.
    const size_t start = FindZeroPair(b, i, gathered_ - 2);
    if (start + 4 > gathered_) {
      i = gathered_ - 3;
      break;
    }
    if (b[start + 2] != 0x01) {
      i = start + 1;
      continue;
    }
    const uint8_t code = b[start + 3];
    if (code == kSequenceHeaderCode) {
      scanned_ = start;
      header = start;
      return true;
    }
    if (code == kPictureStartCode) {
      if (start + kPictureTypeByte >= gathered_) {
        if (!atEnd) {
          i = start;  // the picture type is in the next block
          break;
        }
      } else {
        const uint8_t type = (b[start + kPictureTypeByte] >> 3) & 7;
        if (type >= kIPicture && type <= kBPicture) {
          if (pictures_.size() == kMaxSequencePictures)
            RefuseSequence("holds more than " + std::to_string(kMaxSequencePictures) + " pictures");
          BitReader bits(std::span<const uint8_t>(b + start + 4, 2), 0);
          const auto temporalReference = static_cast<uint16_t>(bits.Get(10));
          pictures_.push_back({start, type, temporalReference});
        }
      }
    }
    i = start + 3;
  }
  scanned_ = i;
  return false;
}

size_t CVideoMuxer::GatherSequence(bool& isLast) {
  size_t header = 0;
  for (;;) {
    if (ScanSequence(videoEnded_, header)) {
      isLast = false;
      return header;
    }
    if (videoEnded_) {
      isLast = true;
      return gathered_;
    }
    if (gathered_ > kMaxSequenceBytes)
      RefuseSequence("is larger than " + std::to_string(kMaxSequenceBytes) + " bytes");
    ReadVideo();
  }
}

void CVideoMuxer::ReadVideo() {
  const size_t n = video_.Read(sequence_.data() + gathered_, kReadBlocks * kPackSize);
  gathered_ += n;
  if (n < kReadBlocks * kPackSize) videoEnded_ = true;
  const uint64_t before = blocksRead_;
  blocksRead_ += (n + kPackSize - 1) / kPackSize;
  if (blocksRead_ / kProgressBlocks != before / kProgressBlocks)
    SendProgress(progressWindow, ProgressStage::kMultiplex, blocksRead_, totalBlocks_);
}

void CVideoMuxer::CheckSequence(size_t length) const {
  if (length > kMaxSequenceBytes)
    RefuseSequence("is larger than " + std::to_string(kMaxSequenceBytes) + " bytes");
  const uint64_t end =
      (pictureCount + pictures_.size()) * framePeriod + std::max(ptsOffset, dtsOffset);
  if (end >= kTimeLimit)
    RefuseSequence("ends after 2^32 ticks of the 90 kHz clock (the longest title is 13 h 15 min)");
}

size_t CVideoMuxer::PacketizeSequence(size_t length, size_t sequenceIndex, bool isLast) {
  SetFramePeriod();
  if (length == 0) throw std::logic_error("an empty video sequence");
  CheckSequence(length);
  const std::span<const uint8_t> data(sequence_.data(), length);
  const bool hasEnd =
      length >= kSequenceEnd.size() &&
      std::equal(kSequenceEnd.begin(), kSequenceEnd.end(), data.end() - kSequenceEnd.size());
  const bool appendEnd = isLast && !hasEnd;
  const PackPlan plan = PlanPacks(length, sequenceIndex, appendEnd);
  if (plan.packs > kMaxVideoPacks)
    RefuseSequence("needs " + std::to_string(plan.packs) + " video packs; a VOBU holds at most " +
                   std::to_string(kMaxVobuPacks) + " packs");

  // The first picture in decoding order is shown after the pictures that
  // precede it in display order (the leading B-pictures of an open GOP): its
  // temporal_reference counts them (ISO/IEC 13818-2 6.3.9).
  leadingPictures_ = 0;
  if (!pictures_.empty() && pictures_[0].temporalReference < pictures_.size())
    leadingPictures_ = pictures_[0].temporalReference;
  vob::VideoPacket packet;
  packet.pts = (pictureCount + leadingPictures_) * framePeriod + ptsOffset;
  packet.dts = pictureCount * framePeriod + dtsOffset;
  size_t taken = 0;
  size_t packs = 0;
  while (taken < length) {
    packet.form = FormOf(packs, sequenceIndex);
    const size_t capacity = vob::VideoPayloadCapacity(packet.form);
    const size_t n = std::min(capacity, length - taken);
    const bool last = taken + n == length;
    std::span<const uint8_t> tail;
    if (last && appendEnd && plan.endCodeInLastDataPack) tail = kSequenceEnd;
    WriteVideoPack(PackAt(videoPacks_, packs), packet, data.subspan(taken, n), tail);
    taken += n;
    ++packs;
  }
  if (appendEnd && !plan.endCodeInLastDataPack) {
    packet.form = FormOf(packs, sequenceIndex);
    WriteVideoPack(PackAt(videoPacks_, packs), packet, {}, kSequenceEnd);
    ++packs;
  }
  if (packs != plan.packs) throw std::logic_error("video packs written differ from the plan");

  const size_t first = vob::VideoPayloadCapacity(FormOf(0, sequenceIndex));
  const size_t later = vob::VideoPayloadCapacity(vob::VideoPacketForm::kContinuation);
  for (size_t j = 0; j < pictures_.size(); ++j) {
    const size_t i = pictures_[j].position;
    const size_t pack = i < first ? 0 : 1 + (i - first) / later;
    ByteWriter w(PackAt(videoPacks_, pack));
    w.U8(kTagNumber, static_cast<uint8_t>(kTagBase + j));
    w.U8(kTagType, static_cast<uint8_t>(kTagBase + pictures_[j].type));
  }
  pictureCount += pictures_.size();
  return packs;
}

void CVideoMuxer::RefuseVobuSize() const {
  RefuseSequence("with its audio makes a VOBU of more than " + std::to_string(kMaxVobuPacks) +
                 " packs");
}

void CVideoMuxer::PlaceAudioPack(size_t slot, vob::ClockReference clock) {
  if (slot >= kMaxVobuPacks) RefuseVobuSize();
  const std::span<uint8_t> pack = PackAt(audioPacks_, slot);
  std::copy(audioPack_.begin(), audioPack_.end(), pack.begin());
  vob::WriteClockReference(pack, clock);
  slots_.push_back(pack.data());
}

CVideoMuxer::VobuResult CVideoMuxer::AssembleVobu(size_t videoPackCount, uint64_t frameBase,
                                                  bool isLast) {
  SetFramePeriod();
  if (videoPackCount == 0 || videoPackCount > kMaxVideoPacks)
    throw std::logic_error("a VOBU needs 1 to 975 video packs");
  VobuFacts facts;
  facts.lbn = packCount;
  facts.frameBase = frameBase;
  facts.timeBase = frameBase * framePeriod;
  const uint64_t t = facts.timeBase;
  // The VOBU starts with the first picture in display order.
  facts.firstVideoPts =
      DecodeTimeStamp(PackAt(videoPacks_, 0).subspan(kPtsField, vob::kTimeStampSize)) -
      leadingPictures_ * framePeriod;

  // The VOBU is a list of packs: the navigation pack, the video packs where
  // the packetizer left them, and copies of the audio packs.
  slots_.assign(1, navigationPack_.data());
  size_t slot = 1;
  uint64_t u = 1;
  size_t audioPlaced = 0;
  bool iPending = false;
  bool pPending = false;
  unsigned pSeen = 0;
  vob::ClockReference lastClock{t, 0};
  for (size_t s = 0; s < videoPackCount; ++s, ++slot) {
    if (slot >= kMaxVobuPacks) RefuseVobuSize();
    const std::span<uint8_t> pack = PackAt(videoPacks_, s);
    slots_.push_back(pack.data());
    const uint8_t tag = pack[kTagNumber];
    if (tag >= kTagBase) {
      facts.pictures = tag - kTagBase + 1u;
      const auto here = static_cast<uint32_t>(slot);
      if (iPending) {
        facts.ref1 = here;
        iPending = false;
      }
      if (pPending) {
        if (pSeen == 1) facts.ref2 = here;
        if (pSeen == 2) facts.ref3 = here;
        pPending = false;
      }
      const uint8_t type = pack[kTagType] - kTagBase;
      if (type == kIPicture) iPending = true;
      if (type == kPPicture) {
        pPending = true;
        ++pSeen;
      }
    }
    lastClock = vob::ScheduledClock(t, u++);
    vob::WriteClockReference(pack, lastClock);

    // At most one audio pack follows each video pack, when the schedule has
    // reached its time stamp.
    if (nextAudioPts_ != kNoAudio && vob::ScheduleReaches(t, audioPlaced + s + 2, nextAudioPts_)) {
      ++slot;
      lastClock = vob::ScheduledClock(t, u++);
      PlaceAudioPack(slot, lastClock);
      if (nextAudioPts_ <= facts.firstVideoPts) facts.audioSync = static_cast<uint32_t>(slot);
      ++audioPlaced;
      ReadAudioPack();
    }
  }

  // Audio due before the end of this VOBU's pictures follows the video, each
  // pack clocked at its own time stamp (never before the pack ahead of it).
  const uint64_t vobuEnd = (frameBase + facts.pictures) * framePeriod;
  for (size_t n = 0; n < kMaxTrailingAudioPacks && nextAudioPts_ <= vobuEnd; ++n, ++slot) {
    vob::ClockReference clock{nextAudioPts_, 0};
    if (clock.base < lastClock.base ||
        (clock.base == lastClock.base && clock.extension < lastClock.extension))
      clock = lastClock;
    lastClock = clock;
    PlaceAudioPack(slot, clock);
    if (nextAudioPts_ <= facts.firstVideoPts) facts.audioSync = static_cast<uint32_t>(slot);
    ReadAudioPack();
  }

  if (frameBase == 0) vobStartPtm = static_cast<uint32_t>(facts.firstVideoPts);
  const uint64_t endPtm = facts.firstVideoPts + uint64_t{facts.pictures} * framePeriod;
  vobuEndPtm = static_cast<uint32_t>(endPtm);
  facts.sequenceEndPtm = isLast ? vobuEndPtm : 0;
  facts.packs = slot;

  vob::WriteNavigationPack(navigationPack_, {t, 0}, BuildNavigationData(facts));
  vobuTable.push_back(packCount);
  return {slot, facts.pictures};
}

vob::NavigationData CVideoMuxer::BuildNavigationData(const VobuFacts& f) const {
  const uint64_t period = framePeriod;
  vob::NavigationData d;
  d.lbn = f.lbn;
  d.vobuStartPtm = static_cast<uint32_t>(f.firstVideoPts);
  d.vobuEndPtm = static_cast<uint32_t>(f.firstVideoPts + f.pictures * period);
  d.sequenceEndPtm = f.sequenceEndPtm;
  d.cellElapsedTime = vob::CellElapsedTime(f.frameBase, frameRateCode);
  d.scr = static_cast<uint32_t>(f.timeBase);
  d.vobuEndAddress = static_cast<uint32_t>(f.packs - 1);
  d.referenceEndAddress = {f.ref1, f.ref2, f.ref3};
  d.vobIdn = 1;
  d.cellIdn = 1;
  d.audioSync = static_cast<uint16_t>(f.audioSync & 0x7FFF);
  return d;
}

void CVideoMuxer::WriteTitle(CFile& title, size_t packs) {
  for (size_t i = 0; i < packs; ++i) title.Write(slots_[i], kPackSize);
}

void CVideoMuxer::MultiplexTitle(const std::string& videoPath, const std::string& titleVobPath) {
  videoPath_ = videoPath;
  FileStatus status;
  totalBlocks_ = GetFileStatus(videoPath, &status) ? (status.size + kPackSize - 1) / kPackSize : 0;
  CFile title;
  try {
    title.Open(titleVobPath, CFile::modeCreate | CFile::modeReadWrite, kWriteBufferBytes);
    BeginTitle();
    vobuTable.reserve(static_cast<size_t>(totalBlocks_ / 64 + 16));
    // Reads of many blocks at once go straight into the sequence buffer.
    video_.Open(videoPath, CFile::modeRead, kReadBlocks * kPackSize);
    ReadVideo();
    if (gathered_ == 0) RefuseSequence("is empty: the video file holds no data");

    // What precedes the first sequence header is dropped.
    const size_t lead = std::min(gathered_, kLeadInBytes);
    size_t start = 0;
    while (start + 4 <= lead && !StartCodeAt(sequence_.data() + start, kSequenceHeaderCode))
      ++start;
    if (start + 4 > lead) start = 0;
    std::memmove(sequence_.data(), sequence_.data() + start, gathered_ - start);
    gathered_ -= start;
    sequenceOffset_ = start;

    uint64_t frameBase = 0;
    for (size_t index = 0;; ++index) {
      bool isLast = false;
      const size_t length = GatherSequence(isLast);
      const size_t videoPacks = PacketizeSequence(length, index, isLast);
      const VobuResult vobu = AssembleVobu(videoPacks, frameBase, isLast);
      WriteTitle(title, vobu.packs);
      packCount += static_cast<uint32_t>(vobu.packs);
      frameBase += vobu.pictures;
      if (isLast) break;
      // The next sequence starts with the bytes after this one.
      std::memmove(sequence_.data(), sequence_.data() + length, gathered_ - length);
      gathered_ -= length;
      scanned_ -= length;
      sequenceOffset_ += length;
      pictures_.clear();
    }
    video_.Close();
    title.Close();
  } catch (...) {
    video_.Abort();
    title.Abort();
    audio_.Abort();
    audioOpen_ = false;
    // What was written is of no use; the failure itself is what the caller sees.
    try {
      RemoveFileIfExists(titleVobPath);
      RemoveFileIfExists(workFolder + kAudioFileName);
    } catch (const CFileException&) {
    }
    throw;
  }
}

void CVideoMuxer::FinishNavigation(const std::string& titleVobPath) {
  if (vobuTable.empty()) throw std::logic_error("no title has been multiplexed");
  // Only the navigation packs change; they are visited in file order, each
  // read, completed and written back in place.
  CFile title(titleVobPath, CFile::modeReadWrite, kPackSize);
  const uint64_t expected = uint64_t{packCount} * kPackSize;
  if (title.GetLength() != expected)
    throw std::runtime_error(titleVobPath + ": the title VOB is not the one just written.");
  std::array<uint8_t, kPackSize> pack{};
  uint64_t reported = 0;
  for (size_t k = 0; k < vobuTable.size(); ++k) {
    const uint64_t at = uint64_t{vobuTable[k]} * kPackSize;
    title.Seek(static_cast<int64_t>(at), CFile::begin);
    if (title.Read(pack.data(), kPackSize) != kPackSize || !vob::IsNavigationPack(pack) ||
        ByteReader(pack).Be32(vob::kPciOffset + vob::NV_PCK_LBN_PCI) != vobuTable[k])
      throw std::runtime_error(titleVobPath + ": pack " + std::to_string(vobuTable[k]) +
                               " is not the navigation pack written there.");
    vob::WriteVobTimes(pack, vobStartPtm, vobuEndPtm);
    vob::WriteSearchEntries(pack, vob::ComputeSearchEntries(vobuTable, k));
    title.Seek(static_cast<int64_t>(at), CFile::begin);
    title.Write(pack.data(), kPackSize);
    if (vobuTable[k] / kProgressBlocks != reported) {
      reported = vobuTable[k] / kProgressBlocks;
      SendProgress(progressWindow, ProgressStage::kNavigation, vobuTable[k], packCount);
    }
  }
  title.Close();
}

}  // namespace plovdek
