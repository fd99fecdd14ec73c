#include "image/UdfFileFormatter.h"

#include <stdexcept>

#include "image/VolumeLabel.h"

namespace plovdek {

using namespace udf;

namespace {

// File set descriptor, ECMA-167 4/14.1.
namespace fsd {
constexpr size_t RECORDING_DATE_AND_TIME = 16;
constexpr size_t INTERCHANGE_LEVEL = 28;
constexpr size_t MAXIMUM_INTERCHANGE_LEVEL = 30;
constexpr size_t CHARACTER_SET_LIST = 32;
constexpr size_t MAXIMUM_CHARACTER_SET_LIST = 36;
constexpr size_t FILE_SET_NUMBER = 40;
constexpr size_t FILE_SET_DESCRIPTOR_NUMBER = 44;
constexpr size_t LOGICAL_VOLUME_IDENTIFIER_CHARACTER_SET = 48;
constexpr size_t LOGICAL_VOLUME_IDENTIFIER = 112;
constexpr size_t FILE_SET_CHARACTER_SET = 240;
constexpr size_t FILE_SET_IDENTIFIER = 304;
constexpr size_t COPYRIGHT_FILE_IDENTIFIER = 336;
constexpr size_t ABSTRACT_FILE_IDENTIFIER = 368;
constexpr size_t ROOT_DIRECTORY_ICB = 400;
constexpr size_t DOMAIN_IDENTIFIER = 416;
constexpr size_t NEXT_EXTENT = 448;
constexpr size_t kSize = 512;
constexpr size_t kLogicalVolumeIdentifierSize = 128;
constexpr size_t kFileSetIdentifierSize = 32;
constexpr size_t kFileIdentifierSize = 32;
static_assert(NEXT_EXTENT == DOMAIN_IDENTIFIER + kRegidSize);
}  // namespace fsd

// File entry, ECMA-167 4/14.9, with its ICB tag (4/14.6).
namespace fe {
constexpr size_t PRIOR_RECORDED_NUMBER_OF_DIRECT_ENTRIES = 16;
constexpr size_t STRATEGY_TYPE = 20;
constexpr size_t STRATEGY_PARAMETER = 22;
constexpr size_t MAXIMUM_NUMBER_OF_ENTRIES = 24;
constexpr size_t FILE_TYPE = 27;
constexpr size_t PARENT_ICB_LOCATION = 28;
constexpr size_t ICB_FLAGS = 34;
constexpr size_t UID = 36;
constexpr size_t GID = 40;
constexpr size_t PERMISSIONS = 44;
constexpr size_t FILE_LINK_COUNT = 48;
constexpr size_t RECORD_FORMAT = 50;
constexpr size_t INFORMATION_LENGTH = 56;
constexpr size_t LOGICAL_BLOCKS_RECORDED = 64;
constexpr size_t ACCESS_DATE_AND_TIME = 72;
constexpr size_t MODIFICATION_DATE_AND_TIME = 84;
constexpr size_t ATTRIBUTE_DATE_AND_TIME = 96;
constexpr size_t CHECKPOINT = 108;
constexpr size_t EXTENDED_ATTRIBUTE_ICB = 112;
constexpr size_t IMPLEMENTATION_IDENTIFIER = 128;
constexpr size_t UNIQUE_ID = 160;
constexpr size_t LENGTH_OF_EXTENDED_ATTRIBUTES = 168;
constexpr size_t LENGTH_OF_ALLOCATION_DESCRIPTORS = 172;
constexpr size_t EXTENDED_ATTRIBUTES = 176;
constexpr size_t kExtendedAttributesLength = 132;
constexpr size_t ALLOCATION_DESCRIPTORS = EXTENDED_ATTRIBUTES + kExtendedAttributesLength;
// short_ad, ECMA-167 4/14.14.1.
constexpr size_t EXTENT_LENGTH = ALLOCATION_DESCRIPTORS + 0;
constexpr size_t EXTENT_POSITION = ALLOCATION_DESCRIPTORS + 4;
constexpr size_t kSize = ALLOCATION_DESCRIPTORS + kShortAdSize;
static_assert(ALLOCATION_DESCRIPTORS == 308 && kSize == 316);

constexpr uint16_t kStrategy4 = 4;
// Short allocation descriptors (bits 0-2 = 0), non-relocatable (bit 4),
// archive (bit 5), contiguous (bit 9).
constexpr uint16_t kIcbFlags = 1 << 4 | 1 << 5 | 1 << 9;
static_assert(kIcbFlags == 0x0230);
constexpr uint32_t kNoId = 0xFFFFFFFF;
// Read and execute for owner, group and other; read only for a file.
constexpr uint32_t kDirectoryPermissions = 0x14A5;
constexpr uint32_t kFilePermissions = 0x1084;
constexpr uint32_t kCheckpoint = 1;
}  // namespace fe

// Extended attributes, ECMA-167 4/14.10, with the implementation use
// attributes of UDF 3.3.4.5 (offsets from the start of the attribute area).
namespace ea {
constexpr size_t IMPLEMENTATION_ATTRIBUTES_LOCATION = 16;
constexpr size_t APPLICATION_ATTRIBUTES_LOCATION = 20;
constexpr size_t kHeaderSize = 24;
// Implementation use extended attribute, ECMA-167 4/14.10.8.
constexpr size_t ATTRIBUTE_TYPE = 0;
constexpr size_t ATTRIBUTE_SUBTYPE = 4;
constexpr size_t ATTRIBUTE_LENGTH = 8;
constexpr size_t IMPLEMENTATION_USE_LENGTH = 12;
constexpr size_t IMPLEMENTATION_IDENTIFIER = 16;
constexpr size_t IMPLEMENTATION_USE = 48;  // begins with the header checksum
constexpr size_t HEADER_CHECKSUM = IMPLEMENTATION_USE;
constexpr uint32_t kImplementationUseType = 2048;
constexpr uint8_t kSubtype = 1;

// "*UDF FreeEASpace" (UDF 3.3.4.5.1.1): 2 bytes after the checksum.
constexpr size_t FREE_EA_SPACE = kHeaderSize;
constexpr uint32_t kFreeEaSpaceLength = 52;
// "*UDF DVD CGMS Info" (UDF 3.3.4.5.1.2): 6 bytes after the checksum.
constexpr size_t CGMS_INFO = FREE_EA_SPACE + kFreeEaSpaceLength;
constexpr uint32_t kCgmsInfoLength = 56;
static_assert(CGMS_INFO + kCgmsInfoLength == fe::kExtendedAttributesLength);
}  // namespace ea

// File identifier descriptor, ECMA-167 4/14.4.
namespace fid {
constexpr size_t FILE_VERSION_NUMBER = 16;
constexpr size_t FILE_CHARACTERISTICS = 18;
constexpr size_t LENGTH_OF_FILE_IDENTIFIER = 19;
constexpr size_t ICB = 20;
constexpr size_t LENGTH_OF_IMPLEMENTATION_USE = 36;
constexpr size_t FILE_IDENTIFIER = 38;
}  // namespace fid

constexpr uint32_t kIcbLength = kImageSectorSize;

uint64_t BlocksFor(uint64_t bytes) {
  return (bytes + kImageSectorSize - 1) / kImageSectorSize;
}

// The header checksum of an implementation use attribute: the 16-bit sum of
// the bytes from its attribute type to the end of its implementation identifier.
uint16_t AttributeHeaderChecksum(std::span<const uint8_t> attribute) {
  unsigned sum = 0;
  for (uint8_t byte : attribute.first(ea::HEADER_CHECKSUM)) sum += byte;
  return static_cast<uint16_t>(sum);
}

}  // namespace

void CUdfFileFormatter::FormatFileSetDescriptor(uint32_t location, const ImageTime& time) {
  using namespace fsd;
  ByteWriter w = Begin();
  WriteTimestamp(w, RECORDING_DATE_AND_TIME, time);
  w.Le16(INTERCHANGE_LEVEL, 3);
  w.Le16(MAXIMUM_INTERCHANGE_LEVEL, 3);
  w.Le32(CHARACTER_SET_LIST, 1);
  w.Le32(MAXIMUM_CHARACTER_SET_LIST, 1);
  w.Le32(FILE_SET_NUMBER, 0);
  w.Le32(FILE_SET_DESCRIPTOR_NUMBER, 0);
  WriteCharspec(w, LOGICAL_VOLUME_IDENTIFIER_CHARACTER_SET);
  WriteUdfVolumeLabel(w, LOGICAL_VOLUME_IDENTIFIER, kLogicalVolumeIdentifierSize,
                      volume_.volumeLabel);
  WriteCharspec(w, FILE_SET_CHARACTER_SET);
  WriteUdfVolumeLabel(w, FILE_SET_IDENTIFIER, kFileSetIdentifierSize, volume_.volumeLabel);
  WriteDstring(w, COPYRIGHT_FILE_IDENTIFIER, kFileIdentifierSize, {});
  WriteDstring(w, ABSTRACT_FILE_IDENTIFIER, kFileIdentifierSize, {});
  WriteLongAd(w, ROOT_DIRECTORY_ICB, kIcbLength, kRootEntryBlock, 0);
  WriteRegid(w, DOMAIN_IDENTIFIER, 0, kDomainIdentifier, RegidSuffix::kDomain);
  // next extent and reserved stay zero
  Finish(kFileSetTag, location, kSize);
}

void CUdfFileFormatter::FormatExtendedAttributes(ByteWriter& w, size_t offset, uint32_t location) {
  using namespace ea;
  w.Le32(offset + IMPLEMENTATION_ATTRIBUTES_LOCATION, kHeaderSize);
  w.Le32(offset + APPLICATION_ATTRIBUTES_LOCATION, fe::kExtendedAttributesLength);

  struct Attribute {
    size_t at;
    uint32_t length;
    std::string_view identifier;
  };
  const Attribute attributes[] = {{FREE_EA_SPACE, kFreeEaSpaceLength, kFreeEaSpaceIdentifier},
                                  {CGMS_INFO, kCgmsInfoLength, kCgmsInfoIdentifier}};
  for (const Attribute& a : attributes) {
    size_t at = offset + a.at;
    w.Le32(at + ATTRIBUTE_TYPE, kImplementationUseType);
    w.U8(at + ATTRIBUTE_SUBTYPE, kSubtype);
    w.Le32(at + ATTRIBUTE_LENGTH, a.length);
    w.Le32(at + IMPLEMENTATION_USE_LENGTH, static_cast<uint32_t>(a.length - IMPLEMENTATION_USE));
    WriteRegid(w, at + IMPLEMENTATION_IDENTIFIER, 0, a.identifier, RegidSuffix::kUdfIdentifier);
    w.Le16(at + HEADER_CHECKSUM, AttributeHeaderChecksum(w.bytes().subspan(at, a.length)));
    // free space 0; CGMS information, data structure type, protection system 0
  }
  // The extended attribute header descriptor is tagged like a descriptor.
  FinishTag(offset, kExtendedAttributeHeaderTag, location,
            static_cast<uint16_t>(kHeaderSize - kTagSize));
}

void CUdfFileFormatter::FormatFileEntry(uint32_t location, UdfFileType fileType, uint64_t uniqueId,
                                        uint16_t linkCount, uint32_t informationLength,
                                        uint32_t contentsBlock, const ImageTime& time) {
  using namespace fe;
  // The top two bits of a short_ad length are its extent type.
  if (informationLength >= 1u << 30) throw std::length_error("file too large for a short_ad");
  ByteWriter w = Begin();
  w.Le32(PRIOR_RECORDED_NUMBER_OF_DIRECT_ENTRIES, 0);
  w.Le16(STRATEGY_TYPE, kStrategy4);
  w.Le16(STRATEGY_PARAMETER, 0);
  w.Le16(MAXIMUM_NUMBER_OF_ENTRIES, 1);
  w.U8(FILE_TYPE, fileType);
  // parent ICB location stays zero
  static_assert(ICB_FLAGS == PARENT_ICB_LOCATION + 6);
  w.Le16(ICB_FLAGS, kIcbFlags);
  w.Le32(UID, kNoId);
  w.Le32(GID, kNoId);
  w.Le32(PERMISSIONS, fileType == kUdfDirectory ? kDirectoryPermissions : kFilePermissions);
  w.Le16(FILE_LINK_COUNT, linkCount);
  w.U8(RECORD_FORMAT, 0);
  w.Le64(INFORMATION_LENGTH, informationLength);
  w.Le64(LOGICAL_BLOCKS_RECORDED, BlocksFor(informationLength));
  WriteTimestamp(w, ACCESS_DATE_AND_TIME, time);
  WriteTimestamp(w, MODIFICATION_DATE_AND_TIME, time);
  WriteTimestamp(w, ATTRIBUTE_DATE_AND_TIME, time);
  w.Le32(CHECKPOINT, kCheckpoint);
  static_assert(IMPLEMENTATION_IDENTIFIER == EXTENDED_ATTRIBUTE_ICB + kLongAdSize);
  WriteRegid(w, IMPLEMENTATION_IDENTIFIER, 0, volume_.implementationId, RegidSuffix::kZero);
  w.Le64(UNIQUE_ID, uniqueId);
  w.Le32(LENGTH_OF_EXTENDED_ATTRIBUTES, kExtendedAttributesLength);
  w.Le32(LENGTH_OF_ALLOCATION_DESCRIPTORS, kShortAdSize);
  FormatExtendedAttributes(w, EXTENDED_ATTRIBUTES, location);
  w.Le32(EXTENT_LENGTH, informationLength);
  w.Le32(EXTENT_POSITION, contentsBlock);
  Finish(kFileEntryTag, location, kSize);
}

uint16_t CUdfFileFormatter::FormatFileIdentifier(uint32_t location, uint8_t characteristics,
                                                 std::string_view name, uint32_t icbBlock) {
  using namespace fid;
  ByteWriter w = Begin();
  uint16_t length = UdfFileIdentifierLength(name.size());
  w.Le16(FILE_VERSION_NUMBER, 1);
  w.U8(FILE_CHARACTERISTICS, characteristics);
  w.U8(LENGTH_OF_FILE_IDENTIFIER, static_cast<uint8_t>(name.empty() ? 0 : name.size() + 1));
  WriteLongAd(w, ICB, kIcbLength, icbBlock, 0);
  w.Le16(LENGTH_OF_IMPLEMENTATION_USE, 0);
  if (!name.empty()) {
    w.U8(FILE_IDENTIFIER, kCompressionId8);
    w.Text(FILE_IDENTIFIER + 1, name);
  }
  // the padding to a multiple of 4 stays zero
  Finish(kFileIdentifierTag, location, length);
  return length;
}

}  // namespace plovdek
