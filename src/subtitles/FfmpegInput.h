// A subtitle file opened through libavformat and its first subtitle stream's
// decoder, both logging to the reader's log.
#pragma once

#include <string>

#include "subtitles/FfmpegHandles.h"
#include "subtitles/FfmpegLog.h"

namespace plovdek {

struct FfmpegInput {
  FormatHandle format;
  CodecHandle codec;
  int streamIndex = -1;
  AVRational timeBase{1, 1000};
};

// formatName: the demuxer to use, or nullptr to probe. characterEncoding:
// the encoding the decoder converts the text from, or nullptr for UTF-8.
// Throws CSubtitleError naming `path` with FFmpeg's reason.
FfmpegInput OpenFfmpegInput(const std::string& path, const char* formatName,
                            const char* characterEncoding, CFfmpegLog& log);

// A packet's time in milliseconds of the stream.
int64_t Milliseconds(int64_t time, AVRational timeBase);

// FFmpeg's reason and what it said: "<reason> (FFmpeg: <log>)".
std::string FfmpegFault(const std::string& what, int error, const CFfmpegLog& log);

}  // namespace plovdek
