// The check of a UDF descriptor tag (ECMA-167 3/7.2), shared by the readers
// of the volume and of the file tree.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "check/ImageReport.h"
#include "check/ImageTree.h"

namespace plovdek {

struct UdfTagPlace {
  std::string file;       // the image, or the disc file the descriptor belongs to
  const char* structure;  // "AVDP", "PVD", "FE", ...
  uint64_t sector;        // absolute sector of the tag
  uint32_t location;      // the expected Tag Location: sector, or block in the partition
};

// The finding's field for a descriptor, e.g. "UDF PD Tag Location".
inline std::string UdfField(const char* structure, const char* field) {
  return std::string("UDF ") + structure + " " + field;
}

// Checks the tag at the start of `bytes` (the descriptor and what follows it
// in the sector or directory): Tag Identifier, Descriptor Version, Tag
// Checksum, Descriptor CRC over Descriptor CRC Length bytes (3/7.2.6) and
// Tag Location. Returns false when the identifier is not `identifier`, so
// that nothing more of the descriptor is read.
bool CheckUdfTag(CImageReport& report, std::span<const uint8_t> bytes, uint16_t identifier,
                 const UdfTagPlace& place);

// The Tag Identifier at the start of `bytes` (0 when too short).
uint16_t UdfTagIdentifier(std::span<const uint8_t> bytes);

}  // namespace plovdek
