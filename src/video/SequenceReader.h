// Reads the video elementary stream one VOBU at a time: gathers the bytes
// from a sequence header (or a GOP header after pictures) to the next, and
// scans their start codes for the pictures, the GOP each belongs to and the
// fields each is shown for. GOPs shorter than a VOBU should last (0.4 s)
// are gathered with the GOPs after them, up to the longest VOBU (1.0 s):
// a VOBU may hold several GOPs. ("Sequence" below is what one VOBU holds.)
// The syntax scan of the analysis (CVideoSyntaxScan) may check every start
// code on the way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/File.h"
#include "platform/FileIdentity.h"
#include "platform/Host.h"
#include "video/CodedSequence.h"
#include "video/VideoSyntaxScan.h"

namespace plovdek::mux {

class SequenceReader {
 public:
  // The largest video sequence (or GOP) that makes one VOBU, in bytes.
  static constexpr size_t kMaxSequenceBytes = 2000000;
  // The longest sequence header (with its extensions) repeated before a GOP
  // that has none.
  static constexpr size_t kMaxSequenceHeaderBytes = 1024;
  // Blocks of 2048 bytes read from the video file at a time.
  static constexpr size_t kReadBlocks = 32;
  // A VOBU lasts 0.4 s to 1.0 s, but for one that a GOP of its own makes
  // shorter or longer.
  static constexpr uint64_t kShortestVobuTicks = 36000;
  static constexpr uint64_t kLongestVobuTicks = 90000;
  // GOPs gathered into one VOBU hold at most what the mux rate (10.08
  // Mbit/s) carries in the longest VOBU.
  static constexpr size_t kLongestVobuBytes = 1260000;

  // Allocates the buffers (once a title) and forgets any earlier title;
  // reading is reported to `progress`; pictures are timed at frameRateCode.
  void Begin(ProgressWindow progress, uint8_t frameRateCode);
  // Reading is reported to `progress` from here on (null: to nobody).
  void ReportTo(ProgressWindow progress) { progress_ = progress; }
  // Opens the video file and reads its first blocks from byte `leadInBytes`
  // on, where the first sequence header begins; offsets still count from the
  // file's start. With `checkSyntax`, the stream's first syntax fault
  // refuses the title (CBuildRefusal, in the words of the analysis). An
  // empty file is refused, and so is one that is not the file the analysis
  // took `analysed` of (when it is known).
  void Open(const std::string& path, const FileIdentity& analysed, uint64_t leadInBytes,
            bool checkSyntax);
  // Closes the video file once it is read, refusing it when it is no longer
  // the one the analysis saw (cut short or written to while it was read).
  void Close();
  void Abort() { video_.Abort(); }

  // Gathers the next sequence; returns its length and whether it is the last.
  size_t Gather(bool& isLast);
  // Moves on to the bytes after the sequence in hand of `length` bytes,
  // keeping its sequence header for a GOP that has none.
  void MoveOn(size_t length);

  // The first `length` bytes of the sequence in hand, and its pictures.
  std::span<const uint8_t> Bytes(size_t length) const { return {sequence_.data(), length}; }
  std::span<CodedPicture> Pictures() { return pictures_; }
  std::span<const CodedPicture> Pictures() const { return pictures_; }
  // The pictures of the sequence in hand before its last sequence_end_code
  // (two streams joined hold one inside the title); kNoSequenceEnd when it
  // holds none.
  static constexpr size_t kNoSequenceEnd = SIZE_MAX;
  size_t PicturesBeforeSequenceEnd() const {
    return sequenceEnds_.empty() ? kNoSequenceEnd : sequenceEnds_.back().pictures;
  }
  // Where the sequence in hand starts in the video file.
  uint64_t offset() const { return sequenceOffset_; }
  // The video file's length in blocks of 2048 bytes.
  uint64_t totalBlocks() const { return totalBlocks_; }

 private:
  // Where the GOPs gathered beyond the first short one begin, should they
  // make the VOBU too long: the position, and the pictures and GOPs before.
  struct Split {
    bool pending = false;
    size_t at = 0;
    size_t pictures = 0;
    uint8_t gops = 0;
  };
  // A sequence_end_code met in the sequence in hand: where, and after how
  // many pictures.
  struct SequenceEnd {
    size_t at = 0;
    size_t pictures = 0;
  };

  // Examines the start codes of the gathered bytes not yet examined; true
  // when it met the end of the VOBU, whose position goes to `header`.
  bool ScanSequence(bool atEnd, size_t& header);
  // At a sequence header, or a GOP header after pictures, at `start`: true
  // when the VOBU ends at `end` (there, or where the GOPs gathered last
  // begin).
  bool EndsVobu(size_t start, size_t& end);
  // Whether the pictures gathered, `bytes` in all, fit one VOBU.
  bool FitsVobu(size_t bytes) const;
  uint64_t PicturesTicks() const;
  // Leaves the GOPs gathered after the split to the next VOBU; returns
  // where it ends.
  size_t TakeSplit();
  // Records what a picture header, a GOP header or an extension at `start`
  // says; false when its bytes are not all gathered yet.
  bool ExamineStartCode(size_t start, uint8_t code, bool atEnd);
  // Gives the start code at `start` to the syntax scan, once; false when
  // the bytes of the longest header are not all gathered yet.
  bool TakeSyntax(size_t start, bool atEnd);
  void EndSyntax();
  // Each takes the bytes from the header's start code on; false when they
  // do not hold the whole header yet.
  bool TakePictureHeader(std::span<const uint8_t> header, size_t start);
  bool TakeExtension(std::span<const uint8_t> header);
  void KeepSequenceHeader(size_t length);
  // Puts the kept sequence header in front of a sequence that starts with a
  // GOP header.
  void RepeatSequenceHeader();
  void ReadVideo();
  [[noreturn]] void Refuse(const std::string& problem) const;

  ProgressWindow progress_ = nullptr;
  CFile video_;
  FileIdentity analysed_;
  std::string path_;
  CVideoSyntaxScan syntax_;
  bool checkSyntax_ = false;
  bool syntaxEnded_ = false;
  uint64_t syntaxFrom_ = 0;              // input offset after the last start code the scan took
  std::vector<uint8_t> sequence_;        // one sequence, and a block of look-ahead
  std::vector<uint8_t> sequenceHeader_;  // the last sequence header met
  size_t repeatedBytes_ = 0;             // of it, in front of the sequence in hand
  std::vector<CodedPicture> pictures_;
  std::vector<SequenceEnd> sequenceEnds_;
  uint8_t gopsSeen_ = 0;  // GOPs after the first in the sequence being scanned
  uint8_t frameRateCode_ = 4;
  Split split_;
  bool tooManyPictures_ = false;  // beyond the split
  bool progressiveSequence_ = false;
  bool videoEnded_ = false;
  size_t gathered_ = 0;          // bytes in sequence_
  size_t scanned_ = 0;           // the next position where a start code may begin
  uint64_t sequenceOffset_ = 0;  // input offset of the sequence in sequence_
  uint64_t blocksRead_ = 0;
  uint64_t totalBlocks_ = 0;
};

}  // namespace plovdek::mux
