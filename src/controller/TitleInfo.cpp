#include "controller/TitleInfo.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <span>
#include <vector>

#include "fileset/IfoAttributes.h"
#include "mpeg/AudioFrameHeader.h"
#include "mpeg/FrameRate.h"
#include "mpeg/VideoHeaders.h"
#include "platform/File.h"

namespace plovdek {

namespace {

// The video's headers are looked for where the analysis looks for them.
constexpr size_t kVideoHeaderSearchBytes =
    size_t{CVideoAnalyzer::kMaxHeaderBlocks} * CAudioAnalyzer::kBlockSize;
// bit_rate_value and bit_rate_extension count in units of 400 bit/s
// (ISO/IEC 13818-2 6.3.3, 6.3.5); bit_rate_value holds the low 18 bits.
constexpr uint32_t kVideoBitRateUnit = 400;
constexpr unsigned kBitRateValueBits = 18;
// The longest AC-3 frame: frmsizecod 37 at 32 kHz, 1920 16-bit words
// (ATSC A/52 table 5.18); MPEG audio frames are shorter.
constexpr size_t kLongestAc3Frame = 3840;
// The bytes read at the first audio frame: two of the longest frames, each
// with a wrapper in front.
constexpr size_t kAudioFrameBytes = 2 * (kLongestAc3Frame + CAudioAnalyzer::kMaxAc3Wrapper);
constexpr uint32_t kBitsPerByte = 8;

std::vector<uint8_t> ReadStart(const std::string& path, uint64_t offset, size_t count) {
  std::vector<uint8_t> bytes(count);
  CFile file(path, FileRole::kInput, CFile::modeRead);
  bytes.resize(file.ReadAt(bytes.data(), bytes.size(), offset));
  return bytes;
}

struct VideoRates {
  es::SequenceHeader header;
  es::SequenceExtension extension;
  es::PictureCodingExtension picture;  // of the first picture
};

VideoRates ReadVideoRates(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadStart(path, 0, kVideoHeaderSearchBytes);
  VideoRates rates;
  for (size_t p = 0; p + es::kStartCodeBytes <= bytes.size(); ++p) {
    if (bytes[p] != 0 || bytes[p + 1] != 0 || bytes[p + 2] != 1) continue;
    const std::span<const uint8_t> at = std::span<const uint8_t>(bytes).subspan(p);
    if (!rates.header.complete) {
      rates.header = es::ReadSequenceHeader(at);
    } else if (!rates.extension.complete) {
      rates.extension = es::ReadSequenceExtension(at);
    } else {
      rates.picture = es::ReadPictureCodingExtension(at);
      if (rates.picture.complete) break;
    }
  }
  return rates;
}

int32_t ScanOf(const VideoRates& rates) {
  if (rates.extension.progressiveSequence) return PLOVDEK_SCAN_PROGRESSIVE;
  return rates.picture.progressiveFrame ? PLOVDEK_SCAN_PROGRESSIVE_FRAMES : PLOVDEK_SCAN_INTERLACED;
}

void DescribeVideo(const disc::Title& title, PlovdekTitleInfo& info) {
  const VideoStreamInfo& v = title.video;
  info.width = v.horizontalSize;
  info.height = v.verticalSize;
  info.aspectRatioCode = v.aspectRatioCode;
  info.frameRateCode = v.frameRateCode;
  const FrameRateValue rate = FrameRateOf(v.frameRateCode);
  info.frameRateNumerator = rate.numerator;
  info.frameRateDenominator = rate.denominator;
  info.gopLength = v.gopLength;
  const VideoRates rates = ReadVideoRates(title.videoPath);
  info.scan = ScanOf(rates);
  info.bitRate = (rates.header.bitRateValue | uint32_t{rates.extension.bitRateExtension}
                                                  << kBitRateValueBits) *
                 kVideoBitRateUnit;
}

int32_t KindOf(AudioKind kind) {
  switch (kind) {
    case kAudioAc3:
      return PLOVDEK_AUDIO_AC3;
    case kAudioMpeg:
      return PLOVDEK_AUDIO_MPEG;
    case kAudioWav:
      return PLOVDEK_AUDIO_WAV;
    case kAudioAiff:
      return PLOVDEK_AUDIO_AIFF;
    default:
      return PLOVDEK_AUDIO_NONE;
  }
}

// AC-3 and MPEG audio: the rate of the first frame, and the length of a
// stream of such frames to the end of the file. An AC-3 frame may carry a
// wrapper as long as the bytes in front of the first one, as the analysis
// takes it.
void DescribeFrames(const disc::AudioTrack& track, PlovdekAudioStreamInfo& info) {
  const AudioStreamInfo& a = track.info;
  const bool ac3 = a.kind == kAudioAc3;
  const AudioFrameCoding coding = ac3 ? AudioFrameCoding::kAc3 : AudioFrameCoding::kMpeg;
  const std::vector<uint8_t> bytes = ReadStart(track.path, a.syncOffset, kAudioFrameBytes);
  const AudioFrameHeader first = ReadAudioFrameHeader(coding, bytes);
  if (!first.usable() || first.bitRate == 0) return;
  info.bitRate = uint32_t{first.bitRate} * 1000;
  const uint64_t size = GetFileSize(track.path, FileRole::kInput);
  const uint64_t stream = size > a.syncOffset ? size - a.syncOffset : 0;
  if (!ac3) {
    info.seconds = static_cast<double>(stream) * kBitsPerByte / info.bitRate;
    return;
  }
  uint64_t wrapper = a.syncOffset <= CAudioAnalyzer::kMaxAc3Wrapper ? a.syncOffset : 0;
  const size_t next = std::min<size_t>(first.length, bytes.size());
  if (ReadAc3FrameHeader(std::span<const uint8_t>(bytes).subspan(next)).usable()) wrapper = 0;
  const uint64_t frames = (stream + wrapper) / (first.length + wrapper);
  if (a.sampleRate) info.seconds = static_cast<double>(frames) * first.samples / a.sampleRate;
}

// Linear PCM: the samples of the data chunk, as the container declares them.
void DescribePcm(const AudioStreamInfo& a, PlovdekAudioStreamInfo& info) {
  info.bitRate = a.sampleRate * a.channels * a.bitsPerSample;
  const uint64_t bytesPerSecond = uint64_t{a.sampleRate} * a.sourceFormat.channels *
                                  a.sourceFormat.bitsPerSample / kBitsPerByte;
  if (bytesPerSecond)
    info.seconds = static_cast<double>(a.pcmDataLength) / static_cast<double>(bytesPerSecond);
}

PlovdekAudioStreamInfo DescribeAudio(const disc::AudioTrack& track) {
  PlovdekAudioStreamInfo info{};
  const AudioStreamInfo& a = track.info;
  info.kind = KindOf(a.kind);
  info.sampleRate = a.sampleRate;
  info.channels = a.channels;
  const bool pcm = a.kind == kAudioWav || a.kind == kAudioAiff;
  info.bitsPerSample = pcm ? a.bitsPerSample : 0;
  // The title set records the stream under the language it is given.
  std::memcpy(info.language, track.language.data(), track.language.size());
  try {
    if (pcm)
      DescribePcm(a, info);
    else if (info.kind != PLOVDEK_AUDIO_NONE)
      DescribeFrames(track, info);
  } catch (const CFileException&) {
    // The stream went between the analysis and now: the build says so.
  }
  return info;
}

// The first stream also fills the audio fields that came before the streams.
void DescribeFirstAudio(const PlovdekAudioStreamInfo& a, PlovdekTitleInfo& info) {
  info.audioKind = a.kind;
  info.audioSampleRate = a.sampleRate;
  info.audioChannels = a.channels;
  info.audioBitsPerSample = a.bitsPerSample;
  info.audioBitRate = a.bitRate;
  std::memcpy(info.audioLanguage, a.language, sizeof info.audioLanguage);
  info.audioSeconds = a.seconds;
}

}  // namespace

PlovdekTitleInfo DescribeTitle(const disc::Disc& disc, size_t index) {
  const disc::Title& title = disc.titles.at(index);
  PlovdekTitleInfo info{};
  info.size = sizeof info;
  info.title = static_cast<uint32_t>(index + 1);
  info.titleCount = static_cast<uint32_t>(disc.titles.size());
  info.audioStreamCount = static_cast<uint32_t>(title.audio.size());
  try {
    DescribeVideo(title, info);
  } catch (const CFileException&) {
    // The video went between the analysis and now: the build says so.
  }
  const size_t streams = std::min(title.audio.size(), std::size(info.audioStreams));
  for (size_t k = 0; k < streams; ++k) info.audioStreams[k] = DescribeAudio(title.audio[k]);
  if (streams > 0) DescribeFirstAudio(info.audioStreams[0], info);
  return info;
}

}  // namespace plovdek
