// What the fuzz targets share: the input as a file the analyzers can open by
// name (an in-memory file, rewritten for each input), and a host that says
// nothing and answers Yes.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/Host.h"

namespace plovdek::fuzz {

class InputFile {
 public:
  explicit InputFile(const char* name) : fd_(::memfd_create(name, 0)) {}
  ~InputFile() { ::close(fd_); }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Replaces the file's contents; returns the name it opens under.
  std::string Hold(std::string_view prefix, const uint8_t* data, size_t size) {
    if (::ftruncate(fd_, 0) != 0) return {};
    WriteAt(0, prefix.data(), prefix.size());
    WriteAt(prefix.size(), data, size);
    return "/proc/self/fd/" + std::to_string(fd_);
  }

 private:
  void WriteAt(size_t at, const void* bytes, size_t count) {
    const auto* p = static_cast<const char*>(bytes);
    while (count > 0) {
      const ssize_t n = ::pwrite(fd_, p, count, static_cast<off_t>(at));
      if (n <= 0) return;
      p += n;
      at += static_cast<size_t>(n);
      count -= static_cast<size_t>(n);
    }
  }
  int fd_;
};

// A fresh folder for what a target writes, below $TMPDIR (which
// scripts/fuzz.sh points into its own temporary folder), ending with '/'.
inline std::string WorkFolder() {
  const char* base = std::getenv("TMPDIR");
  std::string name = std::string(base && *base ? base : "/tmp") + "/plovdek-fuzz-XXXXXX";
  return std::string(::mkdtemp(name.data())) + "/";
}

inline int Quiet(void*, int, const char*, const char*, unsigned) {
  return kAnswerYes;
}

inline CHost QuietHost() {
  return CHost(Quiet, nullptr, nullptr, nullptr);
}

}  // namespace plovdek::fuzz
