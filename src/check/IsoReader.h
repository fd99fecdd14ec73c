// Reads and checks the ISO 9660 file system of a disc image (ECMA-119): the
// volume descriptor set from sector 16, the both-byte-order fields of the
// primary volume descriptor, the directory tree from the root record, both
// path tables against that tree, and every extent against the volume space.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "check/ImageReport.h"
#include "check/ImageSectors.h"
#include "check/ImageTree.h"
#include "platform/ByteWriter.h"

namespace plovdek {

class CIsoReader {
 public:
  CIsoReader(CImageSectors& sectors, CImageReport& report) : sectors_(sectors), report_(report) {}

  // False when the image holds no readable ISO 9660 volume.
  bool Read();

  uint32_t volumeSpaceSize = 0;
  std::vector<ImageTreeFile> files;  // of VIDEO_TS and AUDIO_TS, as recorded

 private:
  struct Directory {
    std::string identifier;  // as recorded; "\0" for the root
    uint32_t extent = 0;
    uint32_t size = 0;
    size_t parent = 0;  // index in directories_ (the root is its own parent)
    int depth = 0;
  };
  struct Record {
    uint32_t extent = 0;
    uint32_t size = 0;
    uint8_t flags = 0;
    std::string identifier;
  };

  bool FindPrimaryDescriptor();
  bool CheckPrimaryDescriptor();
  // Reads a both-byte-order field and reports when its halves disagree.
  uint32_t Both32(const ByteReader& r, size_t at, uint64_t sector, const char* structure,
                  const char* field);
  uint16_t Both16(const ByteReader& r, size_t at, uint64_t sector, const char* structure,
                  const char* field);
  bool ReadRecord(const ByteReader& r, size_t at, uint64_t sector, Record& out);
  void CheckExtent(const Record& record, uint64_t sector);
  void ReadDirectory(size_t index);
  void TakeRecord(size_t index, size_t ordinal, const Record& record, uint64_t sector);
  void AddFile(const Directory& parent, const Record& record, uint64_t sector);
  void CheckPathTable(bool typeM, uint32_t location, uint32_t size);

  CImageSectors& sectors_;
  CImageReport& report_;
  std::array<uint8_t, kImageSectorSize> pvd_{};
  uint32_t pvdSector_ = 0;
  std::vector<Directory> directories_;  // in path table order
};

}  // namespace plovdek
