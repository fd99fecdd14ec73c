// The VOB parts of a title read in order as one stream of 2048-byte packs,
// each file once, sequentially, in large blocks through CFile. A part whose
// size is no multiple of 2048 ends in a short pack.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "check/CheckFindings.h"
#include "platform/File.h"

namespace plovdek {

struct TitlePack {
  std::span<const uint8_t> bytes;  // 2048 bytes, fewer at the end of a short part
  uint64_t sector = 0;             // counted from the first sector of the first part
  const CheckDiscFile* part = nullptr;
  uint64_t sectorInPart = 0;
};

class CTitleStreamReader {
 public:
  static constexpr size_t kBlockSize = 1 << 20;

  explicit CTitleStreamReader(std::vector<CheckDiscFile> parts);
  // The next pack; false at the end of the last part. Raises CFileException.
  bool Next(TitlePack& pack);
  uint64_t bytesRead() const { return bytesRead_; }
  uint64_t totalBytes() const { return totalBytes_; }

 private:
  bool Refill();

  std::vector<CheckDiscFile> parts_;
  size_t part_ = 0;
  bool open_ = false;
  CFile file_;
  uint64_t leftInPart_ = 0;
  std::vector<uint8_t> block_;
  size_t blockLength_ = 0;
  size_t blockAt_ = 0;
  uint64_t sector_ = 0;
  uint64_t sectorInPart_ = 0;
  uint64_t bytesRead_ = 0;
  uint64_t totalBytes_ = 0;
};

}  // namespace plovdek
