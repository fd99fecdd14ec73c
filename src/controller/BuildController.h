// One build: checks the inputs, runs the stages in order, and reports the
// outcome. Each stage's worker lives only for its stage.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/AudioAnalyzer.h"
#include "controller/BuildCheck.h"
#include "disc/Disc.h"
#include "fileset/TitleVobScan.h"
#include "platform/FolderLock.h"
#include "platform/Host.h"
#include "platform/Messages.h"
#include "platform/Wnd.h"
#include "platform/WorkFileGuard.h"
#include "platform/WorkFolder.h"
#include "plovdek.h"
#include "video/CellPlan.h"
#include "video/VideoAnalyzer.h"

namespace plovdek {

class CBuildController : public CWnd {
 public:
  explicit CBuildController(const CHost& buildHost) : host_(buildHost) { host = &host_; }
  ~CBuildController() override = default;

  // The disc the caller asked for: its titles with their paths, languages,
  // names and chapters, the label and the end. The fields below that it
  // holds too are filled from its first title until the build reads it.
  disc::Disc disc;

  // Arguments of the call.
  std::string videoPath;
  std::string audioPath;
  std::string outputFolder;
  std::string imagePath;
  std::string volumeLabel;
  uint32_t hostValue = 0;
  // Chapter start times in seconds, ascending (a first chapter at 0 is
  // implied), and an interval that adds a chapter at each of its multiples.
  std::vector<double> chapterTimes;
  double chapterInterval = 0;
  // Writes the title set's time map, and describes the title by its VOBU
  // times rather than its GOP headers.
  bool writeTimeMap = false;
  // Called once both inputs are analysed, before anything is written.
  std::function<void()> inputsRead;
  // Writes a disc image larger than a dual-layer DVD holds.
  bool forceImageSize = false;
  // Reads the disc back once it is built, when check.enabled is set: the
  // image when one is made, else the file set (controller/BuildCheck.h).
  BuildCheck check;

  // How the build went (PLOVDEK_STATUS_*), for the refusals the build
  // reports itself; a failure raised out of RunBuild is classed by the caller.
  int status = PLOVDEK_STATUS_BUILT;

  // The output folder as the folder stage left it, where the file set lies
  // once it is complete; empty until that stage ran.
  std::string fileSetFolder;
  // Derived once the folders exist: the build writes its files into a work
  // folder inside the output folder, title VOB and VIDEO_TS included.
  std::string titleVobPath;
  std::string workFolder;

  // Files in VIDEO_TS that the file set does not use, found once it is built.
  std::vector<std::string> staleFiles;

  // The analyses' results, as the stages after them are given them.
  VideoStreamInfo video;
  bool withoutAudio = false;
  AudioStreamInfo audio;

  void RunBuild(int buildType);
  void MakeDvdFiles();
  void MakeDiscImage();
  // The disc the file set in fileSetFolder makes, as its image is laid out:
  // past a DVD-5 it warns; past a DVD-9 it refuses the image that follows
  // (false, with the status set) unless forceImageSize, and warns otherwise.
  bool CheckDiscSize(bool imageFollows);

 private:
  // SOURCE_DATE_EPOCH, read once for the build; refuses an invalid value.
  bool ReadSourceDate();
  bool AnalyzeVideoInput();
  void WarnOfAspectRatio(uint8_t code) const;
  bool AnalyzeAudioInput();
  void WarnOfAudioBitRate() const;
  void WarnOfGopLength() const;
  bool CheckOutputLocation();
  bool CheckInputsAreKept();
  bool CheckImageFolder();
  bool CheckChapterTimes();
  bool Refuse(int refusalStatus);
  // Shows why (a numbered message or a literal text), then refuses.
  bool Refuse(int refusalStatus, int messageId, const MessageFacts& facts = {});
  bool Refuse(int refusalStatus, std::string_view text);
  std::vector<std::string> FileSetNames() const;
  WorkFolderContents WorkFolderNames() const;
  bool MakeFolders();  // and takes the output folder's lock
  bool CheckFolder(const std::string& folder);
  // VIDEO_TS or AUDIO_TS of the output folder.
  bool CheckFolderPlace(const std::string& name);
  void EndBuild(bool cancelled);
  void WarnAboutStaleFiles();
  void PacketizeAudio();
  bool MultiplexTitle();
  bool PlanCells(const std::vector<uint64_t>& vobuStartFrames, uint64_t titleFrames);
  void BuildFileSet();
  bool DescribesCells() const;

  CHost host_;
  int buildType_ = 0;
  std::optional<std::time_t> sourceDate_;  // every date of the image, when set
  CellPlan cellPlan_;
  TitleVobScan titleVobScan_;  // of the title as it was written
  bool fileSetBuilt_ = false;
  // One build at a time in the output folder, held until the build ends.
  CFolderLock folderLock_;
  // The folders the build made for the output folder, removed again when
  // the build does not finish.
  WorkFileGuard fileSetGuard_;
  // Where the file set is written and from where it takes the place of the
  // old VIDEO_TS once complete: a failed image leaves the new file set in
  // place, a cancelled build puts the old one back (the image builder
  // guards its own file). The work folder goes when the build ends.
  CWorkFolder work_;
};

}  // namespace plovdek
