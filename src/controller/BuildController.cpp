#include "controller/BuildController.h"

#include <memory>
#include <string>
#include <vector>

#include "audio/AudioAnalyzer.h"
#include "audio/AudioPacketizer.h"
#include "controller/Messages.h"
#include "fileset/DvdFolderMaker.h"
#include "fileset/IfoBuilder.h"
#include "image/ImageBuilder.h"
#include "platform/File.h"
#include "video/VideoAnalyzer.h"
#include "video/VideoMuxer.h"

namespace plovdek {

namespace {

constexpr uint32_t kStartPts = 8003;
constexpr uint32_t kStartDts = 5000;
constexpr const char* kTitleVobName = "VTS_01_1.VOB";

// Every worker speaks through the build's host.
template <typename Worker>
std::unique_ptr<Worker> MakeWorker(const CHost* buildHost) {
  auto worker = std::make_unique<Worker>();
  worker->host = buildHost;
  return worker;
}

}  // namespace

void CBuildController::RunBuild(int buildType) {
  if (buildType != 3 && buildType != 4) {
    ShowMessage(*this, kMsgBuildType);
    return;
  }
  buildType_ = buildType;
  MakeDvdFiles();
  if (buildType == 4) MakeDiscImage();
}

void CBuildController::MakeDvdFiles() {
  if (videoPath.empty()) {
    ShowMessage(*this, kMsgVideoNotFound);
    return;
  }
  if (!AnalyzeVideoInput()) return;
  // Only an elementary video stream is built; the user hears why not.
  if (streamKind != 0) {
    ShowError(*this, "The video file " + videoPath + " is " +
                         (streamKind == 2 ? "a DVD VOB" : "an MPEG program stream") +
                         ", not an MPEG-2 video elementary stream: only an elementary "
                         "stream can be built. Demultiplex its video first.");
    return;
  }
  if (!AnalyzeAudioInput()) return;
  if (!CheckOutputLocation()) return;
  if (!CheckInputsAreKept()) return;
  if (!CheckChapterTimes()) return;
  MakeFolders();
  titleVobPath = fileSetFolder + CDvdFolderMaker::kVideoFolder + "/" + kTitleVobName;
  workFolder = fileSetFolder;
  PacketizeAudio();
  if (!MultiplexTitle()) return;
  BuildFileSet();
  ShowMessage(*this, kMsgFileSetBuilt);
}

bool CBuildController::AnalyzeVideoInput() {
  auto analyzer = MakeWorker<CVideoAnalyzer>(host);
  if (!analyzer->AnalyzeVideo(videoPath)) return false;
  streamKind = analyzer->streamKind;
  gopLength = analyzer->gopLength;
  frameRateCode = analyzer->frameRateCode;
  horizontalSize = analyzer->horizontalSize;
  verticalSize = analyzer->verticalSize;
  aspectRatioCode = analyzer->aspectRatioCode;
  // Values outside the DVD-Video rules warn; the build goes on.
  if (analyzer->gopLength > 18) ShowMessage(*this, kMsgGopTooLong);
  // 352 x 240 and 352 x 288 are DVD-Video sizes as well.
  const bool halfHeight = analyzer->horizontalSize == 352 &&
                          (analyzer->verticalSize == 240 || analyzer->verticalSize == 288);
  if (analyzer->verticalSize != 480 && analyzer->verticalSize != 576 && !halfHeight)
    ShowMessage(*this, kMsgVerticalSize);
  if (analyzer->frameRateCode < 3 || analyzer->frameRateCode > 4) ShowMessage(*this, kMsgFrameRate);
  if (analyzer->chromaFormat != 1) ShowMessage(*this, kMsgChroma);
  if ((analyzer->streamKind == 1 || analyzer->streamKind == 2) &&
      analyzer->systemHeaderLength != 18)
    ShowMessage(*this, kMsgSystemHeader);
  return true;
}

bool CBuildController::AnalyzeAudioInput() {
  if (audioPath.empty()) {
    if (ShowMessage(*this, kMsgNoAudio) != kAnswerYes) return false;
    withoutAudio = true;
    return true;
  }
  auto analyzer = MakeWorker<CAudioAnalyzer>(host);
  analyzer->AnalyzeAudio(audioPath);
  if (analyzer->refused) return false;
  audioKind = analyzer->kind;
  audioChannels = analyzer->channels;
  audioBitsPerSample = analyzer->bitsPerSample;
  if (analyzer->sampleRate != 48000) ShowMessage(*this, kMsgSampleRate);
  return true;
}

bool CBuildController::CheckOutputLocation() {
  if (outputFolder.empty()) {
    ShowMessage(*this, kMsgOutputNotAssigned);
    return false;
  }
  if (outputFolder.front() != '/') {
    ShowMessage(*this, kMsgOutputNotAbsolute);
    return false;
  }
  if (outputFolder.back() != '/') outputFolder += '/';
  return true;
}

// The build truncates what it writes: an input among those files would be
// lost before it is read.
bool CBuildController::CheckInputsAreKept() {
  const std::string videoFolder = outputFolder + CDvdFolderMaker::kVideoFolder + "/";
  std::vector<std::string> written = {videoFolder + "VIDEO_TS.IFO",
                                      videoFolder + "VIDEO_TS.BUP",
                                      videoFolder + "VTS_01_0.IFO",
                                      videoFolder + "VTS_01_0.BUP",
                                      outputFolder + CAudioPacketizer::kIntermediateFile,
                                      outputFolder + CAudioPacketizer::kUnwrappedAc3File};
  for (int part = 1; part <= 9; ++part)
    written.push_back(videoFolder + "VTS_01_" + std::to_string(part) + ".VOB");
  if (buildType_ == 4) written.push_back(imagePath);
  for (const std::string& input : {videoPath, audioPath}) {
    for (const std::string& output : written) {
      if (!SameFile(input, output)) continue;
      ShowError(*this, "The input file " + input + " would be overwritten by the build (as " +
                           output + "): choose another output folder or image file.");
      return false;
    }
  }
  return true;
}

bool CBuildController::CheckChapterTimes() {
  try {
    CellPlan::CheckRequest({chapterTimes, chapterInterval});
  } catch (const CChapterError& e) {
    MessageBox(kMsgChapterTimes, e.what(), {}, kStyleStop);
    return false;
  }
  return true;
}

void CBuildController::MakeFolders() {
  auto folders = MakeWorker<CDvdFolderMaker>(host);
  folders->outputPath = outputFolder;
  folders->MakeFolders();
  fileSetFolder = folders->outputPath;
}

void CBuildController::PacketizeAudio() {
  if (withoutAudio) {
    // The muxer finds an empty intermediate audio file.
    CFile empty(workFolder + CAudioPacketizer::kIntermediateFile,
                CFile::modeCreate | CFile::modeWrite);
    empty.Close();
    return;
  }
  auto packetizer = MakeWorker<CAudioPacketizer>(host);
  packetizer->progressWindow = host;
  packetizer->workFolder = workFolder;
  packetizer->startPts = kStartPts;
  packetizer->kind = audioKind;
  BeginStage(host, ProgressStage::kAudioPackets);
  packetizer->PacketizeAudio(audioPath);
  EndStage(host, ProgressStage::kAudioPackets);
}

bool CBuildController::MultiplexTitle() {
  auto muxer = MakeWorker<CVideoMuxer>(host);
  muxer->progressWindow = host;
  muxer->workFolder = workFolder;
  muxer->frameRateCode = frameRateCode;
  muxer->ptsOffset = kStartPts;
  muxer->dtsOffset = kStartDts;
  BeginStage(host, ProgressStage::kMultiplex);
  muxer->MultiplexTitle(videoPath, titleVobPath);
  muxer->ReleaseAudio();
  EndStage(host, ProgressStage::kMultiplex);
  if (!PlanCells(muxer->vobuStartFrames, muxer->titleFrames)) {
    RemoveFileIfExists(titleVobPath);
    return false;
  }
  muxer->cellPlan = cellPlan_;
  BeginStage(host, ProgressStage::kNavigation);
  muxer->FinishNavigation(titleVobPath);
  EndStage(host, ProgressStage::kNavigation);
  return true;
}

// The chapters can be placed only once the VOBU times are known; a time past
// the end of the title refuses the build.
bool CBuildController::PlanCells(const std::vector<uint64_t>& vobuStartFrames,
                                 uint64_t titleFrames) {
  cellPlan_ = CellPlan(vobuStartFrames, titleFrames, frameRateCode);
  std::vector<std::string> warnings;
  try {
    cellPlan_.PlaceChapters({chapterTimes, chapterInterval}, warnings);
  } catch (const CChapterError& e) {
    MessageBox(kMsgChapterTimes, e.what(), {}, kStyleStop);
    return false;
  }
  for (const std::string& warning : warnings)
    MessageBox(kMsgChaptersMerged, warning, {}, kStyleExclamation);
  return true;
}

bool CBuildController::DescribesCells() const {
  return writeTimeMap || !chapterTimes.empty() || chapterInterval > 0;
}

void CBuildController::BuildFileSet() {
  auto ifo = MakeWorker<CIfoBuilder>(host);
  ifo->progressWindow = host;
  ifo->horizontalSize = horizontalSize;
  ifo->verticalSize = verticalSize;
  ifo->frameRateCode = frameRateCode;
  ifo->aspectRatioCode = aspectRatioCode;
  const AudioStreamInput menuAudio{1, 1, 16, {'e', 'n'}};
  ifo->managerMenuAudio = menuAudio;
  ifo->titleMenuAudio = menuAudio;
  ifo->titleMenuAudioCount = 0;
  ifo->titleMenuSubpictureCount = 0;
  ifo->titleAudioCount = withoutAudio ? 0 : 1;
  ifo->titleAudio[0].kind = audioKind;
  // The stream as written: sample-frequency code 0 (48 kHz), channels - 1.
  ifo->titleAudio[0].channelByte =
      static_cast<uint8_t>(audioChannels > 0 ? (audioChannels - 1) & 7 : 1);
  ifo->titleAudio[0].bitsPerSample = audioBitsPerSample ? audioBitsPerSample : 16;
  ifo->titleSubpictureCount = 0;
  if (DescribesCells()) ifo->cellPlan = cellPlan_;
  ifo->writeTimeMap = writeTimeMap;
  ifo->BuildFileSet(fileSetFolder);
}

void CBuildController::MakeDiscImage() {
  if (imagePath.empty()) {
    MessageBox(kMsgLiteral, kImagePathMissingText, kImagePathMissingCaption, kStyleOk);
    return;
  }
  if (fileSetFolder.empty()) {
    // No file set was written by this call: there is nothing to put in an image.
    ShowError(*this, "No disc image is made: the DVD files were not built.");
    return;
  }
  auto image = MakeWorker<CImageBuilder>(host);
  image->progressWindow = host;
  BeginStage(host, ProgressStage::kImage);
  image->BuildImage(fileSetFolder, imagePath, volumeLabel);
  EndStage(host, ProgressStage::kImage);
}

}  // namespace plovdek
