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
    end = std::min(end, limit_);
    if (end <= written_) return;
    written_ = end;
    wake = written_ - started_ >= kPieceBytes;
  }
  if (wake) changed_.notify_all();
}

void CWriteback::Limit(uint64_t end) {
  std::lock_guard<std::mutex> guard(lock_);
  limit_ = end;
  written_ = std::min(written_, limit_);
  started_ = std::min(started_, limit_);
}

// Up to kCallBytes at a time: where the disk is slower than the writer, a
// call blocks until the disk takes its pages, and the thread falls behind.
// At the end the rest is handed over for at most kStopBudget: closing the
// file does not wait while a slow disk catches up; what is left then is the
// kernel's own writeback's, as without this.
void CWriteback::Run() {
  std::unique_lock<std::mutex> guard(lock_);
  for (;;) {
    changed_.wait(guard, [this] { return stopping_ || written_ - started_ >= kPieceBytes; });
    if (stopping_) break;
    StartWriting(guard, std::min(written_, started_ + kCallBytes));
  }
  const auto deadline = std::chrono::steady_clock::now() + kStopBudget;
  while (started_ < written_ && std::chrono::steady_clock::now() < deadline)
    StartWriting(guard, std::min(written_, started_ + kCallBytes));
}

void CWriteback::StartWriting(std::unique_lock<std::mutex>& guard, uint64_t to) {
  const uint64_t from = started_;
  guard.unlock();
  // A failure here changes nothing for the data: the kernel writes the
  // pages later, and errors reach whoever syncs the file.
  (void)::sync_file_range(fd_, static_cast<off64_t>(from), static_cast<off64_t>(to - from),
                          SYNC_FILE_RANGE_WRITE);
  guard.lock();
  started_ = to;
}

}  // namespace plovdek
