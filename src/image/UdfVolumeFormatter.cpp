#include "image/UdfVolumeFormatter.h"

#include <cstdio>

#include "image/VolumeLabel.h"

namespace plovdek {

using namespace udf;

namespace {

// Volume structure descriptor, ECMA-167 2/9.1.
constexpr size_t STRUCTURE_TYPE = 0;
constexpr size_t STANDARD_IDENTIFIER = 1;
constexpr size_t STRUCTURE_VERSION = 6;

// Primary volume descriptor, ECMA-167 3/10.1.
namespace pvd {
constexpr size_t VOLUME_DESCRIPTOR_SEQUENCE_NUMBER = 16;
constexpr size_t PRIMARY_VOLUME_DESCRIPTOR_NUMBER = 20;
constexpr size_t VOLUME_IDENTIFIER = 24;
constexpr size_t VOLUME_SEQUENCE_NUMBER = 56;
constexpr size_t MAXIMUM_VOLUME_SEQUENCE_NUMBER = 58;
constexpr size_t INTERCHANGE_LEVEL = 60;
constexpr size_t MAXIMUM_INTERCHANGE_LEVEL = 62;
constexpr size_t CHARACTER_SET_LIST = 64;
constexpr size_t MAXIMUM_CHARACTER_SET_LIST = 68;
constexpr size_t VOLUME_SET_IDENTIFIER = 72;
constexpr size_t DESCRIPTOR_CHARACTER_SET = 200;
constexpr size_t EXPLANATORY_CHARACTER_SET = 264;
constexpr size_t RECORDING_DATE_AND_TIME = 376;
constexpr size_t IMPLEMENTATION_IDENTIFIER = 388;
constexpr size_t kSize = 512;
constexpr size_t kVolumeIdentifierSize = 32;
constexpr size_t kVolumeSetIdentifierSize = 128;
// The volume set identifier declares 16 characters, of which the first 8
// are the hexadecimal build time.
constexpr uint8_t kVolumeSetIdentifierLength = 17;
}  // namespace pvd

// Implementation use volume descriptor, ECMA-167 3/10.4, UDF 2.2.7.
namespace iuvd {
constexpr size_t VOLUME_DESCRIPTOR_SEQUENCE_NUMBER = 16;
constexpr size_t IMPLEMENTATION_IDENTIFIER = 20;
constexpr size_t LVI_CHARSET = 52;
constexpr size_t LOGICAL_VOLUME_IDENTIFIER = 116;
constexpr size_t LV_INFO_1 = 244;
constexpr size_t LV_INFO_IMPLEMENTATION_ID = 352;
constexpr size_t kSize = 512;
constexpr size_t kLogicalVolumeIdentifierSize = 128;
static_assert(LV_INFO_1 == LOGICAL_VOLUME_IDENTIFIER + kLogicalVolumeIdentifierSize);
}  // namespace iuvd

// Partition descriptor, ECMA-167 3/10.5.
namespace pd {
constexpr size_t VOLUME_DESCRIPTOR_SEQUENCE_NUMBER = 16;
constexpr size_t PARTITION_FLAGS = 20;
constexpr size_t PARTITION_NUMBER = 22;
constexpr size_t PARTITION_CONTENTS = 24;
constexpr size_t ACCESS_TYPE = 184;
constexpr size_t PARTITION_STARTING_LOCATION = 188;
constexpr size_t PARTITION_LENGTH = 192;
constexpr size_t IMPLEMENTATION_IDENTIFIER = 196;
constexpr size_t kSize = 512;
constexpr uint16_t kSpaceAllocated = 1;
constexpr uint8_t kContentsFlags = 2;
constexpr uint32_t kReadOnly = 1;
}  // namespace pd

// Logical volume descriptor, ECMA-167 3/10.6.
namespace lvd {
constexpr size_t VOLUME_DESCRIPTOR_SEQUENCE_NUMBER = 16;
constexpr size_t DESCRIPTOR_CHARACTER_SET = 20;
constexpr size_t LOGICAL_VOLUME_IDENTIFIER = 84;
constexpr size_t LOGICAL_BLOCK_SIZE = 212;
constexpr size_t DOMAIN_IDENTIFIER = 216;
constexpr size_t LOGICAL_VOLUME_CONTENTS_USE = 248;
constexpr size_t MAP_TABLE_LENGTH = 264;
constexpr size_t NUMBER_OF_PARTITION_MAPS = 268;
constexpr size_t IMPLEMENTATION_IDENTIFIER = 272;
constexpr size_t INTEGRITY_SEQUENCE_EXTENT = 432;
constexpr size_t PARTITION_MAPS = 440;
// Type 1 partition map, ECMA-167 3/10.7.2.
constexpr size_t PARTITION_MAP_TYPE = PARTITION_MAPS + 0;
constexpr size_t PARTITION_MAP_LENGTH = PARTITION_MAPS + 1;
constexpr size_t PARTITION_MAP_VOLUME_SEQUENCE_NUMBER = PARTITION_MAPS + 2;
constexpr size_t PARTITION_MAP_PARTITION_NUMBER = PARTITION_MAPS + 4;
constexpr uint8_t kType1MapLength = 6;
constexpr size_t kSize = PARTITION_MAPS + kType1MapLength;
constexpr size_t kLogicalVolumeIdentifierSize = 128;
static_assert(kSize == 446);
}  // namespace lvd

// Unallocated space descriptor, ECMA-167 3/10.8.
namespace usd {
constexpr size_t VOLUME_DESCRIPTOR_SEQUENCE_NUMBER = 16;
constexpr size_t NUMBER_OF_ALLOCATION_DESCRIPTORS = 20;
constexpr size_t kSize = 24;
}  // namespace usd

// Terminating descriptor, ECMA-167 3/10.9.
constexpr size_t kTerminatingSize = 512;

// Logical volume integrity descriptor, ECMA-167 3/10.10, UDF 2.2.6.
namespace lvid {
constexpr size_t RECORDING_DATE_AND_TIME = 16;
constexpr size_t INTEGRITY_TYPE = 28;
constexpr size_t NEXT_INTEGRITY_EXTENT = 32;
constexpr size_t UNIQUE_ID = 40;  // logical volume header descriptor, UDF 3.2.1
constexpr size_t NUMBER_OF_PARTITIONS = 72;
constexpr size_t LENGTH_OF_IMPLEMENTATION_USE = 76;
constexpr size_t FREE_SPACE_TABLE = 80;
constexpr size_t SIZE_TABLE = 84;
constexpr size_t IMPLEMENTATION_ID = 88;
constexpr size_t NUMBER_OF_FILES = 120;
constexpr size_t NUMBER_OF_DIRECTORIES = 124;
constexpr size_t MINIMUM_UDF_READ_REVISION = 128;
constexpr size_t MINIMUM_UDF_WRITE_REVISION = 130;
constexpr size_t MAXIMUM_UDF_WRITE_REVISION = 132;
constexpr size_t kSize = 134;
constexpr uint32_t kCloseIntegrity = 1;
constexpr uint32_t kImplementationUseLength = kSize - IMPLEMENTATION_ID;
constexpr uint32_t kDirectoryCount = 3;
static_assert(kImplementationUseLength == 46);
}  // namespace lvid

// Anchor volume descriptor pointer, ECMA-167 3/10.2.
namespace avdp {
constexpr size_t MAIN_VOLUME_DESCRIPTOR_SEQUENCE_EXTENT = 16;
constexpr size_t RESERVE_VOLUME_DESCRIPTOR_SEQUENCE_EXTENT = 24;
constexpr size_t kSize = 512;
}  // namespace avdp

constexpr uint32_t kSequenceExtentBytes = kVolumeSequenceLength * kImageSectorSize;
constexpr uint32_t kIntegrityExtentBytes = kIntegrityExtentLength * kImageSectorSize;
constexpr uint32_t kFileSetExtentBytes = 2 * kImageSectorSize;  // descriptor and terminator

}  // namespace

void CUdfVolumeFormatter::FormatVolumeStructure(const char* identifier) {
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
