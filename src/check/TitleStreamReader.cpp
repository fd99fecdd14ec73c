#include "check/TitleStreamReader.h"

#include <algorithm>

namespace plovdek {

namespace {
constexpr size_t kPack = 2048;
}

CTitleStreamReader::CTitleStreamReader(std::vector<CheckDiscFile> parts)
    : parts_(std::move(parts)), block_(kBlockSize) {
  for (const CheckDiscFile& p : parts_) totalBytes_ += p.size;
}

bool CTitleStreamReader::Refill() {
  while (true) {
    if (!open_) {
      if (part_ >= parts_.size()) return false;
      const CheckDiscFile& p = parts_[part_];
      // The file layer's own buffer is not needed: every read is a whole block.
      file_.Open(p.hostPath, CFile::modeRead, kPack);
      file_.Seek(static_cast<int64_t>(p.offset), CFile::begin);
      leftInPart_ = p.size;
      sectorInPart_ = 0;
      open_ = true;
    }
    if (leftInPart_ > 0) {
      const size_t want = static_cast<size_t>(std::min<uint64_t>(leftInPart_, block_.size()));
      size_t got = 0;
      while (got < want) {
        const size_t n = file_.Read(block_.data() + got, want - got);
        if (n == 0) break;
        got += n;
      }
      if (got < want) leftInPart_ = got;  // the file is shorter than the disc says
      leftInPart_ -= got;
      blockLength_ = got;
      blockAt_ = 0;
      if (got > 0) return true;
    }
    file_.Close();
    open_ = false;
    ++part_;
  }
}

bool CTitleStreamReader::Next(TitlePack& pack) {
  if (blockAt_ >= blockLength_ && !Refill()) return false;
  const size_t n = std::min(kPack, blockLength_ - blockAt_);
  pack.bytes = std::span<const uint8_t>(block_.data() + blockAt_, n);
  pack.sector = sector_++;
  pack.part = &parts_[part_];
  pack.sectorInPart = sectorInPart_++;
  blockAt_ += n;
  bytesRead_ += n;
  return true;
}

}  // namespace plovdek
