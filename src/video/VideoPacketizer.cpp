#include "video/VideoPacketizer.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>

#include "mpeg/VideoStartCodes.h"
#include "platform/ByteWriter.h"

namespace plovdek::mux {

namespace {

constexpr std::array<uint8_t, 4> kSequenceEnd = {0x00, 0x00, 0x01, es::kSequenceEndCode};
// The placeholder clock of a pack not yet scheduled.
constexpr vob::ClockReference kNoClock{};

// Writes one video pack: pack header without a clock, the packet header, the
// payload parts, then the filler of the remaining bytes.
void WriteVideoPack(std::span<uint8_t> pack, vob::VideoPacket packet,
                    std::span<const uint8_t> payload, std::span<const uint8_t> tail) {
  vob::WritePackHeader(pack, kNoClock);
  packet.payloadLength = payload.size() + tail.size();
  const size_t room = vob::VideoPayloadCapacity(packet.form) - packet.payloadLength;
  // A remainder too small for a padding packet becomes stuffing in the header.
  packet.stuffing = room <= vob::kPaddingHeaderSize ? room : 0;
  const size_t at = vob::WriteVideoPacketHeader(pack, packet);
  ByteWriter w(pack);
  w.Bytes(at, payload);
  w.Bytes(at + payload.size(), tail);
  vob::WritePadding(pack, at + packet.payloadLength);
}

}  // namespace

void VideoPacketizer::Begin(size_t maxSequenceBytes) {
  packs_.bytes.assign(kMaxVideoPacks * vob::kPackSize, 0);
  packs_.times.assign(kMaxVideoPacks, {});
  packs_.pictureStarts.reserve(kMaxSequencePictures + 1);
  packs_.count = 0;
  layout_.Reserve(maxSequenceBytes);
}

VideoPacks& VideoPacketizer::Packetize(const TimedSequence& sequence) {
  const std::span<const uint8_t> data = sequence.bytes;
  const std::span<const CodedPicture> pictures = sequence.pictures;
  const size_t length = data.size();
  const bool hasEnd =
      length >= kSequenceEnd.size() &&
      std::equal(kSequenceEnd.begin(), kSequenceEnd.end(), data.end() - kSequenceEnd.size());
  const bool appendEnd = sequence.isLast && !hasEnd;
  const uint64_t nextAnchor = sequence.nextFirstPts != 0 ? sequence.nextFirstPts
                              : pictures.empty()
                                  ? 0
                                  : pictures[0].pts + (sequence.endPts - sequence.firstPts);
  layout_.LayOut(pictures, length, sequence.index, nextAnchor);
  const PackPlan plan = PlanPacks(length, appendEnd);
  if (plan.packs > kMaxVideoPacks)
    throw SequenceRefusal(sequence.offset, "needs " + std::to_string(plan.packs) +
                                               " video packs; a VOBU holds at most " +
                                               std::to_string(kMaxVobuPacks) + " packs");
  packs_.count = WritePacks(sequence, plan, appendEnd);
  RecordPictureStarts(pictures);
  RecordPackTimes(pictures, length, appendEnd);
  return packs_;
}

VideoPacks& VideoPacketizer::Repacketize(const TimedSequence& sequence) {
  if (sequence.isLast) throw std::logic_error("the title's last sequence packed again");
  unpacked_.clear();
  for (size_t k = 0; k < packs_.count; ++k) {
    const std::span<const uint8_t> pack = packs_.Pack(k);
    const vob::VideoPacket packet = vob::ReadVideoPacketHeader(pack);
    const size_t from = vob::VideoPayloadOffset(packet);
    unpacked_.insert(unpacked_.end(), pack.begin() + static_cast<ptrdiff_t>(from),
                     pack.begin() + static_cast<ptrdiff_t>(from + packet.payloadLength));
  }
  TimedSequence again = sequence;
  again.bytes = unpacked_;
  return Packetize(again);
}

VideoPacketizer::PackPlan VideoPacketizer::PlanPacks(size_t length, bool appendEnd) const {
  const std::span<const size_t> starts = layout_.starts();
  PackPlan plan;
  plan.packs = starts.size() - 1;
  const size_t lastCapacity = starts.back() - starts[plan.packs - 1];
  const size_t lastHolds = length - starts[plan.packs - 1];
  if (appendEnd) {
    plan.endCodeInLastDataPack = lastCapacity - lastHolds >= kSequenceEnd.size();
    if (!plan.endCodeInLastDataPack) ++plan.packs;
  }
  return plan;
}

// The first pack carries the sequence's PTS and DTS, a later one with time
// stamps those of the picture the layout names.
size_t VideoPacketizer::WritePacks(const TimedSequence& sequence, const PackPlan& plan,
                                   bool appendEnd) {
  const std::span<const uint8_t> data = sequence.bytes;
  const std::span<const CodedPicture> pictures = sequence.pictures;
  const size_t length = data.size();
  vob::VideoPacket packet;
  packet.pts = pictures.empty() ? sequence.firstPts : pictures[0].pts;
  packet.dts = pictures.empty() ? sequence.decodeStart : pictures[0].dts;
  size_t taken = 0;
  size_t packs = 0;
  while (taken < length) {
    packet.form = layout_.FormOfPack(packs, sequence.index);
    if (packs > 0 && packet.form != vob::VideoPacketForm::kContinuation) {
      packet.pts = pictures[layout_.StampOf(packs)].pts;
      packet.dts = pictures[layout_.StampOf(packs)].dts;
    }
    const size_t capacity = vob::VideoPayloadCapacity(packet.form);
    const size_t n = std::min(capacity, length - taken);
    const bool last = taken + n == length;
    std::span<const uint8_t> tail;
    if (last && appendEnd && plan.endCodeInLastDataPack) tail = kSequenceEnd;
    WriteVideoPack(packs_.Pack(packs), packet, data.subspan(taken, n), tail);
    taken += n;
    ++packs;
  }
  if (appendEnd && !plan.endCodeInLastDataPack) {
    packet.form = VideoPackLayout::FormOf(packs, sequence.index);
    WriteVideoPack(packs_.Pack(packs), packet, {}, kSequenceEnd);
    ++packs;
  }
  if (packs != plan.packs) throw std::logic_error("video packs written differ from the plan");
  return packs;
}

void VideoPacketizer::RecordPictureStarts(std::span<const CodedPicture> pictures) {
  packs_.pictureStarts.clear();
  for (const CodedPicture& picture : pictures) {
    const size_t pack = layout_.PackOfByte(picture.position);
    packs_.pictureStarts.push_back(
        {pack, picture.type, picture.position == layout_.starts()[pack]});
  }
}

// Each pack must be in the buffer by the decoding time of the picture its
// first byte belongs to; its bytes leave with the picture of its last byte.
void VideoPacketizer::RecordPackTimes(std::span<const CodedPicture> pictures, size_t length,
                                      bool appendEnd) {
  const std::span<const size_t> starts = layout_.starts();
  const size_t packs = packs_.count;
  const size_t later = vob::VideoPayloadCapacity(vob::VideoPacketForm::kContinuation);
  size_t picture = 0;
  auto decodeTimeOf = [&](size_t position) {
    while (picture + 1 < pictures.size() && pictures[picture + 1].position <= position) ++picture;
    return pictures.empty() ? uint64_t{0} : kSub * pictures[picture].dts;
  };
  for (size_t j = 0; j < packs; ++j) {
    // The pack of the end code alone starts where the last data pack's room ends.
    const size_t start = starts[std::min(j, starts.size() - 1)];
    const size_t end = j + 1 < starts.size() ? starts[j + 1] : start + later;
    const size_t from = std::min(start, length - 1);
    const size_t to = std::min(end, length);
    VideoPackTime& p = packs_.times[j];
    p.due.bytes = to > from ? to - from : 0;
    if (appendEnd && j + 1 == packs) p.due.bytes += kSequenceEnd.size();
    p.due.deadline = pictures.empty() ? kNever : decodeTimeOf(from);
    p.removal = decodeTimeOf(to > from ? to - 1 : from);
  }
  RecordLatestStarts();
}

// The latest start of each pack that lets it and every pack after it arrive
// by their deadlines, a guard before.
void VideoPacketizer::RecordLatestStarts() {
  const size_t packs = packs_.count;
  uint64_t latest = kNever;
  for (size_t j = packs; j-- > 0;) {
    VideoPackTime& p = packs_.times[j];
    latest = std::min(latest, p.due.deadline);
    latest = latest > kPackTime ? latest - kPackTime : 0;
    p.due.latest = latest > kVideoGuard ? latest - kVideoGuard : 0;
  }
}

}  // namespace plovdek::mux
