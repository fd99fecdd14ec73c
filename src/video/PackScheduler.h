// Puts the packs of any number of elementary streams in the order they go
// into the title, one VOBU at a time: each pack as soon as its stream's lead
// and decoder buffer let it go, and of the packs that may go, the one whose
// latest start comes first. The first stream, the video, decides the VOBU:
// it ends once the video's packs are out and the other streams have sent
// what fits before the next VOBU starts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "video/StreamSource.h"

namespace plovdek::mux {

class PackScheduler {
 public:
  // Packs delivered after their deadline, the title time (in ticks) of the
  // first of them and how far after its deadline the latest came (in ticks,
  // rounded up); and how many of each stream's, in the order given.
  struct Lateness {
    uint64_t packs = 0;
    uint64_t firstTicks = 0;
    uint64_t latestTicks = 0;
    std::vector<uint64_t> byStream;
  };

  // The title's streams, the video first; allocates the VOBU's slots and the
  // room for the packs a stream copies (once a title).
  void Begin(std::span<StreamSource* const> streams);
  // Lays out the VOBU whose navigation pack goes at t (at LBN lbn): then
  // every stream's packs, until the first stream has none left; then the
  // others' packs that end by `limit`. A tie goes to the stream given first.
  // Returns the time after the VOBU's last pack, or nothing when the VOBU
  // would hold more than kMaxVobuPacks packs.
  std::optional<uint64_t> ScheduleVobu(uint64_t t, uint64_t limit, uint32_t lbn,
                                       const uint8_t* navigationPack);

  // The packs of the VOBU laid out last, in order.
  std::span<const uint8_t* const> Slots() const { return slots_; }
  const Lateness& late() const { return late_; }

 private:
  static constexpr size_t kNoStream = SIZE_MAX;
  // The stream whose pack goes at t, or kNoStream and the earliest time a
  // pack that ends by limit may go (kNever when none may).
  struct Choice {
    size_t stream = kNoStream;
    uint64_t at = kNever;
  };
  Choice Choose(uint64_t t, uint64_t limit) const;
  // Sends the pack at hand of the stream at t; false when the VOBU is full.
  bool Send(size_t stream, uint64_t& t);
  void NoteDelivery(size_t stream, uint64_t t, uint64_t deadline);

  std::vector<StreamSource*> streams_;
  std::vector<const uint8_t*> slots_;
  std::vector<uint8_t> room_;  // a pack for each slot
  uint32_t lbn_ = 0;           // of the VOBU's navigation pack
  Lateness late_;
};

}  // namespace plovdek::mux
