// The VOB parts of a title read in order as one stream of 2048-byte packs,
// each file once, front to back, one read() per block of kBlockSize bytes
// through CFile. kReaders threads read ahead into a ring of kBlocks blocks,
// block after block in turn, and index each block's start code prefixes
// while its bytes are still in that thread's cache; the caller reads the
// packs in place, without a copy. A part whose size is no multiple of 2048
// ends in a short pack; a part shorter than the disc says ends early.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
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
  uint8_t tailZeros = 0;  // zeros that end the pack, of its last two bytes
};

class CTitleStreamReader {
 public:
  static constexpr size_t kBlockSize = 1 << 18;
  static constexpr size_t kBlocks = 16;
  static constexpr size_t kReaders = 2;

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
    bool ready = false;
    std::exception_ptr failure;
  };
  // What one block holds: where its bytes lie in which part.
  struct Claim {
    size_t part = 0;
    uint64_t offset = 0;  // bytes into the part
    size_t length = 0;
  };
  void Worker();
  // The next block to read, its slot in slot; false at the end. Called locked.
  bool ClaimNext(uint64_t& slot, Claim& claim);
  void Fill(Block& block, const Claim& claim);
  // Gives the block the caller has finished back to the readers and waits
  // for the next one with bytes; false at the end.
  bool Advance();
  // Asks for the bytes of pack k of the caller's block that the caller will read.
  void Prefetch(size_t k) const;

  std::vector<CheckDiscFile> parts_;
  std::vector<std::unique_ptr<CFile>> files_;  // by part, opened by the first claim
  // Blocks [taken_, claimed_) (counted from the start, modulo kBlocks) are
  // being read or wait for the caller, who reads block taken_ once it is
  // ready. All below are guarded by mutex_.
  std::vector<Block> ring_;
  std::mutex mutex_;
  // Readers wait for room, the caller for a block. A reader that waits for
  // room is woken once half the ring is free, so that waking it costs little
  // beside the reads.
  std::condition_variable room_, ready_;
  size_t waitingReaders_ = 0;
  bool callerWaits_ = false;
  uint64_t claimed_ = 0;
  uint64_t taken_ = 0;
  size_t claimPart_ = 0;
  uint64_t claimOffset_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
  // The caller's place.
  const Block* front_ = nullptr;
  size_t at_ = 0;
  uint64_t sector_ = 0;
  uint64_t bytesRead_ = 0;
  uint64_t totalBytes_ = 0;
};

}  // namespace plovdek
