// One build: checks the inputs, runs the stages in order, and reports the
// outcome. Each stage's worker lives only for its stage.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Host.h"
#include "platform/Wnd.h"
#include "video/CellPlan.h"

namespace plovdek {

class CBuildController : public CWnd {
 public:
  explicit CBuildController(const CHost& buildHost) : host_(buildHost) { host = &host_; }
  ~CBuildController() override = default;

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

  // The output folder as the folder stage left it; empty until that stage ran.
  std::string fileSetFolder;
  // Derived once the folders exist.
  std::string titleVobPath;
  std::string workFolder;

  // Kept from the video analysis.
  uint8_t streamKind = 0;
  uint8_t gopLength = 0;
  uint8_t frameRateCode = 0;
  uint16_t horizontalSize = 0;
  uint16_t verticalSize = 0;
  uint8_t aspectRatioCode = 0;

  // Kept from the audio analysis.
  bool withoutAudio = false;
  uint8_t audioKind = 0;
  uint8_t audioChannels = 0;
  uint8_t audioBitsPerSample = 0;

  void RunBuild(int buildType);
  void MakeDvdFiles();
  void MakeDiscImage();

 private:
  bool AnalyzeVideoInput();
  bool AnalyzeAudioInput();
  bool CheckOutputLocation();
  bool CheckInputsAreKept();
  bool CheckChapterTimes();
  void MakeFolders();
  void PacketizeAudio();
  bool MultiplexTitle();
  bool PlanCells(const std::vector<uint64_t>& vobuStartFrames, uint64_t titleFrames);
  void BuildFileSet();
  bool DescribesCells() const;

  CHost host_;
  int buildType_ = 0;
  CellPlan cellPlan_;
};

}  // namespace plovdek
