#include "image/UdfVolumeFormatter.h"

#include <cstdio>

#include "image/UdfDescriptors.h"
#include "image/VolumeLabel.h"

namespace plovdek {

using namespace udf;

namespace {

constexpr uint32_t kSequenceExtentBytes = kVolumeSequenceLength * kImageSectorSize;
constexpr uint32_t kIntegrityExtentBytes = kIntegrityExtentLength * kImageSectorSize;
constexpr uint32_t kFileSetExtentBytes = 2 * kImageSectorSize;  // descriptor and terminator

}  // namespace

void CUdfVolumeFormatter::FormatVolumeStructure(const char* identifier) {
  using namespace vsd;
  ByteWriter w = Begin();
  w.U8(STRUCTURE_TYPE, 0);
  w.Text(STANDARD_IDENTIFIER, identifier);
  w.U8(STRUCTURE_VERSION, 1);
  sector_.sectorPos = kImageSectorSize;
}

void CUdfVolumeFormatter::FormatBea01() {
  FormatVolumeStructure("BEA01");
}
void CUdfVolumeFormatter::FormatNsr02() {
  FormatVolumeStructure("NSR02");
}
void CUdfVolumeFormatter::FormatTea01() {
  FormatVolumeStructure("TEA01");
}

void CUdfVolumeFormatter::FormatPrimaryVolumeDescriptor(uint32_t location,
                                                        const ImageTime& buildTime) {
  using namespace pvd;
  ByteWriter w = Begin();
  w.Le32(VOLUME_DESCRIPTOR_SEQUENCE_NUMBER, 0);
  w.Le32(PRIMARY_VOLUME_DESCRIPTOR_NUMBER, 0);
  WriteUdfVolumeLabel(w, VOLUME_IDENTIFIER, kVolumeIdentifierSize, volume_.volumeLabel);
  w.Le16(VOLUME_SEQUENCE_NUMBER, 1);
  w.Le16(MAXIMUM_VOLUME_SEQUENCE_NUMBER, 1);
  w.Le16(INTERCHANGE_LEVEL, 2);
  w.Le16(MAXIMUM_INTERCHANGE_LEVEL, 2);
  w.Le32(CHARACTER_SET_LIST, 1);
  w.Le32(MAXIMUM_CHARACTER_SET_LIST, 1);
  char digits[9];
  std::snprintf(digits, sizeof digits, "%x", PackedDosTime(buildTime));
  w.U8(VOLUME_SET_IDENTIFIER, kCompressionId8);
  w.Text(VOLUME_SET_IDENTIFIER + 1, digits);
  w.U8(VOLUME_SET_IDENTIFIER + kVolumeSetIdentifierSize - 1, kVolumeSetIdentifierLength);
  WriteCharspec(w, DESCRIPTOR_CHARACTER_SET);
  WriteCharspec(w, EXPLANATORY_CHARACTER_SET);
  // volume abstract, copyright notice and application identifier stay zero
  WriteTimestamp(w, RECORDING_DATE_AND_TIME, buildTime);
  WriteRegid(w, IMPLEMENTATION_IDENTIFIER, 0, volume_.implementationId, RegidSuffix::kZero);
  // implementation use, predecessor location, flags and reserved stay zero
  Finish(kPrimaryVolumeTag, location, kSize);
}

void CUdfVolumeFormatter::FormatImplementationUseDescriptor(uint32_t location) {
  using namespace iuvd;
  ByteWriter w = Begin();
  w.Le32(VOLUME_DESCRIPTOR_SEQUENCE_NUMBER, 1);
  WriteRegid(w, IMPLEMENTATION_IDENTIFIER, 0, kLvInfoIdentifier, RegidSuffix::kUdfIdentifier);
  WriteCharspec(w, LVI_CHARSET);
  WriteUdfVolumeLabel(w, LOGICAL_VOLUME_IDENTIFIER, kLogicalVolumeIdentifierSize,
                      volume_.volumeLabel);
  // LV info 1 to 3 stay zero
  WriteRegid(w, LV_INFO_IMPLEMENTATION_ID, 0, volume_.implementationId, RegidSuffix::kZero);
  Finish(kImplementationUseTag, location, kSize);
}

void CUdfVolumeFormatter::FormatPartitionDescriptor(uint32_t location) {
  using namespace pd;
  ByteWriter w = Begin();
  w.Le32(VOLUME_DESCRIPTOR_SEQUENCE_NUMBER, 2);
  w.Le16(PARTITION_FLAGS, kSpaceAllocated);
  w.Le16(PARTITION_NUMBER, 0);
  WriteRegid(w, PARTITION_CONTENTS, kContentsFlags, kNsr02Identifier, RegidSuffix::kZero);
  w.Le32(ACCESS_TYPE, kReadOnly);
  w.Le32(PARTITION_STARTING_LOCATION, volume_.partitionStart);
  w.Le32(PARTITION_LENGTH, volume_.partitionLength);
  WriteRegid(w, IMPLEMENTATION_IDENTIFIER, 0, volume_.implementationId, RegidSuffix::kZero);
  Finish(kPartitionTag, location, kSize);
}

void CUdfVolumeFormatter::FormatLogicalVolumeDescriptor(uint32_t location) {
  using namespace lvd;
  ByteWriter w = Begin();
  w.Le32(VOLUME_DESCRIPTOR_SEQUENCE_NUMBER, 3);
  WriteCharspec(w, DESCRIPTOR_CHARACTER_SET);
  WriteUdfVolumeLabel(w, LOGICAL_VOLUME_IDENTIFIER, kLogicalVolumeIdentifierSize,
                      volume_.volumeLabel);
  w.Le32(LOGICAL_BLOCK_SIZE, kImageSectorSize);
  WriteRegid(w, DOMAIN_IDENTIFIER, 0, kDomainIdentifier, RegidSuffix::kDomain);
  WriteLongAd(w, LOGICAL_VOLUME_CONTENTS_USE, kFileSetExtentBytes, kFileSetBlock, 0);
  w.Le32(MAP_TABLE_LENGTH, kType1MapLength);
  w.Le32(NUMBER_OF_PARTITION_MAPS, 1);
  WriteRegid(w, IMPLEMENTATION_IDENTIFIER, 0, volume_.implementationId, RegidSuffix::kZero);
  WriteExtentAd(w, INTEGRITY_SEQUENCE_EXTENT, kIntegrityExtentBytes, kIntegritySector);
  w.U8(PARTITION_MAP_TYPE, 1);
  w.U8(PARTITION_MAP_LENGTH, kType1MapLength);
  w.Le16(PARTITION_MAP_VOLUME_SEQUENCE_NUMBER, 1);
  w.Le16(PARTITION_MAP_PARTITION_NUMBER, 0);
  Finish(kLogicalVolumeTag, location, kSize);
}

void CUdfVolumeFormatter::FormatUnallocatedSpaceDescriptor(uint32_t location) {
  using namespace usd;
  ByteWriter w = Begin();
  w.Le32(VOLUME_DESCRIPTOR_SEQUENCE_NUMBER, 4);
  w.Le32(NUMBER_OF_ALLOCATION_DESCRIPTORS, 0);
  Finish(kUnallocatedSpaceTag, location, kSize);
}

void CUdfVolumeFormatter::FormatTerminatingDescriptor(uint32_t location) {
  Begin();
  Finish(kTerminatingTag, location, kTerminatingSize);
}

void CUdfVolumeFormatter::FormatIntegrityDescriptor(uint32_t location, uint32_t fileCount,
                                                    uint64_t nextUniqueId,
                                                    const ImageTime& buildTime) {
  using namespace lvid;
  ByteWriter w = Begin();
  WriteTimestamp(w, RECORDING_DATE_AND_TIME, buildTime);
  w.Le32(INTEGRITY_TYPE, kCloseIntegrity);
  WriteExtentAd(w, NEXT_INTEGRITY_EXTENT, 0, 0);
  w.Le64(UNIQUE_ID, nextUniqueId);
  w.Le32(NUMBER_OF_PARTITIONS, 1);
  w.Le32(LENGTH_OF_IMPLEMENTATION_USE, kImplementationUseLength);
  w.Le32(FREE_SPACE_TABLE, 0);
  w.Le32(SIZE_TABLE, volume_.partitionLength);
  WriteRegid(w, IMPLEMENTATION_ID, 0, volume_.implementationId, RegidSuffix::kZero);
  w.Le32(NUMBER_OF_FILES, fileCount);
  w.Le32(NUMBER_OF_DIRECTORIES, kDirectoryCount);
  w.Le16(MINIMUM_UDF_READ_REVISION, kUdfRevision);
  w.Le16(MINIMUM_UDF_WRITE_REVISION, kUdfRevision);
  w.Le16(MAXIMUM_UDF_WRITE_REVISION, kUdfRevision);
  Finish(kIntegrityTag, location, kSize);
}

void CUdfVolumeFormatter::FormatAnchor(uint32_t location) {
  using namespace avdp;
  ByteWriter w = Begin();
  WriteExtentAd(w, MAIN_VOLUME_DESCRIPTOR_SEQUENCE_EXTENT, kSequenceExtentBytes,
                kMainSequenceSector);
  WriteExtentAd(w, RESERVE_VOLUME_DESCRIPTOR_SEQUENCE_EXTENT, kSequenceExtentBytes,
                kReserveSequenceSector);
  Finish(kAnchorTag, location, kSize);
}

}  // namespace plovdek
