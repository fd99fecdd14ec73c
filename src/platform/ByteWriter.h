// Field access for every on-disc structure: packs, PES headers, navigation
// packs, information files, ISO 9660 and UDF descriptors.
//
// A structure is a span of bytes; fields are written and read at named offsets.
// MPEG and DVD-Video fields are big-endian, UDF fields little-endian, and
// ISO 9660 gives many numbers in both orders (ECMA-119 7.2.3 and 7.3.3).
// Clock references and time stamps are bit fields (ISO/IEC 13818-1 2.5.3.4,
// 2.4.3.7); BitWriter and BitReader serve them most significant bit first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string_view>

namespace plovdek {

class ByteWriter {
 public:
  explicit ByteWriter(std::span<uint8_t> bytes) : bytes_(bytes) {}

  std::span<uint8_t> bytes() const { return bytes_; }
  size_t size() const { return bytes_.size(); }

  void U8(size_t offset, uint8_t value) { At(offset, 1)[0] = value; }

  void Be16(size_t offset, uint16_t value) { PutBe(offset, value, 2); }
  void Be24(size_t offset, uint32_t value) { PutBe(offset, value, 3); }
  void Be32(size_t offset, uint32_t value) { PutBe(offset, value, 4); }
  void Be64(size_t offset, uint64_t value) { PutBe(offset, value, 8); }

  void Le16(size_t offset, uint16_t value) { PutLe(offset, value, 2); }
  void Le32(size_t offset, uint32_t value) { PutLe(offset, value, 4); }
  void Le64(size_t offset, uint64_t value) { PutLe(offset, value, 8); }

  // ISO 9660 both-byte orders: little-endian first, then big-endian.
  void Both16(size_t offset, uint16_t value) {
    Le16(offset, value);
    Be16(offset + 2, value);
  }
  void Both32(size_t offset, uint32_t value) {
    Le32(offset, value);
    Be32(offset + 4, value);
  }

  void Bytes(size_t offset, std::span<const uint8_t> data) {
    if (!data.empty()) std::memcpy(At(offset, data.size()), data.data(), data.size());
  }
  // Copies the characters of text; writes nothing beyond them.
  void Text(size_t offset, std::string_view text) {
    if (!text.empty()) std::memcpy(At(offset, text.size()), text.data(), text.size());
  }
  // Copies text into a field of width bytes, filling the rest with pad.
  void PaddedText(size_t offset, size_t width, std::string_view text, uint8_t pad) {
    uint8_t* p = At(offset, width);
    size_t n = text.size() < width ? text.size() : width;
    if (n > 0) std::memcpy(p, text.data(), n);
    std::memset(p + n, pad, width - n);
  }
  void Fill(size_t offset, size_t count, uint8_t value) {
    if (count) std::memset(At(offset, count), value, count);
  }

 private:
  uint8_t* At(size_t offset, size_t count) {
    if (offset > bytes_.size() || count > bytes_.size() - offset)
      throw std::out_of_range("field outside its structure");
    return bytes_.data() + offset;
  }
  void PutBe(size_t offset, uint64_t value, size_t width) {
    uint8_t* p = At(offset, width);
    for (size_t i = 0; i < width; ++i) p[i] = static_cast<uint8_t>(value >> (8 * (width - 1 - i)));
  }
  void PutLe(size_t offset, uint64_t value, size_t width) {
    uint8_t* p = At(offset, width);
    for (size_t i = 0; i < width; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
  }

  std::span<uint8_t> bytes_;
};

class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  size_t size() const { return bytes_.size(); }

  uint8_t U8(size_t offset) const { return At(offset, 1)[0]; }
  uint16_t Be16(size_t offset) const { return static_cast<uint16_t>(GetBe(offset, 2)); }
  uint32_t Be24(size_t offset) const { return static_cast<uint32_t>(GetBe(offset, 3)); }
  uint32_t Be32(size_t offset) const { return static_cast<uint32_t>(GetBe(offset, 4)); }
  uint64_t Be64(size_t offset) const { return GetBe(offset, 8); }
  uint16_t Le16(size_t offset) const { return static_cast<uint16_t>(GetLe(offset, 2)); }
  uint32_t Le32(size_t offset) const { return static_cast<uint32_t>(GetLe(offset, 4)); }
  uint64_t Le64(size_t offset) const { return GetLe(offset, 8); }

  std::span<const uint8_t> Bytes(size_t offset, size_t count) const {
    return {At(offset, count), count};
  }

 private:
  const uint8_t* At(size_t offset, size_t count) const {
    if (offset > bytes_.size() || count > bytes_.size() - offset)
      throw std::out_of_range("field outside its structure");
    return bytes_.data() + offset;
  }
  uint64_t GetBe(size_t offset, size_t width) const {
    const uint8_t* p = At(offset, width);
    uint64_t v = 0;
    for (size_t i = 0; i < width; ++i) v = (v << 8) | p[i];
    return v;
  }
  uint64_t GetLe(size_t offset, size_t width) const {
    const uint8_t* p = At(offset, width);
    uint64_t v = 0;
    for (size_t i = width; i-- > 0;) v = (v << 8) | p[i];
    return v;
  }

  std::span<const uint8_t> bytes_;
};

// Writes bit fields most significant bit first, starting at a byte offset.
// Bits not written keep their old value only where a whole byte is untouched;
// a started byte is built from zero.
class BitWriter {
 public:
  BitWriter(std::span<uint8_t> bytes, size_t offset) : bytes_(bytes), byte_(offset) {}

  // Appends the low `count` bits of value (count at most 64), most
  // significant first, a byte's worth at a time.
  void Put(unsigned count, uint64_t value) {
    while (count > 0) {
      if (byte_ >= bytes_.size()) throw std::out_of_range("bit field outside its structure");
      if (bit_ == 0) bytes_[byte_] = 0;
      const unsigned room = 8 - bit_;
      const unsigned take = count < room ? count : room;
      const auto chunk = static_cast<unsigned>(value >> (count - take)) & ((1u << take) - 1);
      bytes_[byte_] |= static_cast<uint8_t>(chunk << (room - take));
      count -= take;
      bit_ += take;
      if (bit_ == 8) {
        bit_ = 0;
        ++byte_;
      }
    }
  }
  void Marker() { Put(1, 1); }
  size_t byteOffset() const { return byte_; }

 private:
  std::span<uint8_t> bytes_;
  size_t byte_;
  unsigned bit_ = 0;
};

class BitReader {
 public:
  BitReader(std::span<const uint8_t> bytes, size_t offset) : bytes_(bytes), byte_(offset) {}

  uint64_t Get(unsigned count) {
    uint64_t v = 0;
    while (count > 0) {
      if (byte_ >= bytes_.size()) throw std::out_of_range("bit field outside its structure");
      const unsigned room = 8 - bit_;
      const unsigned take = count < room ? count : room;
      const unsigned chunk = (bytes_[byte_] >> (room - take)) & ((1u << take) - 1);
      v = (v << take) | chunk;
      count -= take;
      bit_ += take;
      if (bit_ == 8) {
        bit_ = 0;
        ++byte_;
      }
    }
    return v;
  }
  void Skip(unsigned count) { (void)Get(count); }

 private:
  std::span<const uint8_t> bytes_;
  size_t byte_;
  unsigned bit_ = 0;
};

}  // namespace plovdek
