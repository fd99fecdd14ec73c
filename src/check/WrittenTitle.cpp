#include "check/WrittenTitle.h"

#include <array>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/ByteWriter.h"
#include "video/PackFormats.h"

namespace plovdek {

namespace {

constexpr size_t kPackSize = ps::kPackSize;

// The fields of a navigation pack that the finishing pass completes once the
// whole title is known (offset in the pack, length): VOB_V_S_PTM,
// VOB_V_E_PTM, the cell fields (VOBU_C_IDN, C_ELTM in the PCI and the DSI)
// and VOBU_SRI.
constexpr std::array<std::pair<size_t, size_t>, 6> kCompletedFields = {{
    {vob::kDsiOffset + vob::VOB_V_S_PTM, 4},
    {vob::kDsiOffset + vob::VOB_V_E_PTM, 4},
    {vob::kDsiOffset + vob::VOBU_C_IDN, 1},
    {vob::kPciOffset + vob::C_ELTM_PCI, 4},
    {vob::kDsiOffset + vob::C_ELTM_DSI, 4},
    {vob::kDsiOffset + vob::VOBU_SRI, 4 * vob::kSearchEntryCount},
}};

// A hash of the pack's bytes but for the completed fields (FNV-1a over
// 8-byte words).
uint64_t HashBesideCompleted(std::span<const uint8_t> pack) {
  std::array<uint8_t, kPackSize> bytes;
  std::memcpy(bytes.data(), pack.data(), kPackSize);
  for (const auto& [at, length] : kCompletedFields) std::memset(bytes.data() + at, 0, length);
  uint64_t hash = 0xCBF29CE484222325;
  for (size_t at = 0; at < kPackSize; at += 8) {
    uint64_t word = 0;
    std::memcpy(&word, bytes.data() + at, 8);
    hash = (hash ^ word) * 0x100000001B3;
  }
  return hash;
}

// Copies a pack into a batch past the writer's cache. The checking thread
// reads each batch once, on another core: a copy kept in the writer's cache
// would make the two cores hand every line of the ring back and forth, which
// slows the writer more than the copy does. FinishCopies makes the copies
// visible before a batch is handed over. Every pack of a batch starts on 16
// bytes, as the batch does (operator new aligns to alignof(max_align_t)).
#if defined(__x86_64__)
void CopyPast(uint8_t* to, const uint8_t* from) {
  auto* out = reinterpret_cast<__m128i*>(to);
  const auto* in = reinterpret_cast<const __m128i*>(from);
  for (size_t k = 0; k < kPackSize / sizeof(__m128i); ++k)
    _mm_stream_si128(out + k, _mm_loadu_si128(in + k));
}
void FinishCopies() {
  _mm_sfence();
}
#else
void CopyPast(uint8_t* to, const uint8_t* from) {
  std::memcpy(to, from, kPackSize);
}
void FinishCopies() {}
#endif

std::string SetFileName(int titleSet, int part, const char* ext) {
  char name[16];
  std::snprintf(name, sizeof name, "VTS_%02d_%d.%s", titleSet, part, ext);
  return name;
}

std::string ShortName(const std::string& name) {
  return name.substr(name.rfind('/') + 1);
}

}  // namespace

CWrittenTitle::CWrittenTitle(int titleSet, std::span<const uint8_t> videoAttribute, TitleCuts cuts)
    : cuts_(cuts),
      log_(SetFileName(titleSet, 1, "VOB"), cuts),
      findings_([this](const CheckFinding& f) { log_.Add(f); }, false),
      report_(findings_, false),
      ring_(kBatches) {
  model_.number = titleSet;
  model_.ifoName = SetFileName(titleSet, 0, "IFO");
  model_.readable = true;
  ReadVideoAttribute(videoAttribute, 0, model_);
  stream_.name = "VIDEO_TS/" + log_.streamName();
  vob_ = std::make_unique<CVobChecker>(report_, model_, CVobChecker::Progress{}, false);
  if (std::thread::hardware_concurrency() > 2) lookAgain_ = kLookAgain;
  static_assert(alignof(std::max_align_t) >= 16 && kPackSize % 16 == 0);
  for (Batch& b : ring_) b.bytes.resize(kBatchPacks * kPackSize);
  thread_ = std::thread([this] { Run(); });
}

CWrittenTitle::~CWrittenTitle() {
  stopping_ = true;
  ++checkerSignal_;
  checkerSignal_.notify_all();
  if (thread_.joinable()) thread_.join();
}

// --- The writer's side -----------------------------------------------------------------

void CWrittenTitle::Add(std::span<const uint8_t, kPackSize> pack) {
  if (ended_) return;
  if (!filling_) filling_ = Claim();
  CopyPast(filling_->bytes.data() + filling_->packs * kPackSize, pack.data());
  if (++filling_->packs == kBatchPacks) Hand();
}

CWrittenTitle::Batch* CWrittenTitle::Claim() {
  const uint64_t h = handed_;
  while (h - taken_ >= kBatches) {
    writerSleeps_ = true;
    const uint32_t signal = writerSignal_;
    if (h - taken_ >= kBatches) writerSignal_.wait(signal);
    writerSleeps_ = false;
  }
  Batch* b = &ring_[h % kBatches];
  b->packs = 0;
  return b;
}

void CWrittenTitle::Hand() {
  FinishCopies();
  filling_ = nullptr;
  const uint64_t h = ++handed_;
  if (checkerSleeps_ && h - taken_ >= kBatches / 2) {
    ++checkerSignal_;
    checkerSignal_.notify_one();
  }
}

void CWrittenTitle::EndOfStream() {
  if (!thread_.joinable()) return;
  if (filling_ && filling_->packs > 0) Hand();
  filling_ = nullptr;
  ended_ = true;
  ++checkerSignal_;
  checkerSignal_.notify_one();
  thread_.join();
  ring_.clear();
  ring_.shrink_to_fit();
}

void CWrittenTitle::Drain() {
  if (filling_ && filling_->packs > 0) Hand();
  if (!thread_.joinable() || taken_ == handed_) return;
  ++checkerSignal_;
  checkerSignal_.notify_one();
  while (taken_ != handed_) {
    writerSleeps_ = true;
    const uint32_t signal = writerSignal_;
    if (taken_ != handed_) writerSignal_.wait(signal);
    writerSleeps_ = false;
  }
}

void CWrittenTitle::Complete(uint32_t lbn, std::span<const uint8_t, kPackSize> pack) {
  Drain();
  std::vector<VobuRecord>& vobus = vob_->vobus();
  while (nextVobu_ < vobus.size() && vobus[nextVobu_].lbn < lbn) ++nextVobu_;
  if (nextVobu_ >= vobus.size() || vobus[nextVobu_].lbn != lbn) {
    if (completionProblem_.empty())
      completionProblem_ = "the finishing pass completed sector " + std::to_string(lbn) +
                           ", where the stream held no navigation pack";
    return;
  }
  if (HashBesideCompleted(pack) != navigationHashes_[nextVobu_] && completionProblem_.empty())
    completionProblem_ = "the finishing pass changed more of the navigation pack at sector " +
                         std::to_string(lbn) + " than the fields it completes";
  VobuRecord& v = vobus[nextVobu_++];
  v.nav = vob::ReadNavigationFields(pack);
  ByteReader r(pack);
  v.pciLbn = r.Be32(vob::kPciOffset + vob::NV_PCK_LBN_PCI);
  v.pciCellElapsed = r.Be32(vob::kPciOffset + vob::C_ELTM_PCI);
}

// --- The checking thread ---------------------------------------------------------------

void CWrittenTitle::Run() {
  for (uint64_t k = 0; WaitForBatch(k); ++k) {
    Check(ring_[k % kBatches]);
    taken_ = k + 1;
    if (writerSleeps_) {
      ++writerSignal_;
      writerSignal_.notify_one();
    }
  }
  if (stopping_) return;
  try {
    if (!failure_) vob_->End();
  } catch (...) {
    failure_ = std::current_exception();
  }
}

bool CWrittenTitle::WaitForBatch(uint64_t k) {
  auto lookedSince = std::chrono::steady_clock::now();
  for (unsigned looks = 1;; ++looks) {
    if (handed_ != k) return !stopping_;
    if (stopping_ || ended_) return handed_ != k && !stopping_;
#if defined(__x86_64__)
    __builtin_ia32_pause();
#endif
    if (looks % 64 != 0 || std::chrono::steady_clock::now() - lookedSince < lookAgain_) continue;
    checkerSleeps_ = true;
    const uint32_t signal = checkerSignal_;
    if (handed_ == k && !ended_ && !stopping_) checkerSignal_.wait(signal);
    checkerSleeps_ = false;
    lookedSince = std::chrono::steady_clock::now();
  }
}

void CWrittenTitle::Check(const Batch& batch) {
  if (failure_) return;  // the rest is not read: the disc check reads the title itself
  try {
    const std::span<const uint8_t> bytes(batch.bytes.data(), batch.packs * kPackSize);
    index_.Index(bytes);
    for (size_t k = 0; k < batch.packs; ++k)
      Read(bytes.subspan(k * kPackSize, kPackSize), index_.Pack(k), index_.TailZeros(k));
  } catch (...) {
    failure_ = std::current_exception();
  }
}

void CWrittenTitle::Read(std::span<const uint8_t> pack, std::span<const StartCodePrefix> prefixes,
                         uint8_t tailZeros) {
  TitlePack p;
  p.bytes = pack;
  p.sector = p.sectorInPart = sector_++;
  p.part = &stream_;
  p.prefixes = prefixes;
  p.tailZeros = tailZeros;
  const size_t vobus = vob_->vobus().size();
  vob_->Add(p);
  if (vob_->vobus().size() != vobus) navigationHashes_.push_back(HashBesideCompleted(pack));
}

// --- The disc check's side -------------------------------------------------------------

std::string CWrittenTitle::Mismatch(const TitleSetModel& model,
                                    const std::vector<CheckDiscFile>& parts) const {
  if (thread_.joinable()) return "the title was not read to its end";
  if (failure_) {
    try {
      std::rethrow_exception(failure_);
    } catch (const std::exception& e) {
      return std::string("the check of the title as it was written stopped: ") + e.what();
    } catch (...) {
      return "the check of the title as it was written stopped";
    }
  }
  if (!completionProblem_.empty()) return completionProblem_;
  if (model.ifoName != model_.ifoName || model.videoSystem != model_.videoSystem ||
      model.aspect != model_.aspect || model.pictureSize != model_.pictureSize ||
      model.hasAngleCells != model_.hasAngleCells)
    return model.ifoName + " gives other attributes than the title was checked against";
  std::vector<uint64_t> sectors;
  uint64_t bytes = 0;
  for (size_t k = 0; k < parts.size(); ++k) {
    const CheckDiscFile& part = parts[k];
    if (part.size % kPackSize != 0) return ShortName(part.name) + " holds a part of a sector";
    if (!partSizes_.empty() && (k >= partSizes_.size() || partSizes_[k] != part.size))
      return ShortName(part.name) + " is not the part the split left";
    sectors.push_back(part.size / kPackSize);
    bytes += part.size;
  }
  if (!partSizes_.empty() && partSizes_.size() != parts.size())
    return "the disc holds " + std::to_string(parts.size()) + " VOB parts, the split left " +
           std::to_string(partSizes_.size());
  if (bytes / kPackSize != sector_)
    return "the VOB parts hold " + std::to_string(bytes / kPackSize) + " sectors, " +
           std::to_string(sector_) + " were written";
  if (!cuts_.Allow(sectors)) return "the VOB parts are not cut where the split cuts";
  return {};
}

CVobChecker& CWrittenTitle::Replay(CCheckReporter& reporter,
                                   const std::vector<CheckDiscFile>& parts) {
  std::vector<std::string> names;
  std::vector<uint64_t> sectors;
  for (const CheckDiscFile& part : parts) {
    names.push_back(ShortName(part.name));
    sectors.push_back(part.size / kPackSize);
  }
  const CTitlePartMap map(std::move(names), std::move(sectors));
  log_.Replay(reporter, map);
  for (VobuRecord& v : vob_->vobus()) {
    const size_t part = map.PartOf(v.lbn);
    v.part = map.Name(part);
    v.sectorInPart = v.lbn - map.Start(part);
  }
  auto name = [&map](StreamPlace& p) {
    const size_t part = map.PartOf(p.sector);
    p.part = map.Name(part);
    p.sectorInPart = p.sector - map.Start(part);
  };
  for (VobFacts& v : vob_->vobs()) {
    name(v.first);
    name(v.peakStreamPlace);
    for (AudioStreamFacts& a : v.audio) name(a.first);
  }
  replayed_ = true;
  return *vob_;
}

}  // namespace plovdek
