// The verifier's reader of a DVD-Video disc image.
//
// Checks the ISO 9660 bridge (ECMA-119): the volume descriptor set from
// sector 16, the both-byte-order fields, the volume space size against the
// image, the root record, the directory records and both path tables
// against the tree, every extent inside the volume. Checks the UDF 1.02
// volume (ECMA-167, OSTA UDF 1.02): the recognition sequence, the anchors at
// sector 256 and at the end, the main and reserve descriptor sequences, the
// integrity descriptor, the file set, the root, VIDEO_TS and AUDIO_TS with
// their file entries and file identifiers; every descriptor tag's checksum,
// CRC and location, and every allocation descriptor against the partition.
// Then both trees against each other (the same start sector and size for
// each file) and the DVD-Video rules: VIDEO_TS.IFO first, the files of
// VIDEO_TS in their sector order, each contiguous and under 2^30 bytes.
//
// Every length and offset read from the image is bounded by the image, so
// images of any tool, damaged ones included, are read without a fault.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "check/CheckFindings.h"
#include "check/ImageTree.h"

namespace plovdek {

class CImageSectors;
class CImageReport;

class CImageChecker {
 public:
  CCheckFindings* findings = nullptr;
  // Every file of VIDEO_TS and AUDIO_TS as the UDF tree names them (the
  // ISO 9660 tree's when the UDF one cannot be read), in directory order.
  std::vector<CheckDiscFile> files;

  // Reads and checks the image file; false only when it cannot be read as a
  // disc at all (it does not open, or holds neither file system).
  bool CheckImage(const std::string& imagePath);
  // The same over an image in memory, named `imageName` in the findings.
  bool CheckImageBytes(std::span<const uint8_t> bytes, const std::string& imageName);

 private:
  bool Check(CImageSectors& sectors, CImageReport& report, const std::string& hostPath);
  void CompareTrees(CImageReport& report, const std::vector<ImageTreeFile>& udf,
                    const std::vector<ImageTreeFile>& iso);
  void CheckFiles(CImageReport& report, const std::vector<ImageTreeFile>& tree,
                  uint32_t imageSectors);
  void CheckVideoOrder(CImageReport& report, const std::vector<ImageTreeFile>& tree);
};

}  // namespace plovdek
