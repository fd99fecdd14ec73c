#include "platform/Writeback.h"

#include <fcntl.h>

#include <algorithm>

namespace plovdek {

CWriteback::CWriteback(int descriptor) : fd_(descriptor), thread_([this] { Run(); }) {}

CWriteback::~CWriteback() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void CWriteback::Written(uint64_t end) {
  bool wake = false;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (end <= written_) return;
    written_ = end;
    wake = written_ - started_ >= kPieceBytes;
  }
  if (wake) changed_.notify_all();
}

// Up to kCallBytes at a time: where the disk is slower than the writer, each
// call blocks until the disk takes its pages, and the thread falls behind.
// Then, at the end, what is more than kStopLagBytes behind is left to the
// kernel's own writeback: closing the file does not wait while a slow disk
// catches up.
void CWriteback::Run() {
  std::unique_lock<std::mutex> guard(lock_);
  for (;;) {
    changed_.wait(guard, [this] { return stopping_ || written_ - started_ >= kPieceBytes; });
    if (stopping_ && written_ - started_ > kStopLagBytes) return;
    const uint64_t from = started_;
    const uint64_t to = stopping_ ? written_ : std::min(written_, from + kCallBytes);
    const bool last = stopping_;
    guard.unlock();
    // A failure here changes nothing for the data: the kernel writes the
    // pages later, and errors reach whoever syncs the file.
    if (to > from)
      (void)::sync_file_range(fd_, static_cast<off64_t>(from), static_cast<off64_t>(to - from),
                              SYNC_FILE_RANGE_WRITE);
    guard.lock();
    started_ = to;
    if (last) return;
  }
}

}  // namespace plovdek
