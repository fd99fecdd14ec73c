#include "check/DiscChecker.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "check/AudioDeclarations.h"
#include "check/NavigationChecker.h"
#include "check/SubpictureDeclarations.h"
#include "check/SvgPlot.h"
#include "check/TitleStreamReader.h"
#include "check/WrittenTitle.h"
#include "fileset/IfoTables.h"
#include "mpeg/ProgramStream.h"
#include "platform/ByteWriter.h"
#include "platform/File.h"
#include "platform/Messages.h"
#include "platform/PathProblem.h"

#if __has_include("check/ImageChecker.h")
#include "check/ImageChecker.h"
#define PLOVDEK_CHECK_IMAGES 1
#endif

namespace plovdek {

namespace {

constexpr uint64_t kSector = ps::kPackSize;
// Information files are a few sectors; a larger one is not read whole.
constexpr uint64_t kMaxIfoBytes = 64 << 20;

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

std::string SetName(int titleSet, int part, const char* ext) {
  char name[32];
  std::snprintf(name, sizeof name, "VIDEO_TS/VTS_%02d_%d.%s", titleSet, part, ext);
  return name;
}

uint64_t Sectors(uint64_t bytes) {
  return (bytes + kSector - 1) / kSector;
}

// True when `plot`, or what it links to, is the file `read`: the same
// device and inode, whatever the names.
bool IsTheFile(const std::string& plot, const std::string& read) {
  struct stat r, p;
  if (::stat(read.c_str(), &r) != 0) return false;
  for (const auto look : {::lstat, ::stat})
    if (look(plot.c_str(), &p) == 0 && p.st_dev == r.st_dev && p.st_ino == r.st_ino) return true;
  return false;
}

}  // namespace

bool CDiscChecker::Check(const std::string& path) {
  FileStatus status;
  std::string problem = PathProblem(path, PathUse::kReadFileOrFolder);
  if (problem.empty() && !GetFileStatus(path, &status)) problem = "it is gone";
  if (!problem.empty()) {
    report_.Error(path, CheckPlace::kNone, 0, "path", problem, "a DVD-Video folder or disc image",
                  "cannot be read: " + problem + "; give a DVD-Video folder or a disc image");
    return false;
  }
  if (!status.isDirectory && !PlotIsApart({path})) return false;
  const bool found = status.isDirectory ? FindFolderFiles(path) : FindImageFiles(path);
  if (!found) return false;
  if (status.isDirectory) {
    std::vector<std::string> read;
    for (const CheckDiscFile& f : files_) read.push_back(f.hostPath);
    if (!PlotIsApart(read)) return false;
  }
  for (const CheckDiscFile& f : files_)
    if (f.name.size() > 4 && f.name.substr(f.name.size() - 4) == ".VOB") vobBytesTotal_ += f.size;
  CheckManager();
  for (int n = 1; n <= std::max<int>(1, manager_.titleSets); ++n)
    if (Find(SetName(n, 0, "IFO"))) CheckTitleSet(n);
  report_.Flush();
  if (!plotPath.empty()) WritePlot();
  if (progress) progress(100);
  return true;
}

// The plot is written once the title has been read: a plot path that is
// one of the files the check reads, by another name or a link, would
// replace that file of the disc. It is refused before anything is read.
bool CDiscChecker::PlotIsApart(const std::vector<std::string>& readPaths) {
  if (plotPath.empty()) return true;
  for (const std::string& read : readPaths) {
    if (!IsTheFile(plotPath, read)) continue;
    report_.Error(plotPath, CheckPlace::kNone, 0, "plot", read, "a file apart from the disc",
                  "the plot file is the disc's file " + read +
                      " (by another name or through a link): give the plot another name, so "
                      "that it does not overwrite the disc");
    plotRefused_ = true;
    return false;
  }
  return true;
}

// A plot that cannot be written is an error of the check.
void CDiscChecker::WritePlot() {
  try {
    CSvgPlot::Write(plotPath, plots_);
  } catch (const CFileException& e) {
    report_.Error(plotPath, CheckPlace::kNone, 0, "plot", e.reason(), "a written plot",
                  std::string("no plot was written: ") + e.what());
  }
}

bool CDiscChecker::FindFolderFiles(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::path folder(path);
  bool videoTs = Upper(folder.filename().string()) == "VIDEO_TS" ||
                 Upper(folder.parent_path().filename().string()) == "VIDEO_TS";
  if (!videoTs) {
    for (const auto& e : fs::directory_iterator(folder, error))
      if (Upper(e.path().filename().string()) == "VIDEO_TS") {
        folder = e.path();
        videoTs = true;
      }
  }
  const std::string managerProblem = TakeFolderFiles(folder.string());
  if (!Find("VIDEO_TS/VIDEO_TS.IFO")) {
    ReportNoManager(path, videoTs ? folder.string() : std::string(), managerProblem);
    return false;
  }
  // The sectors a disc made of these files in the usual order would give.
  uint32_t sector = 0;
  auto place = [&](const std::string& name) {
    for (CheckDiscFile& f : files_)
      if (f.name == name) {
        f.sector = sector;
        sector += static_cast<uint32_t>(Sectors(f.size));
      }
  };
  place("VIDEO_TS/VIDEO_TS.IFO");
  place("VIDEO_TS/VIDEO_TS.VOB");
  place("VIDEO_TS/VIDEO_TS.BUP");
  for (int n = 1; n <= 99; ++n) {
    for (int p = 0; p <= 9; ++p) place(SetName(n, p, p == 0 ? "IFO" : "VOB"));
    place(SetName(n, 0, "VOB"));
    place(SetName(n, 0, "BUP"));
  }
  return true;
}

std::string CDiscChecker::TakeFolderFiles(const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code error;
  std::string managerProblem;
  for (const auto& e : fs::directory_iterator(folder, error)) {
    const std::string name = e.path().filename().string();
    if (e.is_directory(error)) continue;
    if (!e.is_regular_file(error)) {
      std::string problem = PathProblem(e.path().string(), PathUse::kReadFile);
      if (problem.empty()) problem = "it is not a regular file";
      if (Upper(name) == "VIDEO_TS.IFO")
        managerProblem = problem;
      else
        report_.Warning(name, CheckPlace::kNone, 0, "file", problem, "a regular file",
                        "is left out of the check: " + problem);
      continue;
    }
    CheckDiscFile f;
    f.name = "VIDEO_TS/" + Upper(name);
    f.hostPath = e.path().string();
    f.size = e.file_size(error);
    files_.push_back(f);
  }
  return managerProblem;
}

void CDiscChecker::ReportNoManager(const std::string& path, const std::string& videoTsFolder,
                                   const std::string& managerProblem) {
  if (!managerProblem.empty()) {
    report_.Error(videoTsFolder.empty() ? path : videoTsFolder, CheckPlace::kNone, 0,
                  "VIDEO_TS.IFO", managerProblem, "a regular file",
                  "VIDEO_TS.IFO cannot be read: " + managerProblem +
                      "; the video manager's information file must be a regular file");
    return;
  }
  if (videoTsFolder.empty()) {
    report_.Error(path, CheckPlace::kNone, 0, "VIDEO_TS.IFO", "missing", "VIDEO_TS/VIDEO_TS.IFO",
                  "holds no VIDEO_TS folder and no VIDEO_TS.IFO: give a DVD-Video folder (one "
                  "holding VIDEO_TS, or VIDEO_TS itself) or a disc image");
    return;
  }
  std::string problem = PathProblem(videoTsFolder, PathUse::kReadFileOrFolder);
  if (problem.empty() && !std::filesystem::is_directory(videoTsFolder))
    problem = "it is a file, not a folder";
  if (!problem.empty()) {
    report_.Error(videoTsFolder, CheckPlace::kNone, 0, "VIDEO_TS", problem, "a folder",
                  "cannot be read: " + problem + "; VIDEO_TS must be a folder");
    return;
  }
  report_.Error(videoTsFolder, CheckPlace::kNone, 0, "VIDEO_TS.IFO", "missing",
                "VIDEO_TS/VIDEO_TS.IFO",
                "holds no VIDEO_TS.IFO, the video manager's information file (the table of "
                "contents of the disc)");
}

bool CDiscChecker::FindImageFiles(const std::string& path) {
  image_ = true;
#ifdef PLOVDEK_CHECK_IMAGES
  CImageChecker checker;
  checker.findings = &findings_;
  checker.CheckImage(path);
  for (const CheckDiscFile& f : checker.files)
    if (Upper(f.name).rfind("VIDEO_TS/", 0) == 0) {
      CheckDiscFile g = f;
      g.name = Upper(f.name);
      files_.push_back(g);
    }
#endif
  if (!Find("VIDEO_TS/VIDEO_TS.IFO")) {
    report_.Error(path, CheckPlace::kNone, 0, "VIDEO_TS.IFO", "missing",
                  "VIDEO_TS/VIDEO_TS.IFO in the image",
                  "the image holds no VIDEO_TS/VIDEO_TS.IFO (the table of contents of a "
                  "DVD-Video disc)");
    return false;
  }
  return true;
}

const CheckDiscFile* CDiscChecker::Find(const std::string& name) const {
  for (const CheckDiscFile& f : files_)
    if (f.name == name) return &f;
  return nullptr;
}

std::vector<uint8_t> CDiscChecker::ReadWhole(const CheckDiscFile& file) {
  std::vector<uint8_t> bytes(static_cast<size_t>(std::min(file.size, kMaxIfoBytes)));
  CFile f(file.hostPath, FileRole::kInput, CFile::modeRead);
  f.Seek(static_cast<int64_t>(file.offset), CFile::begin);
  size_t got = 0;
  while (got < bytes.size()) {
    const size_t n = f.Read(bytes.data() + got, bytes.size() - got);
    if (n == 0) break;
    got += n;
  }
  bytes.resize(got);
  return bytes;
}

IfoSetSizes CDiscChecker::SizesOf(int titleSet) const {
  IfoSetSizes s;
  auto size = [&](const std::string& name) {
    const CheckDiscFile* f = Find(name);
    return f ? f->size : 0;
  };
  const CheckDiscFile* manager = Find("VIDEO_TS/VIDEO_TS.IFO");
  s.fixedLayout = image_;
  auto extent = [&](const std::string& ifoName, const std::string& bupName) -> uint64_t {
    const CheckDiscFile* ifo = Find(ifoName);
    const CheckDiscFile* bup = Find(bupName);
    if (!image_ || !ifo || !bup || bup->sector < ifo->sector) return 0;
    return bup->sector + Sectors(bup->size) - ifo->sector;
  };
  if (titleSet == 0) {
    s.ifoBytes = size("VIDEO_TS/VIDEO_TS.IFO");
    s.menuVobBytes = size("VIDEO_TS/VIDEO_TS.VOB");
    s.bupBytes = size("VIDEO_TS/VIDEO_TS.BUP");
    s.discSectors = extent("VIDEO_TS/VIDEO_TS.IFO", "VIDEO_TS/VIDEO_TS.BUP");
    return s;
  }
  s.discSectors = extent(SetName(titleSet, 0, "IFO"), SetName(titleSet, 0, "BUP"));
  s.ifoBytes = size(SetName(titleSet, 0, "IFO"));
  s.menuVobBytes = size(SetName(titleSet, 0, "VOB"));
  s.bupBytes = size(SetName(titleSet, 0, "BUP"));
  for (int p = 1; p <= 9; ++p) s.titleVobBytes += size(SetName(titleSet, p, "VOB"));
  const CheckDiscFile* ifo = Find(SetName(titleSet, 0, "IFO"));
  if (image_ && ifo && manager) s.discSector = ifo->sector - manager->sector;
  if (!image_) s.discSector = nextTitleSetSector_;
  return s;
}

std::vector<CheckDiscFile> CDiscChecker::TitleParts(int titleSet) const {
  std::vector<CheckDiscFile> parts;
  for (int p = 1; p <= 9; ++p) {
    const CheckDiscFile* f = Find(SetName(titleSet, p, "VOB"));
    if (!f) break;
    parts.push_back(*f);
  }
  return parts;
}

void CDiscChecker::CheckManager() {
  const CheckDiscFile* ifo = Find("VIDEO_TS/VIDEO_TS.IFO");
  managerIfo_ = ReadWhole(*ifo);
  CIfoChecker checker(report_);
  if (const CheckDiscFile* bup = Find("VIDEO_TS/VIDEO_TS.BUP"))
    checker.CompareBackup("VIDEO_TS.IFO", managerIfo_, ReadWhole(*bup));
  else
    report_.Error("VIDEO_TS.BUP", CheckPlace::kNone, 0, "file", "missing",
                  "a backup of VIDEO_TS.IFO");
  manager_ = checker.CheckManager(managerIfo_, SizesOf(0));
  if (manager_.readable) CheckMenuVob(0, managerIfo_);
  if (managerIfo_.size() >= 0x10)
    nextTitleSetSector_ = ByteReader(managerIfo_).Be32(ifo::vmgi::VMG_LAST_SECTOR) + 1;
  for (int n = 1; n <= manager_.titleSets; ++n)
    if (!Find(SetName(n, 0, "IFO")))
      report_.Error(SetName(n, 0, "IFO").substr(9), CheckPlace::kNone, 0, "file", "missing",
                    "title set " + std::to_string(n) + " of NR_OF_TITLE_SETS");
}

void CDiscChecker::CheckTitleSet(int number) {
  const std::string ifoName = SetName(number, 0, "IFO");
  const std::vector<uint8_t> ifo = ReadWhole(*Find(ifoName));
  CIfoChecker checker(report_);
  if (const CheckDiscFile* bup = Find(SetName(number, 0, "BUP")))
    checker.CompareBackup(ifoName.substr(9), ifo, ReadWhole(*bup));
  else
    report_.Error(SetName(number, 0, "BUP").substr(9), CheckPlace::kNone, 0, "file", "missing",
                  "a backup of " + ifoName.substr(9));
  const IfoSetSizes sizes = SizesOf(number);
  if (ifo.size() >= 0x10)
    nextTitleSetSector_ += ByteReader(ifo).Be32(ifo::vtsi::VTS_LAST_SECTOR) + 1;
  const TitleSetModel model = checker.CheckTitleSet(number, ifo, sizes);
  if (!model.readable) return;
  CheckSubpictureDeclarations(report_, ifoName.substr(9), ifo, ReadSubpictureDeclarations(ifo));
  if (manager_.readable) checker.CheckManagerAgainstTitleSet(manager_, model, ifo, sizes);
  CheckMenuVob(number, ifo);
  auto parts = TitleParts(number);
  if (parts.empty()) {
    report_.Error(SetName(number, 1, "VOB").substr(9), CheckPlace::kNone, 0, "file", "missing",
                  "the title VOB of " + ifoName.substr(9));
    return;
  }
  if (ReportEmpty(parts, model, "title")) return;
  CWrittenTitle* title = WrittenOf(number);
  if (title && TakeWritten(*title, model, parts, &ifo)) return;
  CheckStream(model, std::move(parts), &ifo);
}

CWrittenTitle* CDiscChecker::WrittenOf(int titleSet) const {
  for (CWrittenTitle* w : written)
    if (w && w->titleSet() == titleSet) return w;
  return nullptr;
}

void CDiscChecker::CheckMenuVob(int number, std::span<const uint8_t> ifo) {
  const std::string name = number == 0 ? "VIDEO_TS/VIDEO_TS.VOB" : SetName(number, 0, "VOB");
  const CheckDiscFile* vob = Find(name);
  if (!vob) return;
  CIfoChecker checker(report_);
  const TitleSetModel menu = checker.ReadMenu(number, ifo, vob->size);
  if (menu.readable && !ReportEmpty({*vob}, menu, "menu")) CheckStream(menu, {*vob}, nullptr);
}

bool CDiscChecker::ReportEmpty(const std::vector<CheckDiscFile>& parts, const TitleSetModel& model,
                               const char* what) {
  uint64_t bytes = 0;
  for (const CheckDiscFile& part : parts) bytes += part.size;
  std::string expected = std::string("the packs of the ") + what;
  if (!model.cellAddresses.empty())
    expected += ", " + std::to_string(uint64_t{model.cellAddresses.back().last} + 1) +
                " sectors as " + model.cellTable + " of " + model.ifoName + " gives them";
  for (const CheckDiscFile& part : parts) {
    if (part.size != 0) continue;
    const std::string name = part.name.substr(part.name.rfind('/') + 1);
    report_.Error(name, CheckPlace::kNone, 0, "file", "empty (0 bytes)", expected,
                  "is empty (0 bytes); it should hold " + expected);
  }
  return bytes == 0;
}

void CDiscChecker::CheckStream(const TitleSetModel& model, std::vector<CheckDiscFile> parts,
                               const std::vector<uint8_t>* ifo) {
  const std::string first = parts.front().name.substr(parts.front().name.rfind('/') + 1);
  CTitleStreamReader reader(std::move(parts));
  const uint64_t before = vobBytesDone_;
  CVobChecker vob(
      report_, model,
      [this, before](uint64_t done, uint64_t) {
        if (progress && vobBytesTotal_)
          progress(static_cast<int>((before + done) * 100 / vobBytesTotal_));
      },
      !plotPath.empty());
  vob.Run(reader);
  vobBytesDone_ += reader.totalBytes();
  CheckNavigation(model, first, vob, ifo);
}

bool CDiscChecker::TakeWritten(CWrittenTitle& title, const TitleSetModel& model,
                               const std::vector<CheckDiscFile>& parts,
                               const std::vector<uint8_t>* ifo) {
  const std::string notTaken = title.Mismatch(model, parts);
  if (!notTaken.empty()) {
    if (!writtenNotTaken.empty()) writtenNotTaken += "; ";
    writtenNotTaken += written.size() > 1 ? model.ifoName + ": " + notTaken : notTaken;
    return false;
  }
  CVobChecker& vob = title.Replay(report_, parts);
  for (const CheckDiscFile& part : parts) vobBytesDone_ += part.size;
  CheckNavigation(model, parts.front().name.substr(parts.front().name.rfind('/') + 1), vob, ifo);
  return true;
}

namespace {

// "title 2", "titles 2, 3": the disc's titles whose first chapter begins in
// the VOB; empty when none does.
std::string TitlesOfVob(const TitleSetChapters& chapters, const VobFacts& vob) {
  std::vector<int> titles;
  for (const ChapterStart& c : chapters.starts)
    if (c.chapter == 1 && c.sector >= vob.first.sector && c.sector <= vob.lastSector &&
        std::find(titles.begin(), titles.end(), c.title) == titles.end())
      titles.push_back(c.title);
  std::string text;
  for (const int t : titles) text += (text.empty() ? "" : ", ") + std::to_string(t);
  if (text.empty()) return text;
  return (titles.size() == 1 ? "title " : "titles ") + text;
}

// The chapters that begin in the VOB.
TitleSetChapters ChaptersOfVob(const TitleSetChapters& chapters, const VobFacts& vob) {
  TitleSetChapters of{chapters.titles, {}};
  for (const ChapterStart& c : chapters.starts)
    if (c.sector >= vob.first.sector && c.sector <= vob.lastSector) of.starts.push_back(c);
  return of;
}

}  // namespace

void CDiscChecker::CheckNavigation(const TitleSetModel& model, const std::string& first,
                                   CVobChecker& vob, const std::vector<uint8_t>* ifo) {
  // C_ELTM and C_PBTM count frames of the title set's television system (their
  // frame-rate flag has only 25 and 30 fps), whatever rate the pictures are
  // coded at: a 23.976 title in a 525-line set counts 29.97 Hz frames.
  const uint32_t timeCodeFrame = model.videoSystem == 1 ? 3600 : 3003;
  CNavigationChecker(report_, model, vob.vobus(), timeCodeFrame).Run();
  const TitleSetChapters chapters =
      ifo ? ReadChapterStarts(*ifo, model.number, manager_) : TitleSetChapters{};
  const std::vector<ProgramChainAudio> chains =
      ifo ? ReadProgramChainAudio(*ifo) : std::vector<ProgramChainAudio>{};
  CAudioDeclarationChecker audio(report_, model, chains);
  const std::vector<VobFacts>& vobs = vob.vobs();
  for (const VobFacts& v : vobs) {
    if (ifo) audio.Check(v);
    // A stream of one VOB is reported as a title set's stream always was.
    std::string label, file = first;
    if (vobs.size() > 1) {
      const std::string titles = TitlesOfVob(chapters, v);
      label = "VOB " + std::to_string(v.vobId) + (titles.empty() ? "" : " (" + titles + ")");
      if (!v.first.part.empty()) file = v.first.part;
    }
    ReportFacts(file, v, label);
    if (ifo && !plotPath.empty())
      plots_.push_back(MakeTitlePlot(model.number, file, v.timeline, vob.vobus(),
                                     ChaptersOfVob(chapters, v), label));
  }
}

void CDiscChecker::ReportFacts(const std::string& file, const VobFacts& vob,
                               const std::string& label) {
  const std::string lead = label.empty() ? std::string() : label + ": ";
  for (const BufferFacts& b : vob.buffers) {
    if (b.accessUnits == 0) continue;
    char text[256];
    std::snprintf(text, sizeof text,
                  "P-STD %s buffer (the %s decoder's buffer): peak %llu of %llu bytes (%.0f%%) at "
                  "%.3f s; least margin before a decode time %.1f ms; ",
                  b.name.c_str(), b.name.c_str(), static_cast<unsigned long long>(b.peak),
                  static_cast<unsigned long long>(b.size),
                  100.0 * static_cast<double>(b.peak) / static_cast<double>(b.size),
                  static_cast<double>(b.peakTime - b.firstTime) / ps::kSystemClockFrequency,
                  static_cast<double>(b.worstSlack) / 27000.0);
    report_.Info(file, "P-STD " + b.name + " buffer", std::to_string(b.peak),
                 lead + text + Counted(b.underflows, "underflow", "underflows") + ", " +
                     Counted(b.overflows, "overflow", "overflows"));
  }
  if (vob.videoFrom < vob.videoTo) {
    std::string text = lead + "video presented from " + Ticks(static_cast<int64_t>(vob.videoFrom)) +
                       " to " + Ticks(static_cast<int64_t>(vob.videoTo));
    for (const AudioStreamFacts& a : vob.audio)
      if (a.presented)
        text += "; " + a.name + " from " + Ticks(static_cast<int64_t>(a.presentedFrom)) + " to " +
                Ticks(static_cast<int64_t>(a.presentedTo));
    report_.Info(file, "presentation times", std::to_string(vob.videoFrom), text);
  }
  ReportRates(file, vob.timeline, lead);
}

void CDiscChecker::ReportRates(const std::string& file, const TitleTimeline& t,
                               const std::string& lead) {
  auto summary = [&](const std::vector<uint64_t>& perSecond, const char* what,
                     const char* meaning) {
    if (perSecond.empty()) return;
    uint64_t peak = 0, sum = 0;
    size_t at = 0;
    for (size_t i = 0; i < perSecond.size(); ++i) {
      sum += perSecond[i];
      if (perSecond[i] > peak) {
        peak = perSecond[i];
        at = i;
      }
    }
    char text[200];
    std::snprintf(text, sizeof text, "%s (%s): peak %.3f Mbit/s (second %zu), mean %.3f Mbit/s",
                  what, meaning, static_cast<double>(peak) * 8 / 1e6, at,
                  static_cast<double>(sum) * 8 / 1e6 / static_cast<double>(perSecond.size()));
    report_.Info(file, what, std::to_string(peak * 8), lead + text);
  };
  summary(t.muxBytesPerSecond, "mux rate", "the rate the title's data is read at");
  summary(t.videoBytesPerSecond, "video rate", "the rate of its video");
}

}  // namespace plovdek
