// The verifier's stream checks run on a title VOB a test made: the buffer
// models of every stream, the frames and the navigation packs, as the check
// of a built disc sees them.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "check/CheckReporter.h"
#include "check/VobChecker.h"
#include "support/VobFeed.h"
#include "video/TitleVobTestSupport.h"

namespace plovdek::test {

// Every finding on the title VOB of an NTSC 720 x 480 title set whose audio
// streams have these codings.
inline std::vector<CheckFinding> CheckTitleVob(const Bytes& vob,
                                               const std::vector<AudioCoding>& audio) {
  TitleSetModel model;
  model.number = 1;
  model.ifoName = "VTS_01_0.IFO";
  model.readable = true;
  model.audio = audio;
  CCheckFindings findings;
  {
    CCheckReporter reporter(findings, false);
    CVobChecker checker(reporter, model, {});
    FeedVob(vob, checker);
  }
  return findings.All();
}

// The findings one a line, for a failure message.
inline std::string Listing(const std::vector<CheckFinding>& findings) {
  std::string s;
  for (const CheckFinding& f : findings)
    s += f.field + ": " + f.found + " / " + f.expected + " (sector " + std::to_string(f.offset) +
         ")\n";
  return s;
}

}  // namespace plovdek::test
