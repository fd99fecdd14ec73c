#include "check/VideoStreamChecker.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "mpeg/DvdStreamLimits.h"
#include "mpeg/FrameRate.h"
#include "mpeg/VideoHeaders.h"

namespace plovdek {

namespace {

using es::kBidirectionallyPredictiveCoded;
using es::kExtensionStartCode;
using es::kFramePicture;
using es::kGroupStartCode;
using es::kIntraCoded;
using es::kPictureStartCode;
using es::kPredictiveCoded;
using es::kSequenceEndCode;
using es::kSequenceHeaderCode;

constexpr CheckPlace kSector = CheckPlace::kSector;

// ISO/IEC 13818-1 2.7.4: coded PTS at most 0.7 s apart.
constexpr uint64_t kMaxPtsInterval = 63000;
// Time stamps are whole 90 kHz ticks; a field at 29.97 Hz is 1501.5 ticks.
constexpr int64_t kStampTolerance27 = 300;

std::string Num(uint64_t v) {
  return std::to_string(v);
}

}  // namespace

void CVideoStreamChecker::Feed(const Chunk& payload, const Stamps& stamps, size_t vobu,
                               const std::string& part, uint64_t sectorInPart, uint64_t sector) {
  vobu_ = vobu;
  if (part_ != part) part_ = part;
  sectorInPart_ = sectorInPart;
  const size_t size = payload.bytes.size();
  if (stamps.hasPts) stamps_.push_back({position_, position_ + size, stamps, part, sectorInPart});
  chunks_.push_back({position_ + size, sector});
  ScanChunk(payload, position_);
  position_ += size;
}

void CVideoStreamChecker::CollectHeader(const uint8_t* p, size_t n, size_t& i) {
  // A sequence header with matrices asks for more once its flags are read.
  while (headerCode_ >= 0 && i < n) {
    while (headerLength_ < headerNeed_ && i < n) header_[headerLength_++] = p[i++];
    if (headerLength_ < headerNeed_) return;
    ParseHeader();
  }
}

void CVideoStreamChecker::ScanByte(uint8_t b, uint64_t at) {
  if (headerCode_ >= 0 && headerLength_ < headerNeed_) {
    header_[headerLength_++] = b;
    if (headerLength_ == headerNeed_) ParseHeader();
  }
  if (expectCode_) {
    expectCode_ = false;
    zeros_ = 0;
    OnStartCode(b, at - 3);
    return;
  }
  if (b == 1 && zeros_ >= 2) {
    expectCode_ = true;
    zeros_ = 0;
  } else if (b == 0) {
    zeros_ = std::min(zeros_ + 1, 2);
  } else {
    zeros_ = 0;
  }
}

void CVideoStreamChecker::ScanChunk(const Chunk& chunk, uint64_t chunkStart) {
  const uint8_t* p = chunk.bytes.data();
  const size_t n = chunk.bytes.size();
  size_t i = 0;
  // The edge: codes and headers that straddle the packet boundary.
  while (i < n && (i < 4 || (headerCode_ >= 0 && headerLength_ < headerNeed_) || expectCode_)) {
    ScanByte(p[i], chunkStart + i);
    ++i;
  }
  if (i >= n) return;
  // The inside: every 00 00 01 found by its 01 byte, from the pack's list.
  bool tailHandled = false;
  const std::span<const StartCodePrefix> prefixes = chunk.prefixes;
  size_t c = 0;
  while (i < n) {
    while (c < prefixes.size() && prefixes[c].at < chunk.origin + i) ++c;
    if (c == prefixes.size()) break;
    const size_t j = prefixes[c].at - chunk.origin;
    if (j >= n) break;
    i = j + 1;
    if (j + 1 >= n) {
      expectCode_ = true;
      zeros_ = 0;
      tailHandled = true;
      break;
    }
    OnStartCode(prefixes[c].code, chunkStart + j - 2);  // j + 1 < n: the code is in the pack
    size_t k = j + 2;
    CollectHeader(p, HeaderEnd(chunk, c, k), k);
    i = std::max(i, k);
  }
  if (tailHandled) return;
  zeros_ = chunk.tailZeros >= 0 ? chunk.tailZeros : p[n - 1] != 0 ? 0 : (p[n - 2] != 0 ? 1 : 2);
}

// A sequence header is read no further than where the next start code in
// the pack begins, so that one cut short does not hide that start code.
size_t CVideoStreamChecker::HeaderEnd(const Chunk& chunk, size_t prefix, size_t from) const {
  const size_t n = chunk.bytes.size();
  if (headerCode_ != kSequenceHeaderCode || prefix + 1 >= chunk.prefixes.size()) return n;
  // The 01 byte of the next prefix, two bytes after its first zero.
  const size_t next = chunk.prefixes[prefix + 1].at - chunk.origin;
  return std::clamp<size_t>(next - 2, from, n);
}

void CVideoStreamChecker::OnStartCode(uint8_t code, uint64_t at) {
  if (sequencePending_) EndSequenceHeader(at, false);
  headerCode_ = -1;
  if (code == kSequenceEndCode) OnSequenceEnd();
  switch (code) {
    case kSequenceHeaderCode:
      headerNeed_ = es::kSequenceHeaderBytes;
      break;
    case kExtensionStartCode:
      // Either extension read: the longer one.
      headerNeed_ = std::max(es::kSequenceExtensionBytes, es::kPictureCodingExtensionBytes);
      break;
    case kGroupStartCode:
      headerNeed_ = es::kGroupOfPicturesHeaderBytes;
      break;
    case kPictureStartCode:
      headerNeed_ = es::kPictureHeaderBytes;
      break;
    default:
      return;
  }
  if (code == kGroupStartCode && (hasPicture_ || !gop_.empty())) {
    if (hasPicture_ && !auStartPending_) {
      FinishPicture(at);
      hasPicture_ = false;
    }
    FinishGop();
  }
  if ((code == kSequenceHeaderCode || code == kGroupStartCode) && !auStartPending_) {
    if (hasPicture_) {
      FinishPicture(at);
      hasPicture_ = false;
    }
    auStartPending_ = true;
    auStart_ = at;
  }
  if (code == kSequenceHeaderCode) BeginSequenceHeader(at);
  if (code == kPictureStartCode) OnPictureStart(at);
  headerCode_ = code;
  // The header's bytes are read from its start code on.
  header_[0] = header_[1] = 0;
  header_[2] = 1;
  header_[3] = code;
  headerLength_ = es::kStartCodeBytes;
  headerAt_ = at;
}

void CVideoStreamChecker::ParseHeader() {
  const int code = headerCode_;
  headerCode_ = -1;
  const std::span<const uint8_t> header(header_.data(), headerLength_);
  switch (code) {
    case kSequenceHeaderCode:
      ParseSequenceHeader(header);
      break;
    case kExtensionStartCode:
      OnExtension(header);
      break;
    case kPictureStartCode:
      OnPictureHeader(es::ReadPictureHeader(header));
      break;
    default:
      break;
  }
}

void CVideoStreamChecker::OnPictureHeader(const es::PictureHeader& h) {
  picture_.temporalReference = h.temporalReference;
  picture_.type = h.pictureCodingType;
  if (vobu_ < vobus_.size() && vobus_[vobu_].firstPictureType == 0 && vobus_[vobu_].hasVideo &&
      picture_.vobu == vobu_)
    vobus_[vobu_].firstPictureType = picture_.type;
}

void CVideoStreamChecker::BeginSequenceHeader(uint64_t at) {
  if (vobu_ < vobus_.size()) vobus_[vobu_].sequenceHeader = true;
  sequencePending_ = true;
  sequenceEnd_ = at + es::kSequenceHeaderBytes;
  sequencePart_ = part_;
  sequenceSector_ = sectorInPart_;
}

// The fixed fields are checked once they are in; a header whose flags load
// the intra matrix is read on to the flag after it, for its length. Whether
// it is whole shows where the next start code begins (EndSequenceHeader).
void CVideoStreamChecker::ParseSequenceHeader(std::span<const uint8_t> header) {
  const es::SequenceHeader h = es::ReadSequenceHeader(header);
  // What runs into the next start code is not the header's own.
  if (h.present < header.size()) return;
  if (header.size() == es::kSequenceHeaderBytes) OnSequenceHeader(h);
  if (h.length != 0) {
    sequenceEnd_ = headerAt_ + h.length;
    return;
  }
  headerCode_ = kSequenceHeaderCode;
  headerNeed_ = kSequenceHeaderWithIntraMatrix;
  sequenceEnd_ = headerAt_ + headerNeed_;
}

// The stream goes on at `at` (or ends there): a sequence header that
// reaches beyond is cut short (ISO/IEC 13818-2 6.2.2.1).
void CVideoStreamChecker::EndSequenceHeader(uint64_t at, bool streamEnds) {
  sequencePending_ = false;
  if (at >= sequenceEnd_) return;
  report_.Error(
      sequencePart_, kSector, sequenceSector_, "sequence_header", Num(at - headerAt_) + " bytes",
      Num(sequenceEnd_ - headerAt_) + " bytes (ISO/IEC 13818-2 6.2.2.1; " +
          (streamEnds ? "the stream ends" : "the next start code begins") + " inside it)");
}

void CVideoStreamChecker::OnSequenceHeader(const es::SequenceHeader& h) {
  const uint32_t width = h.horizontalSize;
  const uint32_t height = h.verticalSize;
  const uint8_t aspect = h.aspectRatioInformation;
  const uint8_t rate = h.frameRateCode;
  framePeriod27_ = static_cast<int64_t>(PicturePeriod27MHz(rate));
  const std::string ifo = model_.ifoName;
  if (width != PictureWidth(model_) || height != PictureHeight(model_))
    report_.Error(part_, kSector, sectorInPart_, "horizontal_size/vertical_size",
                  Num(width) + "x" + Num(height),
                  Num(PictureWidth(model_)) + "x" + Num(PictureHeight(model_)) + " (VTS_V_ATR of " +
                      ifo + ")");
  const uint8_t expectedAspect = model_.aspect == 3 ? 3 : 2;
  if (aspect != expectedAspect)
    report_.Error(part_, kSector, sectorInPart_, "aspect_ratio_information", Num(aspect),
                  Num(expectedAspect) + (model_.aspect == 3 ? " (16:9" : " (4:3") +
                      ", VTS_V_ATR of " + ifo + ")");
  if (!h.markerBit)
    report_.Error(part_, kSector, sectorInPart_, "marker_bit (sequence_header)", "0",
                  "1 (ISO/IEC 13818-2 6.2.2.1)");
  const uint8_t expectedRate = model_.videoSystem == 1 ? 3 : 4;
  if (rate != expectedRate)
    report_.Error(part_, kSector, sectorInPart_, "frame_rate_code", Num(rate),
                  Num(expectedRate) + (model_.videoSystem == 1 ? " (25 Hz" : " (29.97 Hz") +
                      ", VTS_V_ATR of " + ifo + ")");
}

void CVideoStreamChecker::OnExtension(std::span<const uint8_t> header) {
  const es::SequenceExtension sequence = es::ReadSequenceExtension(header);
  if (sequence.complete) {
    if (!sequence.markerBit)
      report_.Error(part_, kSector, sectorInPart_, "marker_bit (sequence_extension)", "0",
                    "1 (ISO/IEC 13818-2 6.2.2.3)");
    if (sequence.chromaFormat != dvd::kChromaFormat420)
      report_.Error(part_, kSector, sectorInPart_, "chroma_format", Num(sequence.chromaFormat),
                    Num(dvd::kChromaFormat420) + " (4:2:0, the colour sampling of DVD-Video)");
    progressiveSequence_ = sequence.progressiveSequence;
    return;
  }
  const es::PictureCodingExtension coding = es::ReadPictureCodingExtension(header);
  if (!coding.complete || !hasPicture_) return;
  picture_.structure = coding.pictureStructure;
  picture_.topFieldFirst = coding.topFieldFirst;
  picture_.repeatFirstField = coding.repeatFirstField;
  picture_.progressiveFrame = coding.progressiveFrame;
}

void CVideoStreamChecker::OnPictureStart(uint64_t at) {
  const uint64_t start = auStartPending_ ? auStart_ : at;
  if (hasPicture_) FinishPicture(start);
  auStartPending_ = false;
  picture_ = Picture{};
  picture_.startByte = start;
  picture_.vobu = vobu_;
  picture_.number = pictureCount_;
  picture_.part = part_;
  picture_.sectorInPart = sectorInPart_;
  hasPicture_ = true;
  while (!stamps_.empty() && stamps_.front().end <= at) {
    const PendingStamp& s = stamps_.front();
    report_.Warning(s.part, kSector, s.sectorInPart, "PTS", Num(s.stamps.pts),
                    "a picture start code in its packet",
                    "a video packet carries a PTS but no picture starts in it "
                    "(ISO/IEC 13818-1 2.4.3.7)");
    stamps_.pop_front();
  }
  if (!stamps_.empty() && stamps_.front().start <= at) {
    const Stamps& s = stamps_.front().stamps;
    picture_.hasPts = s.hasPts;
    picture_.pts = s.pts;
    picture_.hasDts = s.hasDts;
    picture_.dts = s.dts;
    stamps_.pop_front();
  }
  ++pictureCount_;
  if (vobu_ < vobus_.size()) {
    VobuRecord& v = vobus_[vobu_];
    if (!v.hasVideo) v.firstPictureHasPts = picture_.hasPts;
    v.hasVideo = true;
  }
}

bool CVideoStreamChecker::DecodeTime(Picture& p, uint64_t& dts) {
  if (p.hasDts) {
    dts = p.dts;
  } else if (p.hasPts) {
    dts = p.pts;
  } else if (haveDts_) {
    dts = static_cast<uint64_t>(nextDts27_ / 300);
  } else {
    if (!reportedNoStamp_)
      report_.Error(p.part, kSector, p.sectorInPart, "PTS", "", "a PTS on the first picture",
                    "the first picture of the video stream carries no PTS");
    reportedNoStamp_ = true;
    return false;
  }
  return true;
}

uint64_t CVideoStreamChecker::SectorOf(uint64_t byte) const {
  for (const FedChunk& c : chunks_)
    if (byte < c.end) return c.sector;
  return chunks_.empty() ? 0 : chunks_.back().sector;
}

// A reference picture ends in the sector of its last byte.
void CVideoStreamChecker::NoteReference(const Picture& p, VobuRecord& vobu,
                                        uint64_t endByte) const {
  const bool reference = vobu.references == 0 ? p.type == kIntraCoded
                                              : p.type == kIntraCoded || p.type == kPredictiveCoded;
  if (!reference || vobu.references >= vobu.referenceEnd.size()) return;
  vobu.referenceEnd[vobu.references++] = SectorOf(endByte > 0 ? endByte - 1 : 0);
}

void CVideoStreamChecker::FinishPicture(uint64_t endByte) {
  Picture& p = picture_;
  p.endByte = endByte;
  uint64_t dts = 0;
  if (DecodeTime(p, dts)) {
    if (haveDts_ && dts <= lastDts_)
      report_.Error(p.part, kSector, p.sectorInPart, "DTS", Num(dts),
                    "above " + Num(lastDts_) + " (decode times increase)");
    buffer_.Remove(endByte, static_cast<int64_t>(dts) * 300);
    // Inferred decode times run on at 27 MHz from a coded DTS they agree with.
    const int64_t coded27 = static_cast<int64_t>(dts) * 300;
    const bool onChain = haveDts_ && std::llabs(coded27 - nextDts27_) <= kStampTolerance27;
    nextDts27_ = (onChain ? nextDts27_ : coded27) + DecodeStep27(p);
    haveDts_ = true;
    lastDts_ = dts;
  }
  if (p.hasPts) {
    if (haveCodedPts_ && p.pts > lastCodedPts_ + kMaxPtsInterval)
      report_.Error(p.part, kSector, p.sectorInPart, "PTS interval",
                    Ticks(static_cast<int64_t>(p.pts - lastCodedPts_)),
                    "at most 0.7 s between coded PTS (ISO/IEC 13818-1 2.7.4)");
    haveCodedPts_ = true;
    lastCodedPts_ = p.pts;
  }
  if (p.vobu < vobus_.size()) NoteReference(p, vobus_[p.vobu], endByte);
  while (chunks_.size() > 1 && chunks_.front().end < endByte) chunks_.pop_front();
  gop_.push_back(p);
}

void CVideoStreamChecker::CheckGopLength() {
  unsigned fields = 0;
  bool pulldown = false;
  for (const Picture& p : gop_) {
    fields += p.Fields();
    pulldown = pulldown || p.repeatFirstField;
    if (p.repeatFirstField && !p.progressiveFrame && !progressiveSequence_)
      report_.Error(p.part, kSector, p.sectorInPart, "repeat_first_field", "1",
                    "0 when progressive_frame is 0 (ISO/IEC 13818-2 6.3.10)");
  }
  const bool lines625 = model_.videoSystem == 1;
  const unsigned maxFields = dvd::MaxGopFields(lines625);
  const unsigned maxPictures = dvd::MaxGopPictures(lines625);
  const Picture& first = gop_.front();
  if (pulldown && fields > maxFields)
    report_.Error(first.part, kSector, first.sectorInPart, "GOP length", Num(fields) + " fields",
                  "at most " + Num(maxFields) + " fields");
  else if (!pulldown && gop_.size() > maxPictures)
    report_.Error(first.part, kSector, first.sectorInPart, "GOP length",
                  Num(gop_.size()) + " pictures", "at most " + Num(maxPictures) + " pictures");
}

// ISO/IEC 13818-2 C.9: after a B-picture the next picture is decoded once it
// has been shown; after an I- or P-picture, once the I- or P-picture before it
// has been (the first, a frame after it).
int64_t CVideoStreamChecker::DecodeStep27(const Picture& p) {
  if (p.type == kBidirectionallyPredictiveCoded) return Span27(p);
  const int64_t step = anchorSpan27_ ? anchorSpan27_ : framePeriod27_;
  anchorSpan27_ = Span27(p);
  return step;
}

int64_t CVideoStreamChecker::Span27(const Picture& p) const {
  // Multiplied before it is halved: a field at 23.976 Hz is 563062.5 at 27 MHz.
  return framePeriod27_ * p.Fields() / 2;
}

std::vector<int64_t> CVideoStreamChecker::PresentationTimes(const std::vector<size_t>& order) {
  // From the first picture in presentation order that carries a PTS, each
  // picture lasts its fields; pictures before it count back.
  std::vector<int64_t> t(order.size(), 0);
  size_t anchor = order.size();
  for (size_t k = 0; k < order.size(); ++k)
    if (gop_[order[k]].hasPts) {
      anchor = k;
      break;
    }
  if (anchor == order.size()) {
    if (!haveNextShown_) return {};
    anchor = 0;
    t[0] = nextShown27_;
  } else {
    t[anchor] = static_cast<int64_t>(gop_[order[anchor]].pts) * 300;
  }
  for (size_t k = anchor + 1; k < order.size(); ++k) t[k] = t[k - 1] + Span27(gop_[order[k - 1]]);
  for (size_t k = anchor; k-- > 0;) t[k] = t[k + 1] - Span27(gop_[order[k]]);
  // Coded PTS against the field counts of the pictures before them.
  for (size_t k = anchor + 1; k < order.size(); ++k) {
    const Picture& p = gop_[order[k]];
    if (!p.hasPts) continue;
    const int64_t coded = static_cast<int64_t>(p.pts) * 300;
    if (std::llabs(coded - t[k]) <= kStampTolerance27) continue;
    report_.Error(p.part, kSector, p.sectorInPart, "field count", "PTS " + Num(p.pts),
                  Num(static_cast<uint64_t>(t[k] / 300)) +
                      " from the pictures before it (repeat_first_field, progressive_frame)");
    t[k] = coded;
  }
  if (!haveNextShown_) return t;
  if (std::llabs(t[0] - nextShown27_) > kStampTolerance27) {
    const Picture& p = gop_[order[0]];
    report_.Error(p.part, kSector, p.sectorInPart, "field count",
                  "GOP shown from " + Num(static_cast<uint64_t>(t[0] / 300)),
                  Num(static_cast<uint64_t>(nextShown27_ / 300)) +
                      " (the end of the GOP before; PTS and field counts disagree)");
    return t;
  }
  // A coded PTS is its time cut to whole ticks; where it agrees, the times
  // run on from the GOP before, exact at 27 MHz.
  const int64_t shift = nextShown27_ - t[0];
  for (int64_t& time : t) time += shift;
  return t;
}

void CVideoStreamChecker::CheckFieldOrder(const std::vector<size_t>& order) {
  if (progressiveSequence_) return;
  for (size_t k : order) {
    const Picture& p = gop_[k];
    if (p.structure != kFramePicture) {
      haveLastParity_ = false;
      continue;
    }
    if (haveLastParity_ && p.topFieldFirst == lastFieldTop_)
      report_.Error(p.part, kSector, p.sectorInPart, "top_field_first", Num(p.topFieldFirst),
                    Num(!lastFieldTop_) + " (fields alternate after the picture before)");
    lastFieldTop_ = p.repeatFirstField ? p.topFieldFirst : !p.topFieldFirst;
    haveLastParity_ = true;
  }
}

void CVideoStreamChecker::RecordPresentation(const std::vector<size_t>& order,
                                             const std::vector<int64_t>& times) {
  for (size_t k = 0; k < order.size(); ++k) {
    const Picture& p = gop_[order[k]];
    const int64_t end27 = times[k] + Span27(p);
    // A time stamp is the 27 MHz time DIV 300 (ISO/IEC 13818-1 2.4.3.7):
    // 23.976 and pulldown times fall between ticks and are cut down.
    const auto start = static_cast<uint64_t>(std::max<int64_t>(0, times[k] / 300));
    const auto end = static_cast<uint64_t>(std::max<int64_t>(0, end27 / 300));
    firstShown_ = std::min(firstShown_, start);
    lastShownEnd_ = std::max(lastShownEnd_, end);
    if (p.vobu < vobus_.size()) {
      vobus_[p.vobu].firstPts = std::min(vobus_[p.vobu].firstPts, start);
      vobus_[p.vobu].endPts = std::max(vobus_[p.vobu].endPts, end);
    }
    NoteSequenceEnds(p, end);
  }
  haveNextShown_ = true;
  nextShown27_ = times.back() + Span27(gop_[order.back()]);
}

void CVideoStreamChecker::FinishGop() {
  if (gop_.empty()) return;
  CheckGopLength();
  std::vector<size_t> order(gop_.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return gop_[a].temporalReference < gop_[b].temporalReference;
  });
  for (size_t k = 0; k < order.size(); ++k)
    if (gop_[order[k]].temporalReference != k) {
      const Picture& p = gop_[order[k]];
      report_.Error(p.part, kSector, p.sectorInPart, "temporal_reference", Num(p.temporalReference),
                    "0 to " + Num(gop_.size() - 1) + ", each once");
      break;
    }
  CheckFieldOrder(order);
  const auto times = PresentationTimes(order);
  if (!times.empty()) RecordPresentation(order, times);
  picturesShown_ = gop_.back().number + 1;
  gop_.clear();
  ResolveSequenceEnds();
}

// A sequence_end_code (ISO/IEC 13818-2 6.2.2): VOBU_SE_E_PTM of its VOBU is
// the end of the pictures before it, known once their GOPs are shown.
void CVideoStreamChecker::OnSequenceEnd() {
  if (vobu_ >= vobus_.size()) return;
  vobus_[vobu_].sequenceEnd = true;
  sequenceEnds_.push_back({vobu_, pictureCount_, 0});
  ResolveSequenceEnds();
}

void CVideoStreamChecker::NoteSequenceEnds(const Picture& p, uint64_t end) {
  for (PendingSequenceEnd& e : sequenceEnds_)
    if (p.number < e.pictures) e.end = std::max(e.end, end);
}

void CVideoStreamChecker::ResolveSequenceEnds() {
  while (!sequenceEnds_.empty() && sequenceEnds_.front().pictures <= picturesShown_) {
    const PendingSequenceEnd& e = sequenceEnds_.front();
    vobus_[e.vobu].sequenceEndPts = e.end;
    sequenceEnds_.pop_front();
  }
}

void CVideoStreamChecker::Finish() {
  if (sequencePending_) EndSequenceHeader(position_, true);
  if (hasPicture_) FinishPicture(position_);
  hasPicture_ = false;
  FinishGop();
}

}  // namespace plovdek
