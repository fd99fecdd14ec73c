// Known answers for the structures of the disc image, byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/ImageBuilder.h"
#include "image/IsoFormatter.h"
#include "image/UdfFileFormatter.h"
#include "image/UdfVolumeFormatter.h"

namespace plovdek {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr ImageTime Time(int16_t zone) {
  ImageTime t;
  t.zone = zone;
  t.year = 2001;
  t.month = 2;
  t.day = 3;
  t.hour = 4;
  t.minute = 5;
  t.second = 6;
  return t;
}

class FormatterTest : public ::testing::Test {
 protected:
  FormatterTest() {
    volume.volumeLabel = "MYDISC";
    volume.volumeLabelLength = 6;
    volume.implementationId = CImageBuilder::kImplementationId;
    // The worked layout: five files, P = 262, T = 358.
    volume.volumeSectors = 358;
    volume.partitionStart = 262;
    volume.partitionLength = 95;
  }
  Bytes At(size_t offset, size_t count) const {
    return Bytes(sector.sectorBuffer.begin() + offset,
                 sector.sectorBuffer.begin() + offset + count);
  }
  ByteReader Reader() const { return ByteReader(sector.sectorBuffer); }
  std::string Text(size_t offset, size_t count) const {
    return std::string(sector.sectorBuffer.begin() + offset,
                       sector.sectorBuffer.begin() + offset + count);
  }
  // A descriptor tag is sound when its checksum and CRC agree with its bytes.
  void ExpectSoundTag(size_t at = 0) const {
    ByteReader r = Reader();
    unsigned sum = 0;
    for (size_t i = 0; i < 16; ++i)
      if (i != 4) sum += sector.sectorBuffer[at + i];
    EXPECT_EQ(r.U8(at + 4), static_cast<uint8_t>(sum));
    uint16_t crcLength = r.Le16(at + 10);
    EXPECT_EQ(r.Le16(at + 8),
              udf::Crc(std::span<const uint8_t>(sector.sectorBuffer).subspan(at + 16, crcLength)));
  }

  ImageSector sector;
  ImageVolume volume;
  CIsoFormatter iso{sector, volume};
  CUdfVolumeFormatter udfVolume{sector, volume};
  CUdfFileFormatter udfFile{sector, volume};
};

TEST_F(FormatterTest, TerminatingDescriptorAndAnchorByteForByte) {
  udfVolume.FormatTerminatingDescriptor(37);
  EXPECT_EQ(At(0, 16), (Bytes{0x08, 0x00, 0x02, 0x00, 0x21, 0x00, 0x01, 0x00, 0x00, 0x00, 0xF0,
                              0x01, 0x25, 0x00, 0x00, 0x00}));
  EXPECT_EQ(At(16, 2032), Bytes(2032, 0));

  udfVolume.FormatAnchor(256);
  EXPECT_EQ(At(0, 32), (Bytes{0x02, 0x00, 0x02, 0x00, 0xCF, 0x00, 0x01, 0x00, 0x01, 0xD7, 0xF0,
                              0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x20, 0x00,
                              0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x30, 0x00, 0x00, 0x00}));
  EXPECT_EQ(At(32, 2016), Bytes(2016, 0));
}

TEST_F(FormatterTest, LabelAsDstringAndIsoVolumeIdentifier) {
  udfVolume.FormatPrimaryVolumeDescriptor(32, Time(0));
  Bytes dstring(32, 0);
  dstring[0] = 8;
  for (int i = 0; i < 6; ++i) dstring[1 + i] = static_cast<uint8_t>("MYDISC"[i]);
  dstring[31] = 7;
  EXPECT_EQ(At(24, 32), dstring);
  ExpectSoundTag();

  iso.FormatIsoPrimaryDescriptor(Time(0));
  EXPECT_EQ(Text(40, 32), "MYDISC" + std::string(26, ' '));

  // An empty label still records the compression ID and a length of 1.
  volume.volumeLabel.clear();
  udfVolume.FormatLogicalVolumeDescriptor(35);
  EXPECT_EQ(Reader().U8(84), 8);
  EXPECT_EQ(Reader().U8(84 + 127), 1);
}

TEST_F(FormatterTest, TimeZones) {
  struct Case {
    int16_t zone;
    uint16_t typeAndTimezone;
    int8_t isoZone;
  };
  for (Case c : {Case{330, 0x114A, 22}, Case{0, 0x1000, 0}, Case{-300, 0x1ED4, -20}}) {
    SCOPED_TRACE(c.zone);
    udfVolume.FormatIntegrityDescriptor(64, 5, 23, Time(c.zone));
    EXPECT_EQ(Reader().Le16(16), c.typeAndTimezone);
    EXPECT_EQ(Reader().Le16(18), 2001);
    EXPECT_EQ(At(20, 8), (Bytes{2, 3, 4, 5, 6, 0, 0, 0}));

    iso.FormatDirectoryRecord(259, 2048, Time(c.zone), kIsoSelf, {});
    EXPECT_EQ(At(18, 7), (Bytes{101, 2, 3, 4, 5, 6, static_cast<uint8_t>(c.isoZone)}));
    iso.FormatIsoPrimaryDescriptor(Time(c.zone));
    EXPECT_EQ(Reader().U8(813 + 16), static_cast<uint8_t>(c.isoZone));
  }
}

TEST_F(FormatterTest, IsoPrimaryDescriptorDates) {
  iso.FormatIsoPrimaryDescriptor(Time(0));
  EXPECT_EQ(Text(813, 16), "2001020304050600");
  EXPECT_EQ(Reader().U8(829), 0);
  for (size_t field : {830, 847, 864}) {
    EXPECT_EQ(Text(field, 16), std::string(16, '0'));
    EXPECT_EQ(Reader().U8(field + 16), 0);
  }
  // The root record inside the descriptor.
  EXPECT_EQ(At(156, 34), (Bytes{34, 0,   0x03, 0x01, 0, 0, 0, 0, 0x01, 0x03, 0, 8, 0, 0, 0, 0, 8,
                                0,  101, 2,    3,    4, 5, 6, 0, 2,    0,    0, 1, 0, 0, 1, 1, 0}));
  EXPECT_EQ(Reader().Le32(80), 358u);
  EXPECT_EQ(Reader().Be32(84), 358u);
  EXPECT_EQ(Text(190, 128), "UNDEFINED" + std::string(119, ' '));
}

TEST_F(FormatterTest, VolumeSetIdentifierDigits) {
  udfVolume.FormatPrimaryVolumeDescriptor(32, Time(0));
  EXPECT_EQ(Reader().U8(72), 8);
  EXPECT_EQ(Text(73, 8), "2a4320a3");
  EXPECT_EQ(At(81, 118), Bytes(118, 0));
  EXPECT_EQ(Reader().U8(199), 17);
}

TEST_F(FormatterTest, PathTables) {
  iso.FormatPathTable(PathTableOrder::kTypeM);
  EXPECT_EQ(At(0, 10), (Bytes{0x01, 0x00, 0x00, 0x00, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00}));
  EXPECT_EQ(At(10, 16),
            (Bytes{8, 0, 0, 0, 0x01, 0x04, 0, 1, 'A', 'U', 'D', 'I', 'O', '_', 'T', 'S'}));
  EXPECT_EQ(At(26, 16),
            (Bytes{8, 0, 0, 0, 0x01, 0x05, 0, 1, 'V', 'I', 'D', 'E', 'O', '_', 'T', 'S'}));
  EXPECT_EQ(At(42, 2006), Bytes(2006, 0));
  iso.FormatPathTable(PathTableOrder::kTypeL);
  EXPECT_EQ(At(0, 10), (Bytes{0x01, 0x00, 0x03, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00}));
}

TEST_F(FormatterTest, IsoDirectoryRecords) {
  struct Case {
    IsoRecordKind kind;
    const char* name;
    uint16_t length;
    std::string identifier;
    uint8_t flags;
  };
  const Case cases[] = {
      {kIsoSelf, "", 40, std::string(1, '\0'), 2},
      {kIsoParent, "", 40, std::string(1, '\1'), 2},
      {kIsoDirectoryName, "VIDEO_TS", 48, "VIDEO_TS", 2},
      {kIsoFileName, "VTS_01_1.VOB", 54, "VTS_01_1.VOB;1", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.identifier);
    EXPECT_EQ(iso.FormatDirectoryRecord(345, 10340, Time(0), c.kind, c.name), c.length);
    EXPECT_EQ(sector.sectorPos, c.length);
    ByteReader r = Reader();
    EXPECT_EQ(r.U8(0), c.length);
    EXPECT_EQ(At(2, 16),
              (Bytes{0x59, 0x01, 0, 0, 0, 0, 0x01, 0x59, 0x64, 0x28, 0, 0, 0, 0, 0x28, 0x64}));
    EXPECT_EQ(r.U8(25), c.flags);
    EXPECT_EQ(r.Le16(28), 1);
    EXPECT_EQ(r.U8(32), c.identifier.size());
    EXPECT_EQ(Text(33, c.identifier.size()), c.identifier);
    // Padding and system use are zero up to the record's end.
    size_t end = 33 + c.identifier.size();
    EXPECT_EQ(At(end, c.length - end), Bytes(c.length - end, 0));
  }
}

TEST_F(FormatterTest, RootFileEntry) {
  udfFile.FormatFileEntry(2, kUdfDirectory, 0, 3, 136, 3, Time(0));
  ByteReader r = Reader();
  EXPECT_EQ(r.Le16(0), 261);
  EXPECT_EQ(r.Le32(12), 2u);  // tag location
  EXPECT_EQ(r.Le16(10), 300);
  EXPECT_EQ(r.Le16(20), 4);  // strategy
  EXPECT_EQ(r.U8(27), 4);
  EXPECT_EQ(r.Le16(34), 0x0230);
  EXPECT_EQ(r.Le32(44), 0x14A5u);
  EXPECT_EQ(r.Le16(48), 3);
  EXPECT_EQ(r.Le64(56), 136u);
  EXPECT_EQ(r.Le64(64), 1u);
  EXPECT_EQ(r.Le32(108), 1u);
  EXPECT_EQ(r.Le64(160), 0u);
  EXPECT_EQ(r.Le32(168), 132u);
  EXPECT_EQ(r.Le32(172), 8u);
  EXPECT_EQ(r.Le32(308), 136u);
  EXPECT_EQ(r.Le32(312), 3u);
  EXPECT_EQ(At(316, 2048 - 316), Bytes(2048 - 316, 0));
  ExpectSoundTag();
  // The extended attributes: header tag located at the entry's block, CRC
  // over its 8 body bytes, and the two implementation use attributes.
  EXPECT_EQ(r.Le16(176), 262);
  EXPECT_EQ(r.Le16(176 + 8), 0x34A7);
  EXPECT_EQ(r.Le16(176 + 10), 8);
  EXPECT_EQ(r.Le32(176 + 12), 2u);
  ExpectSoundTag(176);
  EXPECT_EQ(At(176 + 16, 8), (Bytes{0x18, 0, 0, 0, 0x84, 0, 0, 0}));
  EXPECT_EQ(Text(176 + 41, 16), "*UDF FreeEASpace");
  EXPECT_EQ(At(176 + 64, 2), (Bytes{0x02, 0x01}));
  EXPECT_EQ(r.Le16(176 + 72), 0x0561);
  EXPECT_EQ(Text(176 + 93, 18), "*UDF DVD CGMS Info");
  EXPECT_EQ(r.Le16(176 + 124), 0x0549);
}

TEST_F(FormatterTest, FileEntryLengths) {
  struct Case {
    uint32_t length;
    uint64_t blocks;
  };
  for (Case c : {Case{10340, 6}, Case{0, 0}, Case{2048, 1}, Case{(1u << 30) - 1, 524288}}) {
    SCOPED_TRACE(c.length);
    udfFile.FormatFileEntry(12, kUdfFile, 22, 1, c.length, 85, Time(0));
    ByteReader r = Reader();
    EXPECT_EQ(r.Le32(44), 0x1084u);
    EXPECT_EQ(r.U8(27), 5);
    EXPECT_EQ(r.Le64(56), c.length);
    EXPECT_EQ(r.Le64(64), c.blocks);
    EXPECT_EQ(r.Le32(308), c.length);
    EXPECT_EQ(r.Le32(312), 85u);
    EXPECT_EQ(r.Le32(176 + 12), 12u);  // the attribute header follows the entry's block
    ExpectSoundTag();
    ExpectSoundTag(176);
  }
}

TEST_F(FormatterTest, FileIdentifiers) {
  struct Case {
    uint8_t characteristics;
    const char* name;
    uint16_t length;
  };
  for (Case c : {Case{kUdfParentEntry, "", 40}, Case{kUdfDirectoryBit, "AUDIO_TS", 48},
                 Case{kUdfPlainFile, "VIDEO_TS.IFO", 52}}) {
    SCOPED_TRACE(c.name);
    std::string name = c.name;
    EXPECT_EQ(udfFile.FormatFileIdentifier(7, c.characteristics, name, 9), c.length);
    EXPECT_EQ(sector.sectorPos, c.length);
    ByteReader r = Reader();
    EXPECT_EQ(r.Le16(0), 257);
    EXPECT_EQ(r.Le16(10), c.length - 16);
    EXPECT_EQ(r.Le32(12), 7u);
    EXPECT_EQ(r.Le16(16), 1);
    EXPECT_EQ(r.U8(18), c.characteristics);
    EXPECT_EQ(r.U8(19), name.empty() ? 0 : name.size() + 1);
    EXPECT_EQ(r.Le32(20), 2048u);
    EXPECT_EQ(r.Le32(24), 9u);
    EXPECT_EQ(r.Le16(36), 0);
    if (!name.empty()) {
      EXPECT_EQ(r.U8(38), 8);
      EXPECT_EQ(Text(39, name.size()), name);
    }
    size_t end = name.empty() ? 38 : 39 + name.size();
    EXPECT_EQ(At(end, c.length - end), Bytes(c.length - end, 0));
    ExpectSoundTag();
  }
}

TEST_F(FormatterTest, UnallocatedSpaceCrcCoversItsBody) {
  udfVolume.FormatUnallocatedSpaceDescriptor(36);
  ByteReader r = Reader();
  EXPECT_EQ(r.Le16(10), 8);
  EXPECT_EQ(r.Le32(16), 4u);
  EXPECT_EQ(r.Le16(8), udf::Crc(Bytes{4, 0, 0, 0, 0, 0, 0, 0}));
  ExpectSoundTag();
}

TEST_F(FormatterTest, VolumeDescriptorsCarryTheLayout) {
  udfVolume.FormatPartitionDescriptor(34);
  EXPECT_EQ(Reader().Le32(188), 262u);
  EXPECT_EQ(Reader().Le32(192), 95u);
  EXPECT_EQ(Text(25, 6), "+NSR02");
  EXPECT_EQ(Text(197, 23), "*Quenderlomyst Co.  USA");
  ExpectSoundTag();

  udfVolume.FormatIntegrityDescriptor(64, 5, 23, Time(0));
  ByteReader r = Reader();
  EXPECT_EQ(r.Le16(10), 118);
  EXPECT_EQ(r.Le64(40), 23u);
  EXPECT_EQ(r.Le32(84), 95u);
  EXPECT_EQ(r.Le32(120), 5u);
  EXPECT_EQ(r.Le32(124), 3u);
  EXPECT_EQ(r.Le16(128), 0x0102);
  ExpectSoundTag();

  udfVolume.FormatLogicalVolumeDescriptor(35);
  EXPECT_EQ(Reader().Le16(10), 430);
  EXPECT_EQ(At(440, 6), (Bytes{1, 6, 1, 0, 0, 0}));
  EXPECT_EQ(At(432, 8), (Bytes{0, 0x10, 0, 0, 64, 0, 0, 0}));
  ExpectSoundTag();

  udfFile.FormatFileSetDescriptor(0, Time(0));
  EXPECT_EQ(Reader().Le16(0), 256);
  EXPECT_EQ(At(336, 32), [] {
    Bytes empty(32, 0);
    empty[0] = 8;
    empty[31] = 1;
    return empty;
  }());
  EXPECT_EQ(At(416 + 24, 8), (Bytes{2, 1, 3, 0, 0, 0, 0, 0}));
  ExpectSoundTag();
}

}  // namespace
}  // namespace plovdek
