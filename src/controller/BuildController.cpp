#include "controller/BuildController.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "audio/AudioAnalyzer.h"
#include "audio/AudioPacketizer.h"
#include "controller/DiscCapacity.h"
#include "controller/InputWarnings.h"
#include "fileset/DvdFolderMaker.h"
#include "fileset/FileSetNames.h"
#include "fileset/IfoBuilder.h"
#include "image/ImageBuilder.h"
#include "platform/BuildRefusal.h"
#include "platform/Clock.h"
#include "platform/File.h"
#include "platform/FolderSwap.h"
#include "platform/Messages.h"
#include "video/VideoAnalyzer.h"
#include "video/VideoMuxer.h"

namespace plovdek {

namespace {

constexpr uint32_t kStartPts = 8003;
constexpr uint32_t kStartDts = 5000;

// Every worker speaks through the build's host.
template <typename Worker>
std::unique_ptr<Worker> MakeWorker(const CHost* buildHost) {
  auto worker = std::make_unique<Worker>();
  worker->host = buildHost;
  return worker;
}

// A host in front of the build's host for a worker that raises whatever
// stops the build, so that all it shows are warnings: a message it sends
// in the plain style reaches the host in the warning style.
class CWarningsHost {
 public:
  explicit CWarningsHost(const CHost* buildHost)
      : buildHost_(buildHost), host_(&Relay, this, nullptr, nullptr) {}
  CWarningsHost(const CWarningsHost&) = delete;
  CWarningsHost& operator=(const CWarningsHost&) = delete;
  const CHost* host() const { return &host_; }

 private:
  static int Relay(void* context, int id, const char* text, const char* caption, unsigned style) {
    const auto* self = static_cast<const CWarningsHost*>(context);
    return self->buildHost_->Show(id, text, caption, style == kStyleOk ? kStyleExclamation : style);
  }
  const CHost* buildHost_;
  CHost host_;
};

}  // namespace

void CBuildController::RunBuild(int buildType) {
  if (buildType != PLOVDEK_BUILD_FILE_SET && buildType != PLOVDEK_BUILD_FILE_SET_AND_IMAGE) {
    Refuse(PLOVDEK_STATUS_REFUSED, kMsgBuildType, {{}, std::to_string(buildType)});
    return;
  }
  if (!ReadSourceDate()) return;
  buildType_ = buildType;
  if (!CheckImageFolder()) return;
  try {
    MakeDvdFiles();
    if (buildType == PLOVDEK_BUILD_FILE_SET_AND_IMAGE) MakeDiscImage();
  } catch (const CBuildCancelled&) {
    EndBuild(true);
    throw;
  } catch (...) {
    EndBuild(false);
    throw;
  }
  EndBuild(false);
  // The disc in its place is read back, the title as it was written.
  if (check.enabled && fileSetBuilt_ && status == PLOVDEK_STATUS_BUILT)
    status = check.Run(host_, fileSetFolder,
                       buildType == PLOVDEK_BUILD_FILE_SET_AND_IMAGE ? imagePath : std::string());
}

// A file set that was reported built stays, an image that failed after it
// too; the one it replaced goes. A cancelled build leaves nothing it wrote,
// a complete file set included, and the output folder holds what it held
// before.
void CBuildController::EndBuild(bool cancelled) {
  if (fileSetBuilt_ && !cancelled) {
    work_.Commit();
    fileSetGuard_.Release();
  } else {
    work_.Abandon();
    fileSetGuard_.RemoveAll();
  }
}

bool CBuildController::ReadSourceDate() {
  try {
    sourceDate_ = SourceDateEpoch(CImageBuilder::kLatestTime);
    return true;
  } catch (const CSourceDateError& e) {
    return Refuse(PLOVDEK_STATUS_REFUSED, std::string(e.what()) + " Nothing was built.");
  }
}

bool CBuildController::Refuse(int refusalStatus) {
  if (status == PLOVDEK_STATUS_BUILT) status = refusalStatus;
  return false;
}

bool CBuildController::Refuse(int refusalStatus, int messageId, const MessageFacts& facts) {
  ShowMessage(*this, messageId, facts);
  return Refuse(refusalStatus);
}

bool CBuildController::Refuse(int refusalStatus, std::string_view text) {
  ShowError(*this, text);
  return Refuse(refusalStatus);
}

void CBuildController::MakeDvdFiles() {
  if (videoPath.empty()) {
    Refuse(PLOVDEK_STATUS_INPUT_ERROR, kMsgVideoNotFound);
    return;
  }
  if (!AnalyzeVideoInput()) return;
  // Only an elementary video stream is built; the user hears why not.
  if (video.streamKind != VideoStreamKind::kElementary) {
    Refuse(
        PLOVDEK_STATUS_INPUT_ERROR,
        "The video file " + videoPath + " is " +
            (video.streamKind == VideoStreamKind::kVob ? "a DVD VOB" : "an MPEG program stream") +
            ", not an MPEG-2 video elementary stream: only an elementary "
            "stream can be built. Demultiplex its video first.");
    return;
  }
  if (!AnalyzeAudioInput()) return;
  if (inputsRead) inputsRead();
  if (!CheckOutputLocation()) return;
  if (!CheckInputsAreKept()) return;
  if (!CheckChapterTimes()) return;
  if (!MakeFolders()) return;
  titleVobPath = workFolder + names::kVideoFolder + "/" + names::kTitleVob;
  PacketizeAudio();
  if (!MultiplexTitle()) return;
  BuildFileSet();
  // The complete file set takes the place of the old VIDEO_TS in one step.
  work_.PutInPlace();
  fileSetBuilt_ = true;
  ShowMessage(*this, kMsgFileSetBuilt, {fileSetFolder});
  WarnAboutStaleFiles();
  // With an image to follow, the image stage judges its size.
  if (buildType_ != PLOVDEK_BUILD_FILE_SET_AND_IMAGE) CheckDiscSize(false);
}

// DVD-Video shows pictures at 4:3 or 16:9 (aspect_ratio_information 2 or 3,
// ISO/IEC 13818-2 6.3.3); any other code is built as 4:3, with a warning.
void CBuildController::WarnOfAspectRatio(uint8_t code) const {
  if (code == 2 || code == 3) return;
  const char* meaning = code == 1 ? "square samples" : code == 4 ? "2.21:1" : "a reserved value";
  const std::string said = "The video file " + videoPath + " has aspect_ratio_information " +
                           std::to_string(code) + " (" + meaning +
                           "), where DVD-Video has 4:3 (2) or 16:9 (3): the disc says 4:3.";
  // Function's hosts get the words they always had.
  if (WordingOf(*this) == MessageWording::kOriginal)
    ShowWarning(*this, said + " DVD spec. violation.");
  else
    ShowWarning(*this,
                said + " A player may show the picture stretched: encode it at 4:3 or 16:9.");
}

bool CBuildController::AnalyzeVideoInput() {
  auto analyzer = MakeWorker<CVideoAnalyzer>(host);
  if (!analyzer->AnalyzeVideo(videoPath)) return Refuse(PLOVDEK_STATUS_INPUT_ERROR);
  video = analyzer->info();
  // Values outside the DVD-Video rules warn; the build goes on.
  WarnOfGopLength();
  // 352 x 240 and 352 x 288 are DVD-Video sizes as well.
  const bool halfHeight =
      video.horizontalSize == 352 && (video.verticalSize == 240 || video.verticalSize == 288);
  if (video.verticalSize != 480 && video.verticalSize != 576 && !halfHeight)
    ShowMessage(*this, kMsgVerticalSize,
                {videoPath, PictureSizeWords(video.horizontalSize, video.verticalSize)});
  if (const std::string width = PictureWidthWarning(videoPath, video); !width.empty())
    ShowWarning(*this, width);
  if (video.frameRateCode < 3 || video.frameRateCode > 4)
    ShowMessage(*this, kMsgFrameRate, {videoPath, FrameRateWords(video.frameRateCode)});
  if (video.chromaFormat != es::kChroma420)
    ShowMessage(*this, kMsgChroma, {videoPath, ChromaWords(video.chromaFormat)});
  const bool elementary = video.streamKind == VideoStreamKind::kElementary;
  if (!elementary && video.systemHeaderLength != 18)
    ShowMessage(*this, kMsgSystemHeader,
                {videoPath, Counted(video.systemHeaderLength, "byte", "bytes")});
  if (elementary) WarnOfAspectRatio(video.aspectRatioCode);
  return true;
}

bool CBuildController::AnalyzeAudioInput() {
  if (audioPath.empty()) {
    if (ShowMessage(*this, kMsgNoAudio) != kAnswerYes) return Refuse(PLOVDEK_STATUS_REFUSED);
    withoutAudio = true;
    return true;
  }
  auto analyzer = MakeWorker<CAudioAnalyzer>(host);
  analyzer->AnalyzeAudio(audioPath);
  if (analyzer->refused) return Refuse(PLOVDEK_STATUS_INPUT_ERROR);
  audio = analyzer->info();
  if (audio.sampleRate != 48000)
    ShowMessage(*this, kMsgSampleRate, {audioPath, SampleRateWords(audio.sampleRate)});
  WarnOfAudioBitRate();
  return true;
}

// GOPs over the television system's limit. Function's hosts get the numbered
// message in its original words where they always did (over 18 pictures), and
// literal words for a PAL stream of 16 to 18.
void CBuildController::WarnOfGopLength() const {
  const std::string text = GopLengthWarning(videoPath, video);
  if (text.empty()) return;
  if (WordingOf(*this) == MessageWording::kPlain)
    ShowMessage(*this, kMsgGopTooLong, {videoPath, std::to_string(video.gopLength)});
  else if (video.gopLength > 18)
    ShowMessage(*this, kMsgGopTooLong);
  else
    ShowWarning(*this, text);
}

void CBuildController::WarnOfAudioBitRate() const {
  const std::string text = AudioBitRateWarning(audioPath, audio, audio.firstFrame);
  if (!text.empty()) ShowWarning(*this, text);
}

bool CBuildController::CheckOutputLocation() {
  if (outputFolder.empty()) {
    return Refuse(PLOVDEK_STATUS_REFUSED, kMsgOutputNotAssigned);
  }
  if (outputFolder.front() != '/') {
    return Refuse(PLOVDEK_STATUS_REFUSED, kMsgOutputNotAbsolute, {outputFolder});
  }
  if (outputFolder.back() != '/') outputFolder += '/';
  return true;
}

// Every name in the output folder and VIDEO_TS that building the file set
// writes or removes.
std::vector<std::string> CBuildController::FileSetNames() const {
  std::vector<std::string> names = CIfoBuilder::FilesTouched(outputFolder, 1);
  names.push_back(outputFolder + CAudioPacketizer::kIntermediateFile);
  names.push_back(outputFolder + CAudioPacketizer::kUnwrappedAc3File);
  return names;
}

// The work folder's names: the files of VIDEO_TS that a build writes, and
// the work files beside it.
WorkFolderContents CBuildController::WorkFolderNames() const {
  WorkFolderContents contents;
  contents.replacedFolder = names::kVideoFolder;
  contents.keptFolders = {names::kAudioFolder};
  const std::string videoFolder = std::string(names::kVideoFolder) + "/";
  for (const std::string& name : CIfoBuilder::FilesTouched("", 1)) {
    if (name.rfind(videoFolder, 0) == 0)
      contents.ownNames.push_back(name.substr(videoFolder.size()));
    else
      contents.workFiles.push_back(name);
  }
  contents.workFiles.push_back(CAudioPacketizer::kIntermediateFile);
  contents.workFiles.push_back(CAudioPacketizer::kUnwrappedAc3File);
  return contents;
}

// The build replaces or removes what it writes: an input among those names
// would be lost before it is read, and two of its own outputs under one name
// would destroy each other.
bool CBuildController::CheckInputsAreKept() {
  std::vector<std::string> written = FileSetNames();
  const size_t fileSetCount = written.size();
  if (buildType_ == PLOVDEK_BUILD_FILE_SET_AND_IMAGE && !imagePath.empty()) {
    FileStatus image;
    if (GetFileStatus(imagePath, &image) && image.isDirectory) {
      return Refuse(PLOVDEK_STATUS_REFUSED, "The image file " + imagePath +
                                                " is a folder: give a file name for the image.");
    }
    written.push_back(imagePath);
  }
  for (const std::string& input : {videoPath, audioPath}) {
    for (const std::string& output : written) {
      if (!SameFileOrName(output, input)) continue;
      return Refuse(PLOVDEK_STATUS_REFUSED, "The input file " + input +
                                                " would be overwritten by the build (as " + output +
                                                "): choose another output folder or image file.");
    }
  }
  for (size_t i = fileSetCount; i < written.size(); ++i) {
    for (size_t j = 0; j < fileSetCount; ++j) {
      if (!SameFileOrName(written[i], written[j])) continue;
      return Refuse(PLOVDEK_STATUS_REFUSED,
                    "The image file " + imagePath + " is one of the files of the file set (" +
                        written[j] + "): choose another name for the image.");
    }
  }
  return true;
}

// The image is written last: a folder for it that is missing, and not one
// the build makes, refuses the build before any work rather than once the
// file set is built.
bool CBuildController::CheckImageFolder() {
  const size_t slash = imagePath.find_last_of('/');
  if (buildType_ != PLOVDEK_BUILD_FILE_SET_AND_IMAGE || slash == std::string::npos) return true;
  const std::string folder = NormalPath(imagePath.substr(0, slash + 1));
  for (const char* made : {"", names::kVideoFolder, names::kAudioFolder})
    if (folder == NormalPath(outputFolder + "/" + made)) return true;
  FileStatus status;
  const bool exists = GetFileStatus(folder, &status);
  if (exists && status.isDirectory) return true;
  return Refuse(PLOVDEK_STATUS_REFUSED, "The disc image " + imagePath + " cannot be written: " +
                                            (exists ? folder + " is a file, not a folder"
                                                    : "the folder " + folder + " does not exist") +
                                            ". Nothing was built.");
}

bool CBuildController::CheckChapterTimes() {
  try {
    CellPlan::CheckRequest({chapterTimes, chapterInterval});
  } catch (const CChapterError& e) {
    MessageBox(kMsgChapterTimes, e.what(), {}, kStyleStop);
    return Refuse(PLOVDEK_STATUS_REFUSED);
  }
  return true;
}

bool CBuildController::MakeFolders() {
  for (size_t slash = outputFolder.find('/', 1); slash != std::string::npos;
       slash = outputFolder.find('/', slash + 1))
    fileSetGuard_.WatchFolder(outputFolder.substr(0, slash));
  // The output folder first, locked before anything is made in it.
  if (!CheckFolder(outputFolder)) return Refuse(PLOVDEK_STATUS_OUTPUT_ERROR);
  if (!folderLock_.Lock(outputFolder)) {
    // A folder made just now belongs to the build that holds the lock.
    fileSetGuard_.Release();
    return Refuse(PLOVDEK_STATUS_REFUSED, "Another build is writing into the output folder " +
                                              outputFolder +
                                              ": wait for it to end or choose another folder.");
  }
  // What builds killed in this folder left goes first: an old VIDEO_TS
  // that one had taken aside may return.
  const WorkFolderContents contents = WorkFolderNames();
  CWorkFolder::ClearLeftovers(outputFolder, contents, {videoPath, audioPath});
  for (const char* folder : {names::kVideoFolder, names::kAudioFolder})
    if (!CheckFolderPlace(folder)) return false;
  try {
    workFolder = work_.Make(outputFolder, contents);
  } catch (const CFileException& e) {
    ShowError(*this,
              "The output folder " + outputFolder + " cannot be written: " + e.reason() + ".");
    return Refuse(PLOVDEK_STATUS_OUTPUT_ERROR);
  }
  auto folders = MakeWorker<CDvdFolderMaker>(host);
  folders->outputPath = workFolder;
  folders->MakeFolders();
  if (!CheckFolder(workFolder + names::kVideoFolder)) return Refuse(PLOVDEK_STATUS_OUTPUT_ERROR);
  fileSetFolder = outputFolder;
  return true;
}

// VIDEO_TS is replaced and AUDIO_TS kept as a whole, never written through:
// a link (to another disc's folder, say) is refused by name, and so is a
// file in the place of either.
bool CBuildController::CheckFolderPlace(const std::string& name) {
  const std::string folder = outputFolder + name;
  const std::string target = LinkTarget(folder);
  if (!target.empty()) {
    return Refuse(PLOVDEK_STATUS_REFUSED,
                  "The folder " + folder + " is a symbolic link (to " + target +
                      "): a build does not write through it. Remove the link or choose another "
                      "output folder.");
  }
  FileStatus status;
  if (!GetFileStatus(folder, &status)) return true;
  if (!status.isDirectory) {
    ShowError(*this, "The output folder " + folder + " cannot be made: " + folder +
                         " is a file, not a folder.");
    return Refuse(PLOVDEK_STATUS_OUTPUT_ERROR);
  }
  // The new file set takes the folder's place by renames, which a folder
  // on a file system of its own (a mount point) does not allow.
  if (name != names::kVideoFolder || OnOneFileSystem(folder, outputFolder)) return true;
  return Refuse(PLOVDEK_STATUS_REFUSED,
                "The folder " + folder + " is a mount point: a build replaces it as a whole, " +
                    "which it cannot do across file systems. Choose another output folder.");
}

// Makes a folder with its parents where they are missing; one that cannot be
// made is named with the reason, rather than through the first file that
// cannot be created in it.
bool CBuildController::CheckFolder(const std::string& folder) {
  FileStatus status;
  if (GetFileStatus(folder, &status) && status.isDirectory) return true;
  std::string reason;
  for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string prefix = folder.substr(0, slash);
    int error = 0;
    if (GetFileStatus(prefix, &status) && !status.isDirectory) {
      reason = prefix + " is a file, not a folder";
      break;
    }
    if (!CreateFolder(prefix, &error)) {
      reason = CFileException(FileOperation::kMake, FileRole::kOutput, prefix, error).reason();
      break;
    }
    if (slash == std::string::npos) break;
  }
  if (reason.empty()) return true;
  ShowError(*this, "The output folder " + folder + " cannot be made: " + reason + ".");
  return false;
}

// Files in VIDEO_TS that the manager information file just written does not
// lead to (menus or title sets of an earlier build) are named. They stay in
// the folder, and are left out of a disc image.
void CBuildController::WarnAboutStaleFiles() {
  staleFiles.clear();
  const std::string videoFolder = fileSetFolder + names::kVideoFolder + "/";
  std::vector<std::string> referenced = {names::kManagerIfo, names::kManagerBup,
                                         names::kTitleSetIfo, names::kTitleSetBup};
  for (unsigned part = 1; part <= CIfoBuilder::kMaxParts; ++part)
    referenced.push_back(names::TitleVobPart(part));
  for (const std::string& name : ListFolder(videoFolder))
    if (std::find(referenced.begin(), referenced.end(), name) == referenced.end())
      staleFiles.push_back(name);
  if (staleFiles.empty()) return;
  std::string names;
  for (const std::string& name : staleFiles) names += (names.empty() ? "" : ", ") + name;
  const bool imageToo = buildType_ == PLOVDEK_BUILD_FILE_SET_AND_IMAGE;
  ShowWarning(*this, "The folder " + videoFolder +
                         " holds files that this file set does not use: " + names +
                         ". They are left as they are" +
                         (imageToo ? " and are not put into the disc image." : "."));
}

void CBuildController::PacketizeAudio() {
  if (withoutAudio) {
    // The muxer finds an empty intermediate audio file.
    CFile empty(workFolder + CAudioPacketizer::kIntermediateFile, FileRole::kWork,
                CFile::modeCreate | CFile::modeWrite);
    empty.Close();
    return;
  }
  auto packetizer = MakeWorker<CAudioPacketizer>(host);
  packetizer->progressWindow = host;
  packetizer->workFolder = workFolder;
  packetizer->startPts = kStartPts;
  packetizer->stream = audio;
  BeginStage(host, ProgressStage::kAudioPackets);
  packetizer->PacketizeAudio(audioPath);
  EndStage(host, ProgressStage::kAudioPackets);
  // The title set declares one audio stream: the title must carry it.
  const std::string packed = workFolder + CAudioPacketizer::kIntermediateFile;
  if (GetFileSize(packed, FileRole::kWork) < ps::kPackSize)
    throw CBuildRefusal("The audio file " + audioPath +
                            " yields no complete audio pack: it is too short to be built (" +
                            std::to_string(GetFileSize(audioPath, FileRole::kInput)) + " bytes).",
                        PLOVDEK_STATUS_INPUT_ERROR);
}

bool CBuildController::MultiplexTitle() {
  auto muxer = MakeWorker<CVideoMuxer>(host);
  // The multiplexer refuses by raising: what it shows are warnings.
  const CWarningsHost warnings(host);
  muxer->host = warnings.host();
  muxer->progressWindow = host;
  muxer->workFolder = workFolder;
  muxer->frameRateCode = video.frameRateCode;
  muxer->videoIdentity = video.identity;
  muxer->leadInBytes = video.sequenceHeaderOffset;
  muxer->ptsOffset = kStartPts;
  muxer->dtsOffset = kStartDts;
  // What a split moves to parts 2 to 9 need not reach the disk in part 1.
  muxer->keptBytes = uint64_t{CIfoBuilder::kPartSectors} * kSectorSize;
  // The information files' scan of the title reads the packs as they are
  // written, so the title VOB is not read back for it.
  TitleVobScanner scanner(video.frameRateCode);
  muxer->packObserver = [&scanner](std::span<const uint8_t, kSectorSize> pack) {
    scanner.Add(pack);
  };
  check.WatchTitle(*muxer, video);
  BeginStage(host, ProgressStage::kMultiplex);
  muxer->MultiplexTitle(videoPath, titleVobPath);
  titleVobScan_ = scanner.Finish();
  muxer->ReleaseAudio();
  EndStage(host, ProgressStage::kMultiplex);
  if (!PlanCells(muxer->vobuStartFrames, muxer->titleFrames)) {
    RemoveFileIfExists(titleVobPath, FileRole::kOutput);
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
  cellPlan_ = CellPlan(vobuStartFrames, titleFrames, video.frameRateCode);
  std::vector<std::string> warnings;
  try {
    cellPlan_.PlaceChapters({chapterTimes, chapterInterval}, warnings);
  } catch (const CChapterError& e) {
    MessageBox(kMsgChapterTimes, e.what(), {}, kStyleStop);
    return Refuse(PLOVDEK_STATUS_REFUSED);
  }
  for (const std::string& warning : warnings)
    MessageBox(kMsgChaptersMerged, warning, {}, kStyleExclamation);
  return true;
}

bool CBuildController::CheckDiscSize(bool imageFollows) {
  const CapacityVerdict verdict =
      JudgeCapacity(DiscImageBytes(fileSetFolder, staleFiles), imageFollows, forceImageSize);
  if (verdict.refused) return Refuse(PLOVDEK_STATUS_OUTPUT_ERROR, verdict.text);
  if (!verdict.text.empty()) ShowWarning(*this, verdict.text);
  return true;
}

bool CBuildController::DescribesCells() const {
  return writeTimeMap || !chapterTimes.empty() || chapterInterval > 0;
}

void CBuildController::BuildFileSet() {
  auto ifo = MakeWorker<CIfoBuilder>(host);
  ifo->progressWindow = host;
  ifo->video = video;
  const AudioStreamInput menuAudio{kAudioProgramStreamPcm, 1, 16, {'e', 'n'}};
  ifo->managerMenuAudio = menuAudio;
  ifo->titleMenuAudio = menuAudio;
  ifo->titleMenuAudioCount = 0;
  ifo->titleMenuSubpictureCount = 0;
  ifo->titleAudioCount = withoutAudio ? 0 : 1;
  ifo->titleAudio[0].kind = audio.kind;
  // The stream as written: sample-frequency code 0 (48 kHz), channels - 1.
  ifo->titleAudio[0].channelByte =
      static_cast<uint8_t>(audio.channels > 0 ? (audio.channels - 1) & 7 : 1);
  ifo->titleAudio[0].bitsPerSample = audio.bitsPerSample ? audio.bitsPerSample : 16;
  ifo->titleSubpictureCount = 0;
  if (DescribesCells()) ifo->cellPlan = cellPlan_;
  ifo->writeTimeMap = writeTimeMap;
  ifo->titleVobScan = titleVobScan_;
  ifo->titleVobScanned = true;
  ifo->BuildFileSet(workFolder);
}

void CBuildController::MakeDiscImage() {
  if (imagePath.empty()) {
    ShowLiteral(*this, kImagePathMissing, kStyleStop);
    Refuse(PLOVDEK_STATUS_REFUSED);
    return;
  }
  if (!fileSetBuilt_) {
    // No file set was written by this call: there is nothing to put in an image.
    Refuse(PLOVDEK_STATUS_REFUSED, "No disc image is made: the DVD files were not built.");
    return;
  }
  if (!CheckDiscSize(true)) return;
  auto image = MakeWorker<CImageBuilder>(host);
  image->progressWindow = host;
  image->leftOut = staleFiles;
  image->sourceDate = sourceDate_;
  BeginStage(host, ProgressStage::kImage);
  image->BuildImage(fileSetFolder, imagePath, volumeLabel);
  try {
    EndStage(host, ProgressStage::kImage);
  } catch (const CBuildCancelled&) {
    // Cancelled at the last moment: the image goes with the file set.
    RemoveFileIfExists(imagePath, FileRole::kOutput);
    throw;
  }
}

}  // namespace plovdek
