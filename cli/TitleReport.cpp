#include "TitleReport.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace plovdek::cli {

namespace {

// A number with at most `decimals` decimals, trailing zeros dropped.
std::string Number(double value, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  std::string s = text;
  if (s.find('.') == std::string::npos) return s;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

const char* AspectName(uint32_t code) {
  switch (code) {
    case 1:
      return "square samples";
    case 2:
      return "4:3";
    case 3:
      return "16:9";
    case 4:
      return "2.21:1";
    default:
      return "a reserved aspect";
  }
}

const char* ScanName(int32_t scan) {
  switch (scan) {
    case PLOVDEK_SCAN_PROGRESSIVE:
      return "progressive";
    case PLOVDEK_SCAN_PROGRESSIVE_FRAMES:
      return "progressive frames in an interlaced sequence";
    default:
      return "interlaced";
  }
}

const char* AudioKindName(int32_t kind) {
  switch (kind) {
    case PLOVDEK_AUDIO_AC3:
      return "AC-3";
    case PLOVDEK_AUDIO_MPEG:
      return "MPEG audio";
    case PLOVDEK_AUDIO_WAV:
      return "linear PCM from WAV";
    case PLOVDEK_AUDIO_AIFF:
      return "linear PCM from AIFF";
    default:
      return "none";
  }
}

// bit_rate_value all ones and no extension: an encoder that did not know
// the rate (ISO/IEC 11172-2 marks a variable rate so).
constexpr uint32_t kBitRateNotStated = 0x3FFFF * 400;

// Seconds of a length: "2.02 s", "10:00.0".
std::string Length(double seconds) {
  if (seconds < 60) return Number(seconds, 2) + " s";
  char tenths[8];
  std::snprintf(tenths, sizeof tenths, ".%d", static_cast<int>(seconds * 10) % 10);
  return ClockTime(std::floor(seconds)) + tenths;
}

std::string BitRate(uint32_t bitsPerSecond) {
  if (bitsPerSecond >= 1000000) return Number(bitsPerSecond / 1e6, 2) + " Mbit/s";
  return Number(bitsPerSecond / 1e3, 1) + " kbit/s";
}

// The info as the library filled it: fields past its size are 0.
PlovdekTitleInfo Within(const PlovdekTitleInfo& given) {
  PlovdekTitleInfo info{};
  std::memcpy(&info, &given, std::min<size_t>(given.size, sizeof info));
  return info;
}

std::string VideoLine(const PlovdekTitleInfo& v) {
  std::string line = "video: " + std::to_string(v.width) + " x " + std::to_string(v.height) + ", " +
                     AspectName(v.aspectRatioCode) + ", ";
  if (v.frameRateDenominator)
    line += Number(static_cast<double>(v.frameRateNumerator) / v.frameRateDenominator, 3) +
            " frames/s, ";
  line += ScanName(v.scan);
  line += v.gopLength ? ", GOP of " + std::to_string(v.gopLength) + " pictures"
                      : std::string(", GOP length not measured");
  if (v.bitRate == kBitRateNotStated)
    line += ", bit rate not stated";
  else if (v.bitRate)
    line += ", at most " + BitRate(v.bitRate);
  return line;
}

// "audio: ..." for the one stream of a title, "audio 2: ..." for each of several.
std::string AudioLine(const std::string& label, const PlovdekAudioStreamInfo& a) {
  std::string line = label + ": " + AudioKindName(a.kind);
  if (a.kind == PLOVDEK_AUDIO_NONE) return line;
  line += ", " + Number(a.sampleRate / 1e3, 1) + " kHz";
  if (a.bitsPerSample) line += ", " + std::to_string(a.bitsPerSample) + "-bit";
  line += ", " + std::to_string(a.channels) + (a.channels == 1 ? " channel" : " channels");
  if (a.bitRate) line += ", " + BitRate(a.bitRate);
  const std::string language(a.language, strnlen(a.language, sizeof a.language));
  if (!language.empty()) line += ", language " + language;
  line += ", " + Length(a.seconds) + " long";
  return line;
}

// The first stream as the fields before the streams describe it.
PlovdekAudioStreamInfo FirstStream(const PlovdekTitleInfo& info) {
  PlovdekAudioStreamInfo a{};
  a.kind = info.audioKind;
  a.sampleRate = info.audioSampleRate;
  a.channels = info.audioChannels;
  a.bitsPerSample = info.audioBitsPerSample;
  a.bitRate = info.audioBitRate;
  std::memcpy(a.language, info.audioLanguage, sizeof a.language);
  a.seconds = info.audioSeconds;
  return a;
}

std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", seconds);
  return text;
}

}  // namespace

std::vector<std::string> TitleLines(const PlovdekTitleInfo& given) {
  const PlovdekTitleInfo info = Within(given);
  std::vector<std::string> lines;
  if (info.titleCount > 1) {
    std::string heading =
        "title " + std::to_string(info.title) + " of " + std::to_string(info.titleCount);
    if (info.name) heading += ": " + std::string(info.name);
    lines.push_back(heading);
  }
  lines.push_back(VideoLine(info));
  const size_t streams = std::min<size_t>(info.audioStreamCount, std::size(info.audioStreams));
  if (streams <= 1) {
    lines.push_back(AudioLine("audio", FirstStream(info)));
    return lines;
  }
  for (size_t k = 0; k < streams; ++k)
    lines.push_back(AudioLine("audio " + std::to_string(k + 1), info.audioStreams[k]));
  return lines;
}

std::string StageTimesLine(const std::vector<StageTime>& times) {
  std::string line = "times:";
  double all = 0;
  const char* separator = " ";
  for (const StageTime& t : times) {
    line += separator;
    line += t.stage == 0 ? "reading the inputs" : StageName(t.stage);
    (line += ' ') += Seconds(t.seconds);
    separator = ", ";
    all += t.seconds;
  }
  return line + ", in all " + Seconds(all);
}

const char* StageName(int stage) {
  switch (stage) {
    case PLOVDEK_STAGE_AUDIO:
      return "audio packets";
    case PLOVDEK_STAGE_MULTIPLEX:
      return "multiplexing";
    case PLOVDEK_STAGE_NAVIGATION:
      return "navigation";
    case PLOVDEK_STAGE_TITLE_SCAN:
      return "title scan";
    case PLOVDEK_STAGE_SPLIT:
      return "splitting";
    case PLOVDEK_STAGE_IMAGE:
      return "disc image";
    default:
      return "working";
  }
}

const char* StageKey(int stage) {
  switch (stage) {
    case PLOVDEK_STAGE_AUDIO:
      return "audio";
    case PLOVDEK_STAGE_MULTIPLEX:
      return "multiplex";
    case PLOVDEK_STAGE_NAVIGATION:
      return "navigation";
    case PLOVDEK_STAGE_TITLE_SCAN:
      return "title-scan";
    case PLOVDEK_STAGE_SPLIT:
      return "split";
    case PLOVDEK_STAGE_IMAGE:
      return "image";
    default:
      return "reading";
  }
}

std::string ClockTime(double seconds) {
  const auto whole = static_cast<long long>(std::llround(std::max(seconds, 0.0)));
  char text[32];
  if (whole >= 3600)
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60,
                  whole % 60);
  else
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
  return text;
}

}  // namespace plovdek::cli
