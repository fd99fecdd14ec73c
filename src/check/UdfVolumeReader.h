// Reads and checks the UDF volume structures of a disc image (ECMA-167
// parts 2 and 3, OSTA UDF 1.02): the volume recognition sequence, the anchor
// volume descriptor pointers at sector 256 and at the end, the main and
// reserve volume descriptor sequences and the logical volume integrity
// descriptor, and finds the partition and the file set descriptor.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "check/ImageReport.h"
#include "check/ImageSectors.h"

namespace plovdek {

// What the file tree reader needs of the volume.
struct UdfVolume {
  uint32_t partitionStart = 0;   // absolute sector of block 0
  uint32_t partitionLength = 0;  // blocks
  uint32_t fileSetBlock = 0;     // the file set descriptor, in the partition
  uint32_t integritySector = 0;
  bool haveCounts = false;  // the integrity descriptor gave the counts below
  uint32_t numberOfFiles = 0;
  uint32_t numberOfDirectories = 0;
};

class CUdfVolumeReader {
 public:
  CUdfVolumeReader(CImageSectors& sectors, CImageReport& report)
      : sectors_(sectors), report_(report) {}

  // False when no partition and file set can be found.
  bool Read();

  UdfVolume volume;

 private:
  using Sector = std::array<uint8_t, kImageSectorSize>;
  // The descriptors of one volume descriptor sequence, by tag identifier.
  struct Descriptor {
    uint32_t sector = 0;
    Sector bytes{};
  };
  struct Sequence {
    std::array<std::optional<Descriptor>, 9> descriptors;  // by Tag Identifier
  };
  struct Extent {
    uint32_t length = 0;
    uint32_t location = 0;
  };

  void CheckRecognitionSequence();
  bool ReadAnchor(uint32_t k, bool report, Extent& main, Extent& reserve);
  bool ReadAnchors(Extent& main, Extent& reserve);
  void ReadSequence(const Extent& extent, const char* which, Sequence& out);
  void CompareSequences(const Sequence& main, const Sequence& reserve);
  bool TakePartition(const Descriptor& pd, uint16_t& partitionNumber);
  bool TakeLogicalVolume(const Descriptor& lvd, uint16_t partitionNumber);
  void CheckImplementationUse(const Descriptor& iuvd);
  void ReadIntegrity(uint32_t length, uint32_t location);

  CImageSectors& sectors_;
  CImageReport& report_;
};

}  // namespace plovdek
