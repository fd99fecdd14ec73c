// The ISO 9660 bridge (ECMA-119): the primary volume descriptor, the set
// terminator, the path tables and the directory records, describing the
// same files at the same sectors as the UDF file system.
#pragma once

#include <cstdint>
#include <string_view>

#include "image/ImageSector.h"

namespace plovdek {

// The kinds of directory record, named by their identifier length; "." and
// ".." both record an identifier of one byte.
enum IsoRecordKind : uint8_t {
  kIsoSelf = 1,
  kIsoParent = 2,
  kIsoDirectoryName = 8,
  kIsoFileName = 14,
};

// Length of a directory record of `kind` (ECMA-119 9.1), with its 6 bytes of
// system use.
constexpr uint16_t IsoRecordLength(IsoRecordKind kind) {
  size_t identifierLength = kind == kIsoParent ? 1 : kind;
  size_t padding = identifierLength % 2 == 0 ? 1 : 0;
  return static_cast<uint16_t>(33 + identifierLength + padding + 6);
}
static_assert(IsoRecordLength(kIsoSelf) == 40 && IsoRecordLength(kIsoParent) == 40 &&
              IsoRecordLength(kIsoDirectoryName) == 48 && IsoRecordLength(kIsoFileName) == 54);

enum class PathTableOrder { kTypeL, kTypeM };

// The ISO 9660 zone byte: the offset from UTC in units of 15 minutes.
constexpr int8_t IsoZone(int zoneMinutes) {
  return static_cast<int8_t>(zoneMinutes / 15);
}

class CIsoFormatter {
 public:
  CIsoFormatter(ImageSector& sector, const ImageVolume& volume)
      : sector_(sector), volume_(volume) {}

  void FormatIsoPrimaryDescriptor(const ImageTime& buildTime);
  void FormatIsoSetTerminator();
  void FormatPathTable(PathTableOrder order);
  // Leaves the record at the start of the sector buffer and returns its
  // length. `name` is a directory name, or a file name to which the version
  // ";1" is added; it is not used for "." and "..".
  uint16_t FormatDirectoryRecord(uint32_t extent, uint32_t size, const ImageTime& time,
                                 IsoRecordKind kind, std::string_view name);

 private:
  ImageSector& sector_;
  const ImageVolume& volume_;
};

}  // namespace plovdek
