// One build: checks the inputs, runs the stages in order, and reports the
// outcome. Each stage's worker lives only for its stage.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

namespace plovdek {

class CIfoBuilder;

class CBuildController : public CWnd {
 public:
  explicit CBuildController(const CHost& buildHost) : host_(buildHost) { host = &host_; }
  ~CBuildController() override = default;

  // Arguments of the call: the disc asked for (its titles with their
  // inputs, languages, names and chapters; its label and its end), and
  // where it goes.
  disc::Disc disc;
  std::string outputFolder;
  std::string imagePath;
  uint32_t hostValue = 0;
  // Writes each title set's time map, and describes each title by its VOBU
  // times rather than its GOP headers.
  bool writeTimeMap = false;
  // Called once every input is analysed, before anything is written.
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
  // folder inside the output folder, VIDEO_TS included.
  std::string workFolder;

  // Files in VIDEO_TS that the file set does not use, found once it is built.
  std::vector<std::string> staleFiles;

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
  bool CheckDiscRequest();
  // The analyses (controller/InputAnalysis.cpp).
  bool AnalyzeInputs();
  bool AnalyzeVideoInput(disc::Title& title);
  bool CheckStandard(const disc::Title& title);
  void WarnOfAspectRatio(const disc::Title& title) const;
  bool AnalyzeAudioInput(disc::AudioTrack& track);
  bool ReadSubtitleInputs(disc::Title& title);
  void WarnOfGopLength(const disc::Title& title) const;
  bool AskAboutMissingAudio();
  std::vector<std::string> InputPaths() const;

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

  // The title sets (controller/TitleSetStage.cpp): each title's audio
  // packed, the title multiplexed into its set's VOB, then the set's
  // information file; the manager's once every set is written.
  bool BuildTitleSets();
  bool BuildTitleSet(const disc::TitleSet& set);
  void PacketizeAudio(const disc::Title& title);
  void PacketizeSubtitles(const disc::Title& title);
  bool MultiplexTitle(disc::Title& title, const std::string& vobPath, uint64_t firstSector,
                      TitleVobScanner& scanner, uint64_t& packCount);
  bool PlanCells(disc::Title& title, const std::vector<uint64_t>& vobuStartFrames,
                 uint64_t titleFrames);
  // A stream that ends before its title's video is named with what it lacks.
  void WarnOfShortAudio(const disc::Title& title, uint64_t titleFrames) const;
  std::unique_ptr<CIfoBuilder> MakeIfoBuilder() const;
  bool DescribesCells() const;

  CHost host_;
  int buildType_ = 0;
  std::optional<std::time_t> sourceDate_;  // every date of the image, when set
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
