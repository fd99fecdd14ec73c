// Where everything lies in the disc image: the files of the DVD-Video file
// set, their two orders, and the sector numbers that follow from their sizes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "image/ImageSector.h"
#include "image/IsoFormatter.h"
#include "image/UdfFileFormatter.h"

namespace plovdek {

// One file of VIDEO_TS as the image records it.
struct ImageFile {
  std::string name;  // as recorded, e.g. "VTS_01_1.VOB"
  std::string path;  // where it is read from
  uint64_t size = 0;
  std::time_t modified = 0;
  // Set by the layout.
  uint32_t firstSector = 0;  // absolute sector of its contents
  uint32_t entryBlock = 0;   // block of its UDF file entry, relative to the partition

  uint32_t Sectors() const {
    return static_cast<uint32_t>((size + kImageSectorSize - 1) / kImageSectorSize);
  }
};

// Every file of a DVD-Video file set has an 8.3 name of 12 characters
// ("VTS_01_1.VOB"); ISO 9660 records it with the version ";1".
inline constexpr size_t kFileNameLength = 12;
static_assert(kIsoFileName == kFileNameLength + 2);

// Record lengths of the VIDEO_TS directory in both file systems, as the
// formatters write them.
inline constexpr uint32_t kIsoDotRecordsLength =
    IsoRecordLength(kIsoSelf) + IsoRecordLength(kIsoParent);  // "." and ".."
inline constexpr uint32_t kIsoFileRecordLength = IsoRecordLength(kIsoFileName);
inline constexpr uint32_t kUdfParentEntryLength = UdfFileIdentifierLength(0);
inline constexpr uint32_t kUdfFileIdentifierLength = UdfFileIdentifierLength(kFileNameLength);
static_assert(kIsoDotRecordsLength == 80 && kIsoFileRecordLength == 54 &&
              kUdfParentEntryLength == 40 && kUdfFileIdentifierLength == 52);

// Sectors of an ISO 9660 directory holding "." and ".." and `fileCount` file
// records, none of which crosses a sector boundary (ECMA-119 6.8.1.1).
uint32_t IsoVideoDirectorySectors(size_t fileCount);

struct ImageLayout {
  uint32_t fileCount = 0;            // n
  uint32_t isoVideoSectors = 0;      // m: sectors of the ISO 9660 VIDEO_TS directory
  uint32_t udfVideoSize = 0;         // bytes of the UDF VIDEO_TS contents
  uint32_t udfVideoBlocks = 0;       // h
  uint32_t partitionStart = 0;       // P
  uint32_t dataSectors = 0;          // D
  uint32_t volumeSectors = 0;        // T
  uint32_t partitionLength = 0;      // T - 1 - P
  uint32_t firstFileEntryBlock = 0;  // 7 + h
  uint32_t firstDataSector = 0;      // P + 7 + h + n
  // Indices into the files, ascending by name: the order of the directories,
  // the file entries and the unique IDs.
  std::vector<size_t> directoryOrder;

  // Lays out `files`, given in data order, and fills their firstSector and
  // entryBlock.
  static ImageLayout Plan(std::vector<ImageFile>& files);
};

}  // namespace plovdek
