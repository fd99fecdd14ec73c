// Cuts a timed video sequence into the video packs of its VOBU, and notes for
// each pack by when it must be in the video decoder buffer and when its
// bytes leave it, and where each picture starts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "video/CodedSequence.h"
#include "video/StreamSource.h"
#include "video/VideoPackLayout.h"

namespace plovdek::mux {

// A sequence with its pictures timed, as the packetizer takes it.
struct TimedSequence {
  std::span<const uint8_t> bytes;
  std::span<const CodedPicture> pictures;
  size_t index = 0;  // 0 for the title's first
  bool isLast = false;
  uint64_t offset = 0;       // where it starts in the video file
  uint64_t firstPts = 0;     // of its first picture shown
  uint64_t endPts = 0;       // the end of its last picture shown
  uint64_t decodeStart = 0;  // the decoding time of its first picture
  // The PTS of the next sequence's first picture; 0 while it is not known,
  // when it is taken to stand to the next sequence's start as this one's
  // first picture stands to this one's.
  uint64_t nextFirstPts = 0;
};

// A video pack of the sequence in hand, in the schedule's unit: delivered by
// the decoding time of its first picture, it leaves the buffer with its last.
struct VideoPackTime {
  PackDue due;
  uint64_t removal = 0;
};

// Where a picture of the sequence in hand starts.
struct PictureStart {
  size_t pack = 0;           // the video pack of the sequence that holds its start code
  uint8_t type = 0;          // its picture_coding_type
  bool atFirstByte = false;  // its start code begins the pack's payload
};

// The video packs of one sequence, their clock references still to be set.
struct VideoPacks {
  std::vector<uint8_t> bytes;
  std::vector<VideoPackTime> times;
  std::vector<PictureStart> pictureStarts;  // in coded order
  size_t count = 0;
  std::span<uint8_t> Pack(size_t k) {
    return std::span<uint8_t>(bytes).subspan(k * vob::kPackSize, vob::kPackSize);
  }
};

class VideoPacketizer {
 public:
  // Packs of slack kept before a video deadline for the packs of the other
  // streams.
  static constexpr uint64_t kVideoGuard = 4 * kPackTime;

  // Allocates the packs of the largest sequence (once a title).
  void Begin(size_t maxSequenceBytes);
  // Packs a sequence; an end code follows the title's last sequence unless
  // it has its own. Refuses a sequence of more than kMaxVideoPacks packs.
  VideoPacks& Packetize(const TimedSequence& sequence);
  // Packs the sequence packed last again, from its packs, with the next
  // sequence's first PTS now known (sequence.nextFirstPts): for a time stamp
  // the guess left out. Not for the title's last sequence.
  VideoPacks& Repacketize(const TimedSequence& sequence);
  // The PTS of the last picture that carries one in the sequence packed last.
  uint64_t LastStampPts() const { return layout_.lastStampPts(); }

 private:
  // Every pack but the last is full; the last ends with stuffing (1 to 6
  // bytes), a padding packet (more than 6) or nothing. The end code goes
  // whole into one pack.
  struct PackPlan {
    size_t packs = 0;
    bool endCodeInLastDataPack = false;  // else in a pack of its own, when needed
  };
  PackPlan PlanPacks(size_t length, bool appendEnd) const;
  size_t WritePacks(const TimedSequence& sequence, const PackPlan& plan, bool appendEnd);
  void RecordPictureStarts(std::span<const CodedPicture> pictures);
  void RecordPackTimes(std::span<const CodedPicture> pictures, size_t length, bool appendEnd);
  void RecordLatestStarts();

  VideoPackLayout layout_;
  VideoPacks packs_;
  std::vector<uint8_t> unpacked_;  // the bytes of the packs, for Repacketize
};

}  // namespace plovdek::mux
