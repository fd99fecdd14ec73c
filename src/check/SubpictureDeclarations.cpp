#include "check/SubpictureDeclarations.h"

#include <algorithm>
#include <stdexcept>

#include "fileset/IfoTables.h"
#include "mpeg/ProgramStream.h"
#include "platform/ByteWriter.h"

namespace plovdek {

namespace {

namespace spstctl = ifo::spstctl;

constexpr int kSubpictureSubStream = 0x20;
// VTS_V_ATTR byte 0, bits 3-2: the display aspect ratio, 3 for 16:9.
constexpr unsigned kAspectShift = 2;
constexpr uint8_t kAspectMask = 3;
constexpr uint8_t kAspect16x9 = 3;
// VTS_SUBP_ATTR byte 0, bits 7-5: the coding mode, 0 for 2-bit run-length.
constexpr unsigned kCodingShift = 5;
constexpr size_t kAttributeSize = 6;

bool Available(const std::array<uint8_t, 4>& entry) {
  return (entry[spstctl::FOUR_BY_THREE] & spstctl::kStreamAvailable) != 0;
}

void ReadChains(const ByteReader& r, SubpictureDeclarations& d) {
  using namespace ifo::pgc;
  const size_t pgcit = size_t{r.Be32(ifo::vtsi::VTS_PGCIT)} * ps::kPackSize;
  if (pgcit == 0) return;
  constexpr size_t kSearchPointerSize = ifo::pgcit::SIZE - ifo::pgcit::PGC_CATEGORY;
  const uint16_t count = r.Be16(pgcit + ifo::pgcit::NR_OF_PGCI_SRP);
  for (uint16_t i = 0; i < count; ++i) {
    const size_t at =
        pgcit + r.Be32(pgcit + ifo::pgcit::PGC_START_BYTE + size_t{i} * kSearchPointerSize);
    ProgramChainSubpictures chain;
    chain.pgc = static_cast<uint16_t>(i + 1);
    chain.controlOffset = at + SUBP_CONTROL;
    for (size_t k = 0; k < SUBP_CONTROL_COUNT; ++k)
      for (size_t b = 0; b < spstctl::ENTRY_SIZE; ++b)
        chain.control[k][b] = r.U8(at + SUBP_CONTROL + spstctl::ENTRY_SIZE * k + b);
    d.chains.push_back(chain);
  }
}

}  // namespace

SubpictureDeclarations ReadSubpictureDeclarations(std::span<const uint8_t> ifo) {
  SubpictureDeclarations d;
  const ByteReader r(ifo);
  try {
    d.count = r.Be16(ifo::vtsi::NR_OF_VTS_SUBP_STREAMS);
    d.wide = ((r.U8(ifo::vtsi::VTS_VIDEO_ATTR) >> kAspectShift) & kAspectMask) == kAspect16x9;
    ReadChains(r, d);
  } catch (const std::out_of_range&) {
    // The program chains read up to the fault are held to; the checks of
    // the information file name the fault.
  }
  return d;
}

void CheckSubpictureDeclarations(CCheckReporter& report, const std::string& ifoName,
                                 std::span<const uint8_t> ifo,
                                 const SubpictureDeclarations& declared) {
  const size_t limit = ifo::pgc::SUBP_CONTROL_COUNT;
  if (declared.count > limit)
    report.Error(ifoName, CheckPlace::kByte, ifo::vtsi::NR_OF_VTS_SUBP_STREAMS,
                 "NR_OF_VTS_SUBP_STREAMS", std::to_string(declared.count),
                 "at most " + std::to_string(limit) + " subpicture streams");
  const ByteReader r(ifo);
  for (size_t k = 0; k < declared.count && k < limit; ++k) {
    const size_t at = ifo::vtsi::VTS_SUBP_ATTR + kAttributeSize * k;
    if (at >= ifo.size()) break;
    const unsigned coding = r.U8(at) >> kCodingShift;
    if (coding != 0)
      report.Error(
          ifoName, CheckPlace::kByte, at, "VTS_SUBP_ATTR",
          "subpicture stream " + std::to_string(k) + " of coding mode " + std::to_string(coding),
          "coding mode 0 (2-bit run-length)");
  }
  for (const ProgramChainSubpictures& chain : declared.chains)
    for (size_t k = std::min<size_t>(declared.count, limit); k < limit; ++k)
      if (Available(chain.control[k]))
        report.Error(ifoName, CheckPlace::kByte, chain.controlOffset + spstctl::ENTRY_SIZE * k,
                     "PGC_SPST_CTL",
                     "subpicture stream " + std::to_string(k) + " available in PGC " +
                         std::to_string(chain.pgc),
                     std::to_string(declared.count) +
                         " subpicture streams, as NR_OF_VTS_SUBP_STREAMS declares");
}

std::vector<int> DeclaredSubpictureKeys(const SubpictureDeclarations& declared) {
  std::vector<int> keys;
  auto add = [&keys](uint8_t number) {
    const int key = kSubpictureSubStream + (number & spstctl::kStreamNumberMask);
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
  };
  for (const ProgramChainSubpictures& chain : declared.chains)
    for (size_t k = 0; k < declared.count && k < chain.control.size(); ++k) {
      const std::array<uint8_t, 4>& entry = chain.control[k];
      if (!Available(entry)) continue;
      if (!declared.wide) {
        add(entry[spstctl::FOUR_BY_THREE]);
        continue;
      }
      for (size_t display : {spstctl::WIDE, spstctl::LETTERBOX, spstctl::PAN_SCAN})
        add(entry[display]);
    }
  return keys;
}

}  // namespace plovdek
