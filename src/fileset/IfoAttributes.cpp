#include "fileset/IfoAttributes.h"

#include "platform/ByteWriter.h"
#include "video/PackFormats.h"

namespace plovdek {

namespace {

// Video attribute, byte 0: coding mode, television system, aspect ratio,
// automatic pan-scan and letterbox disallowed; byte 1: picture size.
constexpr uint8_t kCodingModeMpeg2 = 1;
constexpr uint8_t kSystem525 = 0;
constexpr uint8_t kSystem625 = 1;
constexpr uint8_t kAspectRatio4x3 = 0;
constexpr uint8_t kAspectRatio16x9 = 3;
constexpr uint8_t kMpegAspect16x9 = 3;  // aspect_ratio_information 16:9
constexpr uint8_t kMpegAspect4x3 = 2;   // aspect_ratio_information 4:3

// The half-height size 352 x 240 (525 lines) or 352 x 288 (625 lines).
constexpr uint16_t kHalfHeight525 = 240;
constexpr uint16_t kHalfHeight625 = 288;
constexpr uint16_t kHalfWidth = 352;

uint8_t PictureSizeCode(uint16_t horizontalSize, uint16_t verticalSize) {
  switch (horizontalSize) {
    case 704:
      return 1;
    case kHalfWidth:
      return verticalSize == kHalfHeight525 || verticalSize == kHalfHeight625 ? 3 : 2;
    default:
      return 0;  // 720, and any width the disc format does not name
  }
}

// Audio attribute, byte 0: application coding mode; byte 1: quantization
// and the caller's channel byte.
constexpr uint8_t kAudioCodingAc3 = 0;
constexpr uint8_t kAudioCodingMpeg1 = 2;
constexpr uint8_t kAudioCodingLpcm = 4;
constexpr uint8_t kQuantizationAc3 = 3;
constexpr uint8_t kQuantizationMpeg = 1;
// Language type: 1 when bytes 2 and 3 hold a language code (ISO 639).
constexpr uint8_t kLanguageCodePresent = 1;

struct AudioCoding {
  uint8_t mode;
  uint8_t quantization;
};

AudioCoding CodingOf(const AudioStreamInput& stream) {
  switch (stream.kind) {
    case kAudioMpeg:
      return {kAudioCodingMpeg1, kQuantizationMpeg};
    case kAudioAc3:
      return {kAudioCodingAc3, kQuantizationAc3};
    case kAudioProgramStreamPcm:
    case kAudioWav:
    case kAudioAiff:
      return {kAudioCodingLpcm, static_cast<uint8_t>(stream.bitsPerSample == 24   ? 2
                                                     : stream.bitsPerSample == 20 ? 1
                                                                                  : 0)};
    default:
      return {kAudioCodingAc3, 0};
  }
}

}  // namespace

VideoAttribute EncodeVideoAttribute(uint16_t horizontalSize, uint16_t verticalSize,
                                    uint8_t frameRateCode, uint8_t aspectRatioCode) {
  VideoAttribute a{};
  BitWriter bits(a, 0);
  bits.Put(2, kCodingModeMpeg2);
  bits.Put(2, frameRateCode == kFrameRateCode25 ? kSystem625 : kSystem525);
  bits.Put(2, aspectRatioCode == kMpegAspect16x9 ? kAspectRatio16x9 : kAspectRatio4x3);
  const unsigned disallowed = aspectRatioCode == kMpegAspect4x3 ? 1 : 0;
  bits.Put(1, disallowed);  // automatic pan-scan disallowed
  bits.Put(1, disallowed);  // automatic letterbox disallowed
  bits.Put(2, 0);
  bits.Put(3, PictureSizeCode(horizontalSize, verticalSize));
  bits.Put(3, 0);
  return a;
}

AudioAttribute EncodeAudioAttribute(const AudioStreamInput& stream) {
  AudioAttribute a{};
  const AudioCoding coding = CodingOf(stream);
  BitWriter bits(a, 0);
  const bool hasLanguage = stream.language[0] != 0;
  bits.Put(3, coding.mode);
  bits.Put(1, 0);  // no multichannel extension
  bits.Put(2, hasLanguage ? kLanguageCodePresent : 0);
  bits.Put(2, 0);  // application mode unspecified
  bits.Put(2, coding.quantization);
  bits.Put(6, stream.channelByte & 0x3F);
  ByteWriter w(a);
  w.U8(2, static_cast<uint8_t>(stream.language[0]));
  w.U8(3, static_cast<uint8_t>(stream.language[1]));
  return a;
}

SubpictureAttribute EncodeSubpictureAttribute(const std::array<char, 2>& language) {
  SubpictureAttribute a{};
  ByteWriter w(a);
  w.U8(subpattr::LANGUAGE_CODE, static_cast<uint8_t>(language[0]));
  w.U8(subpattr::LANGUAGE_CODE + 1, static_cast<uint8_t>(language[1]));
  return a;
}

SubpictureAttribute EncodeSubpictureStreamAttribute(const SubpictureStreamInput& stream) {
  SubpictureAttribute a = EncodeSubpictureAttribute(stream.language);
  ByteWriter w(a);
  w.U8(subpattr::CODING_AND_TYPE, subpattr::kRunLength | subpattr::kLanguageCoded);
  w.U8(subpattr::CODE_EXTENSION, subpattr::kNormalCaption);
  return a;
}

PlaybackTime EncodePlaybackTime(uint32_t frames, uint8_t frameRateCode) {
  // The same hours, minutes, seconds and frames as a navigation pack's cell
  // elapsed time.
  PlaybackTime t{};
  ByteWriter(t).Be32(0, vob::CellElapsedTime(frames, frameRateCode));
  return t;
}

}  // namespace plovdek
