// Where the video packs of a sequence start: each full but the last, the
// first with the sequence's PTS and DTS, and a later one with a picture's
// PTS and DTS where coded time stamps would otherwise be more than 0.7 s
// apart (ISO/IEC 13818-1 2.7.4).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "video/CodedSequence.h"
#include "video/PackFormats.h"

namespace plovdek::mux {

class VideoPackLayout {
 public:
  // A pack whose packet carries no time stamps of its own.
  static constexpr size_t kNoStamp = SIZE_MAX;
  // Coded PTS at most this far apart (0.7 s).
  static constexpr uint64_t kMaxPtsInterval = 63000;

  // The packet form of the first pack of a sequence, and of every later one
  // without time stamps.
  static vob::VideoPacketForm FormOf(size_t pack, size_t sequenceIndex);

  // Room for the layout of the largest sequence (allocated once a title).
  void Reserve(size_t maxSequenceBytes);
  // Lays out the first `length` bytes of the sequenceIndex-th sequence,
  // whose pictures are timed; nextAnchor is the PTS expected on the next
  // sequence's first picture.
  void LayOut(std::span<const CodedPicture> pictures, size_t length, size_t sequenceIndex,
              uint64_t nextAnchor);

  // Where each pack's payload starts in the sequence, then where the last
  // one's room ends.
  std::span<const size_t> starts() const { return starts_; }
  // The pack that holds the byte at position.
  size_t PackOfByte(size_t position) const;
  // The form of a pack's packet; a later pack with time stamps carries
  // those of the picture StampOf(pack).
  vob::VideoPacketForm FormOfPack(size_t pack, size_t sequenceIndex) const;
  size_t StampOf(size_t pack) const { return stamps_[pack]; }
  // The PTS of the last picture that carries one.
  uint64_t lastStampPts() const { return lastStampPts_; }

 private:
  static bool StampablePicture(std::span<const CodedPicture> pictures, size_t picture,
                               size_t packStart);
  static uint64_t NextStampablePts(std::span<const CodedPicture> pictures, size_t picture,
                                   size_t packStart, uint64_t fallback);

  std::vector<size_t> starts_;
  // The picture whose PTS and DTS each pack carries, or kNoStamp.
  std::vector<size_t> stamps_;
  uint64_t lastStampPts_ = 0;
};

}  // namespace plovdek::mux
