// A writer thread for one file: the caller fills one buffer while the
// previous one goes to the file, so the copy into the page cache overlaps the
// work that produces the next bytes.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

namespace plovdek {

class CWriteBehind {
 public:
  // A buffer is written in pieces of this size: writes of 1 MiB and more
  // make the kernel allocate large page-cache folios, which is slow in
  // memory the host has just taken back (CFile::kDefaultBufferSize).
  static constexpr size_t kPieceBytes = 128 * 1024;

  explicit CWriteBehind(int descriptor);
  ~CWriteBehind();
  CWriteBehind(const CWriteBehind&) = delete;
  CWriteBehind& operator=(const CWriteBehind&) = delete;

  // Starts writing count bytes at offset `at`; the bytes must stay untouched
  // until Wait returns. Call only when idle (after Wait).
  void Start(const uint8_t* bytes, size_t count, uint64_t at);
  // Waits until the last write is done; returns its errno, 0 for success.
  int Wait();

 private:
  void Run();

  const int fd_;
  std::mutex lock_;
  std::condition_variable changed_;
  bool busy_ = false;
  bool stopping_ = false;
  const uint8_t* bytes_ = nullptr;
  size_t count_ = 0;
  uint64_t at_ = 0;
  int error_ = 0;
  std::thread thread_;  // last: starts after the fields it uses exist
};

}  // namespace plovdek
