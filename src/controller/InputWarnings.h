// The DVD-Video limits an input may break and still be built: the warnings
// the build shows for them, read from the analyses' results. Each text is
// empty where the input keeps to the limit.
#pragma once

#include <string>

#include "audio/AudioAnalyzer.h"
#include "mpeg/AudioFrameHeader.h"
#include "video/VideoAnalyzer.h"

namespace plovdek {

// GOPs longer than the television system of the frame rate allows: 18
// pictures at 29.97 Hz (525 lines), 15 at 25 Hz (625 lines).
std::string GopLengthWarning(const std::string& videoPath, const VideoStreamInfo& video);

// A picture width DVD-Video does not carry at the stream's height: 720, 704
// or 352 samples across 480 or 576 lines, 352 across 240 or 288. (A height
// of its own draws the numbered vertical-size warning.)
std::string PictureWidthWarning(const std::string& videoPath, const VideoStreamInfo& video);

// AC-3 above 448 kbit/s, MPEG audio above 384 kbit/s, as the first frame
// is coded (the header the analysis read, AudioStreamInfo::firstFrame).
std::string AudioBitRateWarning(const std::string& audioPath, const AudioStreamInfo& audio,
                                const AudioFrameHeader& firstFrame);

// How long an audio stream plays, from its analysis and its file's size: the
// samples of linear PCM, the whole frames of AC-3 and MPEG audio at the
// first frame's rate (0 when not known).
double AudioStreamSeconds(const AudioStreamInfo& audio, uint64_t fileSize);

// An audio stream that ends this much (0.1 s) or more before its video is
// warned of.
inline constexpr double kShortAudioSeconds = 0.1;
// The warning, or empty when the stream lasts (nearly) as long as the video.
std::string ShortAudioWarning(const std::string& audioPath, double audioSeconds,
                              double videoSeconds);

}  // namespace plovdek
