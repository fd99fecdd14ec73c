#include "controller/BuildCheck.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <vector>

#include "check/CheckReporter.h"
#include "check/DiscChecker.h"
#include "check/WrittenTitle.h"
#include "fileset/FileSetNames.h"
#include "fileset/IfoAttributes.h"
#include "fileset/IfoBuilder.h"
#include "platform/File.h"
#include "video/VideoAnalyzer.h"
#include "video/VideoMuxer.h"

namespace plovdek {

namespace {

// Where the split cuts a title VOB (CIfoBuilder::SplitTitleVob).
constexpr TitleCuts kSplitCuts{
    CIfoBuilder::kPartSectors,
    uint64_t{CIfoBuilder::kPartSectors} + CIfoBuilder::kBoundarySearchSectors,
    CIfoBuilder::kMaxParts};

// VTS_nn_k.VOB: part k of the title VOB of title set nn.
std::string TitleVobPart(unsigned titleSet, unsigned k) {
  char name[16];
  std::snprintf(name, sizeof name, "VTS_%02u_%u.VOB", titleSet % 100, k % 10);
  return name;
}

// The sizes of a title set's VOB parts in folder, as the split left them.
std::vector<uint64_t> PartSizes(const std::string& folder, unsigned titleSet) {
  std::vector<uint64_t> sizes;
  for (unsigned k = 1; k <= CIfoBuilder::kMaxParts; ++k) {
    FileStatus status;
    if (!GetFileStatus(folder + names::kVideoFolder + "/" + TitleVobPart(titleSet, k), &status) ||
        !status.isRegular)
      break;
    sizes.push_back(status.size);
  }
  return sizes;
}

CheckFinding StoppedFinding(std::string field, std::string text) {
  CheckFinding f;
  f.field = std::move(field);
  f.text = std::move(text);
  return f;
}

// "The DVD files were built, but the disc breaks 2 rules (...): A; B."
std::string BrokenRules(int errors, const std::vector<std::string>& first, bool image) {
  std::string text =
      image ? "The DVD files and the disc image were built" : "The DVD files were built";
  text += ", but the disc breaks " + std::to_string(errors) + (errors == 1 ? " rule" : " rules") +
          " (what was written is kept)";
  for (size_t k = 0; k < first.size(); ++k) text += (k == 0 ? ": " : "; ") + first[k];
  const int more = errors - static_cast<int>(first.size());
  if (more > 0 && !first.empty()) text += "; and " + std::to_string(more) + " more";
  return text + ".";
}

}  // namespace

BuildCheck::BuildCheck() = default;
BuildCheck::~BuildCheck() = default;

void BuildCheck::WatchTitle(CVideoMuxer& muxer, const VideoStreamInfo& video, unsigned titleSet) {
  if (!enabled) return;
  if (titleSets_.empty() || titleSets_.back()->titleSet() != static_cast<int>(titleSet)) {
    if (!titleSets_.empty()) titleSets_.back()->EndOfStream();
    const VideoAttribute attribute = EncodeVideoAttribute(
        video.horizontalSize, video.verticalSize, video.frameRateCode, video.aspectRatioCode);
    titleSets_.push_back(
        std::make_unique<CWrittenTitle>(static_cast<int>(titleSet), attribute, kSplitCuts));
  }
  CWrittenTitle* title = titleSets_.back().get();
  muxer.packObserver = [before = std::move(muxer.packObserver),
                        title](std::span<const uint8_t, ps::kPackSize> pack) {
    if (before) before(pack);
    title->Add(pack);
  };
  muxer.completedPackObserver = [title](uint32_t lbn, std::span<const uint8_t, ps::kPackSize> p) {
    title->Complete(lbn, p);
  };
}

int BuildCheck::Run(const CHost& host, const std::string& folder, const std::string& image) {
  for (const auto& title : titleSets_) {
    title->EndOfStream();
    title->SetPartSizes(PartSizes(folder, static_cast<unsigned>(title->titleSet())));
  }
  std::vector<std::string> first;
  CCheckFindings findings([&](const CheckFinding& f) {
    const std::string sentence = FindingSentence(f);
    if (f.severity == CheckSeverity::kError && first.size() < kFindingsShown)
      first.push_back(sentence);
    if (onFinding) onFinding(f, sentence);
  });
  CDiscChecker checker(findings);
  for (const auto& title : titleSets_) checker.written.push_back(title.get());
  outcome.readable = CheckDisc(checker, findings, image.empty() ? folder : image);
  outcome.ran = true;
  outcome.errors = findings.Count(CheckSeverity::kError);
  outcome.warnings = findings.Count(CheckSeverity::kWarning);
  outcome.infos = findings.Count(CheckSeverity::kInfo);
  outcome.titleTaken =
      !titleSets_.empty() && std::all_of(titleSets_.begin(), titleSets_.end(),
                                         [](const auto& title) { return title->replayed(); });
  outcome.titleNotTaken = checker.writtenNotTaken;
  if (outcome.errors == 0 && outcome.readable) return PLOVDEK_STATUS_BUILT;
  host.Show(PLOVDEK_MESSAGE_LITERAL, BrokenRules(outcome.errors, first, !image.empty()), {},
            kStyleStop);
  return PLOVDEK_STATUS_CHECK_ERRORS;
}

bool CheckDisc(CDiscChecker& checker, CCheckFindings& findings, const std::string& path) {
  try {
    return checker.Check(path);
  } catch (const CFileException& e) {
    CheckFinding f = StoppedFinding("file", std::string("cannot be read: ") + e.what());
    f.file = e.path();
    f.found = e.reason();
    findings.Add(f);
  } catch (const std::bad_alloc&) {
    findings.Add(StoppedFinding("memory", "The check stopped: out of memory."));
  } catch (const std::exception& e) {
    findings.Add(StoppedFinding("check", std::string("The check stopped: ") + e.what()));
  }
  return false;
}

}  // namespace plovdek
