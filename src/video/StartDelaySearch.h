// How much later than the offsets say the title starts. The first attempt
// takes the delay the first sequence asks for; when the opening of the title
// made so then has packs that arrive after their decoding time, the opening
// is made again, each time later by as much as its latest pack came late,
// until one has none, the delay reaches its limit or the attempts run out.
// Of the starts tried, the one with the fewest late packs wins (of equals,
// the earliest): the title is made with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace plovdek::mux {

class StartDelaySearch {
 public:
  // Openings judged before the best of them is taken.
  static constexpr size_t kMaxAttempts = 8;
  // Each start tried is at least this much (1 ms) later than the one before.
  static constexpr uint64_t kLeastStepTicks = 90;

  // A new title, whose start may be at most maxDelay ticks late.
  void Begin(uint64_t maxDelay);
  // The delay of the attempt about to be made; nothing for the first, which
  // takes the delay the first sequence asks for.
  std::optional<uint64_t> NextDelay() const { return next_; }
  // Openings judged so far.
  size_t attempts() const { return attempts_; }
  // The opening of the attempt made with `delay` has `latePacks` packs that
  // arrive late, the latest of them by `latestTicks`: true when it stays (the
  // title goes on from it), false when the opening is to be made again with
  // NextDelay().
  bool Keep(uint64_t delay, uint64_t latePacks, uint64_t latestTicks);

 private:
  struct Tried {
    uint64_t delay = 0;
    uint64_t latePacks = 0;
  };

  uint64_t maxDelay_ = 0;
  size_t attempts_ = 0;
  std::optional<uint64_t> next_;
  Tried best_;
  bool final_ = false;  // the attempt in hand stays, whatever its opening
};

}  // namespace plovdek::mux
