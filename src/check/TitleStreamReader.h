// The VOB parts of a title read in order as one stream of 2048-byte packs,
// each file once, sequentially, in large blocks through CFile. While the
// caller reads the packs of one block, the next block is read on a second
// thread, so that copying the file and checking it overlap. A part whose
// size is no multiple of 2048 ends in a short pack.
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
  };
  // Reads the next block of the stream into block; length 0 at the end.
  void ReadBlock(Block& block);
  bool Refill();
  void Worker();

  std::vector<CheckDiscFile> parts_;
  // Read on the second thread only (one read at a time).
  size_t part_ = 0;
  bool open_ = false;
  CFile file_;
  uint64_t leftInPart_ = 0;
  uint64_t sectorInPart_ = 0;
  // The caller's block and the one being read.
  Block front_, back_;
  // The reading thread: it reads into back_ while wanted_ is set.
  std::mutex mutex_;
  std::condition_variable changed_;
  bool wanted_ = false;
  bool stopping_ = false;
  std::exception_ptr failure_;
  std::thread worker_;
  bool started_ = false;
  size_t at_ = 0;
  uint64_t sector_ = 0;
  uint64_t bytesRead_ = 0;
  uint64_t totalBytes_ = 0;
};

}  // namespace plovdek
