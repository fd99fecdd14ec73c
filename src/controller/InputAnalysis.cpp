// The analyses of the build's inputs: every title's video, then its audio
// streams, then its subtitle files, each warned of where it breaks a
// DVD-Video rule the build can carry, refused where it cannot be built.
#include <string>
#include <vector>

#include "audio/AudioAnalyzer.h"
#include "controller/BuildController.h"
#include "controller/InputWarnings.h"
#include "controller/StageWorkers.h"
#include "mpeg/DvdStreamLimits.h"
#include "platform/Messages.h"
#include "subtitles/SubtitleError.h"
#include "video/VideoAnalyzer.h"

namespace plovdek {

namespace {

// The television system the title set declares.
bool IsPal(const VideoStreamInfo& video) {
  return dvd::Is625Lines(video.frameRateCode);
}

}  // namespace

bool CBuildController::AnalyzeInputs() {
  for (disc::Title& title : disc.titles) {
    if (!AnalyzeVideoInput(title)) return false;
    // Only an elementary video stream is built; the user hears why not.
    if (title.video.streamKind != VideoStreamKind::kElementary)
      return Refuse(
          PLOVDEK_STATUS_INPUT_ERROR,
          "The video file " + title.videoPath + " is " +
              (title.video.streamKind == VideoStreamKind::kVob ? "a DVD VOB"
                                                               : "an MPEG program stream") +
              ", not an MPEG-2 video elementary stream: only an elementary "
              "stream can be built. Demultiplex its video first.");
    if (!CheckStandard(title)) return false;
    for (disc::AudioTrack& track : title.audio)
      if (!AnalyzeAudioInput(track)) return false;
    if (!ReadSubtitleInputs(title)) return false;
  }
  return AskAboutMissingAudio();
}

// Each subtitle file read once, its events kept in the title for the
// multiplexer. A file of no events warns and is no stream: the streams
// after it take its number.
bool CBuildController::ReadSubtitleInputs(disc::Title& title) {
  CSubtitleReader reader;
  std::vector<disc::SubtitleTrack> kept;
  for (disc::SubtitleTrack& track : title.subtitles) {
    try {
      track.content = ReadSubtitleFile(reader, track.path);
    } catch (const CSubtitleError& e) {
      return Refuse(PLOVDEK_STATUS_INPUT_ERROR, std::string("The ") + e.what() + ".");
    }
    if (track.content.empty()) {
      ShowWarning(*this, "The subtitle file " + track.path +
                             " holds no subtitles: the title has no subtitle stream of it.");
      continue;
    }
    kept.push_back(std::move(track));
  }
  title.subtitles = std::move(kept);
  return true;
}

// One disc plays in one television system: a title of the other refuses the
// build, naming both files.
bool CBuildController::CheckStandard(const disc::Title& title) {
  const disc::Title& first = disc.titles.front();
  if (IsPal(first.video) == IsPal(title.video)) return true;
  auto system = [](const disc::Title& t) {
    return IsPal(t.video) ? std::string("PAL (625 lines, 25 frames per second)")
                          : std::string("NTSC (525 lines, 29.97 frames per second)");
  };
  return Refuse(PLOVDEK_STATUS_REFUSED, "The video file " + title.videoPath + " is " +
                                            system(title) + " and " + first.videoPath + " is " +
                                            system(first) +
                                            ": one disc holds titles of one television system. "
                                            "Build them on two discs, or convert one.");
}

// A title without audio plays silent; the user is asked once for the disc.
bool CBuildController::AskAboutMissingAudio() {
  for (const disc::Title& title : disc.titles) {
    if (!title.audio.empty()) continue;
    if (ShowMessage(*this, kMsgNoAudio) != kAnswerYes) return Refuse(PLOVDEK_STATUS_REFUSED);
    return true;
  }
  return true;
}

// Every file the build reads, which it must never overwrite or remove.
std::vector<std::string> CBuildController::InputPaths() const {
  std::vector<std::string> paths;
  for (const disc::Title& title : disc.titles) {
    paths.push_back(title.videoPath);
    for (const disc::AudioTrack& track : title.audio) paths.push_back(track.path);
    for (const disc::SubtitleTrack& track : title.subtitles) {
      paths.push_back(track.path);
      if (const std::string partner = VobSubPartner(track.path); !partner.empty())
        paths.push_back(partner);
    }
  }
  return paths;
}

// DVD-Video shows pictures at 4:3 or 16:9 (aspect_ratio_information 2 or 3,
// ISO/IEC 13818-2 6.3.3); any other code is built as 4:3, with a warning.
void CBuildController::WarnOfAspectRatio(const disc::Title& title) const {
  const uint8_t code = title.video.aspectRatioCode;
  if (code == 2 || code == 3) return;
  const char* meaning = code == 1 ? "square samples" : code == 4 ? "2.21:1" : "a reserved value";
  const std::string said = "The video file " + title.videoPath + " has aspect_ratio_information " +
                           std::to_string(code) + " (" + meaning +
                           "), where DVD-Video has 4:3 (2) or 16:9 (3): the disc says 4:3.";
  // Function's hosts get the words they always had.
  if (WordingOf(*this) == MessageWording::kOriginal)
    ShowWarning(*this, said + " DVD spec. violation.");
  else
    ShowWarning(*this,
                said + " A player may show the picture stretched: encode it at 4:3 or 16:9.");
}

bool CBuildController::AnalyzeVideoInput(disc::Title& title) {
  auto analyzer = MakeWorker<CVideoAnalyzer>(host);
  if (!analyzer->AnalyzeVideo(title.videoPath)) return Refuse(PLOVDEK_STATUS_INPUT_ERROR);
  title.video = analyzer->info();
  const VideoStreamInfo& video = title.video;
  const std::string& path = title.videoPath;
  // Values outside the DVD-Video rules warn; the build goes on.
  WarnOfGopLength(title);
  // 352 x 240 and 352 x 288 are DVD-Video sizes as well.
  const bool halfHeight =
      video.horizontalSize == 352 && (video.verticalSize == 240 || video.verticalSize == 288);
  if (video.verticalSize != 480 && video.verticalSize != 576 && !halfHeight)
    ShowMessage(*this, kMsgVerticalSize,
                {path, PictureSizeWords(video.horizontalSize, video.verticalSize)});
  if (const std::string width = PictureWidthWarning(path, video); !width.empty())
    ShowWarning(*this, width);
  if (video.frameRateCode < 3 || video.frameRateCode > 4)
    ShowMessage(*this, kMsgFrameRate, {path, FrameRateWords(video.frameRateCode)});
  if (video.chromaFormat != es::kChroma420)
    ShowMessage(*this, kMsgChroma, {path, ChromaWords(video.chromaFormat)});
  const bool elementary = video.streamKind == VideoStreamKind::kElementary;
  if (!elementary && video.systemHeaderLength != 18)
    ShowMessage(*this, kMsgSystemHeader,
                {path, Counted(video.systemHeaderLength, "byte", "bytes")});
  if (elementary) WarnOfAspectRatio(title);
  return true;
}

bool CBuildController::AnalyzeAudioInput(disc::AudioTrack& track) {
  auto analyzer = MakeWorker<CAudioAnalyzer>(host);
  analyzer->AnalyzeAudio(track.path);
  if (analyzer->refused) return Refuse(PLOVDEK_STATUS_INPUT_ERROR);
  track.info = analyzer->info();
  if (track.info.sampleRate != 48000)
    ShowMessage(*this, kMsgSampleRate, {track.path, SampleRateWords(track.info.sampleRate)});
  const std::string rate = AudioBitRateWarning(track.path, track.info, track.info.firstFrame);
  if (!rate.empty()) ShowWarning(*this, rate);
  return true;
}

// GOPs over the television system's limit. Function's hosts get the numbered
// message in its original words where they always did (over 18 pictures), and
// literal words for a PAL stream of 16 to 18.
void CBuildController::WarnOfGopLength(const disc::Title& title) const {
  const std::string text = GopLengthWarning(title.videoPath, title.video);
  if (text.empty()) return;
  if (WordingOf(*this) == MessageWording::kPlain)
    ShowMessage(*this, kMsgGopTooLong, {title.videoPath, std::to_string(title.video.gopLength)});
  else if (title.video.gopLength > 18)
    ShowMessage(*this, kMsgGopTooLong);
  else
    ShowWarning(*this, text);
}

}  // namespace plovdek
