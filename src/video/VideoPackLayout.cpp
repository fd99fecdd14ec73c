#include "video/VideoPackLayout.h"

#include <algorithm>

namespace plovdek::mux {

vob::VideoPacketForm VideoPackLayout::FormOf(size_t pack, size_t sequenceIndex) {
  if (pack > 0) return vob::VideoPacketForm::kContinuation;
  return sequenceIndex == 0 ? vob::VideoPacketForm::kTitleStart
                            : vob::VideoPacketForm::kSequenceStart;
}

void VideoPackLayout::Reserve(size_t maxSequenceBytes) {
  // The most packs a sequence may take, every one with time stamps, and the end.
  const size_t layout =
      maxSequenceBytes / vob::VideoPayloadCapacity(vob::VideoPacketForm::kSequenceStart) + 3;
  starts_.reserve(layout);
  stamps_.reserve(layout);
}

// A later pack whose first picture is the last chance to stamp one within
// 0.7 s of the one before carries that picture's PTS and DTS.
void VideoPackLayout::LayOut(std::span<const CodedPicture> pictures, size_t length,
                             size_t sequenceIndex, uint64_t nextAnchor) {
  const size_t later = vob::VideoPayloadCapacity(vob::VideoPacketForm::kContinuation);
  const size_t stamped = vob::VideoPayloadCapacity(vob::VideoPacketForm::kSequenceStart);
  starts_.assign(1, 0);
  stamps_.assign(1, pictures.empty() ? kNoStamp : 0);
  uint64_t last = pictures.empty() ? 0 : pictures[0].pts;
  size_t at = vob::VideoPayloadCapacity(FormOf(0, sequenceIndex));
  size_t picture = 1;
  while (at < length) {
    while (picture < pictures.size() && pictures[picture].position < at) ++picture;
    const bool stamp = StampablePicture(pictures, picture, at) &&
                       NextStampablePts(pictures, picture, at, nextAnchor) > last + kMaxPtsInterval;
    if (stamp) last = pictures[picture].pts;
    starts_.push_back(at);
    stamps_.push_back(stamp ? picture : kNoStamp);
    at += stamp ? stamped : later;
  }
  starts_.push_back(at);
  lastStampPts_ = last;
}

// Whether picture, the first to start at or after packStart, starts in the
// pack there and stays in it with time stamps in the header; a GOP header
// before it would begin its access unit in an earlier pack. The header has
// PTS and DTS, and a DTS is coded only where it differs from the PTS
// (ISO/IEC 13818-1 2.7.5): B-pictures are not stamped.
bool VideoPackLayout::StampablePicture(std::span<const CodedPicture> pictures, size_t picture,
                                       size_t packStart) {
  if (picture == 0 || picture >= pictures.size()) return false;
  const CodedPicture& p = pictures[picture];
  const size_t stamped = vob::VideoPayloadCapacity(vob::VideoPacketForm::kSequenceStart);
  return p.position < packStart + stamped && p.gop == pictures[picture - 1].gop && p.dts != p.pts;
}

// The PTS of the next picture after picture that could carry one, when the
// pack at packStart carries none; fallback past the sequence's end.
uint64_t VideoPackLayout::NextStampablePts(std::span<const CodedPicture> pictures, size_t picture,
                                           size_t packStart, uint64_t fallback) {
  const size_t later = vob::VideoPayloadCapacity(vob::VideoPacketForm::kContinuation);
  size_t k = picture + 1;
  for (size_t at = packStart + later;; at += later) {
    while (k < pictures.size() && pictures[k].position < at) ++k;
    if (k >= pictures.size()) return fallback;
    if (StampablePicture(pictures, k, at)) return pictures[k].pts;
  }
}

size_t VideoPackLayout::PackOfByte(size_t position) const {
  const auto end = starts_.end() - 1;
  return static_cast<size_t>(std::upper_bound(starts_.begin(), end, position) - starts_.begin()) -
         1;
}

vob::VideoPacketForm VideoPackLayout::FormOfPack(size_t pack, size_t sequenceIndex) const {
  if (pack > 0 && pack < stamps_.size() && stamps_[pack] != kNoStamp)
    return vob::VideoPacketForm::kSequenceStart;
  return FormOf(pack, sequenceIndex);
}

}  // namespace plovdek::mux
