#include "image/UdfFields.h"

namespace plovdek {

namespace udf {

namespace {

// timestamp fields, ECMA-167 1/7.3.
constexpr size_t TYPE_AND_TIMEZONE = 0;
constexpr size_t YEAR = 2;
constexpr size_t MONTH = 4;
constexpr size_t DAY = 5;
constexpr size_t HOUR = 6;
constexpr size_t MINUTE = 7;
constexpr size_t SECOND = 8;

// charspec fields, ECMA-167 1/7.2.1.
constexpr size_t CHARACTER_SET_TYPE = 0;
constexpr size_t CHARACTER_SET_INFORMATION = 1;
constexpr uint8_t kCs0 = 0;

}  // namespace

void WriteTimestamp(ByteWriter& w, size_t offset, const ImageTime& time) {
  auto zone = static_cast<uint16_t>(time.zone) & 0x0FFF;  // 12-bit two's complement
  w.Le16(offset + TYPE_AND_TIMEZONE, static_cast<uint16_t>(time.type << 12 | zone));
  w.Le16(offset + YEAR, time.year);
  w.U8(offset + MONTH, time.month);
  w.U8(offset + DAY, time.day);
  w.U8(offset + HOUR, time.hour);
  w.U8(offset + MINUTE, time.minute);
  w.U8(offset + SECOND, time.second);
  // centiseconds, hundreds of microseconds and microseconds stay 0
}

void WriteCharspec(ByteWriter& w, size_t offset) {
  w.U8(offset + CHARACTER_SET_TYPE, kCs0);
  w.PaddedText(offset + CHARACTER_SET_INFORMATION, kCharspecSize - 1, kOstaCharset, 0);
}

void WriteDstring(ByteWriter& w, size_t offset, size_t width, std::string_view text) {
  if (text.size() > width - 2) throw std::length_error("text too long for its dstring");
  w.U8(offset, kCompressionId8);
  w.Fill(offset + 1, width - 2, 0);
  w.Text(offset + 1, text);
  w.U8(offset + width - 1, static_cast<uint8_t>(text.size() + 1));
}

void WriteRegid(ByteWriter& w, size_t offset, uint8_t flags, std::string_view identifier,
                RegidSuffix suffix) {
  using namespace regid;
  w.U8(offset + REGID_FLAGS, flags);
  w.PaddedText(offset + REGID_IDENTIFIER, kRegidIdentifierSize, identifier, 0);
  size_t at = offset + REGID_IDENTIFIER_SUFFIX;
  if (suffix == RegidSuffix::kZero) return;
  w.Le16(at + SUFFIX_UDF_REVISION, kUdfRevision);
  if (suffix == RegidSuffix::kDomain) w.U8(at + SUFFIX_DOMAIN_FLAGS, kDomainWriteProtect);
}

void WriteExtentAd(ByteWriter& w, size_t offset, uint32_t length, uint32_t location) {
  using namespace ad;
  w.Le32(offset + EXTENT_LENGTH, length);
  w.Le32(offset + EXTENT_LOCATION, location);
}

void WriteLongAd(ByteWriter& w, size_t offset, uint32_t length, uint32_t block,
                 uint16_t partition) {
  using namespace ad;
  w.Le32(offset + EXTENT_LENGTH, length);
  w.Le32(offset + LONG_AD_BLOCK, block);
  w.Le16(offset + LONG_AD_PARTITION, partition);
}

uint32_t PackedDosTime(const ImageTime& t) {
  return static_cast<uint32_t>(t.year - 1980) << 25 | static_cast<uint32_t>(t.month) << 21 |
         static_cast<uint32_t>(t.day) << 16 | static_cast<uint32_t>(t.hour) << 11 |
         static_cast<uint32_t>(t.minute) << 5 | static_cast<uint32_t>(t.second / 2);
}

}  // namespace udf

uint16_t CUdfFormatter::DescriptorCrc(size_t start, uint16_t length) const {
  return udf::Crc(std::span<const uint8_t>(sector_.sectorBuffer).subspan(start, length));
}

void CUdfFormatter::FinishTag(size_t tagOffset, uint16_t identifier, uint32_t location,
                              uint16_t crcLength) {
  using namespace udf;
  ByteWriter tag(std::span<uint8_t>(sector_.sectorBuffer).subspan(tagOffset, kTagSize));
  tag.Le16(TAG_IDENTIFIER, identifier);
  tag.Le16(DESCRIPTOR_VERSION, kDescriptorVersion);
  tag.Le16(TAG_SERIAL_NUMBER, kTagSerialNumber);
  tag.Le16(DESCRIPTOR_CRC, DescriptorCrc(tagOffset + kTagSize, crcLength));
  tag.Le16(DESCRIPTOR_CRC_LENGTH, crcLength);
  tag.Le32(TAG_LOCATION, location);
  unsigned sum = 0;
  for (size_t i = 0; i < kTagSize; ++i)
    if (i != TAG_CHECKSUM) sum += sector_.sectorBuffer[tagOffset + i];
  tag.U8(TAG_CHECKSUM, static_cast<uint8_t>(sum));
}

void CUdfFormatter::Finish(uint16_t identifier, uint32_t location, uint16_t length) {
  FinishTag(0, identifier, location, static_cast<uint16_t>(length - udf::kTagSize));
  sector_.sectorPos = length;
}

}  // namespace plovdek
