#include "mpeg/ProgramStream.h"

#include <stdexcept>
#include <string>

#include "platform/ByteWriter.h"

namespace plovdek::ps {

namespace {

// Pack header field values (ISO/IEC 13818-1 2.5.3.3, Table 2-33).
constexpr uint8_t kScrPrefix = 0x1;  // '01'
constexpr uint64_t kMaxExtension = 299;

// The 33 bits of a time field split as ISO/IEC 13818-1 writes them.
void PutSplitTime(BitWriter& bits, uint64_t ticks) {
  bits.Put(3, ticks >> 30);
  bits.Marker();
  bits.Put(15, ticks >> 15);
  bits.Marker();
  bits.Put(15, ticks);
  bits.Marker();
}

uint64_t GetSplitTime(BitReader& bits) {
  uint64_t high = bits.Get(3);
  bits.Skip(1);
  uint64_t middle = bits.Get(15);
  bits.Skip(1);
  uint64_t low = bits.Get(15);
  bits.Skip(1);
  return (high << 30) | (middle << 15) | low;
}

void RequireTime(uint64_t ticks, const char* what) {
  if (ticks >= kClockLimit)
    throw std::out_of_range(std::string(what) + " beyond the 33 bits of the system clock");
}

}  // namespace

ClockReference ScheduledClock(uint64_t timeBase, uint64_t step) {
  // In 27 MHz units: timeBase × 300 + step × 1024 × 300 / 7, rounded down.
  uint64_t units = timeBase * 300 + step * kPackTicksNumerator * 300 / kPackTicksDenominator;
  return {units / 300, static_cast<uint16_t>(units % 300)};
}

ClockReference ClockAtSevenths(uint64_t sevenths) {
  const uint64_t units = sevenths * 300 / kPackTicksDenominator;
  return {units / 300, static_cast<uint16_t>(units % 300)};
}

void WriteClockReference(std::span<uint8_t> pack, ClockReference clock) {
  RequireTime(clock.base, "clock reference");
  if (clock.extension > kMaxExtension) throw std::out_of_range("clock reference extension");
  BitWriter bits(pack, kSystemClockReference);
  bits.Put(2, kScrPrefix);
  PutSplitTime(bits, clock.base);
  bits.Put(9, clock.extension);
  bits.Marker();
}

ClockReference ReadClockReference(std::span<const uint8_t> pack) {
  BitReader bits(pack, kSystemClockReference);
  bits.Skip(2);
  ClockReference clock;
  clock.base = GetSplitTime(bits);
  clock.extension = static_cast<uint16_t>(bits.Get(9));
  return clock;
}

void WritePackHeader(std::span<uint8_t> pack, ClockReference clock) {
  ByteWriter(pack).Bytes(kPackStartCode, kPackHeaderNoClock);
  if (!(clock == ClockReference{})) WriteClockReference(pack, clock);
}

bool IsPackHeader(std::span<const uint8_t> pack) {
  if (pack.size() < kPackHeaderSize) return false;
  ByteReader r(pack);
  if (r.Be32(kPackStartCode) != StartCode(kPackCode)) return false;
  if ((r.U8(kSystemClockReference) >> 6) != kScrPrefix) return false;
  BitReader rate(pack, kProgramMuxRateField);
  return rate.Get(22) == kProgramMuxRate && rate.Get(2) == 0x3 && r.U8(kPackStuffingLength) == 0xF8;
}

uint8_t PacketStreamCode(std::span<const uint8_t> pack) {
  ByteReader r(pack);
  if (r.Be24(kPacketStartCode) != 0x000001) return 0;
  return r.U8(kPacketStartCode + 3);
}

void WriteTimeStamp(std::span<uint8_t> bytes, size_t offset, uint8_t prefix, uint64_t ticks) {
  RequireTime(ticks, "time stamp");
  BitWriter bits(bytes, offset);
  bits.Put(4, prefix);
  PutSplitTime(bits, ticks);
}

uint64_t ReadTimeStamp(std::span<const uint8_t> bytes, size_t offset) {
  BitReader bits(bytes, offset);
  bits.Skip(4);
  return GetSplitTime(bits);
}

void WritePadding(std::span<uint8_t> pack, size_t from, bool allowEmpty) {
  if (from == kPackSize) return;
  const size_t least = allowEmpty ? kPaddingHeaderSize : kPaddingHeaderSize + 1;
  if (from > kPackSize || kPackSize - from < least)
    throw std::out_of_range("no room for a padding packet");
  const size_t length = kPackSize - from - kPaddingHeaderSize;
  ByteWriter w(pack);
  w.Be32(from, StartCode(kPaddingStreamCode));
  w.Be16(from + 4, static_cast<uint16_t>(length));
  w.Fill(from + kPaddingHeaderSize, length, 0xFF);
}

long ReadPaddingLength(std::span<const uint8_t> pack, size_t from) {
  if (from + kPaddingHeaderSize > pack.size()) return -1;
  ByteReader r(pack);
  if (r.Be32(from) != StartCode(kPaddingStreamCode)) return -1;
  return r.Be16(from + 4);
}

}  // namespace plovdek::ps
