#include "video/VideoAnalyzer.h"

#include <array>
#include <cstring>

#include "controller/Messages.h"
#include "platform/ByteWriter.h"
#include "platform/File.h"

namespace plovdek {

namespace {

constexpr size_t kBlock = 2048;
constexpr uint8_t kSystemHeaderCode = 0xBB;
constexpr uint8_t kPrivateStream2Code = 0xBF;
constexpr uint8_t kGopCode = 0xB8;
constexpr uint8_t kSequenceHeaderCode = 0xB3;
constexpr uint8_t kExtensionCode = 0xB5;
constexpr uint8_t kSequenceExtensionId = 0x1;
// Where a navigation pack's PCI and DSI packets begin, counted from its
// system header: the system header takes 24 bytes, the PCI packet 986.
constexpr size_t kPciFromSystemHeader = 24;
constexpr size_t kDsiFromSystemHeader = 1010;

bool StartCodeAt(const uint8_t* p, uint8_t code) {
  return p[0] == 0 && p[1] == 0 && p[2] == 1 && p[3] == code;
}

// The first position p < limit where bytes p to p+3 of the block hold the
// start code; -1 when there is none.
long FindStartCode(const uint8_t* block, size_t length, size_t limit, uint8_t code) {
  for (size_t p = 0; p + 4 <= length && p < limit; ++p)
    if (StartCodeAt(block + p, code)) return static_cast<long>(p);
  return -1;
}

// Reads a file block by block, with the block after the current one at hand,
// so that the fields after a start code near a block's end can be read.
class BlockWindow {
 public:
  explicit BlockWindow(const std::string& path) : file_(path, CFile::modeRead, 64 * kBlock) {
    nextLength_ = file_.Read(bytes_.data() + kBlock, kBlock);
  }
  // Moves to the next block; false at the end of the file.
  bool Advance() {
    if (nextLength_ == 0) return false;
    std::memcpy(bytes_.data(), bytes_.data() + kBlock, nextLength_);
    length_ = nextLength_;
    nextLength_ = length_ == kBlock ? file_.Read(bytes_.data() + kBlock, kBlock) : 0;
    ++index_;
    return true;
  }
  const uint8_t* block() const { return bytes_.data(); }
  size_t length() const { return length_; }
  // Bytes readable from the start of the current block.
  size_t available() const { return length_ == kBlock ? kBlock + nextLength_ : length_; }
  long index() const { return index_; }

 private:
  CFile file_;
  std::array<uint8_t, 2 * kBlock> bytes_{};
  size_t length_ = 0;
  size_t nextLength_ = 0;
  long index_ = -1;
};

struct TimeCode {
  unsigned hours, minutes, seconds, pictures;
};

// time_code of a GOP header (ISO/IEC 13818-2 6.2.2.6), from the four bytes
// after the code byte.
TimeCode DecodeTimeCode(const uint8_t* b) {
  BitReader bits({b, 4}, 0);
  bits.Skip(1);  // drop_frame_flag
  TimeCode t;
  t.hours = static_cast<unsigned>(bits.Get(5));
  t.minutes = static_cast<unsigned>(bits.Get(6));
  bits.Skip(1);  // marker_bit
  t.seconds = static_cast<unsigned>(bits.Get(6));
  t.pictures = static_cast<unsigned>(bits.Get(6));
  return t;
}

long long TimeCodeFrames(const TimeCode& t, unsigned framesPerSecond) {
  return ((static_cast<long long>(t.hours) * 60 + t.minutes) * 60 + t.seconds) * framesPerSecond +
         t.pictures;
}

}  // namespace

bool CVideoAnalyzer::AnalyzeVideo(const std::string& path) {
  *static_cast<VideoStreamInfo*>(this) = VideoStreamInfo{};
  if (!FileExists(path)) {
    ShowMessage(*this, kMsgVideoNotFound);
    return false;
  }

  BlockWindow window(path);
  std::array<TimeCode, 3> gops{};
  int gopsTaken = 0;
  bool sequenceHeaderFound = false;
  bool sequenceExtensionFound = false;
  long systemHeader = -1;

  // One pass from the start serves every search; each stops at its first
  // match or its block limit, and the pass ends when all have stopped.
  while (window.Advance()) {
    const long index = window.index();
    const uint8_t* b = window.block();
    const size_t length = window.length();
    const bool gopSearch = gopsTaken < 3 && index < kMaxGopBlocks;
    const bool headerSearch = !sequenceHeaderFound && index < kMaxHeaderBlocks;
    const bool extensionSearch = !sequenceExtensionFound && index < kMaxHeaderBlocks;
    if (!gopSearch && !headerSearch && !extensionSearch) break;

    if (index == 0) {
      systemHeader = FindStartCode(b, length, kSystemHeaderSearchEnd, kSystemHeaderCode);
      if (systemHeader >= 0) {
        const size_t i = static_cast<size_t>(systemHeader);
        streamKind = 1;
        if (i + kDsiFromSystemHeader + 4 <= length &&
            StartCodeAt(b + i + kPciFromSystemHeader, kPrivateStream2Code) &&
            StartCodeAt(b + i + kDsiFromSystemHeader, kPrivateStream2Code))
          streamKind = 2;
        systemHeaderLength = ByteReader({b, length}).Be16(i + 4);
      }
    }
    const size_t available = window.available();
    if (gopSearch) {
      long p = FindStartCode(b, length, length, kGopCode);
      if (p >= 0 && static_cast<size_t>(p) + 8 <= available)
        gops[gopsTaken++] = DecodeTimeCode(b + p + 4);
    }
    if (headerSearch) {
      long p = FindStartCode(b, length, length, kSequenceHeaderCode);
      if (p >= 0 && static_cast<size_t>(p) + 8 <= available) {
        // sequence_header (6.2.2.1): horizontal and vertical size, aspect ratio, frame rate.
        BitReader bits({b + p + 4, 4}, 0);
        horizontalSize = static_cast<uint16_t>(bits.Get(12));
        verticalSize = static_cast<uint16_t>(bits.Get(12));
        aspectRatioCode = static_cast<uint8_t>(bits.Get(4));
        frameRateCode = static_cast<uint8_t>(bits.Get(4));
        sequenceHeaderFound = true;
      }
    }
    if (extensionSearch) {
      // sequence_extension (6.2.2.3): the first extension whose id is 1.
      for (size_t p = 0; p + 4 <= length; ++p) {
        if (!StartCodeAt(b + p, kExtensionCode) || p + 6 > available) continue;
        if ((b[p + 4] >> 4) != kSequenceExtensionId) continue;
        chromaFormat = static_cast<uint8_t>((b[p + 5] >> 1) & 3);
        sequenceExtensionFound = true;
        break;
      }
    }
  }

  // The GOP length is measured between the second and third GOP headers once
  // the frame rate is known. The whole time code is used, so GOPs on either
  // side of a minute boundary measure right. With only two headers the first
  // two are measured; with fewer, the length stays 0 (no warning).
  const unsigned framesPerSecond = frameRateCode == 3 ? 25 : 30;
  if (gopsTaken >= 2) {
    const TimeCode& from = gopsTaken == 3 ? gops[1] : gops[0];
    const TimeCode& to = gopsTaken == 3 ? gops[2] : gops[1];
    long long difference =
        TimeCodeFrames(to, framesPerSecond) - TimeCodeFrames(from, framesPerSecond);
    if (gopsTaken == 3 || difference >= 0) gopLength = static_cast<uint8_t>(difference);
  }
  return true;
}

}  // namespace plovdek
