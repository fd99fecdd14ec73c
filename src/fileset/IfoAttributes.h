// The stream attributes and the playing time as the information files carry
// them: the video attribute (2 bytes), the audio attribute (8 bytes), the
// subpicture attribute (6 bytes) and the BCD playback time of a program chain
// or a cell (4 bytes).
#pragma once

#include <array>
#include <cstdint>

namespace plovdek {

// The `AudioKind` codes of the audio analysis that the attributes know.
enum AudioKindCode : uint8_t {
  kAudioKindPcm = 1,
  kAudioKindMpeg = 2,
  kAudioKindAc3 = 3,
  kAudioKindWav = 10,
  kAudioKindAiff = 11,
};

struct AudioStreamInput {
  uint8_t kind = 0;
  uint8_t channelByte = 0;  // bits 5-4 sample-frequency code, bits 2-0 channels - 1
  uint8_t bitsPerSample = 16;
  std::array<char, 2> language{'e', 'n'};
};

struct SubpictureStreamInput {
  std::array<char, 2> language{'e', 'n'};
};

using VideoAttribute = std::array<uint8_t, 2>;
using AudioAttribute = std::array<uint8_t, 8>;
using SubpictureAttribute = std::array<uint8_t, 6>;
using PlaybackTime = std::array<uint8_t, 4>;

// MPEG-2 frame_rate_code 3 is 25 frames per second; every other code is
// counted as 30 (29.97 with drop-frame counting left aside).
inline constexpr uint8_t kFrameRateCode25 = 3;
constexpr uint32_t FramesPerSecond(uint8_t frameRateCode) {
  return frameRateCode == kFrameRateCode25 ? 25 : 30;
}
// The picture period in 90 kHz ticks.
constexpr uint32_t PicturePeriod(uint8_t frameRateCode) {
  return frameRateCode == kFrameRateCode25 ? 3600 : 3003;
}

// 352 x 240 and 352 x 288 are the half-height size; every other height of
// a named width is the full height.
VideoAttribute EncodeVideoAttribute(uint16_t horizontalSize, uint16_t verticalSize,
                                    uint8_t frameRateCode, uint8_t aspectRatioCode);
AudioAttribute EncodeAudioAttribute(const AudioStreamInput& stream);
SubpictureAttribute EncodeSubpictureAttribute(const std::array<char, 2>& language);
// frames pictures as hours, minutes, seconds and pictures in BCD, with the
// rate flag in the top two bits of the last byte.
PlaybackTime EncodePlaybackTime(uint32_t frames, uint8_t frameRateCode);

}  // namespace plovdek
