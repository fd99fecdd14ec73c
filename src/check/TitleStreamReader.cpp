#include "check/TitleStreamReader.h"

#include <algorithm>
#include <utility>

namespace plovdek {

namespace {
constexpr size_t kPack = 2048;
}

CTitleStreamReader::CTitleStreamReader(std::vector<CheckDiscFile> parts)
    : parts_(std::move(parts)) {
  for (const CheckDiscFile& p : parts_) totalBytes_ += p.size;
  front_.bytes.resize(kBlockSize);
  back_.bytes.resize(kBlockSize);
}

CTitleStreamReader::~CTitleStreamReader() {
  if (!worker_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  worker_.join();
}

void CTitleStreamReader::Worker() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    changed_.wait(lock, [this] { return wanted_ || stopping_; });
    if (stopping_) return;
    lock.unlock();
    try {
      ReadBlock(back_);
    } catch (...) {
      back_.length = 0;
      failure_ = std::current_exception();
    }
    lock.lock();
    wanted_ = false;
    changed_.notify_all();
  }
}

void CTitleStreamReader::ReadBlock(Block& block) {
  block.length = 0;
  while (part_ < parts_.size()) {
    if (!open_) {
      const CheckDiscFile& p = parts_[part_];
      // Every read is a whole block: the file layer's own buffer is not needed.
      file_.Open(p.hostPath, CFile::modeRead, kPack);
      file_.Seek(static_cast<int64_t>(p.offset), CFile::begin);
      leftInPart_ = p.size;
      sectorInPart_ = 0;
      open_ = true;
    }
    const size_t want = static_cast<size_t>(std::min<uint64_t>(leftInPart_, block.bytes.size()));
    size_t got = 0;
    while (got < want) {
      const size_t n = file_.Read(block.bytes.data() + got, want - got);
      if (n == 0) break;
      got += n;
    }
    leftInPart_ = got < want ? 0 : leftInPart_ - got;  // a file shorter than the disc says ends
    if (got > 0) {
      block.length = got;
      block.part = part_;
      block.firstSectorInPart = sectorInPart_;
      sectorInPart_ += (got + kPack - 1) / kPack;
      return;
    }
    file_.Close();
    open_ = false;
    ++part_;
  }
}

bool CTitleStreamReader::Refill() {
  if (!started_) {
    started_ = true;
    ReadBlock(back_);
    worker_ = std::thread([this] { Worker(); });
  } else {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !wanted_; });
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
  }
  std::swap(front_, back_);
  at_ = 0;
  if (front_.length == 0) return false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    wanted_ = true;
  }
  changed_.notify_all();
  return true;
}

bool CTitleStreamReader::Next(TitlePack& pack) {
  if (at_ >= front_.length && !Refill()) return false;
  const size_t n = std::min(kPack, front_.length - at_);
  pack.bytes = std::span<const uint8_t>(front_.bytes.data() + at_, n);
  pack.sector = sector_++;
  pack.part = &parts_[front_.part];
  pack.sectorInPart = front_.firstSectorInPart + at_ / kPack;
  at_ += n;
  bytesRead_ += n;
  return true;
}

}  // namespace plovdek
