#include "check/PackPrefixIndex.h"

#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace plovdek {

namespace {

constexpr size_t kPack = CPackPrefixIndex::kPackSize;

// Adds the prefixes of the 64 bytes at p + 64 w whose two zeros are marked in
// pairs (bit b: bytes 64 w + b and the one after it are 0).
inline void AddPairs(const uint8_t* p, size_t w, uint64_t pairs,
                     std::vector<StartCodePrefix>& out) {
  while (pairs != 0) {
    const size_t j = 64 * w + static_cast<size_t>(__builtin_ctzll(pairs)) + 2;
    if (j < kPack && p[j] == 1)
      out.push_back({static_cast<uint16_t>(j), j + 1 < kPack ? p[j + 1] : uint8_t{0}});
    pairs &= pairs - 1;
  }
}

// Finds the prefixes of a whole pack from ZeroMask's masks, where bit b of
// ZeroMask{}(q) is set when byte q[b] is 0.
template <typename ZeroMask>
void IndexWhole(const uint8_t* p, std::vector<StartCodePrefix>& out) {
  uint64_t z = ZeroMask{}(p);
  for (size_t w = 0; w + 1 < kPack / 64; ++w) {
    const uint64_t next = ZeroMask{}(p + 64 * (w + 1));
    const uint64_t pairs = z & (z >> 1 | next << 63);
    if (pairs != 0) AddPairs(p, w, pairs, out);
    z = next;
  }
  if (const uint64_t pairs = z & (z >> 1)) AddPairs(p, kPack / 64 - 1, pairs, out);
}

#if defined(__x86_64__)
struct ZeroMaskAvx2 {
  __attribute__((target("avx2"), always_inline)) uint64_t operator()(const uint8_t* q) const {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + 32));
    const auto lo = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, zero)));
    const auto hi = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b, zero)));
    return uint64_t{hi} << 32 | lo;
  }
};

struct ZeroMaskSse2 {
  uint64_t operator()(const uint8_t* q) const {
    const __m128i zero = _mm_setzero_si128();
    uint64_t m = 0;
    for (size_t k = 0; k < 4; ++k) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 16 * k));
      m |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, zero)))} << (16 * k);
    }
    return m;
  }
};

// IndexWhole with ZeroMaskAvx2 (a template cannot carry the target).
__attribute__((target("avx2"))) void IndexWholeAvx2(const uint8_t* p,
                                                    std::vector<StartCodePrefix>& out) {
  uint64_t z = ZeroMaskAvx2{}(p);
  for (size_t w = 0; w + 1 < kPack / 64; ++w) {
    const uint64_t next = ZeroMaskAvx2{}(p + 64 * (w + 1));
    const uint64_t pairs = z & (z >> 1 | next << 63);
    if (pairs != 0) AddPairs(p, w, pairs, out);
    z = next;
  }
  if (const uint64_t pairs = z & (z >> 1)) AddPairs(p, kPack / 64 - 1, pairs, out);
}
#else
struct ZeroMaskScalar {
  uint64_t operator()(const uint8_t* q) const {
    uint64_t m = 0;
    for (size_t b = 0; b < 64; ++b) m |= uint64_t{q[b] == 0} << b;
    return m;
  }
};
#endif

}  // namespace

void CPackPrefixIndex::Index(std::span<const uint8_t> bytes) {
  offsets_.clear();
  first_.clear();
  for (size_t at = 0; at < bytes.size(); at += kPackSize) {
    first_.push_back(static_cast<uint32_t>(offsets_.size()));
    IndexPack(bytes.data() + at, std::min(kPackSize, bytes.size() - at));
  }
  first_.push_back(static_cast<uint32_t>(offsets_.size()));
}

void CPackPrefixIndex::IndexPack(const uint8_t* p, size_t n) {
  if (n < kPackSize) {  // a short pack at the end of a part: byte by byte
    for (size_t j = 2; j < n; ++j)
      if (p[j] == 1 && p[j - 1] == 0 && p[j - 2] == 0)
        offsets_.push_back({static_cast<uint16_t>(j), j + 1 < n ? p[j + 1] : uint8_t{0}});
    return;
  }
#if defined(__x86_64__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2)
    IndexWholeAvx2(p, offsets_);
  else
    IndexWhole<ZeroMaskSse2>(p, offsets_);
#else
  IndexWhole<ZeroMaskScalar>(p, offsets_);
#endif
}

}  // namespace plovdek
