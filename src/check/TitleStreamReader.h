// The VOB parts of a title read in order as one stream of 2048-byte packs,
// each file once, sequentially, one read() per block of kBlockSize bytes
// through CFile. A second thread reads ahead into a ring of kBlocks blocks
// and indexes each block's start code prefixes while its bytes are still in
// that thread's cache; the caller reads the packs in place, without a copy.
// A part whose size is no multiple of 2048 ends in a short pack.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "check/CheckFindings.h"
#include "check/PackPrefixIndex.h"
#include "platform/File.h"

namespace plovdek {

struct TitlePack {
  std::span<const uint8_t> bytes;  // 2048 bytes, fewer at the end of a short part
  uint64_t sector = 0;             // counted from the first sector of the first part
  const CheckDiscFile* part = nullptr;
  uint64_t sectorInPart = 0;
  // Every start code prefix 00 00 01 that lies wholly in the pack, in
  // increasing order.
  std::span<const StartCodePrefix> prefixes;
};

class CTitleStreamReader {
 public:
  static constexpr size_t kBlockSize = 1 << 18;
  static constexpr size_t kBlocks = 16;

  explicit CTitleStreamReader(std::vector<CheckDiscFile> parts);
  ~CTitleStreamReader();
  CTitleStreamReader(const CTitleStreamReader&) = delete;
  CTitleStreamReader& operator=(const CTitleStreamReader&) = delete;

  // The next pack; false at the end of the last part. Raises CFileException.
  bool Next(TitlePack& pack);
  uint64_t bytesRead() const { return bytesRead_; }
  uint64_t totalBytes() const { return totalBytes_; }

 private:
  struct Block {
    std::vector<uint8_t> bytes;
    size_t length = 0;
    size_t part = 0;
    uint64_t firstSectorInPart = 0;
    CPackPrefixIndex prefixes;
  };
  // Reads the next block of the stream into block; length 0 at the end.
  void ReadBlock(Block& block);
  // The reading thread: fills the ring until the end, a failure or the stop.
  void Worker();
  bool FillNext(uint64_t slot);
  // Gives the block the caller has finished back to the reading thread and
  // waits for the next one; false at the end.
  bool Advance();
  // Asks for the bytes of pack k of the caller's block that the caller will read.
  void Prefetch(size_t k) const;

  std::vector<CheckDiscFile> parts_;
  // Read on the reading thread only.
  size_t part_ = 0;
  bool open_ = false;
  CFile file_;
  uint64_t leftInPart_ = 0;
  uint64_t sectorInPart_ = 0;
  // The ring: blocks [taken_, filled_) (counted from the start, modulo
  // kBlocks) are full and wait for the caller, who reads block taken_ - 1.
  std::vector<Block> ring_;
  std::mutex mutex_;
  std::condition_variable changed_;
  uint64_t filled_ = 0;
  uint64_t taken_ = 0;
  bool finished_ = false;  // the reading thread has read all it will
  bool stopping_ = false;
  std::exception_ptr failure_;
  std::thread worker_;
  // The caller's place.
  const Block* front_ = nullptr;
  size_t at_ = 0;
  uint64_t sector_ = 0;
  uint64_t bytesRead_ = 0;
  uint64_t totalBytes_ = 0;
};

}  // namespace plovdek
