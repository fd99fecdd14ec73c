#include "video/PackScheduler.h"

#include <algorithm>

namespace plovdek::mux {

void PackScheduler::Begin(std::span<StreamSource* const> streams) {
  streams_.assign(streams.begin(), streams.end());
  slots_.clear();
  slots_.reserve(kMaxVobuPacks);
  room_.assign(kMaxVobuPacks * ps::kPackSize, 0);
  late_ = Lateness{};
  late_.byStream.assign(streams_.size(), 0);
}

std::optional<uint64_t> PackScheduler::ScheduleVobu(uint64_t t, uint64_t limit, uint32_t lbn,
                                                    const uint8_t* navigationPack) {
  lbn_ = lbn;
  slots_.assign(1, navigationPack);
  t += kPackTime;
  for (;;) {
    // While the video has packs, every pack goes, whenever it may.
    const bool video = streams_[0]->AtHand() != nullptr;
    const Choice choice = Choose(t, video ? kNever : limit);
    if (choice.stream != kNoStream) {
      if (!Send(choice.stream, t)) return std::nullopt;
    } else if (choice.at == kNever) {
      return t;
    } else {
      t = choice.at;
    }
  }
}

// Of the packs that may go at t, the one whose latest start is earliest.
PackScheduler::Choice PackScheduler::Choose(uint64_t t, uint64_t limit) const {
  Choice choice;
  uint64_t earliest = kNever;
  uint64_t latest = 0;
  for (size_t i = 0; i < streams_.size(); ++i) {
    const StreamSource& stream = *streams_[i];
    const PackDue* due = stream.AtHand();
    if (!due) continue;
    const uint64_t at = std::max({t, due->earliest, stream.Buffer().RoomAt(t, due->bytes)});
    if (at + kPackTime > limit) continue;
    earliest = std::min(earliest, at);
    if (at > t || (choice.stream != kNoStream && due->latest >= latest)) continue;
    choice.stream = i;
    latest = due->latest;
  }
  if (choice.stream == kNoStream) choice.at = earliest;
  return choice;
}

bool PackScheduler::Send(size_t stream, uint64_t& t) {
  if (slots_.size() >= kMaxVobuPacks) return false;
  StreamSource& source = *streams_[stream];
  const PackDue due = *source.AtHand();
  NoteDelivery(stream, t, due.deadline);
  const auto slot = static_cast<uint32_t>(slots_.size());
  const std::span<uint8_t> room =
      std::span<uint8_t>(room_).subspan(slot * ps::kPackSize, ps::kPackSize);
  const SentPack sent = source.Send(t, {slot, lbn_ + slot, room});
  source.Buffer().Add(t, sent.removal, due.bytes);
  slots_.push_back(sent.pack);
  t += kPackTime;
  return true;
}

void PackScheduler::NoteDelivery(size_t stream, uint64_t t, uint64_t deadline) {
  if (t + kPackTime <= deadline) return;
  if (late_.packs == 0) late_.firstTicks = t / kSub;
  ++late_.packs;
  ++late_.byStream[stream];
  const uint64_t by = (t + kPackTime - deadline + kSub - 1) / kSub;
  late_.latestTicks = std::max(late_.latestTicks, by);
}

}  // namespace plovdek::mux
