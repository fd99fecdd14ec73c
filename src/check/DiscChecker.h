// The front end of the verifier: finds the files of a DVD-Video folder (a
// folder holding VIDEO_TS, or VIDEO_TS itself) or of a disc image, and runs
// the readers over them: the information files and their backups, then
// each title set's title VOBs as one stream with its navigation packs,
// decoder buffers and video stream, each VOB (title) of it with its own
// streams held against the audio streams the information file declares, and
// last the facts worth knowing of each VOB (the worst buffer figures, the
// peak and mean rates).
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "check/CheckFindings.h"
#include "check/CheckReporter.h"
#include "check/IfoChecker.h"
#include "check/TitlePlot.h"
#include "check/VobChecker.h"

namespace plovdek {

class CWrittenTitle;

class CDiscChecker {
 public:
  using Progress = std::function<void(int percent)>;

  explicit CDiscChecker(CCheckFindings& findings) : findings_(findings), report_(findings) {}

  Progress progress;
  std::string plotPath;  // an SVG of every title of every title set, when not empty
  // The title sets read as they were written, each of its own title set
  // number (CWrittenTitle::titleSet): a set's VOB parts are not read again
  // when the disc holds them as they were written.
  std::vector<CWrittenTitle*> written;
  // Why a title set of `written` was read from the disc all the same, for
  // each such set (its information file's name before the reason when
  // `written` holds more than one); empty when none was.
  std::string writtenNotTaken;

  // Checks the disc at path; false when it cannot be read at all (reported),
  // or when plotPath names one of the files the check reads (reported, and
  // nothing is read).
  bool Check(const std::string& path);
  // The plot path named a file of the disc: the check was refused.
  bool plotRefused() const { return plotRefused_; }

 private:
  bool PlotIsApart(const std::vector<std::string>& readPaths);
  void WritePlot();
  bool FindFolderFiles(const std::string& path);
  // Takes the regular files of the VIDEO_TS folder and warns of any other
  // name there; returns why VIDEO_TS.IFO cannot be read when it is there but
  // no regular file.
  std::string TakeFolderFiles(const std::string& folder);
  // Says why a folder gives no VIDEO_TS.IFO; videoTsFolder is empty when
  // there is no VIDEO_TS folder.
  void ReportNoManager(const std::string& path, const std::string& videoTsFolder,
                       const std::string& managerProblem);
  bool FindImageFiles(const std::string& path);
  const CheckDiscFile* Find(const std::string& name) const;
  std::vector<uint8_t> ReadWhole(const CheckDiscFile& file);
  IfoSetSizes SizesOf(int titleSet) const;
  std::vector<CheckDiscFile> TitleParts(int titleSet) const;
  void CheckManager();
  void CheckTitleSet(int number);
  // The menu VOB of the manager (0) or of a title set, when there is one.
  void CheckMenuVob(int number, std::span<const uint8_t> ifo);
  // Reports each empty part of a title's or a menu's VOBs; true when they
  // hold nothing at all, and no stream is there to read.
  bool ReportEmpty(const std::vector<CheckDiscFile>& parts, const TitleSetModel& model,
                   const char* what);
  // Reads parts as one stream and checks it against model; with the title
  // set's information file ifo (title VOBs), its audio streams against the
  // declared ones, and keeps what the plot draws of it.
  void CheckStream(const TitleSetModel& model, std::vector<CheckDiscFile> parts,
                   const std::vector<uint8_t>* ifo);
  // The same from the title read as it was written, when the disc holds it
  // so; false when it does not.
  bool TakeWritten(CWrittenTitle& title, const TitleSetModel& model,
                   const std::vector<CheckDiscFile>& parts, const std::vector<uint8_t>* ifo);
  CWrittenTitle* WrittenOf(int titleSet) const;
  // The checks that follow the stream's: navigation, each VOB's audio
  // streams against the title set's information file ifo (for title VOBs),
  // its facts and its plot.
  void CheckNavigation(const TitleSetModel& model, const std::string& first, CVobChecker& vob,
                       const std::vector<uint8_t>* ifo);
  // The facts of a VOB; label (may be empty) goes before each.
  void ReportFacts(const std::string& file, const VobFacts& vob, const std::string& label);
  void ReportRates(const std::string& file, const TitleTimeline& t, const std::string& label);

  CCheckFindings& findings_;
  CCheckReporter report_;
  std::vector<CheckDiscFile> files_;
  bool image_ = false;
  bool plotRefused_ = false;
  ManagerModel manager_;
  std::vector<uint8_t> managerIfo_;
  uint64_t vobBytesTotal_ = 0;
  uint64_t vobBytesDone_ = 0;
  uint64_t nextTitleSetSector_ = 0;  // in a folder: where the next title set begins
  std::vector<TitlePlot> plots_;
};

}  // namespace plovdek
