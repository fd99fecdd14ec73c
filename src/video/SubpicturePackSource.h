// One subpicture stream of the title as its units come from the stream's
// work file, one unit in memory at a time: each unit in private stream 1
// packets of sub-stream 0x20 + n (ISO/IEC 13818-1 2.4.3.6), the first with
// the unit's PTS, in as many consecutive packs of the stream as it needs.
// The SP decoder buffer holds a unit from its first pack until it is
// decoded at its PTS; every pack of a unit is due by then.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "video/StreamSource.h"
#include "video/SubpictureUnitFile.h"

namespace plovdek::mux {

class SubpicturePackSource : public StreamSource {
 public:
  // The SP decoder buffer, in bytes of unit data.
  static constexpr uint64_t kSubpictureBufferBytes = 53220;
  // A unit is sent at most this far (1 s) ahead of its PTS.
  static constexpr uint64_t kSubpictureLeadTicks = 90000;
  // Packs of slack kept before a unit's PTS for the packs of the other
  // streams.
  static constexpr uint64_t kSubpictureGuard = 8 * kPackTime;
  static constexpr uint8_t kFirstSubStream = 0x20;
  // Unit bytes in the first pack of a unit (with its PTS) and in the others.
  static constexpr size_t kFirstPackData = 2019;
  static constexpr size_t kNextPackData = 2024;

  // Opens the work file of sub-stream 0x20 + number with its first unit at
  // hand, presented at its time + firstPts; a missing file is a stream
  // without units.
  void Open(const std::string& path, uint8_t number, uint64_t firstPts);
  void Close();
  void Abort();
  // Moves every unit, the one at hand and those after it, this many ticks
  // later.
  void Delay(uint64_t ticks);
  // The video ends at pts: units presented from then on are left out.
  void EndAt(uint64_t pts);
  // SP_SYNCA of the VOBU whose navigation pack is at lbn, presented from
  // vobuStartPts: the first pack of the unit shown then, forward from the
  // navigation pack or, with bit 31, backward; 0 when none is.
  uint32_t SyncAddress(uint64_t vobuStartPts, uint32_t lbn) const;

  const PackDue* AtHand() const override;
  SentPack Send(uint64_t t, const PackPlace& place) override;
  uint64_t PacksWithin(uint64_t from, uint64_t to) const override;

 private:
  static constexpr uint64_t kNoPts = ~uint64_t{0};
  // The units sent last, for SP_SYNCA: when each shows and its first pack.
  struct Placed {
    uint64_t pts = kNoPts;
    uint64_t end = 0;
    uint32_t lbn = 0;
  };
  static constexpr size_t kPlaces = 16;

  // The next unit of the file comes to hand.
  void NextUnit();
  uint64_t Pts() const { return unit_.pts + base_; }
  size_t PacksLeft() const;
  void PlanPack();
  // Writes the pack of unit bytes [sent_, sent_ + count) into pack.
  void WritePack(std::span<uint8_t> pack, size_t count) const;

  SubpictureUnitReader file_;
  uint8_t subStream_ = kFirstSubStream;
  uint64_t base_ = 0;  // added to each unit's time
  uint64_t endPts_ = kNoPts;
  TimedUnit unit_;
  bool atHand_ = false;
  size_t sent_ = 0;  // bytes of the unit at hand already sent
  PackDue due_;
  std::array<Placed, kPlaces> places_{};
  uint64_t placed_ = 0;
};

}  // namespace plovdek::mux
