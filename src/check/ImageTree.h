// A file of VIDEO_TS or AUDIO_TS as one file system of a disc image names
// it, and the wording shared by the readers of both file systems.
#pragma once

#include <cstdint>
#include <string>

#include "image/ImageSector.h"

namespace plovdek {

struct ImageTreeFile {
  std::string name;          // upper case, e.g. "VIDEO_TS/VTS_01_1.VOB"
  uint32_t sector = 0;       // absolute sector of its first byte (0 when empty)
  uint64_t size = 0;         // bytes
  bool contiguous = true;    // one run of sectors from `sector`
  uint32_t entrySector = 0;  // the record or file entry that describes it
};

// Sectors (or UDF blocks, of the same size) that `bytes` bytes take.
inline uint64_t SectorsFor(uint64_t bytes) {
  return (bytes + kImageSectorSize - 1) / kImageSectorSize;
}

inline std::string UpperCase(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

inline std::string Hex(uint64_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  do {
    text.insert(text.begin(), kDigits[value & 0xF]);
    value >>= 4;
  } while (value);
  return "0x" + text;
}

// A text of `bytes`, with characters outside printable ASCII shown as '?'.
inline std::string Printable(const uint8_t* bytes, size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i)
    text += bytes[i] >= 0x20 && bytes[i] < 0x7F ? static_cast<char>(bytes[i]) : '?';
  return text;
}

inline std::string Printable(const std::string& text) {
  return Printable(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// The text in double quotes, for a finding.
inline std::string Quoted(const std::string& text) {
  std::string quoted(1, '"');
  quoted += Printable(text);
  quoted += '"';
  return quoted;
}

}  // namespace plovdek
