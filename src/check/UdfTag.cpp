#include "check/UdfTag.h"

#include "image/UdfFields.h"

namespace plovdek {

using namespace udf;

namespace {

constexpr uint16_t kNsr03DescriptorVersion = 3;

uint8_t TagChecksum(std::span<const uint8_t> tag) {
  unsigned sum = 0;
  for (size_t i = 0; i < kTagSize; ++i)
    if (i != TAG_CHECKSUM) sum += tag[i];
  return static_cast<uint8_t>(sum);
}

}  // namespace

uint16_t UdfTagIdentifier(std::span<const uint8_t> bytes) {
  return bytes.size() < kTagSize ? 0 : ByteReader(bytes).Le16(TAG_IDENTIFIER);
}

bool CheckUdfTag(CImageReport& report, std::span<const uint8_t> bytes, uint16_t identifier,
                 const UdfTagPlace& place) {
  auto error = [&](const char* field, std::string found, std::string expected) {
    report.Add(CheckSeverity::kError, place.file, place.sector, UdfField(place.structure, field),
               std::move(found), std::move(expected));
  };
  if (bytes.size() < kTagSize) {
    error("Tag Identifier", "no room for a tag", std::to_string(identifier));
    return false;
  }
  ByteReader r(bytes);
  if (r.Le16(TAG_IDENTIFIER) != identifier) {
    error("Tag Identifier", std::to_string(r.Le16(TAG_IDENTIFIER)), std::to_string(identifier));
    return false;
  }
  uint16_t version = r.Le16(DESCRIPTOR_VERSION);
  if (version != kDescriptorVersion && version != kNsr03DescriptorVersion)
    error("Descriptor Version", std::to_string(version), std::to_string(kDescriptorVersion));
  uint8_t checksum = TagChecksum(bytes);
  if (r.U8(TAG_CHECKSUM) != checksum)
    error("Tag Checksum", Hex(r.U8(TAG_CHECKSUM)), Hex(checksum) + " (ECMA-167 3/7.2.3)");
  uint16_t crcLength = r.Le16(DESCRIPTOR_CRC_LENGTH);
  if (kTagSize + crcLength > bytes.size()) {
    error("Descriptor CRC Length", std::to_string(crcLength),
          "at most " + std::to_string(bytes.size() - kTagSize));
  } else {
    uint16_t crc = Crc(bytes.subspan(kTagSize, crcLength));
    if (r.Le16(DESCRIPTOR_CRC) != crc)
      error("Descriptor CRC", Hex(r.Le16(DESCRIPTOR_CRC)), Hex(crc) + " (ECMA-167 3/7.2.6)");
  }
  if (r.Le32(TAG_LOCATION) != place.location)
    error("Tag Location", std::to_string(r.Le32(TAG_LOCATION)), std::to_string(place.location));
  return true;
}

}  // namespace plovdek
