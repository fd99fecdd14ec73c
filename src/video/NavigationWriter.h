// The navigation packs of the title VOB: each VOBU's navigation pack from
// what its VOBU holds, recorded in the title's VOBU table as it is written,
// and the finishing pass that adds what only the whole title knows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/File.h"
#include "platform/Host.h"
#include "video/CellPlan.h"
#include "video/PackFormats.h"

namespace plovdek::mux {

// What the navigation packs tell of the title as a whole, VOBU by VOBU.
struct TitleNavigation {
  uint32_t packCount = 0;           // packs written so far: the LBN of the next pack
  uint32_t vobStartPtm = 0;         // presentation time of the first picture
  uint32_t vobuEndPtm = 0;          // end presentation time of the last VOBU
  std::vector<uint32_t> vobuTable;  // LBN of the navigation pack of each VOBU
  // Where each VOBU starts and where the title ends, in frames of the
  // television system from the title's first presentation time (as C_ELTM).
  std::vector<uint64_t> vobuStartFrames;
  uint64_t titleFrames = 0;
  // The cells that the finishing pass numbers; when empty, one cell over the
  // whole title.
  CellPlan cellPlan;
};

class NavigationWriter {
 public:
  // Sees a navigation pack the finishing pass has completed, with its LBN.
  using CompletedPackObserver =
      std::function<void(uint32_t lbn, std::span<const uint8_t, vob::kPackSize>)>;

  // What the navigation pack of one VOBU says.
  struct VobuFacts {
    uint32_t lbn = 0;
    uint64_t firstVideoPts = 0;  // VOBU_S_PTM
    uint64_t endPts = 0;         // VOBU_E_PTM
    uint32_t pictures = 0;
    uint64_t frameBase = 0;  // pictures of the title before the VOBU
    uint64_t timeBase = 0;   // NV_PCK_SCR
    size_t packs = 0;
    std::array<uint32_t, 3> referenceEnds{};      // VOBU_1STREF_EA to VOBU_3RDREF_EA
    vob::AudioSyncEntries audioSync{};            // by audio stream
    vob::SubpictureSyncEntries subpictureSync{};  // by subpicture stream
    uint32_t sequenceEndPtm = 0;
  };

  // The writer records the title in `title`.
  explicit NavigationWriter(TitleNavigation& title) : title_(title) {}

  // Forgets any earlier title and allocates the navigation pack (once a
  // title); frames are counted at frameRateCode. The title begins at sector
  // firstSector of its title set's VOBs, from which NV_PCK_LBN counts, and
  // is VOB vobId of them (VOBU_VOB_IDN).
  void Begin(uint8_t frameRateCode, uint32_t firstSector = 0, uint16_t vobId = 1);
  // The navigation pack of the VOBU in hand, complete once WriteVobu is done.
  const uint8_t* pack() const { return pack_.data(); }
  // Writes the navigation pack of a VOBU with its clock reference and
  // records the VOBU in the title.
  void WriteVobu(const VobuFacts& facts, vob::ClockReference clock);
  vob::NavigationData BuildNavigationData(const VobuFacts& facts) const;

  // The finishing pass over the title just written from sector firstSector
  // of the title set's VOB: VOB_V_S_PTM, VOB_V_E_PTM, VOBU_SRI and the cell
  // fields of title.cellPlan (one cell at frameRateCode when it is empty)
  // into each of its navigation packs, handed to the disk up to keptBytes of
  // the file; each pack, once written, to completed with its sector in the
  // file. The sectors outside the title are left as they are.
  static void Finish(TitleNavigation& title, const std::string& titleVobPath, uint8_t frameRateCode,
                     uint64_t keptBytes, ProgressWindow progress,
                     const CompletedPackObserver& completed = {}, uint32_t firstSector = 0);

 private:
  // Frames of the television system from vobStartPtm to pts.
  uint64_t FramesFromStart(uint64_t pts) const;
  // Reads the navigation pack of VOBU k, completes it and writes it back.
  static void CompletePack(TitleNavigation& t, CFile& title, size_t k, uint32_t firstSector,
                           const CompletedPackObserver& completed);

  TitleNavigation& title_;
  uint8_t frameRateCode_ = 4;
  uint32_t firstSector_ = 0;
  uint16_t vobId_ = 1;
  std::vector<uint8_t> pack_;
};

}  // namespace plovdek::mux
