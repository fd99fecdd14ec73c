#include "check/TitleStreamReader.h"

#include <algorithm>
#include <utility>

namespace plovdek {

namespace {
constexpr size_t kPack = 2048;
}

CTitleStreamReader::CTitleStreamReader(std::vector<CheckDiscFile> parts)
    : parts_(std::move(parts)), ring_(kBlocks) {
  for (const CheckDiscFile& p : parts_) totalBytes_ += p.size;
  for (Block& b : ring_) b.bytes.resize(kBlockSize);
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
  for (uint64_t slot = 0;; ++slot) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // Block slot - kBlocks is free once the caller has moved past it.
      changed_.wait(lock, [&] { return stopping_ || slot < taken_ + kBlocks; });
      if (stopping_) return;
    }
    const bool more = FillNext(slot);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (more)
        ++filled_;
      else
        finished_ = true;
    }
    changed_.notify_all();
    if (!more) return;
  }
}

bool CTitleStreamReader::FillNext(uint64_t slot) {
  Block& block = ring_[slot % kBlocks];
  try {
    ReadBlock(block);
  } catch (...) {
    std::lock_guard<std::mutex> lock(mutex_);
    failure_ = std::current_exception();
    return false;
  }
  if (block.length == 0) return false;
  block.prefixes.Index({block.bytes.data(), block.length});
  return true;
}

void CTitleStreamReader::ReadBlock(Block& block) {
  block.length = 0;
  while (part_ < parts_.size()) {
    if (!open_) {
      const CheckDiscFile& p = parts_[part_];
      // Every read is a whole block: the file layer's own buffer is not needed.
      file_.Open(p.hostPath, CFile::modeRead, kPack);
      file_.AdviseSequential();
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

bool CTitleStreamReader::Advance() {
  if (!worker_.joinable()) worker_ = std::thread([this] { Worker(); });
  std::unique_lock<std::mutex> lock(mutex_);
  if (front_) ++taken_;  // the block before is free again
  front_ = nullptr;
  changed_.notify_all();
  changed_.wait(lock, [this] { return taken_ < filled_ || finished_; });
  if (taken_ >= filled_) {
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
    return false;
  }
  front_ = &ring_[taken_ % kBlocks];
  at_ = 0;
  return true;
}

bool CTitleStreamReader::Next(TitlePack& pack) {
  if ((!front_ || at_ >= front_->length) && !Advance()) return false;
  const size_t n = std::min(kPack, front_->length - at_);
  const size_t k = at_ / kPack;
  pack.bytes = std::span<const uint8_t>(front_->bytes.data() + at_, n);
  pack.sector = sector_++;
  pack.part = &parts_[front_->part];
  pack.sectorInPart = front_->firstSectorInPart + k;
  pack.prefixes = front_->prefixes.Pack(k);
  at_ += n;
  bytesRead_ += n;
  Prefetch(k + 2);
  return true;
}

void CTitleStreamReader::Prefetch(size_t k) const {
  // The bytes of a pack the caller looks at (its headers, its last bytes and
  // those at its start codes) lie in the reading thread's cache: ask for them
  // before they are needed.
  if ((k + 1) * kPack > front_->length) return;
  const uint8_t* p = front_->bytes.data() + k * kPack;
  __builtin_prefetch(p);
  __builtin_prefetch(p + 64);
  __builtin_prefetch(p + kPack - 1);
  for (const StartCodePrefix& j : front_->prefixes.Pack(k))
    if (j.code >= 0xB3 || j.code == 0) __builtin_prefetch(p + j.at);  // a header follows
}

}  // namespace plovdek
