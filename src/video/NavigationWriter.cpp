#include "video/NavigationWriter.h"

#include <algorithm>
#include <stdexcept>

#include "mpeg/FrameRate.h"
#include "platform/BuildRefusal.h"
#include "platform/ByteWriter.h"
#include "platform/File.h"

namespace plovdek::mux {

namespace {

using vob::kPackSize;

// Every this many packs of the finishing pass, progress is reported.
constexpr uint64_t kProgressPacks = 1000;

}  // namespace

void NavigationWriter::Begin(uint8_t frameRateCode, uint32_t firstSector, uint16_t vobId) {
  frameRateCode_ = frameRateCode;
  firstSector_ = firstSector;
  vobId_ = vobId;
  pack_.assign(kPackSize, 0);
  title_.vobuTable.clear();
  title_.vobuStartFrames.clear();
  title_.titleFrames = 0;
  title_.cellPlan = CellPlan();
  title_.packCount = 0;
  title_.vobStartPtm = title_.vobuEndPtm = 0;
}

void NavigationWriter::WriteVobu(const VobuFacts& facts, vob::ClockReference clock) {
  if (facts.frameBase == 0) title_.vobStartPtm = static_cast<uint32_t>(facts.firstVideoPts);
  title_.vobuEndPtm = static_cast<uint32_t>(facts.endPts);
  vob::WriteNavigationPack(pack_, clock, BuildNavigationData(facts));
  title_.vobuTable.push_back(facts.lbn);
  title_.vobuStartFrames.push_back(FramesFromStart(facts.firstVideoPts));
  title_.titleFrames = FramesFromStart(facts.endPts);
}

uint64_t NavigationWriter::FramesFromStart(uint64_t pts) const {
  const uint64_t frame = PicturePeriod(frameRateCode_);
  return (pts - std::min<uint64_t>(pts, title_.vobStartPtm)) / frame;
}

vob::NavigationData NavigationWriter::BuildNavigationData(const VobuFacts& f) const {
  vob::NavigationData d;
  d.lbn = firstSector_ + f.lbn;
  d.vobuStartPtm = static_cast<uint32_t>(f.firstVideoPts);
  d.vobuEndPtm = static_cast<uint32_t>(f.endPts);
  d.sequenceEndPtm = f.sequenceEndPtm;
  // C_ELTM counts frames of the television system from the title's start.
  const uint64_t elapsed =
      f.firstVideoPts - std::min<uint64_t>(f.firstVideoPts, title_.vobStartPtm);
  const uint64_t frame = PicturePeriod(frameRateCode_);
  d.cellElapsedTime = vob::CellElapsedTime(elapsed / frame, frameRateCode_);
  d.scr = static_cast<uint32_t>(f.timeBase);
  d.vobuEndAddress = static_cast<uint32_t>(f.packs - 1);
  d.referenceEndAddress = f.referenceEnds;
  d.vobIdn = vobId_;
  d.cellIdn = 1;
  d.audioSync = f.audioSync;
  d.subpictureSync = f.subpictureSync;
  return d;
}

// Only the navigation packs change; they are visited in file order, each
// read, completed and written back in place, and handed to the disk again
// behind the visit.
void NavigationWriter::Finish(TitleNavigation& t, const std::string& titleVobPath,
                              uint8_t frameRateCode, uint64_t keptBytes, ProgressWindow progress,
                              const CompletedPackObserver& completed, uint32_t firstSector) {
  if (t.vobuTable.empty()) throw std::logic_error("no title has been multiplexed");
  if (t.cellPlan.empty()) t.cellPlan = CellPlan(t.vobuStartFrames, t.titleFrames, frameRateCode);
  CFile title(titleVobPath, FileRole::kOutput, CFile::modeReadWrite | CFile::modeWriteback,
              kPackSize);
  title.LimitWriteback(keptBytes);
  // The file holds the title (and may hold titles written after it).
  const uint64_t end = (uint64_t{firstSector} + t.packCount) * kPackSize;
  if (title.GetLength() < end)
    throw CBuildRefusal(titleVobPath + ": the title VOB is not the one just written.",
                        PLOVDEK_STATUS_OUTPUT_ERROR);
  uint64_t reported = 0;
  for (size_t k = 0; k < t.vobuTable.size(); ++k) {
    const uint32_t lbn = t.vobuTable[k];
    CompletePack(t, title, k, firstSector, completed);
    if (lbn / kProgressPacks != reported) {
      reported = lbn / kProgressPacks;
      SendProgress(progress, ProgressStage::kNavigation, lbn, t.packCount);
    }
  }
  title.Close();
}

void NavigationWriter::CompletePack(TitleNavigation& t, CFile& title, size_t k,
                                    uint32_t firstSector, const CompletedPackObserver& completed) {
  std::array<uint8_t, kPackSize> pack{};
  const uint32_t lbn = firstSector + t.vobuTable[k];
  const uint64_t at = uint64_t{lbn} * kPackSize;
  title.Seek(static_cast<int64_t>(at), CFile::begin);
  if (title.Read(pack.data(), kPackSize) != kPackSize || !vob::IsNavigationPack(pack) ||
      ByteReader(pack).Be32(vob::kPciOffset + vob::NV_PCK_LBN_PCI) != lbn)
    throw CBuildRefusal(title.GetFilePath() + ": pack " + std::to_string(lbn) +
                            " is not the navigation pack written there.",
                        PLOVDEK_STATUS_OUTPUT_ERROR);
  vob::WriteVobTimes(pack, t.vobStartPtm, t.vobuEndPtm);
  t.cellPlan.CompleteNavigationPack(pack, t.vobuTable, k);
  title.Seek(static_cast<int64_t>(at), CFile::begin);
  title.Write(pack.data(), kPackSize);
  if (completed) completed(lbn, pack);
}

}  // namespace plovdek::mux
