// Reads and checks the UDF file tree of a disc image (ECMA-167 part 4, OSTA
// UDF 1.02): the file set descriptor, the root directory, VIDEO_TS and
// AUDIO_TS and the file entries of their files, every file identifier
// descriptor, and every allocation descriptor against the partition.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "check/ImageReport.h"
#include "check/ImageSectors.h"
#include "check/ImageTree.h"
#include "check/UdfVolumeReader.h"

namespace plovdek {

class CUdfTreeReader {
 public:
  CUdfTreeReader(CImageSectors& sectors, CImageReport& report, const UdfVolume& volume)
      : sectors_(sectors), report_(report), volume_(volume) {}

  // False when the root directory cannot be read.
  bool Read();

  std::vector<ImageTreeFile> files;  // of VIDEO_TS and AUDIO_TS, in directory order

 private:
  struct Extent {
    uint32_t block = 0;  // in the partition
    uint32_t length = 0;
    uint8_t type = 0;  // ECMA-167 4/14.14.1.1: 0 recorded and allocated
  };
  struct Entry {
    std::string file;  // the disc file it describes, for findings
    uint32_t block = 0;
    uint8_t fileType = 0;
    uint64_t informationLength = 0;
    std::vector<Extent> extents;
    std::vector<uint8_t> embedded;  // data recorded in the entry itself
    bool isEmbedded = false;
  };
  struct Identifier {
    std::string name;  // as recorded
    uint8_t characteristics = 0;
    uint32_t icbBlock = 0;
    uint64_t sector = 0;  // where its tag lies
  };

  uint64_t Sector(uint32_t block) const { return uint64_t{volume_.partitionStart} + block; }
  bool ReadFileSet(uint32_t& rootBlock);
  bool ReadEntry(uint32_t block, const std::string& file, Entry& out);
  bool ReadAllocation(const std::vector<uint8_t>& sector, size_t at, uint32_t length, uint8_t kind,
                      Entry& out);
  void CheckAllocation(const Entry& entry, uint64_t recordedBlocks);
  bool ReadDirectory(const Entry& dir, std::vector<Identifier>& out);
  bool ReadIdentifier(const std::vector<uint8_t>& data, size_t at, uint32_t block,
                      const std::string& file, Identifier& out, size_t& length);
  void ReadFolder(const Identifier& id, uint32_t parentBlock);
  void AddFile(const std::string& name, const Identifier& id);

  CImageSectors& sectors_;
  CImageReport& report_;
  const UdfVolume& volume_;
  std::set<uint32_t> visited_;  // file entries read, against loops
  uint32_t directories_ = 0;
  uint32_t plainFiles_ = 0;
  bool countsComplete_ = true;
};

}  // namespace plovdek
