// How the readers of a disc image word their findings: each names the file
// (the image, or a file of the disc), the sector, the field by its standard
// name, and what was found against what was expected.
#pragma once

#include <cstdint>
#include <string>

#include "check/CheckFindings.h"

namespace plovdek {

class CImageReport {
 public:
  CImageReport(CCheckFindings* findings, std::string imageName)
      : findings_(findings), imageName_(std::move(imageName)) {}

  const std::string& imageName() const { return imageName_; }
  int errors() const { return errors_; }

  // A finding about the volume's structures (file = the image).
  void Error(uint64_t sector, std::string field, std::string found, std::string expected = {}) {
    Add(CheckSeverity::kError, imageName_, sector, std::move(field), std::move(found),
        std::move(expected));
  }
  void Warning(uint64_t sector, std::string field, std::string found, std::string expected = {}) {
    Add(CheckSeverity::kWarning, imageName_, sector, std::move(field), std::move(found),
        std::move(expected));
  }
  // A finding about one file of the disc, e.g. "VIDEO_TS/VTS_01_1.VOB".
  void Add(CheckSeverity severity, std::string file, uint64_t sector, std::string field,
           std::string found, std::string expected = {}) {
    if (severity == CheckSeverity::kError) ++errors_;
    if (!findings_) return;
    CheckFinding f;
    f.severity = severity;
    f.file = std::move(file);
    f.place = CheckPlace::kSector;
    f.offset = sector;
    f.field = std::move(field);
    f.found = std::move(found);
    f.expected = std::move(expected);
    findings_->Add(std::move(f));
  }

 private:
  CCheckFindings* findings_;
  std::string imageName_;
  int errors_ = 0;
};

}  // namespace plovdek
