// The start code prefixes (00 00 01) of a run of 2048-byte packs, found
// pack by pack as soon as the packs are read: for each pack, the offset of
// the 01 byte of every prefix whose three bytes lie inside the pack, in
// increasing order, with the byte after it (the start code value), so that
// a reader of the list touches the pack's bytes only where it needs more. A prefix that straddles
// two packs is in neither list; the elementary stream's own scanner handles the bytes at a
// payload's edge. The search looks for two zero bytes in a row, 64 positions at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "mpeg/ProgramStream.h"

namespace plovdek {

struct StartCodePrefix {
  uint16_t at;   // offset of the 01 byte in the pack
  uint8_t code;  // the byte after it; 0 when the 01 byte ends the pack
};

class CPackPrefixIndex {
 public:
  static constexpr size_t kPackSize = ps::kPackSize;

  // How whole packs are searched: with the widest vectors the processor has,
  // or as named (so that each way can be tested on any machine that has it).
  enum class Search { kWidest, kAvx512, kAvx2, kBytes };
  explicit CPackPrefixIndex(Search search = Search::kWidest);
  static bool Supported(Search search);

  // Indexes bytes, packs of 2048 bytes from the first; a last pack may be short.
  void Index(std::span<const uint8_t> bytes);
  size_t packs() const { return first_.empty() ? 0 : first_.size() - 1; }
  // The prefixes of pack k (an index below packs()).
  std::span<const StartCodePrefix> Pack(size_t k) const {
    return {offsets_.data() + first_[k], offsets_.data() + first_[k + 1]};
  }
  // How many of the last two bytes of pack k are zeros that end it (0 to 2):
  // the start of a prefix that may go on in what follows.
  uint8_t TailZeros(size_t k) const { return tails_[k]; }

 private:
  void IndexPack(const uint8_t* p, size_t n);

  Search search_;

  std::vector<StartCodePrefix> offsets_;
  std::vector<uint32_t> first_;  // each pack's first entry of offsets_, and one past the last
  std::vector<uint8_t> tails_;
};

}  // namespace plovdek
