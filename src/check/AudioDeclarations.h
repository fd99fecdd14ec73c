// The audio streams of each VOB of a title set against what its
// information file declares: VTS_AST_ATRT gives each audio stream number its
// coding, and PGC_AST_CTL of every program chain that plays the VOB the
// stream it stands for there (AC-3 sub-stream 0x80 + n, MPEG audio stream
// 0xC0 + n, linear PCM sub-stream 0xA0 + n, DTS sub-stream 0x88 + n). A
// stream the packs carry that no stream number stands for, and a stream
// number whose stream no pack of the VOB carries, are errors; so are audio
// streams whose rates together exceed the 10.08 Mbit/s a disc is read at,
// and a second of the VOB's clock that delivers more stream data than that.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "check/CheckModel.h"
#include "check/CheckReporter.h"
#include "check/VobFacts.h"

namespace plovdek {

// What one program chain of VTS_PGCIT says of its audio.
struct ProgramChainAudio {
  uint16_t pgc = 0;                   // from 1
  std::array<uint16_t, 8> control{};  // PGC_AST_CTL
  uint64_t controlOffset = 0;         // of its first entry, in the file
  std::vector<uint16_t> vobIds;       // of its cells (C_POSIT)
};

// Reads every program chain of VTS_PGCIT; what cannot be read is left out
// (the information file checks report it).
std::vector<ProgramChainAudio> ReadProgramChainAudio(std::span<const uint8_t> ifo);

// The stream key of an audio stream of coding `coding` and number n: its
// sub-stream id or stream id; -1 for a coding DVD-Video packs do not name.
int AudioStreamKey(AudioCoding coding, unsigned n);

class CAudioDeclarationChecker {
 public:
  CAudioDeclarationChecker(CCheckReporter& reporter, const TitleSetModel& model,
                           std::span<const ProgramChainAudio> chains)
      : report_(reporter), model_(model), chains_(chains) {}

  void Check(const VobFacts& vob);

 private:
  struct Declared {
    int key = 0;
    size_t stream = 0;  // its number in VTS_AST_ATRT
    uint16_t pgc = 0;   // the first program chain that names it
  };
  // The streams the program chains that play the VOB stand for; false when
  // no program chain plays it.
  bool DeclaredFor(uint16_t vobId, std::vector<Declared>& declared) const;
  void CheckRates(const VobFacts& vob);

  CCheckReporter& report_;
  const TitleSetModel& model_;
  std::span<const ProgramChainAudio> chains_;
};

}  // namespace plovdek
