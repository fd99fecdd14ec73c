// The parts of a title set's VOB: VTS_nn_1.VOB holds the whole title set
// as the multiplexer wrote it, and is cut into at most nine parts.
#include "fileset/VobSplit.h"

#include <algorithm>
#include <cstring>

#include "fileset/FileSetNames.h"
#include "fileset/IfoBuilder.h"
#include "platform/BuildRefusal.h"
#include "platform/File.h"
#include "platform/WorkFileGuard.h"

namespace plovdek {

namespace {

// Progress is reported every this many sectors split.
constexpr uint32_t kProgressSectors = 1000;
// Sectors copied by one call when a part is written.
constexpr uint64_t kCopyChunkSectors = kProgressSectors;

// One part of a split title VOB: sectors [first, first + count) of it.
struct Part {
  uint64_t first = 0;
  uint64_t count = 0;
};

// The cuts of a title VOB of total sectors, at most CIfoBuilder::kMaxParts of
// them: each part holds kPartSectors sectors and then up to
// kBoundarySearchSectors more, ending just before the next navigation pack.
// Parts that would follow the last one are not planned.
std::vector<Part> PlanParts(CFile& source, uint64_t total) {
  std::array<uint8_t, kSectorSize> block;
  std::vector<Part> parts;
  uint64_t next = 0;
  while (next < total && parts.size() < CIfoBuilder::kMaxParts) {
    uint64_t end = std::min(next + CIfoBuilder::kPartSectors, total);
    for (uint32_t searched = 0; end < total && searched < CIfoBuilder::kBoundarySearchSectors;
         ++searched) {
      source.Seek(static_cast<int64_t>(end * kSectorSize), CFile::begin);
      ReadSector(source, block);
      if (HasSystemHeader(block)) break;
      ++end;
    }
    parts.push_back({next, end - next});
    next = end;
  }
  return parts;
}

}  // namespace

size_t ReadSector(CFile& file, std::array<uint8_t, kSectorSize>& block) {
  // CFile::Read returns short only at the end of the file.
  const size_t got = file.Read(block.data(), block.size());
  if (got < block.size()) std::memset(block.data() + got, 0, block.size() - got);
  return got;
}

void CIfoBuilder::SplitTitleVob(unsigned set) {
  const std::string sourcePath = VideoPath(names::TitleVobPart(set, 1));
  auto partPath = [this, set](unsigned k) { return VideoPath(names::TitleVobPart(set, k)); };
  // Parts of an earlier, longer title set do not belong to this one.
  for (unsigned k = 2; k <= kMaxParts; ++k) RemoveFileIfExists(partPath(k), FileRole::kOutput);
  // The split works in place and leaves no work file; one under this name is
  // left from an interrupted split of an earlier build and holds an older
  // title, which this build's title VOB replaces.
  RemoveFileIfExists(VideoPath(kSplitRemnant), FileRole::kWork);
  if (!FileExists(sourcePath)) return;
  const uint64_t total = GetFileSize(sourcePath, FileRole::kOutput) / kSectorSize;
  if (total <= kPartSectors) return;

  CFile source(sourcePath, FileRole::kOutput, CFile::modeReadWrite);
  const std::vector<Part> parts = PlanParts(source, total);
  const uint64_t planned = parts.back().first + parts.back().count;
  if (planned < total) {
    source.Close();
    throw CBuildRefusal("The title is too long for a DVD-Video title set: " + sourcePath +
                        " holds " + std::to_string(total) +
                        " sectors, more than nine parts can take. It is left unsplit.");
  }

  // Parts 2 onward are copied out of the title VOB; part 1 is the title VOB
  // itself, cut to its length once every other part is complete, so the
  // title is never held by fewer sectors than it has.
  SendProgress(progressWindow, ProgressStage::kSplit, 0, 1);
  uint64_t written = parts.front().count;
  SendProgress(progressWindow, ProgressStage::kSplit, written, total);
  // Should the split fail, the title stays whole in VTS_01_1.VOB and the
  // parts copied so far go.
  WorkFileGuard copied;
  for (unsigned k = 2; k <= parts.size(); ++k) copied.Claim(partPath(k));
  try {
    for (unsigned k = 2; k <= parts.size(); ++k) {
      const Part& part = parts[k - 1];
      CFile target(partPath(k), FileRole::kOutput,
                   CFile::modeCreate | CFile::modeWrite | CFile::modeWriteback);
      for (uint64_t done = 0; done < part.count;) {
        const uint64_t count = std::min(kCopyChunkSectors, part.count - done);
        CopyFileRange(source, (part.first + done) * kSectorSize, target, done * kSectorSize,
                      count * kSectorSize);
        done += count;
        written += count;
        SendProgress(progressWindow, ProgressStage::kSplit, written, total);
      }
      target.Close();
      if (GetFileSize(partPath(k), FileRole::kOutput) != part.count * kSectorSize)
        throw CFileException(FileOperation::kWrite, FileRole::kOutput, partPath(k),
                             std::string("the part is not as long as written"));
    }
  } catch (...) {
    source.Abort();
    throw;
  }
  copied.Release();
  source.SetLength(parts.front().count * kSectorSize);
  source.Close();
}

}  // namespace plovdek
