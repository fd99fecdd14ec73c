// The subpicture streams a title set's information file declares: the
// count and the attribute of each in VTSI_MAT (NR_OF_VTS_SUBP_STREAMS,
// VTS_SUBP_ATTR) against the PGC_SPST_CTL entries of its program chains.
// A program chain that makes a stream available past the declared count,
// more streams than a title set holds, and a stream of a coding other than
// the run-length one are errors.
//
// The sub-streams a VOB's packs carry (private stream 1, 0x20 + n) are held
// to DeclaredSubpictureKeys by the stream checks once the multiplexer writes
// subpicture packs; until then a declared stream has no packs to meet.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "check/CheckReporter.h"

namespace plovdek {

// What one program chain of VTS_PGCIT says of its subpictures.
struct ProgramChainSubpictures {
  uint16_t pgc = 0;                                  // from 1
  std::array<std::array<uint8_t, 4>, 32> control{};  // PGC_SPST_CTL
  uint64_t controlOffset = 0;                        // of its first entry, in the file
};

struct SubpictureDeclarations {
  uint16_t count = 0;  // NR_OF_VTS_SUBP_STREAMS
  bool wide = false;   // the title set's video is 16:9 (VTS_V_ATTR)
  std::vector<ProgramChainSubpictures> chains;
};

// Reads VTSI_MAT and every program chain of VTS_PGCIT; what cannot be read
// is left out (the information file checks report it).
SubpictureDeclarations ReadSubpictureDeclarations(std::span<const uint8_t> ifo);

void CheckSubpictureDeclarations(CCheckReporter& report, const std::string& ifoName,
                                 std::span<const uint8_t> ifo,
                                 const SubpictureDeclarations& declared);

// The sub-stream ids (0x20 + n) the program chains make available, each
// once, in the order first named: for 4:3 video the 4:3 numbers, for 16:9
// the wide, letterbox and pan-scan numbers.
std::vector<int> DeclaredSubpictureKeys(const SubpictureDeclarations& declared);

}  // namespace plovdek
