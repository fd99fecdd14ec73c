// A canonical WAV file for the tests: 16-bit two-channel linear PCM at
// 48 kHz with dataBytes of zero samples after its 44-byte header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/ByteWriter.h"

namespace plovdek::test {

inline constexpr size_t kWavHeaderSize = 44;

inline std::vector<uint8_t> StereoWav(size_t dataBytes) {
  std::vector<uint8_t> b(kWavHeaderSize + dataBytes);
  ByteWriter w(b);
  w.Text(0, "RIFF");
  w.Le32(4, static_cast<uint32_t>(36 + dataBytes));
  w.Text(8, "WAVE");
  w.Text(12, "fmt ");
  w.Le32(16, 16);      // fmt chunk size
  w.Le16(20, 1);       // PCM
  w.Le16(22, 2);       // channels
  w.Le32(24, 48000);   // sample rate
  w.Le32(28, 192000);  // bytes per second
  w.Le16(32, 4);       // block align
  w.Le16(34, 16);      // bits per sample
  w.Text(36, "data");
  w.Le32(40, static_cast<uint32_t>(dataBytes));
  return b;
}

}  // namespace plovdek::test
