// The sectors of a disc image under check, read from a file or from bytes
// in memory. Every read is bounded by the image: a sector outside it reads
// as absent, never as a fault.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "image/ImageSector.h"
#include "platform/File.h"

namespace plovdek {

class CImageSectors {
 public:
  // Over bytes that outlive the object.
  explicit CImageSectors(std::span<const uint8_t> bytes);
  // Over a file; raises CFileException when it cannot be opened.
  explicit CImageSectors(const std::string& path);

  uint64_t ByteLength() const { return length_; }
  // Whole sectors in the image.
  uint32_t Count() const { return count_; }

  // Reads sector k into out; false (out zeroed) when k is outside the image.
  bool Read(uint64_t k, std::span<uint8_t, kImageSectorSize> out);
  // Reads `bytes` bytes from the start of sector k; false when any of them
  // lies outside the image (out then holds what could be read).
  bool ReadBytes(uint64_t k, uint64_t bytes, std::vector<uint8_t>& out);

 private:
  std::span<const uint8_t> memory_;
  std::unique_ptr<CFile> file_;
  uint64_t length_ = 0;
  uint32_t count_ = 0;
};

}  // namespace plovdek
