// The UDF volume structures (ECMA-167 parts 2 and 3, OSTA UDF 1.02): the
// volume recognition sequence, the descriptors of the volume descriptor
// sequences, the integrity descriptor and the anchor.
#pragma once

#include <cstdint>

#include "image/ImageSector.h"
#include "image/UdfFields.h"

namespace plovdek {

class CUdfVolumeFormatter : public CUdfFormatter {
 public:
  using CUdfFormatter::CUdfFormatter;

  // Volume structure descriptors, ECMA-167 2/9.
  void FormatBea01();
  void FormatNsr02();
  void FormatTea01();

  // Each leaves one full sector in the buffer; `location` is the tag location.
  void FormatPrimaryVolumeDescriptor(uint32_t location, const ImageTime& buildTime);
  void FormatImplementationUseDescriptor(uint32_t location);
  void FormatPartitionDescriptor(uint32_t location);
  void FormatLogicalVolumeDescriptor(uint32_t location);
  void FormatUnallocatedSpaceDescriptor(uint32_t location);
  // `location` is a sector number, or a block number inside the partition.
  void FormatTerminatingDescriptor(uint32_t location);
  void FormatIntegrityDescriptor(uint32_t location, uint32_t fileCount, uint64_t nextUniqueId,
                                 const ImageTime& buildTime);
  void FormatAnchor(uint32_t location);

 private:
  void FormatVolumeStructure(const char* identifier);
};

}  // namespace plovdek
