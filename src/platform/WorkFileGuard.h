// Removes what a build wrote when it does not finish. The guard notes, for
// each name it watches, what was there when it began to watch; on removal it
// takes away every watched name that now holds a file created or replaced
// since (a file that was there before and was left alone stays), and every
// watched folder that it saw made and that is empty again.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace plovdek {

class WorkFileGuard {
 public:
  WorkFileGuard() = default;
  // Watches one work file, removed at the latest when the guard goes.
  explicit WorkFileGuard(std::string path) { Watch(std::move(path)); }
  ~WorkFileGuard() { RemoveAll(); }
  WorkFileGuard(const WorkFileGuard&) = delete;
  WorkFileGuard& operator=(const WorkFileGuard&) = delete;

  void Watch(std::string path);
  // A folder that the build may make; removed again only when it is empty.
  void WatchFolder(std::string path);
  // The build finished: what it wrote stays.
  void Release();
  // Removes every watched file now, raising CFileException when one cannot
  // go; the guard is released afterwards.
  void RemoveNow();
  // Removes what was written since the watch began, without raising (the
  // first failure is the one to report).
  void RemoveAll() noexcept;

 private:
  struct Identity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    long long changedSeconds = 0;
    long changedNanoseconds = 0;
    bool operator==(const Identity&) const = default;
  };
  static Identity IdentityOf(const std::string& path);

  struct Watched {
    std::string path;
    Identity before;
  };
  std::vector<Watched> files_;
  std::vector<std::string> folders_;  // made after the watch began, in the order seen
};

}  // namespace plovdek
