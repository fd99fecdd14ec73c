// The video elementary stream of a title, reassembled from its video packs:
// start codes found as the bytes come (ISO/IEC 13818-2 6.2), pictures as
// access units for the decoder buffer (ISO/IEC 13818-1 2.1.1: a picture with
// the sequence and GOP headers before it), time stamps given to the picture
// whose start code begins in their packet (2.4.3.7), and the checks of the
// stream itself: a sequence header in every VOBU, GOP lengths, picture size,
// aspect and frame rate against VTS_V_ATR, and the field counts
// (repeat_first_field, top_field_first) against the presentation times.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <vector>

#include "check/BufferModel.h"
#include "check/CheckModel.h"
#include "check/CheckReporter.h"
#include "check/PackPrefixIndex.h"
#include "check/VobuRecord.h"
#include "mpeg/VideoHeaders.h"

namespace plovdek {

class CVideoStreamChecker {
 public:
  CVideoStreamChecker(CCheckReporter& reporter, const TitleSetModel& model,
                      std::vector<VobuRecord>& vobus, CBufferModel& buffer)
      : report_(reporter), model_(model), vobus_(vobus), buffer_(buffer) {}

  struct Stamps {
    bool hasPts = false, hasDts = false;
    uint64_t pts = 0, dts = 0;  // 90 kHz
  };
  // The payload of a video packet and the start code prefixes found in its
  // pack, their offsets counted from origin bytes before the payload, in
  // increasing order; every prefix that lies wholly inside the payload is
  // among them.
  struct Chunk {
    std::span<const uint8_t> bytes;
    std::span<const StartCodePrefix> prefixes;
    size_t origin = 0;
    int tailZeros = -1;  // zeros that end the payload of its last two bytes; -1: not known
  };
  // The payload lies in VOBU vobu (an index of vobus). Its time stamps
  // belong to the first picture whose start code begins in this payload.
  void Feed(const Chunk& payload, const Stamps& stamps, size_t vobu, const std::string& part,
            uint64_t sectorInPart, uint64_t sector);
  void Finish();

  // The presentation span of all pictures (90 kHz); first > last when none.
  uint64_t firstPresentation() const { return firstShown_; }
  uint64_t lastPresentationEnd() const { return lastShownEnd_; }
  uint64_t pictures() const { return pictureCount_; }
  uint32_t framePeriod() const { return framePeriod27_ / 300; }

 private:
  struct Picture {
    int type = 0;
    uint16_t temporalReference = 0;
    bool topFieldFirst = true;
    bool repeatFirstField = false;
    bool progressiveFrame = true;
    uint8_t structure = es::kFramePicture;
    bool hasPts = false, hasDts = false;
    uint64_t pts = 0, dts = 0;
    uint64_t startByte = 0, endByte = 0;
    size_t vobu = 0;
    uint64_t number = 0;  // pictures of the stream before it
    std::string part;
    uint64_t sectorInPart = 0;
    unsigned Fields() const {
      return structure != es::kFramePicture ? 1 : repeatFirstField ? 3 : 2;
    }
  };
  struct PendingStamp {
    uint64_t start, end;
    Stamps stamps;
    std::string part;
    uint64_t sectorInPart;
  };
  struct FedChunk {
    uint64_t end;
    uint64_t sector;
  };
  // A sequence_end_code whose pictures before it are not all shown yet.
  struct PendingSequenceEnd {
    size_t vobu;
    uint64_t pictures;  // of the stream before it
    uint64_t end;       // the latest end of those shown so far
  };

  void ScanChunk(const Chunk& chunk, uint64_t chunkStart);
  // One byte through the start code state machine (the slow path at the
  // edges of a payload).
  void ScanByte(uint8_t b, uint64_t at);
  void CollectHeader(const uint8_t* p, size_t n, size_t& i);
  void OnStartCode(uint8_t code, uint64_t at);
  size_t HeaderEnd(const Chunk& chunk, size_t prefix, size_t from) const;
  void ParseHeader();
  void BeginSequenceHeader(uint64_t at);
  void ParseSequenceHeader(std::span<const uint8_t> header);
  void EndSequenceHeader(uint64_t at, bool streamEnds);
  void OnSequenceHeader(const es::SequenceHeader& h);
  void OnExtension(std::span<const uint8_t> header);
  void OnPictureHeader(const es::PictureHeader& h);
  void OnPictureStart(uint64_t at);
  void FinishPicture(uint64_t endByte);
  void NoteReference(const Picture& p, VobuRecord& vobu, uint64_t endByte) const;
  bool DecodeTime(Picture& p, uint64_t& dts);
  void FinishGop();
  void OnSequenceEnd();
  void NoteSequenceEnds(const Picture& p, uint64_t end);
  void ResolveSequenceEnds();
  void CheckGopLength();
  std::vector<int64_t> PresentationTimes(const std::vector<size_t>& order);
  void CheckFieldOrder(const std::vector<size_t>& order);
  void RecordPresentation(const std::vector<size_t>& order, const std::vector<int64_t>& times);
  uint64_t SectorOf(uint64_t byte) const;

  CCheckReporter& report_;
  const TitleSetModel& model_;
  std::vector<VobuRecord>& vobus_;
  CBufferModel& buffer_;

  // Scanner.
  uint64_t position_ = 0;
  int zeros_ = 0;
  bool expectCode_ = false;
  int headerCode_ = -1;
  // The header being collected, from its start code on: a sequence header
  // as far as the flag after its intra matrix.
  static constexpr size_t kSequenceHeaderWithIntraMatrix =
      es::kSequenceHeaderBytes + es::kQuantiserMatrixBytes;
  std::array<uint8_t, kSequenceHeaderWithIntraMatrix> header_{};
  size_t headerLength_ = 0;
  size_t headerNeed_ = 0;
  uint64_t headerAt_ = 0;
  // The last sequence header, until the next start code shows it whole:
  // where it must end, and where it is reported.
  bool sequencePending_ = false;
  uint64_t sequenceEnd_ = 0;
  std::string sequencePart_;
  uint64_t sequenceSector_ = 0;
  // Where this payload came from.
  size_t vobu_ = 0;
  std::string part_;
  uint64_t sectorInPart_ = 0;
  std::deque<PendingStamp> stamps_;
  std::deque<FedChunk> chunks_;
  std::deque<PendingSequenceEnd> sequenceEnds_;
  uint64_t picturesShown_ = 0;  // pictures of the GOPs finished
  // Access units.
  bool auStartPending_ = false;
  uint64_t auStart_ = 0;
  bool hasPicture_ = false;
  Picture picture_;
  std::vector<Picture> gop_;
  bool progressiveSequence_ = false;
  int64_t framePeriod27_ = 3003 * 300;
  // The time a picture is shown for, at 27 MHz.
  int64_t Span27(const Picture& p) const;
  bool haveDts_ = false;
  uint64_t lastDts_ = 0;
  int64_t nextDts27_ = 0;     // the next picture's decode time unless coded
  int64_t anchorSpan27_ = 0;  // how long the last I- or P-picture is shown
  int64_t DecodeStep27(const Picture& p);
  bool haveCodedPts_ = false;
  uint64_t lastCodedPts_ = 0;
  bool haveNextShown_ = false;
  int64_t nextShown27_ = 0;
  bool haveLastParity_ = false;
  bool lastFieldTop_ = false;
  uint64_t firstShown_ = UINT64_MAX;
  uint64_t lastShownEnd_ = 0;
  uint64_t pictureCount_ = 0;
  bool reportedNoStamp_ = false;
};

}  // namespace plovdek
