#include "check/ImageChecker.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <stdexcept>

#include "check/ImageReport.h"
#include "check/ImageSectors.h"
#include "check/IsoReader.h"
#include "check/UdfTreeReader.h"
#include "check/UdfVolumeReader.h"

namespace plovdek {

namespace {

// A file of a DVD-Video disc may not reach 2^30 bytes (one VOB part is at
// most 1 GiB), the limit of a UDF short_ad's extent length as well.
constexpr uint64_t kMaxFileSize = uint64_t{1} << 30;
constexpr uint32_t kMinImageSectors = 18;   // the system area and one descriptor
constexpr size_t kTitleSetNameLength = 12;  // "VTS_01_1.VOB"

std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The place of a file of VIDEO_TS in the DVD-Video data order: VIDEO_TS.IFO,
// VIDEO_TS.VOB, VIDEO_TS.BUP, then per title set VTS_nn_0.IFO, VTS_nn_0.VOB,
// VTS_nn_1.VOB to VTS_nn_9.VOB, VTS_nn_0.BUP; -1 for any other name.
int DataRank(const std::string& name) {
  if (name == "VIDEO_TS.IFO") return 0;
  if (name == "VIDEO_TS.VOB") return 1;
  if (name == "VIDEO_TS.BUP") return 2;
  unsigned title = 0, part = 0;
  char ext[4] = {};
  int used = 0;
  if (name.size() != kTitleSetNameLength ||
      std::sscanf(name.c_str(), "VTS_%2u_%1u.%3[A-Z]%n", &title, &part, ext, &used) != 3 ||
      used != static_cast<int>(kTitleSetNameLength) || title < 1 || title > 99)
    return -1;
  const int base = static_cast<int>(title) * 16;
  const std::string e(ext);
  if (e == "IFO" && part == 0) return base;
  if (e == "VOB") return base + 1 + static_cast<int>(part);
  if (e == "BUP" && part == 0) return base + 11;
  return -1;
}

}  // namespace

bool CImageChecker::CheckImage(const std::string& imagePath) {
  files.clear();
  CImageReport report(findings, BaseName(imagePath));
  try {
    CImageSectors sectors(imagePath);
    return Check(sectors, report, imagePath);
  } catch (const CFileException& e) {
    report.Error(0, "image", e.what(), "a readable image file");
    return false;
  }
}

bool CImageChecker::CheckImageBytes(std::span<const uint8_t> bytes, const std::string& imageName) {
  files.clear();
  CImageReport report(findings, imageName);
  CImageSectors sectors(bytes);
  return Check(sectors, report, imageName);
}

bool CImageChecker::Check(CImageSectors& sectors, CImageReport& report,
                          const std::string& hostPath) {
  if (sectors.ByteLength() % kImageSectorSize != 0)
    report.Warning(sectors.Count(), "image length", std::to_string(sectors.ByteLength()) + " bytes",
                   "whole sectors of 2048 bytes");
  if (sectors.Count() < kMinImageSectors) {
    report.Error(0, "image length", std::to_string(sectors.Count()) + " sectors",
                 "a disc image of at least " + std::to_string(kMinImageSectors) + " sectors");
    return false;
  }
  CIsoReader iso(sectors, report);
  CUdfVolumeReader udfVolume(sectors, report);
  const bool haveIso = iso.Read();
  bool haveUdf = udfVolume.Read();
  CUdfTreeReader udf(sectors, report, udfVolume.volume);
  haveUdf = haveUdf && udf.Read();
  if (!haveIso && !haveUdf) return false;
  if (haveIso && haveUdf) CompareTrees(report, udf.files, iso.files);
  // A UDF tree without files of its own gives way to the ISO 9660 one.
  const bool useUdf = haveUdf && (!udf.files.empty() || !haveIso);
  const std::vector<ImageTreeFile>& tree = useUdf ? udf.files : iso.files;
  CheckFiles(report, tree, sectors.Count());
  CheckVideoOrder(report, tree);
  for (const ImageTreeFile& f : tree)
    files.push_back({f.name, hostPath, uint64_t{f.sector} * kImageSectorSize, f.size, f.sector});
  return true;
}

void CImageChecker::CompareTrees(CImageReport& report, const std::vector<ImageTreeFile>& udf,
                                 const std::vector<ImageTreeFile>& iso) {
  std::map<std::string, const ImageTreeFile*> isoByName;
  for (const ImageTreeFile& f : iso) isoByName.emplace(f.name, &f);
  for (const ImageTreeFile& u : udf) {
    auto it = isoByName.find(u.name);
    if (it == isoByName.end()) {
      report.Add(CheckSeverity::kError, u.name, u.entrySector, "ISO 9660 Directory Record",
                 "missing", "a record beside the UDF file identifier");
      continue;
    }
    const ImageTreeFile& i = *it->second;
    isoByName.erase(it);
    if (i.size != u.size)
      report.Add(CheckSeverity::kError, u.name, i.entrySector,
                 "ISO 9660 Directory Record Data Length", std::to_string(i.size),
                 std::to_string(u.size) + " as the UDF Information Length");
    if (u.size > 0 && i.sector != u.sector)
      report.Add(CheckSeverity::kError, u.name, i.entrySector,
                 "ISO 9660 Directory Record Location of Extent", std::to_string(i.sector),
                 std::to_string(u.sector) + " as the UDF extent");
  }
  for (const auto& [name, i] : isoByName)
    report.Add(CheckSeverity::kError, name, i->entrySector, "UDF File Identifier", "missing",
               "a file identifier beside the ISO 9660 record");
}

void CImageChecker::CheckFiles(CImageReport& report, const std::vector<ImageTreeFile>& tree,
                               uint32_t imageSectors) {
  for (const ImageTreeFile& f : tree) {
    if (f.size >= kMaxFileSize)
      report.Add(CheckSeverity::kError, f.name, f.entrySector, "Information Length",
                 std::to_string(f.size) + " bytes", "less than 2^30 bytes");
    if (!f.contiguous)
      report.Add(CheckSeverity::kError, f.name, f.entrySector, "Allocation Descriptors",
                 "a file in several runs of sectors", "one contiguous extent");
    if (f.size > 0 && f.sector + SectorsFor(f.size) > imageSectors)
      report.Add(CheckSeverity::kError, f.name, f.sector, "extent",
                 "sectors " + std::to_string(f.sector) + " to " +
                     std::to_string(f.sector + SectorsFor(f.size) - 1),
                 "inside the image of " + std::to_string(imageSectors) + " sectors");
  }
}

void CImageChecker::CheckVideoOrder(CImageReport& report, const std::vector<ImageTreeFile>& tree) {
  const std::string folder = "VIDEO_TS/";
  std::vector<const ImageTreeFile*> video;
  bool haveIfo = false;
  for (const ImageTreeFile& f : tree) {
    if (f.name.compare(0, folder.size(), folder) != 0) continue;
    const std::string name = f.name.substr(folder.size());
    haveIfo = haveIfo || name == "VIDEO_TS.IFO";
    if (DataRank(name) < 0)
      report.Add(CheckSeverity::kWarning, f.name, f.entrySector, "file name", name,
                 "a DVD-Video file name");
    else if (f.size > 0)
      video.push_back(&f);
  }
  if (!haveIfo) {
    report.Add(CheckSeverity::kError, folder + "VIDEO_TS.IFO", 0, "File Identifier", "missing",
               "the video manager's information file");
    return;
  }
  std::stable_sort(video.begin(), video.end(),
                   [](auto* a, auto* b) { return a->sector < b->sector; });
  if (!video.empty() && video.front()->name != folder + "VIDEO_TS.IFO")
    report.Add(CheckSeverity::kError, video.front()->name, video.front()->sector, "file order",
               video.front()->name.substr(folder.size()) + " first",
               "VIDEO_TS.IFO first in VIDEO_TS");
  for (size_t i = 1; i < video.size(); ++i) {
    const ImageTreeFile& a = *video[i - 1];
    const ImageTreeFile& b = *video[i];
    if (DataRank(a.name.substr(folder.size())) > DataRank(b.name.substr(folder.size())))
      report.Add(CheckSeverity::kError, b.name, b.sector, "file order",
                 "after " + a.name.substr(folder.size()),
                 "before it (IFO, menu VOB, title VOBs, BUP per title set)");
    if (a.sector + SectorsFor(a.size) > b.sector)
      report.Add(CheckSeverity::kError, b.name, b.sector, "extent",
                 "overlaps " + a.name.substr(folder.size()), "files in separate sectors");
  }
}

}  // namespace plovdek
