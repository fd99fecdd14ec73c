#include "platform/WriteBehind.h"

#include <unistd.h>

#include <cerrno>

namespace plovdek {

CWriteBehind::CWriteBehind(int descriptor) : fd_(descriptor), thread_([this] { Run(); }) {}

CWriteBehind::~CWriteBehind() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void CWriteBehind::Start(const uint8_t* bytes, size_t count, uint64_t at) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    bytes_ = bytes;
    count_ = count;
    at_ = at;
    error_ = 0;
    busy_ = true;
  }
  changed_.notify_all();
}

int CWriteBehind::Wait() {
  std::unique_lock<std::mutex> guard(lock_);
  changed_.wait(guard, [this] { return !busy_; });
  const int error = error_;
  error_ = 0;
  return error;
}

void CWriteBehind::Run() {
  std::unique_lock<std::mutex> guard(lock_);
  for (;;) {
    changed_.wait(guard, [this] { return busy_ || stopping_; });
    if (!busy_) return;
    const uint8_t* p = bytes_;
    size_t left = count_;
    uint64_t at = at_;
    guard.unlock();
    int error = 0;
    while (left > 0) {
      const size_t piece = left < kPieceBytes ? left : kPieceBytes;
      const ssize_t n = ::pwrite(fd_, p, piece, static_cast<off_t>(at));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        error = n < 0 ? errno : ENOSPC;
        break;
      }
      p += n;
      left -= static_cast<size_t>(n);
      at += static_cast<uint64_t>(n);
    }
    guard.lock();
    error_ = error;
    busy_ = false;
    changed_.notify_all();
  }
}

}  // namespace plovdek
