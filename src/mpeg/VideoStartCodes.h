// The start codes of an MPEG-2 video elementary stream (ISO/IEC 13818-2
// Table 6-1): the byte after 00 00 01, and the extension_start_code_identifier
// values read here (Table 6-2).
#pragma once

#include <cstdint>

namespace plovdek::es {

inline constexpr uint8_t kPictureStartCode = 0x00;
inline constexpr uint8_t kSequenceHeaderCode = 0xB3;
inline constexpr uint8_t kExtensionStartCode = 0xB5;
inline constexpr uint8_t kSequenceEndCode = 0xB7;
inline constexpr uint8_t kGroupStartCode = 0xB8;

inline constexpr uint8_t kSequenceExtensionId = 1;
inline constexpr uint8_t kPictureCodingExtensionId = 8;

// Whether the four bytes at p are 00 00 01 and code.
inline bool StartCodeAt(const uint8_t* p, uint8_t code) {
  return p[0] == 0 && p[1] == 0 && p[2] == 1 && p[3] == code;
}

}  // namespace plovdek::es
