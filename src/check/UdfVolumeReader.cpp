#include "check/UdfVolumeReader.h"

#include <algorithm>
#include <string_view>

#include "check/UdfTag.h"
#include "image/UdfDescriptors.h"

namespace plovdek {

using namespace udf;

namespace {

constexpr uint32_t kRecognitionStart = 16;
constexpr size_t kStandardIdentifierSize = 5;  // "BEA01", ECMA-167 2/9.1.2
constexpr uint32_t kRecognitionSectors = 64;
constexpr uint32_t kMaxSequenceSectors = 64;
constexpr uint32_t kMinSequenceSectors = 16;  // ECMA-167 3/10.2.3
constexpr uint16_t kVolumePointerTag = 3;
constexpr uint8_t kType1Map = 1;

struct SequenceEntry {
  uint16_t tag;
  const char* name;
};
// The descriptors UDF 1.02 (2.2) requires in each sequence.
constexpr SequenceEntry kRequired[] = {
    {kPrimaryVolumeTag, "PVD"}, {kImplementationUseTag, "IUVD"}, {kPartitionTag, "PD"},
    {kLogicalVolumeTag, "LVD"}, {kUnallocatedSpaceTag, "USD"},   {kTerminatingTag, "TD"},
};

const char* SequenceName(uint16_t tag) {
  for (const SequenceEntry& e : kRequired)
    if (e.tag == tag) return e.name;
  return "VDS descriptor";
}

std::string_view Text(std::span<const uint8_t> bytes) {
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return text.substr(0, text.find('\0'));
}

// The identifier of a regid at `offset`, without its padding.
std::string_view RegidIdentifier(const ByteReader& r, size_t offset) {
  return Text(r.Bytes(offset + regid::REGID_IDENTIFIER, kRegidIdentifierSize));
}

}  // namespace

bool CUdfVolumeReader::Read() {
  CheckRecognitionSequence();
  Extent main, reserve;
  if (!ReadAnchors(main, reserve)) return false;
  Sequence mainSequence, reserveSequence;
  ReadSequence(main, "main", mainSequence);
  ReadSequence(reserve, "reserve", reserveSequence);
  CompareSequences(mainSequence, reserveSequence);
  auto pick = [&](uint16_t tag) -> const std::optional<Descriptor>& {
    return mainSequence.descriptors[tag] ? mainSequence.descriptors[tag]
                                         : reserveSequence.descriptors[tag];
  };
  if (pick(kImplementationUseTag)) CheckImplementationUse(*pick(kImplementationUseTag));
  uint16_t partitionNumber = 0;
  if (!pick(kPartitionTag) || !TakePartition(*pick(kPartitionTag), partitionNumber)) return false;
  if (!pick(kLogicalVolumeTag) || !TakeLogicalVolume(*pick(kLogicalVolumeTag), partitionNumber))
    return false;
  return true;
}

void CUdfVolumeReader::CheckRecognitionSequence() {
  Sector sector;
  bool bea = false, nsr = false, tea = false;
  uint32_t k = kRecognitionStart;
  for (; k < kRecognitionStart + kRecognitionSectors && !tea; ++k) {
    if (!sectors_.Read(k, sector)) break;
    auto id = Text(std::span<const uint8_t>(sector).subspan(vsd::STANDARD_IDENTIFIER,
                                                            kStandardIdentifierSize));
    if (id == "CD001") continue;
    if (id == "BEA01")
      bea = true;
    else if (id == "NSR02")
      nsr = true;
    else if (id == "NSR03") {
      nsr = true;
      report_.Warning(k, "UDF VRS Standard Identifier", "NSR03 (UDF 2.00 or later)", "NSR02");
    } else if (id == "TEA01")
      tea = true;
    else if (bea)
      continue;  // other descriptors of the extended area
    else
      break;
  }
  if (!(bea && nsr && tea))
    report_.Error(kRecognitionStart, "UDF VRS Standard Identifier",
                  std::string(bea ? "BEA01" : "no BEA01") + (nsr ? ", NSR02" : ", no NSR02") +
                      (tea ? ", TEA01" : ", no TEA01"),
                  "BEA01, NSR02, TEA01 after the ISO 9660 descriptors (ECMA-167 2/8.3)");
}

bool CUdfVolumeReader::ReadAnchor(uint32_t k, bool reportMissing, Extent& main, Extent& reserve) {
  Sector sector;
  if (!sectors_.Read(k, sector)) return false;
  if (!reportMissing && UdfTagIdentifier(sector) != kAnchorTag) return false;
  const int before = report_.errors();
  if (!CheckUdfTag(report_, sector, kAnchorTag, {report_.imageName(), "AVDP", k, k})) return false;
  ByteReader r(sector);
  main = {r.Le32(avdp::MAIN_VOLUME_DESCRIPTOR_SEQUENCE_EXTENT + ad::EXTENT_LENGTH),
          r.Le32(avdp::MAIN_VOLUME_DESCRIPTOR_SEQUENCE_EXTENT + ad::EXTENT_LOCATION)};
  reserve = {r.Le32(avdp::RESERVE_VOLUME_DESCRIPTOR_SEQUENCE_EXTENT + ad::EXTENT_LENGTH),
             r.Le32(avdp::RESERVE_VOLUME_DESCRIPTOR_SEQUENCE_EXTENT + ad::EXTENT_LOCATION)};
  return report_.errors() == before;
}

bool CUdfVolumeReader::ReadAnchors(Extent& main, Extent& reserve) {
  const uint32_t n = sectors_.Count();
  Extent lastMain, lastReserve;
  bool first = ReadAnchor(kAnchorSector, true, main, reserve);
  bool last = n > kAnchorSector + 1 && ReadAnchor(n - 1, false, lastMain, lastReserve);
  if (!last && n > 2 * kAnchorSector + 1)
    last = ReadAnchor(n - 1 - kAnchorSector, false, lastMain, lastReserve);
  if (!last)
    report_.Error(n ? n - 1 : 0, "UDF AVDP Tag Identifier",
                  "no anchor at the last sector nor 256 before it",
                  "a second anchor (UDF 2.2.3, ECMA-167 3/8.4.2.1)");
  if (first && last &&
      (main.location != lastMain.location || reserve.location != lastReserve.location ||
       main.length != lastMain.length || reserve.length != lastReserve.length))
    report_.Error(n - 1, "UDF AVDP Main Volume Descriptor Sequence Extent",
                  "differs from the anchor at sector 256", "the same extents in every anchor");
  if (!first && last) {
    main = lastMain;
    reserve = lastReserve;
  }
  if (!first && !last) return false;
  if (main.length / kImageSectorSize < kMinSequenceSectors)
    report_.Warning(kAnchorSector, "UDF AVDP Main Volume Descriptor Sequence Extent",
                    std::to_string(main.length) + " bytes",
                    "at least 16 sectors (ECMA-167 3/10.2.3)");
  return true;
}

void CUdfVolumeReader::ReadSequence(const Extent& extent, const char* which, Sequence& out) {
  const uint32_t count =
      std::min(extent.length / static_cast<uint32_t>(kImageSectorSize), kMaxSequenceSectors);
  Sector sector;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t k = extent.location + i;
    if (!sectors_.Read(k, sector)) {
      report_.Error(k, std::string("UDF ") + which + " VDS Extent Location", "outside the image",
                    "inside the image of " + std::to_string(sectors_.Count()) + " sectors");
      break;
    }
    uint16_t tag = UdfTagIdentifier(sector);
    if (tag == 0) break;  // an unrecorded sector ends the sequence
    if (tag == kVolumePointerTag || tag >= out.descriptors.size()) {
      report_.Error(k, UdfField(which, "VDS Tag Identifier"), std::to_string(tag),
                    "one of the descriptors 1 and 4 to 8");
      break;
    }
    CheckUdfTag(report_, sector, tag, {report_.imageName(), SequenceName(tag), k, k});
    if (!out.descriptors[tag]) out.descriptors[tag] = Descriptor{k, sector};
    if (tag == kTerminatingTag) break;
  }
  for (const SequenceEntry& e : kRequired)
    if (!out.descriptors[e.tag])
      report_.Error(extent.location, UdfField(e.name, "Tag Identifier"),
                    std::string("missing from the ") + which + " VDS",
                    std::to_string(e.tag) + " (UDF 2.2)");
}

void CUdfVolumeReader::CompareSequences(const Sequence& main, const Sequence& reserve) {
  for (const SequenceEntry& e : kRequired) {
    const auto& a = main.descriptors[e.tag];
    const auto& b = reserve.descriptors[e.tag];
    if (!a || !b) continue;
    size_t length = ByteReader(a->bytes).Le16(DESCRIPTOR_CRC_LENGTH);
    length = std::min(length, kImageSectorSize - kTagSize);
    auto end = a->bytes.begin() + static_cast<std::ptrdiff_t>(kTagSize + length);
    auto differ = std::mismatch(a->bytes.begin() + kTagSize, end, b->bytes.begin() + kTagSize);
    if (differ.first != end)
      report_.Warning(
          b->sector, UdfField(e.name, "contents"),
          "byte " + std::to_string(differ.first - a->bytes.begin()) + " differs from the main VDS",
          "the same descriptor in both sequences (ECMA-167 3/8.4.2)");
  }
}

void CUdfVolumeReader::CheckImplementationUse(const Descriptor& iuvd) {
  ByteReader r(iuvd.bytes);
  auto id = RegidIdentifier(r, iuvd::IMPLEMENTATION_IDENTIFIER);
  if (id != kLvInfoIdentifier)
    report_.Error(iuvd.sector, "UDF IUVD Implementation Identifier", std::string(id),
                  std::string(kLvInfoIdentifier) + " (UDF 2.2.7.2)");
}

bool CUdfVolumeReader::TakePartition(const Descriptor& pd, uint16_t& partitionNumber) {
  ByteReader r(pd.bytes);
  auto contents = RegidIdentifier(r, pd::PARTITION_CONTENTS);
  if (contents == "+NSR03")
    report_.Warning(pd.sector, "UDF PD Partition Contents", "+NSR03 (UDF 2.00 or later)",
                    std::string(kNsr02Identifier));
  else if (contents != kNsr02Identifier)
    report_.Error(pd.sector, "UDF PD Partition Contents", std::string(contents),
                  std::string(kNsr02Identifier));
  partitionNumber = r.Le16(pd::PARTITION_NUMBER);
  volume.partitionStart = r.Le32(pd::PARTITION_STARTING_LOCATION);
  volume.partitionLength = r.Le32(pd::PARTITION_LENGTH);
  const uint64_t end = uint64_t{volume.partitionStart} + volume.partitionLength;
  if (end > sectors_.Count()) {
    report_.Error(
        pd.sector, "UDF PD Partition Length",
        "sectors " + std::to_string(volume.partitionStart) + " to " + std::to_string(end - 1),
        "inside the image of " + std::to_string(sectors_.Count()) + " sectors");
    volume.partitionLength =
        volume.partitionStart < sectors_.Count() ? sectors_.Count() - volume.partitionStart : 0;
  }
  return volume.partitionLength > 0;
}

bool CUdfVolumeReader::TakeLogicalVolume(const Descriptor& lvd, uint16_t partitionNumber) {
  using namespace lvd;
  ByteReader r(lvd.bytes);
  const uint32_t k = lvd.sector;
  if (r.Le32(LOGICAL_BLOCK_SIZE) != kImageSectorSize) {
    report_.Error(k, "UDF LVD Logical Block Size", std::to_string(r.Le32(LOGICAL_BLOCK_SIZE)),
                  std::to_string(kImageSectorSize));
    return false;
  }
  auto domain = RegidIdentifier(r, DOMAIN_IDENTIFIER);
  if (domain != kDomainIdentifier)
    report_.Error(k, "UDF LVD Domain Identifier", std::string(domain),
                  std::string(kDomainIdentifier));
  uint16_t revision =
      r.Le16(DOMAIN_IDENTIFIER + regid::REGID_IDENTIFIER_SUFFIX + regid::SUFFIX_UDF_REVISION);
  if (revision != kUdfRevision)
    report_.Warning(k, "UDF LVD Domain Identifier Suffix", "UDF revision " + Hex(revision),
                    Hex(kUdfRevision));
  if (r.Le32(NUMBER_OF_PARTITION_MAPS) < 1 || r.U8(PARTITION_MAP_TYPE) != kType1Map ||
      r.Le16(PARTITION_MAP_PARTITION_NUMBER) != partitionNumber)
    report_.Error(k, "UDF LVD Partition Maps",
                  "type " + std::to_string(r.U8(PARTITION_MAP_TYPE)) + " for partition " +
                      std::to_string(r.Le16(PARTITION_MAP_PARTITION_NUMBER)),
                  "a type 1 map of partition " + std::to_string(partitionNumber));
  const size_t fileSet = LOGICAL_VOLUME_CONTENTS_USE;
  volume.fileSetBlock = r.Le32(fileSet + ad::LONG_AD_BLOCK);
  if (r.Le16(fileSet + ad::LONG_AD_PARTITION) != 0)
    report_.Error(k, "UDF LVD Logical Volume Contents Use",
                  "partition reference " + std::to_string(r.Le16(fileSet + ad::LONG_AD_PARTITION)),
                  "0");
  ReadIntegrity(r.Le32(INTEGRITY_SEQUENCE_EXTENT + ad::EXTENT_LENGTH),
                r.Le32(INTEGRITY_SEQUENCE_EXTENT + ad::EXTENT_LOCATION));
  return true;
}

void CUdfVolumeReader::ReadIntegrity(uint32_t length, uint32_t location) {
  using namespace lvid;
  Sector sector;
  volume.integritySector = location;
  if (length < kImageSectorSize || !sectors_.Read(location, sector)) {
    report_.Error(location, "UDF LVD Integrity Sequence Extent",
                  std::to_string(length) + " bytes at sector " + std::to_string(location),
                  "an LVID inside the image (UDF 2.2.4.6)");
    return;
  }
  if (!CheckUdfTag(report_, sector, kIntegrityTag,
                   {report_.imageName(), "LVID", location, location}))
    return;
  ByteReader r(sector);
  if (r.Le32(INTEGRITY_TYPE) != kCloseIntegrity)
    report_.Error(location, "UDF LVID Integrity Type", std::to_string(r.Le32(INTEGRITY_TYPE)),
                  "1 (Close Integrity Descriptor)");
  const uint64_t partitions = r.Le32(NUMBER_OF_PARTITIONS);
  const uint64_t use = FREE_SPACE_TABLE + 8 * partitions;  // then the implementation use
  const uint64_t files = use + (NUMBER_OF_FILES - IMPLEMENTATION_ID);
  if (partitions > 0 && files + 8 <= sector.size()) {
    volume.haveCounts = true;
    volume.numberOfFiles = r.Le32(files);
    volume.numberOfDirectories = r.Le32(files + 4);
  }
  const uint64_t readRevision = use + (MINIMUM_UDF_READ_REVISION - IMPLEMENTATION_ID);
  if (partitions > 0 && readRevision + 2 <= sector.size() && r.Le16(readRevision) > kUdfRevision)
    report_.Warning(location, "UDF LVID Minimum UDF Read Revision", Hex(r.Le16(readRevision)),
                    "at most " + Hex(kUdfRevision));
}

}  // namespace plovdek
