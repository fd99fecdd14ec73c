#include "image/IsoFormatter.h"

#include <cstdio>
#include <stdexcept>
#include <string>

#include "image/IsoFields.h"
#include "image/VolumeLabel.h"

namespace plovdek {

using namespace iso;

namespace {

static_assert(IsoPathTableRecordLength(0) == pt::DIRECTORY_IDENTIFIER);

// The 7-byte date of a directory record, ECMA-119 9.1.5.
void WriteRecordDate(ByteWriter& w, size_t offset, const ImageTime& t) {
  w.U8(offset + 0, static_cast<uint8_t>(t.year - 1900));
  w.U8(offset + 1, t.month);
  w.U8(offset + 2, t.day);
  w.U8(offset + 3, t.hour);
  w.U8(offset + 4, t.minute);
  w.U8(offset + 5, t.second);
  w.U8(offset + 6, static_cast<uint8_t>(IsoZone(t.zone)));
}

// The 17-byte date of a volume descriptor, ECMA-119 8.4.26.1.
void WriteVolumeDate(ByteWriter& w, size_t offset, const ImageTime* t) {
  char digits[17] = "0000000000000000";
  int8_t zone = 0;
  if (t) {
    std::snprintf(digits, sizeof digits, "%04u%02u%02u%02u%02u%02u00", t->year % 10000u,
                  t->month % 100u, t->day % 100u, t->hour % 100u, t->minute % 100u,
                  t->second % 100u);
    zone = IsoZone(t->zone);
  }
  w.Text(offset, std::string_view(digits, 16));
  w.U8(offset + 16, static_cast<uint8_t>(zone));
}

// A directory record's fields before its identifier.
void WriteRecordHeader(ByteWriter& w, uint8_t length, uint32_t extent, uint32_t size,
                       const ImageTime& time, uint8_t flags, uint8_t identifierLength) {
  using namespace dr;
  w.U8(LENGTH_OF_DIRECTORY_RECORD, length);
  w.U8(EXTENDED_ATTRIBUTE_RECORD_LENGTH, 0);
  w.Both32(LOCATION_OF_EXTENT, extent);
  w.Both32(DATA_LENGTH, size);
  WriteRecordDate(w, RECORDING_DATE_AND_TIME, time);
  w.U8(FILE_FLAGS, flags);
  w.U8(FILE_UNIT_SIZE, 0);
  w.U8(INTERLEAVE_GAP_SIZE, 0);
  w.Both16(VOLUME_SEQUENCE_NUMBER, 1);
  w.U8(LENGTH_OF_FILE_IDENTIFIER, identifierLength);
}

}  // namespace

void CIsoFormatter::FormatIsoPrimaryDescriptor(const ImageTime& buildTime) {
  using namespace pvd;
  ByteWriter w = sector_.Clear();
  w.U8(VOLUME_DESCRIPTOR_TYPE, kPrimaryDescriptorType);
  w.Text(STANDARD_IDENTIFIER, kStandardIdentifier);
  w.U8(VOLUME_DESCRIPTOR_VERSION, 1);
  w.Fill(SYSTEM_IDENTIFIER, kIdentifierSize, ' ');
  w.PaddedText(VOLUME_IDENTIFIER, kIdentifierSize,
               IsoVolumeLabel(std::string_view(volume_.volumeLabel)
                                  .substr(0, static_cast<size_t>(volume_.volumeLabelLength))),
               ' ');
  w.Both32(VOLUME_SPACE_SIZE, volume_.volumeSectors);
  w.Both16(VOLUME_SET_SIZE, 1);
  w.Both16(VOLUME_SEQUENCE_NUMBER, 1);
  w.Both16(LOGICAL_BLOCK_SIZE, kImageSectorSize);
  w.Both32(PATH_TABLE_SIZE, volume_.pathTableSize);
  w.Le32(TYPE_L_PATH_TABLE, kTypeLPathTableSector);
  w.Le32(OPTIONAL_TYPE_L_PATH_TABLE, 0);
  w.Be32(TYPE_M_PATH_TABLE, kTypeMPathTableSector);
  w.Be32(OPTIONAL_TYPE_M_PATH_TABLE, 0);
  ByteWriter root(w.bytes().subspan(ROOT_DIRECTORY_RECORD, kRootRecordSize));
  WriteRecordHeader(root, kRootRecordSize, kIsoRootSector, kImageSectorSize, buildTime,
                    dr::kDirectoryFlag, 1);
  root.U8(dr::FILE_IDENTIFIER, dr::kSelfIdentifier);
  w.PaddedText(VOLUME_SET_IDENTIFIER, kLongIdentifierSize, "UNDEFINED", ' ');
  w.Fill(PUBLISHER_IDENTIFIER, kLongIdentifierSize, ' ');
  w.Fill(DATA_PREPARER_IDENTIFIER, kLongIdentifierSize, ' ');
  w.Fill(APPLICATION_IDENTIFIER, kLongIdentifierSize, ' ');
  w.Fill(COPYRIGHT_FILE_IDENTIFIER, kFileIdentifierSize, ' ');
  w.Fill(ABSTRACT_FILE_IDENTIFIER, kFileIdentifierSize, ' ');
  w.Fill(BIBLIOGRAPHIC_FILE_IDENTIFIER, kFileIdentifierSize, ' ');
  WriteVolumeDate(w, VOLUME_CREATION_DATE, &buildTime);
  WriteVolumeDate(w, VOLUME_MODIFICATION_DATE, nullptr);
  WriteVolumeDate(w, VOLUME_EXPIRATION_DATE, nullptr);
  WriteVolumeDate(w, VOLUME_EFFECTIVE_DATE, nullptr);
  w.U8(FILE_STRUCTURE_VERSION, 1);
  // reserved, application use and the rest stay zero
  sector_.sectorPos = kImageSectorSize;
}

void CIsoFormatter::FormatIsoSetTerminator() {
  using namespace pvd;
  ByteWriter w = sector_.Clear();
  w.U8(VOLUME_DESCRIPTOR_TYPE, kSetTerminatorType);
  w.Text(STANDARD_IDENTIFIER, kStandardIdentifier);
  w.U8(VOLUME_DESCRIPTOR_VERSION, 1);
  sector_.sectorPos = kImageSectorSize;
}

void CIsoFormatter::FormatPathTable(PathTableOrder order) {
  using namespace pt;
  struct Directory {
    std::string_view identifier;
    uint32_t extent;
  };
  static constexpr Directory kDirectories[] = {
      {std::string_view("\0", 1), kIsoRootSector},
      {"AUDIO_TS", kIsoAudioSector},
      {"VIDEO_TS", kIsoVideoSector},
  };
  constexpr uint16_t kParentIsRoot = 1;
  ByteWriter w = sector_.Clear();
  size_t at = 0;
  for (const Directory& d : kDirectories) {
    w.U8(at + LENGTH_OF_DIRECTORY_IDENTIFIER, static_cast<uint8_t>(d.identifier.size()));
    w.U8(at + EXTENDED_ATTRIBUTE_RECORD_LENGTH, 0);
    if (order == PathTableOrder::kTypeL) {
      w.Le32(at + LOCATION_OF_EXTENT, d.extent);
      w.Le16(at + PARENT_DIRECTORY_NUMBER, kParentIsRoot);
    } else {
      w.Be32(at + LOCATION_OF_EXTENT, d.extent);
      w.Be16(at + PARENT_DIRECTORY_NUMBER, kParentIsRoot);
    }
    w.Text(at + DIRECTORY_IDENTIFIER, d.identifier);
    at += IsoPathTableRecordLength(d.identifier.size());
  }
  if (at != volume_.pathTableSize) throw std::logic_error("path table size mismatch");
  sector_.sectorPos = kImageSectorSize;
}

uint16_t CIsoFormatter::FormatDirectoryRecord(uint32_t extent, uint32_t size, const ImageTime& time,
                                              IsoRecordKind kind, std::string_view name) {
  using namespace dr;
  ByteWriter w = sector_.Clear();
  uint16_t length = IsoRecordLength(kind);
  switch (kind) {
    case kIsoSelf:
    case kIsoParent:
      WriteRecordHeader(w, static_cast<uint8_t>(length), extent, size, time, kDirectoryFlag, 1);
      w.U8(FILE_IDENTIFIER, kind == kIsoSelf ? kSelfIdentifier : kParentIdentifier);
      break;
    case kIsoDirectoryName:
      if (name.size() != kIsoDirectoryName) throw std::invalid_argument("directory name length");
      WriteRecordHeader(w, static_cast<uint8_t>(length), extent, size, time, kDirectoryFlag,
                        kIsoDirectoryName);
      w.Text(FILE_IDENTIFIER, name);
      break;
    case kIsoFileName: {
      std::string identifier = std::string(name) + ";1";
      if (identifier.size() != kIsoFileName) throw std::invalid_argument("file name length");
      WriteRecordHeader(w, static_cast<uint8_t>(length), extent, size, time, 0, kIsoFileName);
      w.Text(FILE_IDENTIFIER, identifier);
      break;
    }
  }
  // the padding byte and the system use bytes stay zero
  sector_.sectorPos = length;
  return length;
}

}  // namespace plovdek
