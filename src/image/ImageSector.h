// What every formatter of the disc image shares: the sector buffer, the
// volume's fixed values, the time stamp value and the fixed sector map.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <span>
#include <string>

#include "platform/ByteWriter.h"
#include "platform/Clock.h"

namespace plovdek {

// ISO 9660 logical block, UDF logical block and image sector alike.
inline constexpr size_t kImageSectorSize = 2048;

// The fixed part of the sector map (absolute sector numbers).
inline constexpr uint32_t kIsoPrimaryDescriptorSector = 16;
inline constexpr uint32_t kIsoSetTerminatorSector = 17;
inline constexpr uint32_t kBea01Sector = 18;
inline constexpr uint32_t kMainSequenceSector = 32;
inline constexpr uint32_t kReserveSequenceSector = 48;
inline constexpr uint32_t kVolumeSequenceLength = 16;  // sectors of each sequence extent
inline constexpr uint32_t kIntegritySector = 64;
inline constexpr uint32_t kIntegrityExtentLength = 2;  // sectors: descriptor and terminator
inline constexpr uint32_t kAnchorSector = 256;
inline constexpr uint32_t kTypeLPathTableSector = 257;
inline constexpr uint32_t kTypeMPathTableSector = 258;
inline constexpr uint32_t kIsoRootSector = 259;
inline constexpr uint32_t kIsoAudioSector = 260;
inline constexpr uint32_t kIsoVideoSector = 261;

// Length of an ISO 9660 path table record whose identifier has
// `identifierLength` bytes, padded to an even length (ECMA-119 9.4).
constexpr uint32_t IsoPathTableRecordLength(size_t identifierLength) {
  return static_cast<uint32_t>(8 + identifierLength + identifierLength % 2);
}
// Each path table lists the root (identifier 0x00), AUDIO_TS and VIDEO_TS.
inline constexpr uint32_t kIsoPathTableSize = IsoPathTableRecordLength(1) +
                                              IsoPathTableRecordLength(sizeof "AUDIO_TS" - 1) +
                                              IsoPathTableRecordLength(sizeof "VIDEO_TS" - 1);
static_assert(kIsoPathTableSize == 42);

// Blocks inside the UDF partition, relative to its first sector.
inline constexpr uint32_t kFileSetBlock = 0;
inline constexpr uint32_t kFileSetTerminatorBlock = 1;
inline constexpr uint32_t kRootEntryBlock = 2;
inline constexpr uint32_t kRootContentsBlock = 3;
inline constexpr uint32_t kAudioEntryBlock = 4;
inline constexpr uint32_t kAudioContentsBlock = 5;
inline constexpr uint32_t kVideoEntryBlock = 6;
inline constexpr uint32_t kVideoContentsBlock = 7;

// A time as the formatters record it: local calendar time and the standard
// zone offset.
struct ImageTime {
  uint8_t type = 1;  // local time
  int16_t zone = 0;  // minutes east of UTC
  uint16_t year = 1980;
  uint8_t month = 1;
  uint8_t day = 1;
  uint8_t hour = 0;
  uint8_t minute = 0;
  uint8_t second = 0;
};

inline ImageTime MakeImageTime(const LocalTime& t, int zoneMinutes) {
  ImageTime time;
  time.zone = static_cast<int16_t>(zoneMinutes);
  time.year = static_cast<uint16_t>(t.year);
  time.month = static_cast<uint8_t>(t.month);
  time.day = static_cast<uint8_t>(t.day);
  time.hour = static_cast<uint8_t>(t.hour);
  time.minute = static_cast<uint8_t>(t.minute);
  time.second = static_cast<uint8_t>(t.second);
  return time;
}

// The values of the volume that several structures repeat.
struct ImageVolume {
  uint32_t volumeSectors = 0;                  // sectors in the image
  uint32_t pathTableSize = kIsoPathTableSize;  // bytes of each ISO 9660 path table
  uint32_t partitionStart = 0;                 // first sector of the UDF partition
  uint32_t partitionLength = 0;                // sectors of the UDF partition
  std::string implementationId;
  std::string volumeLabel;
  int32_t volumeLabelLength = 0;
};

// The one sector every formatter builds its structure in.
struct ImageSector {
  std::array<uint8_t, kImageSectorSize> sectorBuffer{};
  // End of the structure last formatted (its length for a variable one).
  uint16_t sectorPos = 0;

  ByteWriter Clear() {
    sectorBuffer.fill(0);
    sectorPos = 0;
    return ByteWriter(sectorBuffer);
  }
  std::span<const uint8_t> Bytes() const { return {sectorBuffer.data(), sectorPos}; }
};

}  // namespace plovdek
