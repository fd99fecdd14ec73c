// What the information files need to know of the title VOB, and the reader
// that collects it pack by pack.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace plovdek {

inline constexpr size_t kSectorSize = 2048;

// Sector numbers count 2048-byte sectors from the start of the title VOB.
struct TitleVobScan {
  // The sector of every navigation pack, in file order; grows as needed.
  std::vector<uint32_t> vobuStartSector;
  uint32_t vobuCount = 0;
  // The last pack after the last navigation pack that is not one; 0 when the
  // last VOBU holds only its navigation pack.
  uint32_t lastSector = 0;
  uint32_t lastVobuStartSector = 0;
  uint32_t firstSector = 0;
  // Playing time of the title in frames of its television system: from the
  // start of the first VOBU to the end of the last.
  uint32_t durationFrames = 0;
};

// The kinds of pack the title VOB holds, by the fixed layout the multiplexer
// writes: a 14-byte pack header without stuffing, then a system header or a
// PES packet (ISO/IEC 13818-1 2.5.3.3).
enum class PackClass { kNone, kNavigation, kVideoOpeningGop, kOther };

PackClass ClassifyPack(std::span<const uint8_t, kSectorSize> sector);
// A navigation pack by its system header alone (bytes 14 to 17).
bool HasSystemHeader(std::span<const uint8_t, kSectorSize> sector);

// Feeds one sector after the other; Finish() gives the result.
class TitleVobScanner {
 public:
  explicit TitleVobScanner(uint8_t frameRateCode);

  void Add(std::span<const uint8_t, kSectorSize> sector);
  uint64_t sectorsRead() const { return sector_; }
  TitleVobScan Finish();

 private:
  void OpenGop(std::span<const uint8_t, kSectorSize> sector);
  void NoteVobuTimes(std::span<const uint8_t, kSectorSize> sector);

  uint8_t frameRateCode_;
  TitleVobScan scan_;
  uint64_t sector_ = 0;
  uint32_t timeCode_ = 0;
  uint32_t firstTimeCode_ = 0;
  // The time code of the last GOP header found, and whether a GOP header
  // ever carried an earlier time code than the one before it: a title joined
  // from streams, or one whose time code wraps.
  bool haveGopTimeCode_ = false;
  uint32_t lastGopTimeCode_ = 0;
  bool timeCodeRestarts_ = false;
  // Presentation times of the first and the last pack opening a GOP; they
  // measure the title when the time codes restart or wrap.
  bool havePts_ = false;
  uint64_t firstPts_ = 0;
  uint64_t lastPts_ = 0;
  // VOBU_S_PTM of the first navigation pack, VOBU_E_PTM of the last.
  uint32_t firstVobuStartPtm_ = 0;
  uint32_t lastVobuEndPtm_ = 0;
};

}  // namespace plovdek
