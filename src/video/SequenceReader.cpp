#include "video/SequenceReader.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "mpeg/ProgramStream.h"
#include "mpeg/VideoHeaders.h"
#include "platform/BuildRefusal.h"
#include "video/PictureClock.h"

namespace plovdek::mux {

namespace {

using es::kExtensionStartCode;
using es::kGroupStartCode;
using es::kPictureStartCode;
using es::kSequenceEndCode;
using es::kSequenceHeaderCode;
using es::StartCodeAt;

using ps::kPackSize;

// An extension whose bytes are not all gathered yet is waited for: the
// longer of the two the reader takes.
constexpr size_t kLongestExtensionBytes =
    std::max(es::kSequenceExtensionBytes, es::kPictureCodingExtensionBytes);
// Every this many blocks read, progress is reported.
constexpr uint64_t kProgressBlocks = 1000;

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

}  // namespace

void SequenceReader::Refuse(const std::string& problem) const {
  throw SequenceRefusal(sequenceOffset_, problem);
}

void SequenceReader::Begin(ProgressWindow progress, uint8_t frameRateCode) {
  progress_ = progress;
  frameRateCode_ = frameRateCode;
  split_ = Split{};
  tooManyPictures_ = false;
  sequence_.assign(kMaxSequenceBytes + kReadBlocks * kPackSize + kMaxSequenceHeaderBytes, 0);
  sequenceHeader_.clear();
  repeatedBytes_ = 0;
  sequenceHeader_.reserve(kMaxSequenceHeaderBytes);
  pictures_.clear();
  pictures_.reserve(kMaxSequencePictures + 1);
  sequenceEnds_.clear();
  sequenceEnds_.reserve(kMaxSequencePictures);
  progressiveSequence_ = false;
  gopsSeen_ = 0;
  gathered_ = 0;
  scanned_ = 0;
  sequenceOffset_ = 0;
  blocksRead_ = 0;
  totalBlocks_ = 0;
  videoEnded_ = false;
  syntax_ = CVideoSyntaxScan{};
  syntaxFrom_ = 0;
  syntaxEnded_ = false;
}

void SequenceReader::Open(const std::string& path, const FileIdentity& analysed,
                          uint64_t leadInBytes, bool checkSyntax) {
  path_ = path;
  checkSyntax_ = checkSyntax;
  FileStatus status;
  totalBlocks_ = GetFileStatus(path, &status) ? (status.size + kPackSize - 1) / kPackSize : 0;
  // Reads of many blocks at once go straight into the sequence buffer.
  video_.Open(path, FileRole::kInput, CFile::modeRead, kReadBlocks * kPackSize);
  analysed_ = analysed;
  RequireAnalysedFile(video_, analysed_);
  // What precedes the first sequence header is no video.
  video_.Seek(static_cast<int64_t>(leadInBytes), CFile::begin);
  sequenceOffset_ = leadInBytes;
  blocksRead_ = leadInBytes / kPackSize;
  ReadVideo();
  if (gathered_ == 0) Refuse("is empty: the video file holds no data");
  // The scan of a sequence passes over its own first start code.
  if (gathered_ >= 4 && StartCodeAt(sequence_.data(), kSequenceHeaderCode))
    TakeSyntax(0, videoEnded_);
}

void SequenceReader::Close() {
  RequireAnalysedFile(video_, analysed_);
  video_.Close();
}

bool SequenceReader::ScanSequence(bool atEnd, size_t& header) {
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
    if (!TakeSyntax(start, atEnd)) {
      i = start;  // the scan waits for the rest of the header
      break;
    }
    // A sequence header, or a GOP header after pictures, may start the next VOBU.
    if (code == kSequenceHeaderCode || (code == kGroupStartCode && !pictures_.empty())) {
      if (EndsVobu(start, header)) {
        scanned_ = header;
        return true;
      }
    } else if (!ExamineStartCode(start, code, atEnd)) {
      i = start;  // the rest of the header is in the next block
      break;
    }
    if (tooManyPictures_) {
      header = TakeSplit();
      return true;
    }
    i = start + 3;
  }
  scanned_ = i;
  return false;
}

bool SequenceReader::ExamineStartCode(size_t start, uint8_t code, bool atEnd) {
  const std::span<const uint8_t> header(sequence_.data() + start, gathered_ - start);
  // A header cut short by the end of the file is passed over.
  if (code == kPictureStartCode) return TakePictureHeader(header, start) || atEnd;
  if (code == kExtensionStartCode) return TakeExtension(header) || atEnd;
  if (code == kSequenceEndCode) sequenceEnds_.push_back({start, pictures_.size()});
  return true;
}

// The scan takes each start code of the file once, where it begins, with
// the bytes of the longest header behind it: a sequence header the bytes at
// hand end inside would read as cut short. The copy of a sequence header
// in front of a GOP is not the file's.
bool SequenceReader::TakeSyntax(size_t start, bool atEnd) {
  if (!checkSyntax_ || start < repeatedBytes_) return true;
  const uint64_t offset = sequenceOffset_ + (start - repeatedBytes_);
  if (offset < syntaxFrom_) return true;
  if (!atEnd && gathered_ - start < es::kMaxSequenceHeaderBytes) return false;
  syntax_.Take(offset, {sequence_.data() + start, gathered_ - start});
  syntaxFrom_ = offset + 1;
  if (!syntax_.fault().empty()) throw CBuildRefusal(syntax_.Refusal(path_));
  return true;
}

// The file ends after the sequence in hand.
void SequenceReader::EndSyntax() {
  // Once: the last VOBU's GOPs may be handed on in parts after the file ends.
  if (!checkSyntax_ || syntaxEnded_) return;
  syntaxEnded_ = true;
  syntax_.EndOfFile(sequenceOffset_ + (gathered_ - repeatedBytes_));
  if (!syntax_.fault().empty()) throw CBuildRefusal(syntax_.Refusal(path_));
}

// temporal_reference and picture_coding_type (ISO/IEC 13818-2 6.3.9); a
// picture of another coding type is passed over.
bool SequenceReader::TakePictureHeader(std::span<const uint8_t> header, size_t start) {
  const es::PictureHeader picture = es::ReadPictureHeader(header);
  if (!picture.complete) return false;
  const uint8_t type = picture.pictureCodingType;
  if (type < es::kIntraCoded || type > es::kBidirectionallyPredictiveCoded) return true;
  if (pictures_.size() == kMaxSequencePictures) {
    // GOPs gathered after a short one are too many for a VOBU.
    if (split_.pending) {
      tooManyPictures_ = true;
      return true;
    }
    Refuse("holds more than " + std::to_string(kMaxSequencePictures) + " pictures");
  }
  pictures_.push_back({start, type, picture.temporalReference, gopsSeen_});
  return true;
}

// The sequence extension's progressive_sequence and the picture coding
// extension's picture_structure, top_field_first, repeat_first_field
// (ISO/IEC 13818-2 6.3.5, 6.3.10) give the fields a picture is shown for.
bool SequenceReader::TakeExtension(std::span<const uint8_t> header) {
  const es::SequenceExtension sequence = es::ReadSequenceExtension(header);
  if (sequence.complete) {
    progressiveSequence_ = sequence.progressiveSequence;
    return true;
  }
  const es::PictureCodingExtension coding = es::ReadPictureCodingExtension(header);
  if (!coding.complete) return header.size() >= kLongestExtensionBytes;  // another extension
  if (pictures_.empty()) return true;
  const unsigned repeat = coding.repeatFirstField ? 1 : 0;
  const unsigned topFirst = coding.topFieldFirst ? 1 : 0;
  unsigned fields = 2 + repeat;
  if (coding.pictureStructure != es::kFramePicture) fields = 1;
  // A progressive sequence repeats whole frames: one, two or three.
  else if (progressiveSequence_)
    fields = 2 * (1 + repeat + repeat * topFirst);
  pictures_.back().fields = static_cast<uint8_t>(fields);
  return true;
}

// A GOP shorter than a VOBU should last is gathered with the next: the
// VOBU ends after the GOP that brings it to 0.4 s, or before the one that
// would take it past 1.0 s (or past 32 pictures, or kLongestVobuBytes).
bool SequenceReader::EndsVobu(size_t start, size_t& end) {
  if (split_.pending) {
    if (pictures_.size() == split_.pictures)
      return false;  // the GOP header after its sequence header
    if (!FitsVobu(start)) {
      end = TakeSplit();
      return true;
    }
    split_.pending = false;
  }
  if (!pictures_.empty() && PicturesTicks() < kShortestVobuTicks) {
    split_ = Split{true, start, pictures_.size(), gopsSeen_};
    ++gopsSeen_;
    return false;
  }
  end = start;
  return true;
}

bool SequenceReader::FitsVobu(size_t bytes) const {
  return !tooManyPictures_ && bytes <= kLongestVobuBytes && PicturesTicks() <= kLongestVobuTicks;
}

uint64_t SequenceReader::PicturesTicks() const {
  uint64_t fields = 0;
  for (const CodedPicture& p : pictures_) fields += p.fields;
  return FieldsToTicks(fields, frameRateCode_);
}

size_t SequenceReader::TakeSplit() {
  pictures_.resize(split_.pictures);
  std::erase_if(sequenceEnds_, [&](const SequenceEnd& e) { return e.at >= split_.at; });
  gopsSeen_ = split_.gops;
  tooManyPictures_ = false;
  split_.pending = false;
  scanned_ = split_.at;
  return split_.at;
}

size_t SequenceReader::Gather(bool& isLast) {
  size_t header = 0;
  for (;;) {
    if (ScanSequence(videoEnded_, header)) {
      isLast = false;
      return header;
    }
    const bool split = split_.pending && pictures_.size() > split_.pictures;
    if (videoEnded_) {
      EndSyntax();
      isLast = !(split && !FitsVobu(gathered_));
      if (!isLast) return TakeSplit();
      split_.pending = false;
      return gathered_;
    }
    // No sequence or GOP header begins before scanned_.
    if (scanned_ > kMaxSequenceBytes) {
      isLast = false;
      if (split) return TakeSplit();
      Refuse("is larger than " + std::to_string(kMaxSequenceBytes) + " bytes");
    }
    ReadVideo();
  }
}

void SequenceReader::ReadVideo() {
  const size_t n = video_.Read(sequence_.data() + gathered_, kReadBlocks * kPackSize);
  gathered_ += n;
  if (n < kReadBlocks * kPackSize) {
    videoEnded_ = true;
    // A file cut short ends early: it says so before its last sequence is read.
    RequireAnalysedFile(video_, analysed_);
  }
  const uint64_t before = blocksRead_;
  blocksRead_ += (n + kPackSize - 1) / kPackSize;
  if (blocksRead_ / kProgressBlocks != before / kProgressBlocks)
    SendProgress(progress_, ProgressStage::kMultiplex, blocksRead_, totalBlocks_);
}

// The sequence header of the sequence in hand with its extensions and user
// data: what precedes its first GOP header or picture.
void SequenceReader::KeepSequenceHeader(size_t length) {
  const uint8_t* b = sequence_.data();
  if (length < 4 || !StartCodeAt(b, kSequenceHeaderCode)) return;
  size_t end = pictures_.empty() ? length : pictures_[0].position;
  for (size_t i = 4; i + 4 <= end; ++i)
    if (StartCodeAt(b + i, kGroupStartCode)) end = i;
  if (end > kMaxSequenceHeaderBytes) return;
  sequenceHeader_.assign(b, b + end);
}

// Every VOBU starts with a sequence header: a GOP that has none gets a copy
// of the last one, so that a player starting there can decode it.
void SequenceReader::RepeatSequenceHeader() {
  uint8_t* b = sequence_.data();
  repeatedBytes_ = 0;
  if (sequenceHeader_.empty() || gathered_ < 4 || !StartCodeAt(b, kGroupStartCode)) return;
  const size_t h = sequenceHeader_.size();
  std::memmove(b + h, b, gathered_);
  std::copy(sequenceHeader_.begin(), sequenceHeader_.end(), b);
  gathered_ += h;
  scanned_ += h;
  repeatedBytes_ = h;
}

// The next sequence starts with the bytes after this one.
void SequenceReader::MoveOn(size_t length) {
  KeepSequenceHeader(length);
  std::memmove(sequence_.data(), sequence_.data() + length, gathered_ - length);
  gathered_ -= length;
  scanned_ -= length;
  sequenceOffset_ += length - repeatedBytes_;
  pictures_.clear();
  sequenceEnds_.clear();
  gopsSeen_ = 0;
  split_ = Split{};
  RepeatSequenceHeader();
}

}  // namespace plovdek::mux
