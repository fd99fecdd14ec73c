#include "image/UdfFileFormatter.h"

#include <stdexcept>

#include "image/UdfDescriptors.h"
#include "image/VolumeLabel.h"

namespace plovdek {

using namespace udf;

namespace {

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
