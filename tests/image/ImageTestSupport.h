// Synthetic file sets and a reader for the images made from them.
#pragma once

#include <sys/stat.h>
#include <sys/time.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "image/ImageBuilder.h"
#include "platform/ByteWriter.h"
#include "support/TestSupport.h"

namespace plovdek::test {

struct FakeFile {
  std::string name;
  uint64_t size;
};

// Contents that differ from file to file and from sector to sector.
inline std::vector<uint8_t> FakeContents(const std::string& name, uint64_t size) {
  uint32_t seed = 2166136261u;
  for (char c : name) seed = (seed ^ static_cast<uint8_t>(c)) * 16777619u;
  std::vector<uint8_t> bytes(size);
  for (uint64_t i = 0; i < size; ++i)
    bytes[i] = static_cast<uint8_t>((seed >> (i % 24)) + i * 7 + i / 2048);
  return bytes;
}

// folder/VIDEO_TS with the files and an empty folder/AUDIO_TS.
inline void WriteFileSet(const std::string& folder, const std::vector<FakeFile>& files) {
  std::filesystem::create_directories(folder + "VIDEO_TS");
  std::filesystem::create_directories(folder + "AUDIO_TS");
  for (const FakeFile& f : files)
    WriteAll(folder + "VIDEO_TS/" + f.name, FakeContents(f.name, f.size));
}

// The names of one title set with `parts` VOB parts (no menu VOB), in data order.
inline std::vector<FakeFile> TitleSet(int number, int parts, uint64_t size) {
  char prefix[16];
  std::snprintf(prefix, sizeof prefix, "VTS_%02d_", number);
  std::vector<FakeFile> files{{std::string(prefix) + "0.IFO", size}};
  for (int p = 1; p <= parts; ++p)
    files.push_back({std::string(prefix) + std::to_string(p) + ".VOB", size});
  files.push_back({std::string(prefix) + "0.BUP", size});
  return files;
}

// n files (n >= 3): the manager's three and full title sets of 12 files.
inline std::vector<FakeFile> ManyFiles(size_t n, uint64_t size) {
  std::vector<FakeFile> files;
  for (const char* name : {"VIDEO_TS.IFO", "VIDEO_TS.VOB", "VIDEO_TS.BUP"})
    if (files.size() < n) files.push_back({name, size});
  for (int ts = 1; files.size() < n; ++ts) {
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "VTS_%02d_", ts);
    std::vector<std::string> names{"0.BUP", "0.IFO", "0.VOB"};
    for (int p = 1; p <= 9; ++p) names.push_back(std::to_string(p) + ".VOB");
    for (const std::string& name : names)
      if (files.size() < n) files.push_back({prefix + name, size});
  }
  return files;
}

// An image read back whole.
struct ImageBytes {
  std::vector<uint8_t> bytes;
  size_t Sectors() const { return bytes.size() / kImageSectorSize; }
  std::span<const uint8_t> Sector(size_t k) const {
    if ((k + 1) * kImageSectorSize > bytes.size())
      throw std::out_of_range("sector outside the image");
    return std::span<const uint8_t>(bytes).subspan(k * kImageSectorSize, kImageSectorSize);
  }
  ByteReader Reader(size_t k) const { return ByteReader(Sector(k)); }
};

// Builds the image of folder and reads it back.
inline ImageBytes MakeImage(const std::string& folder, const std::string& imagePath,
                            const std::string& label, const CHost* host = nullptr) {
  CImageBuilder builder;
  builder.host = host;
  builder.progressWindow = host;
  builder.BuildImage(folder, imagePath, label);
  return ImageBytes{ReadAll(imagePath)};
}

}  // namespace plovdek::test
