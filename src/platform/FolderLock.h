// One build at a time in an output folder: an advisory lock (flock) held on
// the folder itself for as long as the object lives. Nothing is written to
// the folder for it, so nothing is left behind, and the lock goes with the
// process however it ends.
#pragma once

#include <string>

namespace plovdek {

class CFolderLock {
 public:
  CFolderLock() = default;
  ~CFolderLock() { Unlock(); }
  CFolderLock(const CFolderLock&) = delete;
  CFolderLock& operator=(const CFolderLock&) = delete;

  // Takes the lock without waiting; false when another holder has it. A
  // folder that cannot be opened raises CFileException.
  bool Lock(const std::string& folder);
  void Unlock();

 private:
  int fd_ = -1;
};

}  // namespace plovdek
