#include "controller/InputWarnings.h"

#include <cstdio>

#include "mpeg/DvdStreamLimits.h"

namespace plovdek {

std::string GopLengthWarning(const std::string& videoPath, const VideoStreamInfo& video) {
  const bool lines625 = dvd::Is625Lines(video.frameRateCode);
  const unsigned limit = dvd::MaxGopPictures(lines625);
  if (video.gopLength <= limit) return {};
  return "The video file " + videoPath + " has GOPs of " + std::to_string(video.gopLength) +
         " pictures, where DVD-Video allows at most " + std::to_string(limit) + " at " +
         (lines625 ? "25 Hz (625 lines)" : "29.97 Hz (525 lines)") +
         ": a player may refuse the disc or stumble. Encode it with GOPs of at most " +
         std::to_string(limit) + " pictures.";
}

std::string PictureWidthWarning(const std::string& videoPath, const VideoStreamInfo& video) {
  const unsigned width = video.horizontalSize;
  const unsigned height = video.verticalSize;
  const bool fullHeight = height == 480 || height == 576;
  const bool halfHeight = height == 240 || height == 288;
  if (!fullHeight && !halfHeight) return {};
  if (width == 352 || (fullHeight && (width == 720 || width == 704))) return {};
  const std::string lines = std::to_string(height);
  return "The video file " + videoPath + " is " + std::to_string(width) + " x " + lines +
         " pixels, where a DVD holds " + (fullHeight ? "720, 704 or 352" : "352") +
         " pixels across at " + lines + " lines: a player may refuse the disc or show it " +
         "distorted. Scale it to " + (fullHeight ? "720" : "352") + " x " + lines + ".";
}

std::string AudioBitRateWarning(const std::string& audioPath, const AudioStreamInfo& audio,
                                const AudioFrameHeader& firstFrame) {
  if (!firstFrame.usable()) return {};
  const bool ac3 = audio.kind == kAudioAc3;
  if (!ac3 && audio.kind != kAudioMpeg) return {};
  const unsigned limit = ac3 ? dvd::kMaxAc3BitRate : dvd::kMaxMpegAudioBitRate;
  if (firstFrame.bitRate <= limit) return {};
  const std::string coding = ac3 ? "AC-3" : "MPEG audio";
  return "The audio file " + audioPath + " is " + coding + " at " +
         std::to_string(firstFrame.bitRate) + " kbit/s, where DVD-Video carries " + coding +
         " at up to " + std::to_string(limit) + " kbit/s: a player may not play it. Encode it at " +
         std::to_string(limit) + " kbit/s or less.";
}

double AudioStreamSeconds(const AudioStreamInfo& audio, uint64_t fileSize) {
  if (audio.kind == kAudioWav || audio.kind == kAudioAiff) {
    const uint64_t bytesPerSecond = uint64_t{audio.sampleRate} * audio.sourceFormat.channels *
                                    audio.sourceFormat.bitsPerSample / 8;
    return bytesPerSecond ? static_cast<double>(audio.pcmDataLength) / bytesPerSecond : 0;
  }
  const AudioFrameHeader& first = audio.firstFrame;
  if (!first.usable() || first.length == 0 || first.sampleRate == 0) return 0;
  const uint64_t stream = fileSize > audio.syncOffset ? fileSize - audio.syncOffset : 0;
  // A frame the file ends inside is not played.
  return static_cast<double>(stream / first.length) * first.samples / first.sampleRate;
}

std::string ShortAudioWarning(const std::string& audioPath, double audioSeconds,
                              double videoSeconds) {
  const double missing = videoSeconds - audioSeconds;
  if (audioSeconds <= 0 || missing < kShortAudioSeconds) return {};
  char said[160];
  std::snprintf(said, sizeof said, "%.2f s of audio, where its video lasts %.2f s: the last %.2f s",
                audioSeconds, videoSeconds, missing);
  return "The audio file " + audioPath + " holds " + said +
         " of the title play without this stream's sound.";
}

}  // namespace plovdek
