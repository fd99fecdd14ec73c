#include "check/PackPrefixIndex.h"

#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace plovdek {

namespace {

constexpr size_t kPack = CPackPrefixIndex::kPackSize;

// Adds the prefix 00 00 01 that starts at byte s of a whole pack.
inline void Add(const uint8_t* p, size_t s, std::vector<StartCodePrefix>& out) {
  const size_t j = s + 2;
  out.push_back({static_cast<uint16_t>(j), j + 1 < kPack ? p[j + 1] : uint8_t{0}});
}

// Prefixes that start at bytes from to kPack - 3, one byte at a time.
void IndexTail(const uint8_t* p, size_t from, std::vector<StartCodePrefix>& out) {
  for (size_t s = from; s + 2 < kPack; ++s)
    if (p[s] == 0 && p[s + 1] == 0 && p[s + 2] == 1) Add(p, s, out);
}

#if defined(__x86_64__)
// Bit b of the mask: a prefix starts at p + b (bytes p to p + 33 are read).
__attribute__((target("avx2"), always_inline)) inline uint32_t Starts32(const uint8_t* p) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
  const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 2));
  const __m256i m =
      _mm256_and_si256(_mm256_and_si256(_mm256_cmpeq_epi8(a, zero), _mm256_cmpeq_epi8(b, zero)),
                       _mm256_cmpeq_epi8(c, _mm256_set1_epi8(1)));
  return static_cast<uint32_t>(_mm256_movemask_epi8(m));
}

__attribute__((target("avx2"))) void IndexWholeAvx2(const uint8_t* p,
                                                    std::vector<StartCodePrefix>& out) {
  constexpr size_t kLast = kPack - 32;  // the loads of the last 32 starts pass the end
  for (size_t s = 0; s < kLast; s += 32)
    for (uint32_t m = Starts32(p + s); m != 0; m &= m - 1)
      Add(p, s + static_cast<size_t>(__builtin_ctz(m)), out);
  IndexTail(p, kLast, out);
}

// With AVX-512 BW: the zero bytes of each 64 at once, then the places
// where two zeros follow each other (rare in coded pictures), checked for
// the 01 byte one by one.
__attribute__((target("avx512bw"))) void IndexWholeAvx512(const uint8_t* p,
                                                          std::vector<StartCodePrefix>& out) {
  constexpr size_t kWords = kPack / 64;
  uint64_t zeros[kWords + 1];
  const __m512i zero = _mm512_setzero_si512();
  for (size_t w = 0; w < kWords; ++w)
    zeros[w] = _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(p + 64 * w), zero);
  zeros[kWords] = 0;
  uint64_t pairs[kWords];
  uint32_t any = 0;
  for (size_t w = 0; w < kWords; ++w) {
    pairs[w] = zeros[w] & (zeros[w] >> 1 | zeros[w + 1] << 63);
    any |= uint32_t{pairs[w] != 0} << w;
  }
  for (; any != 0; any &= any - 1) {
    const auto w = static_cast<size_t>(__builtin_ctz(any));
    for (uint64_t k = pairs[w]; k != 0; k &= k - 1) {
      const size_t s = 64 * w + static_cast<size_t>(__builtin_ctzll(k));
      if (s + 2 < kPack && p[s + 2] == 1) Add(p, s, out);
    }
  }
}
#endif

}  // namespace

bool CPackPrefixIndex::Supported(Search search) {
  switch (search) {
#if defined(__x86_64__)
    case Search::kAvx512:
      return __builtin_cpu_supports("avx512bw");
    case Search::kAvx2:
      return __builtin_cpu_supports("avx2");
#else
    case Search::kAvx512:
    case Search::kAvx2:
      return false;
#endif
    case Search::kWidest:
    case Search::kBytes:
      return true;
  }
  return false;
}

CPackPrefixIndex::CPackPrefixIndex(Search search) : search_(search) {
  if (search_ == Search::kWidest)
    search_ = Supported(Search::kAvx512) ? Search::kAvx512
              : Supported(Search::kAvx2) ? Search::kAvx2
                                         : Search::kBytes;
  if (!Supported(search_)) search_ = Search::kBytes;
}

void CPackPrefixIndex::Index(std::span<const uint8_t> bytes) {
  offsets_.clear();
  first_.clear();
  tails_.clear();
  for (size_t at = 0; at < bytes.size(); at += kPackSize) {
    const uint8_t* p = bytes.data() + at;
    const size_t n = std::min(kPackSize, bytes.size() - at);
    first_.push_back(static_cast<uint32_t>(offsets_.size()));
    tails_.push_back(p[n - 1] != 0 ? 0 : n < 2 || p[n - 2] != 0 ? 1 : 2);
    IndexPack(p, n);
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
  if (search_ == Search::kAvx512) return IndexWholeAvx512(p, offsets_);
  if (search_ == Search::kAvx2) return IndexWholeAvx2(p, offsets_);
#endif
  IndexTail(p, 0, offsets_);
}

}  // namespace plovdek
