#include "image/ImageLayout.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>

namespace plovdek {

namespace {

// Sectors from the anchor at 256 up to the ISO 9660 VIDEO_TS directory: the
// anchor, the two path tables, the root and AUDIO_TS directories.
constexpr uint32_t kPartitionStartBase = kIsoVideoSector;
// Blocks of the partition before the VIDEO_TS contents: file set descriptor,
// terminator, and the entries and contents of the root and AUDIO_TS, and the
// VIDEO_TS entry.
constexpr uint32_t kBlocksBeforeVideoContents = kVideoContentsBlock;
// The closing anchor.
constexpr uint32_t kClosingSectors = 1;

}  // namespace

uint32_t IsoVideoDirectorySectors(size_t fileCount) {
  // "." and ".." always fit in the first sector.
  uint32_t sectors = 1;
  uint32_t used = kIsoDotRecordsLength;
  for (size_t i = 0; i < fileCount; ++i) {
    if (used + kIsoFileRecordLength > kImageSectorSize) {
      ++sectors;
      used = 0;
    }
    used += kIsoFileRecordLength;
  }
  return sectors;
}

ImageLayout ImageLayout::Plan(std::vector<ImageFile>& files) {
  ImageLayout layout;
  layout.fileCount = static_cast<uint32_t>(files.size());
  layout.isoVideoSectors = IsoVideoDirectorySectors(files.size());
  layout.udfVideoSize = kUdfParentEntryLength + kUdfFileIdentifierLength * layout.fileCount;
  layout.udfVideoBlocks =
      static_cast<uint32_t>((layout.udfVideoSize + kImageSectorSize - 1) / kImageSectorSize);
  layout.partitionStart = kPartitionStartBase + layout.isoVideoSectors;
  uint64_t dataSectors = 0;
  for (const ImageFile& f : files) dataSectors += f.Sectors();
  if (dataSectors > UINT32_MAX / 2)
    throw std::length_error("the file set is too large for an image");
  layout.dataSectors = static_cast<uint32_t>(dataSectors);
  layout.firstFileEntryBlock = kBlocksBeforeVideoContents + layout.udfVideoBlocks;
  layout.firstDataSector = layout.partitionStart + layout.firstFileEntryBlock + layout.fileCount;
  layout.volumeSectors = layout.firstDataSector + layout.dataSectors + kClosingSectors;
  layout.partitionLength = layout.volumeSectors - kClosingSectors - layout.partitionStart;

  uint32_t sector = layout.firstDataSector;
  for (ImageFile& f : files) {
    f.firstSector = sector;
    sector += f.Sectors();
  }
  layout.directoryOrder.resize(files.size());
  std::iota(layout.directoryOrder.begin(), layout.directoryOrder.end(), size_t{0});
  std::sort(layout.directoryOrder.begin(), layout.directoryOrder.end(),
            [&](size_t a, size_t b) { return files[a].name < files[b].name; });
  for (size_t i = 0; i < layout.directoryOrder.size(); ++i)
    files[layout.directoryOrder[i]].entryBlock =
        layout.firstFileEntryBlock + static_cast<uint32_t>(i);
  return layout;
}

}  // namespace plovdek
