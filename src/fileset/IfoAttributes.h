// The stream attributes and the playing time as the information files carry
// them: the video attribute (2 bytes), the audio attribute (8 bytes), the
// subpicture attribute (6 bytes) and the BCD playback time of a program chain
// or a cell (4 bytes).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "audio/AudioAnalyzer.h"
#include "mpeg/FrameRate.h"

namespace plovdek {

struct AudioStreamInput {
  uint8_t kind = 0;
  uint8_t channelByte = 0;  // bits 5-4 sample-frequency code, bits 2-0 channels - 1
  uint8_t bitsPerSample = 16;
  std::array<char, 2> language{'e', 'n'};
};

// A subpicture attribute's fields (6 bytes): coding mode (bits 7-5) and
// language type (bits 1-0), a reserved byte, the language code, a reserved
// byte and the code extension.
namespace subpattr {
inline constexpr size_t CODING_AND_TYPE = 0;
inline constexpr size_t LANGUAGE_CODE = 2;
inline constexpr size_t CODE_EXTENSION = 5;
inline constexpr uint8_t kRunLength = 0x00;      // coding mode 0: 2-bit run-length
inline constexpr uint8_t kLanguageCoded = 0x01;  // language type 1: LANGUAGE_CODE holds it
inline constexpr uint8_t kNormalCaption = 0x01;  // code extension 1
}  // namespace subpattr

struct SubpictureStreamInput {
  std::array<char, 2> language{'e', 'n'};
};

using VideoAttribute = std::array<uint8_t, 2>;
using AudioAttribute = std::array<uint8_t, 8>;
using SubpictureAttribute = std::array<uint8_t, 6>;
using PlaybackTime = std::array<uint8_t, 4>;

// 352 x 240 and 352 x 288 are the half-height size; every other height of
// a named width is the full height.
VideoAttribute EncodeVideoAttribute(uint16_t horizontalSize, uint16_t verticalSize,
                                    uint8_t frameRateCode, uint8_t aspectRatioCode);
AudioAttribute EncodeAudioAttribute(const AudioStreamInput& stream);
// A menu's subpicture attribute, as the management tables have always
// written it: the language's letters alone.
SubpictureAttribute EncodeSubpictureAttribute(const std::array<char, 2>& language);
// A title's subpicture stream (VTS_SUBP_ATTR): run-length coded, its
// language given as an ISO 639 code, its content a normal caption.
SubpictureAttribute EncodeSubpictureStreamAttribute(const SubpictureStreamInput& stream);
// frames pictures as hours, minutes, seconds and pictures in BCD, with the
// rate flag in the top two bits of the last byte.
PlaybackTime EncodePlaybackTime(uint32_t frames, uint8_t frameRateCode);

}  // namespace plovdek
