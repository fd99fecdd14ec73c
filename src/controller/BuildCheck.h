// The check of a disc as it is built. Each title set's title VOB goes
// through the verifier as the multiplexer writes it (a CWrittenTitle per
// title set, on a thread of its own), title after title, each title's
// navigation packs again as the finishing pass completes them; once the
// build is done, the disc (the image when one was made, else the folder) is
// read back through the disc check, which takes each title set's findings
// from what was read as it was written instead of reading its VOB parts
// again. The title sets are written one after the other, and each one's
// ring and thread are given back before the next begins.
// What it finds is what PlovdekCheck finds on the same disc. A disc that
// breaks rules is kept, and the build says so with the first findings.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "check/CheckFindings.h"
#include "platform/Host.h"

namespace plovdek {

class CDiscChecker;
class CVideoMuxer;
class CWrittenTitle;
struct VideoStreamInfo;

class BuildCheck {
 public:
  // Findings named in the message of a disc that breaks rules.
  static constexpr size_t kFindingsShown = 3;

  BuildCheck();
  ~BuildCheck();
  BuildCheck(const BuildCheck&) = delete;
  BuildCheck& operator=(const BuildCheck&) = delete;

  // Set by the caller: whether the build checks its disc, and where each
  // finding goes with its sentence (may be empty).
  bool enabled = false;
  std::function<void(const CheckFinding&, const std::string& sentence)> onFinding;

  struct Outcome {
    bool ran = false;
    int errors = 0;
    int warnings = 0;
    int infos = 0;
    bool readable = false;
    // Whether every title set's findings were taken as it was written; why
    // not when they were not (those VOB parts were read instead).
    bool titleTaken = false;
    std::string titleNotTaken;
  };
  Outcome outcome;

  // When enabled, gives the verifier every pack the muxer writes (after the
  // muxer's own observer) and every navigation pack its finishing pass
  // completes; the video's attributes are those the information files get.
  // Called for each title in the order they are written: the titles of a
  // title set one after the other into its VOB, the sets one after the
  // other. A title of another set than the one before ends that set's stream.
  void WatchTitle(CVideoMuxer& muxer, const VideoStreamInfo& video, unsigned titleSet = 1);
  // Reads the disc back: the image when image is not empty, else the file
  // set in folder (the parent of VIDEO_TS, ending in '/'). A disc that breaks
  // rules is told to the host; returns the build's status.
  int Run(const CHost& host, const std::string& folder, const std::string& image);

 private:
  std::vector<std::unique_ptr<CWrittenTitle>> titleSets_;  // in the order written
};

// Reads the disc at path through checker; a failure that stops the check is
// added to findings as an error. Returns whether the disc could be read.
bool CheckDisc(CDiscChecker& checker, CCheckFindings& findings, const std::string& path);

}  // namespace plovdek
