// The UDF field encodings (ECMA-167 1/7 as profiled by OSTA UDF 1.02) and the
// descriptor tag (ECMA-167 3/7.2), shared by the volume and file formatters.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "image/ImageSector.h"
#include "platform/ByteWriter.h"

namespace plovdek {

namespace udf {

// Descriptor tag, ECMA-167 3/7.2.
inline constexpr size_t TAG_IDENTIFIER = 0;
inline constexpr size_t DESCRIPTOR_VERSION = 2;
inline constexpr size_t TAG_CHECKSUM = 4;
inline constexpr size_t TAG_SERIAL_NUMBER = 6;
inline constexpr size_t DESCRIPTOR_CRC = 8;
inline constexpr size_t DESCRIPTOR_CRC_LENGTH = 10;
inline constexpr size_t TAG_LOCATION = 12;
inline constexpr size_t kTagSize = 16;

inline constexpr uint16_t kDescriptorVersion = 2;
inline constexpr uint16_t kTagSerialNumber = 1;

enum TagIdentifier : uint16_t {
  kPrimaryVolumeTag = 1,
  kAnchorTag = 2,
  kImplementationUseTag = 4,
  kPartitionTag = 5,
  kLogicalVolumeTag = 6,
  kUnallocatedSpaceTag = 7,
  kTerminatingTag = 8,
  kIntegrityTag = 9,
  kFileSetTag = 256,
  kFileIdentifierTag = 257,
  kFileEntryTag = 261,
  kExtendedAttributeHeaderTag = 262,
};

// Field sizes.
inline constexpr size_t kTimestampSize = 12;
inline constexpr size_t kCharspecSize = 64;
inline constexpr size_t kRegidSize = 32;
inline constexpr size_t kRegidIdentifierSize = 23;
inline constexpr size_t kExtentAdSize = 8;
inline constexpr size_t kLongAdSize = 16;
inline constexpr size_t kShortAdSize = 8;

// regid fields, ECMA-167 1/7.4.
namespace regid {
constexpr size_t REGID_FLAGS = 0;
constexpr size_t REGID_IDENTIFIER = 1;
constexpr size_t REGID_IDENTIFIER_SUFFIX = 24;
constexpr size_t SUFFIX_UDF_REVISION = 0;
constexpr size_t SUFFIX_DOMAIN_FLAGS = 2;
constexpr uint8_t kDomainWriteProtect = 0x03;  // hard and soft write protect
}  // namespace regid

// extent_ad (ECMA-167 3/7.1), short_ad and long_ad (4/14.14) fields.
namespace ad {
constexpr size_t EXTENT_LENGTH = 0;
constexpr size_t EXTENT_LOCATION = 4;
constexpr size_t LONG_AD_BLOCK = 4;
constexpr size_t LONG_AD_PARTITION = 8;
}  // namespace ad

// 8-bit characters in a dstring or file identifier (OSTA CS0).
inline constexpr uint8_t kCompressionId8 = 8;
inline constexpr uint16_t kUdfRevision = 0x0102;

inline constexpr std::string_view kOstaCharset = "OSTA Compressed Unicode";
inline constexpr std::string_view kDomainIdentifier = "*OSTA UDF Compliant";
inline constexpr std::string_view kLvInfoIdentifier = "*UDF LV Info";
inline constexpr std::string_view kNsr02Identifier = "+NSR02";
inline constexpr std::string_view kFreeEaSpaceIdentifier = "*UDF FreeEASpace";
inline constexpr std::string_view kCgmsInfoIdentifier = "*UDF DVD CGMS Info";

// The 8-byte identifier suffixes of a regid.
enum class RegidSuffix {
  kZero,           // implementation and application identifiers
  kUdfIdentifier,  // UDF revision, OS class 0, OS identifier 0
  kDomain,         // UDF revision, hard and soft write protect
};

// CRC-CCITT of ECMA-167 3/7.2.6: polynomial 0x1021, initial value 0, most
// significant bit first, no final inversion.
constexpr std::array<uint16_t, 256> MakeCrcTable() {
  std::array<uint16_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned crc = i << 8;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1;
    table[i] = static_cast<uint16_t>(crc);
  }
  return table;
}
inline constexpr std::array<uint16_t, 256> kCrcTable = MakeCrcTable();
static_assert(kCrcTable[1] == 0x1021 && kCrcTable[255] == 0x1EF0);

constexpr uint16_t Crc(std::span<const uint8_t> bytes) {
  uint16_t crc = 0;
  for (uint8_t byte : bytes)
    crc = static_cast<uint16_t>(kCrcTable[((crc >> 8) ^ byte) & 0xFF] ^ (crc << 8));
  return crc;
}

// timestamp, ECMA-167 1/7.3.
void WriteTimestamp(ByteWriter& w, size_t offset, const ImageTime& time);
// charspec, ECMA-167 1/7.2.1: CS0 "OSTA Compressed Unicode".
void WriteCharspec(ByteWriter& w, size_t offset);
// dstring of `width` bytes holding 8-bit characters, ECMA-167 1/7.2.12.
void WriteDstring(ByteWriter& w, size_t offset, size_t width, std::string_view text);
// regid, ECMA-167 1/7.4.
void WriteRegid(ByteWriter& w, size_t offset, uint8_t flags, std::string_view identifier,
                RegidSuffix suffix);
// extent_ad, ECMA-167 3/7.1.
void WriteExtentAd(ByteWriter& w, size_t offset, uint32_t length, uint32_t location);
// long_ad, ECMA-167 4/14.14.2.
void WriteLongAd(ByteWriter& w, size_t offset, uint32_t length, uint32_t block, uint16_t partition);

// The value of the FAT date-and-time layout for `time`, the digits of a
// volume set identifier.
uint32_t PackedDosTime(const ImageTime& time);

}  // namespace udf

// The base of the UDF formatters: descriptor tags in the shared sector.
class CUdfFormatter {
 public:
  CUdfFormatter(ImageSector& sector, const ImageVolume& volume)
      : sector_(sector), volume_(volume) {}

  // CRC of `length` bytes of the sector buffer from `start`.
  uint16_t DescriptorCrc(size_t start, uint16_t length) const;

 protected:
  // Completes the tag at `tagOffset` of the sector buffer: CRC over the
  // `crcLength` bytes after it, then the checksum over the other 15 bytes.
  void FinishTag(size_t tagOffset, uint16_t identifier, uint32_t location, uint16_t crcLength);
  // Clears the sector for a descriptor and returns a writer over it.
  ByteWriter Begin() { return sector_.Clear(); }
  // Tags the descriptor of `length` bytes at offset 0 and records its length.
  void Finish(uint16_t identifier, uint32_t location, uint16_t length);

  ImageSector& sector_;
  const ImageVolume& volume_;
};

}  // namespace plovdek
