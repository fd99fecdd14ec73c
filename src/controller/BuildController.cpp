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
#include "controller/StageWorkers.h"
#include "fileset/DvdFolderMaker.h"
#include "fileset/FileSetNames.h"
#include "fileset/IfoBuilder.h"
#include "image/ImageBuilder.h"
#include "platform/BuildRefusal.h"
#include "platform/Clock.h"
#include "platform/File.h"
#include "platform/FolderSwap.h"
#include "platform/Messages.h"
#include "video/SubpicturePacketizer.h"
#include "video/VideoAnalyzer.h"
#include "video/VideoMuxer.h"

namespace plovdek {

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

// The disc asked for: at least one title, each with its video, and no more
// titles and streams than DVD-Video numbers.
bool CBuildController::CheckDiscRequest() {
  if (disc.titles.empty()) return Refuse(PLOVDEK_STATUS_INPUT_ERROR, kMsgVideoNotFound);
  for (const disc::Title& title : disc.titles)
    if (title.videoPath.empty()) return Refuse(PLOVDEK_STATUS_INPUT_ERROR, kMsgVideoNotFound);
  if (disc.titles.size() > disc::kMaxTitles)
    return Refuse(PLOVDEK_STATUS_REFUSED,
                  "The disc is asked to hold " + std::to_string(disc.titles.size()) +
                      " titles: a DVD holds at most " + std::to_string(disc::kMaxTitles) + ".");
  for (const disc::Title& title : disc.titles)
    if (title.audio.size() > disc::kMaxAudioStreams)
      return Refuse(PLOVDEK_STATUS_REFUSED, "The title of " + title.videoPath + " is given " +
                                                std::to_string(title.audio.size()) +
                                                " audio streams: a DVD title has at most " +
                                                std::to_string(disc::kMaxAudioStreams) + ".");
  for (const disc::Title& title : disc.titles)
    if (title.subtitles.size() > disc::kMaxSubpictureStreams)
      return Refuse(PLOVDEK_STATUS_REFUSED, "The title of " + title.videoPath + " is given " +
                                                std::to_string(title.subtitles.size()) +
                                                " subtitle streams: a DVD title has at most " +
                                                std::to_string(disc::kMaxSubpictureStreams) + ".");
  if (disc.end == disc::EndAction::kMenu)
    return Refuse(PLOVDEK_STATUS_REFUSED,
                  "The disc is to end in its menu, but it has no menu: choose to loop or to stop.");
  return true;
}

void CBuildController::MakeDvdFiles() {
  if (!CheckDiscRequest()) return;
  if (!AnalyzeInputs()) return;
  disc::GroupTitleSets(disc);
  if (inputsRead) inputsRead();
  if (!CheckOutputLocation()) return;
  if (!CheckInputsAreKept()) return;
  if (!CheckChapterTimes()) return;
  if (!MakeFolders()) return;
  if (!BuildTitleSets()) return;
  // The complete file set takes the place of the old VIDEO_TS in one step.
  work_.PutInPlace();
  fileSetBuilt_ = true;
  ShowMessage(*this, kMsgFileSetBuilt, {fileSetFolder});
  WarnAboutStaleFiles();
  // With an image to follow, the image stage judges its size.
  if (buildType_ != PLOVDEK_BUILD_FILE_SET_AND_IMAGE) CheckDiscSize(false);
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
  std::vector<std::string> names =
      CIfoBuilder::FilesTouched(outputFolder, static_cast<unsigned>(disc.titleSets.size()));
  for (size_t k = 0; k < CAudioPacketizer::kMaxStreams; ++k) {
    names.push_back(outputFolder + CAudioPacketizer::IntermediateFile(k));
    names.push_back(outputFolder + CAudioPacketizer::UnwrappedAc3File(k));
  }
  for (size_t k = 0; k < disc::kMaxSubpictureStreams; ++k)
    names.push_back(outputFolder + CSubpicturePacketizer::IntermediateFile(k));
  return names;
}

// The work folder's names: the files of VIDEO_TS that a build writes, and
// the work files beside it.
WorkFolderContents CBuildController::WorkFolderNames() const {
  WorkFolderContents contents;
  contents.replacedFolder = names::kVideoFolder;
  contents.keptFolders = {names::kAudioFolder};
  const std::string videoFolder = std::string(names::kVideoFolder) + "/";
  for (const std::string& name :
       CIfoBuilder::FilesTouched("", static_cast<unsigned>(disc.titleSets.size()))) {
    if (name.rfind(videoFolder, 0) == 0)
      contents.ownNames.push_back(name.substr(videoFolder.size()));
    else
      contents.workFiles.push_back(name);
  }
  for (size_t k = 0; k < CAudioPacketizer::kMaxStreams; ++k) {
    contents.workFiles.push_back(CAudioPacketizer::IntermediateFile(k));
    contents.workFiles.push_back(CAudioPacketizer::UnwrappedAc3File(k));
  }
  for (size_t k = 0; k < disc::kMaxSubpictureStreams; ++k)
    contents.workFiles.push_back(CSubpicturePacketizer::IntermediateFile(k));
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
  for (const std::string& input : InputPaths()) {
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
    for (const disc::Title& title : disc.titles)
      CellPlan::CheckRequest({title.chapters.times, title.chapters.interval});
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
  CWorkFolder::ClearLeftovers(outputFolder, contents, InputPaths());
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
  std::vector<std::string> referenced = {names::kManagerIfo, names::kManagerBup};
  for (const disc::TitleSet& set : disc.titleSets) {
    referenced.push_back(names::TitleSetIfo(set.number));
    referenced.push_back(names::TitleSetBup(set.number));
    for (unsigned part = 1; part <= CIfoBuilder::kMaxParts; ++part)
      referenced.push_back(names::TitleVobPart(set.number, part));
  }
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

bool CBuildController::CheckDiscSize(bool imageFollows) {
  const CapacityVerdict verdict =
      JudgeCapacity(DiscImageBytes(fileSetFolder, staleFiles), imageFollows, forceImageSize);
  if (verdict.refused) return Refuse(PLOVDEK_STATUS_OUTPUT_ERROR, verdict.text);
  if (!verdict.text.empty()) ShowWarning(*this, verdict.text);
  return true;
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
  image->BuildImage(fileSetFolder, imagePath, disc.label);
  try {
    EndStage(host, ProgressStage::kImage);
  } catch (const CBuildCancelled&) {
    // Cancelled at the last moment: the image goes with the file set.
    RemoveFileIfExists(imagePath, FileRole::kOutput);
    throw;
  }
}

}  // namespace plovdek
