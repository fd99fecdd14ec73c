// The picture rate of an MPEG-2 video sequence (ISO/IEC 13818-2 6.3.3,
// frame_rate_code) as the file set counts it: code 3 is 25 frames per second;
// every other code is counted as 30 (29.97 with drop-frame counting left
// aside).
#pragma once

#include <cstdint>

namespace plovdek {

inline constexpr uint8_t kFrameRateCode25 = 3;

constexpr uint32_t FramesPerSecond(uint8_t frameRateCode) {
  return frameRateCode == kFrameRateCode25 ? 25 : 30;
}

// The picture period in 90 kHz ticks.
constexpr uint32_t PicturePeriod(uint8_t frameRateCode) {
  return frameRateCode == kFrameRateCode25 ? 3600 : 3003;
}

// The two-bit rate flag of a BCD time (cell elapsed time, playback time):
// 1 for 25 frames per second, 3 for 30.
inline constexpr uint8_t kTimeRateFlag25 = 1;
inline constexpr uint8_t kTimeRateFlag30 = 3;
constexpr uint8_t TimeRateFlag(uint8_t frameRateCode) {
  return frameRateCode == kFrameRateCode25 ? kTimeRateFlag25 : kTimeRateFlag30;
}
constexpr uint32_t FramesPerSecondOfFlag(uint8_t rateFlag) {
  return rateFlag == kTimeRateFlag25 ? 25 : 30;
}

}  // namespace plovdek
