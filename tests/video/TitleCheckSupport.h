// The verifier's stream checks run on a title VOB a test made: the buffer
// models of every stream, the frames and the navigation packs, as the check
// of a built disc sees them.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "check/CheckReporter.h"
#include "check/PackPrefixIndex.h"
#include "check/VobChecker.h"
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
    CPackPrefixIndex index;
    index.Index(vob);
    const CheckDiscFile part{"VIDEO_TS/VTS_01_1.VOB", "", 0, vob.size(), 0};
    for (size_t k = 0; k < index.packs(); ++k) {
      TitlePack pack;
      pack.bytes = std::span<const uint8_t>(vob).subspan(k * vob::kPackSize, vob::kPackSize);
      pack.sector = pack.sectorInPart = k;
      pack.part = &part;
      pack.prefixes = index.Pack(k);
      pack.tailZeros = index.TailZeros(k);
      checker.Add(pack);
    }
    checker.End();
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
