// Hands a title set's VOB, held in memory, to the VOB checker pack by pack
// as a read of the disc hands them over.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "check/PackPrefixIndex.h"
#include "check/VobChecker.h"
#include "mpeg/ProgramStream.h"

namespace plovdek::test {

inline void FeedVob(const std::vector<uint8_t>& vob, CVobChecker& checker) {
  CPackPrefixIndex index;
  index.Index(vob);
  const CheckDiscFile part{"VIDEO_TS/VTS_01_1.VOB", "", 0, vob.size(), 0};
  for (size_t k = 0; k < index.packs(); ++k) {
    TitlePack pack;
    pack.bytes = std::span<const uint8_t>(vob).subspan(k * ps::kPackSize, ps::kPackSize);
    pack.sector = pack.sectorInPart = k;
    pack.part = &part;
    pack.prefixes = index.Pack(k);
    pack.tailZeros = index.TailZeros(k);
    checker.Add(pack);
  }
  checker.End();
}

}  // namespace plovdek::test
