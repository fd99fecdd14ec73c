#include "check/IsoReader.h"

#include <algorithm>
#include <set>
#include <string_view>

#include "image/IsoFields.h"

namespace plovdek {

using namespace iso;

namespace {

// Where the volume descriptor set begins, and how far it is looked for.
constexpr uint32_t kFirstDescriptorSector = 16;
constexpr uint32_t kMaxDescriptors = 64;
// The tree as far as a DVD-Video reader walks it.
constexpr size_t kMaxDirectories = 256;
constexpr int kMaxDepth = 8;
constexpr uint32_t kMaxDirectoryBytes = 1 << 20;
constexpr uint32_t kMaxPathTableBytes = 1 << 20;
constexpr size_t kMinRecordLength = dr::FILE_IDENTIFIER;  // 33 bytes before the identifier
constexpr int kMaxPathTableFindings = 8;

constexpr const char* kPvd = "PVD";
constexpr const char* kRecord = "Directory Record";

std::string Field(const char* structure, const char* field) {
  return std::string("ISO 9660 ") + structure + " " + field;
}

// The file name without its version (";1") and without a trailing '.'.
std::string FileName(std::string identifier) {
  size_t semicolon = identifier.find(';');
  if (semicolon != std::string::npos) identifier.resize(semicolon);
  if (!identifier.empty() && identifier.back() == '.') identifier.pop_back();
  return UpperCase(identifier);
}

// Whether identifier a sorts before b as ECMA-119 9.3 orders the records of
// a directory: by name, then extension, each padded with spaces (versions,
// which sort in descending order, are left out).
bool SortsBefore(const std::string& a, const std::string& b) {
  auto part = [](const std::string& id, bool extension) {
    std::string bare = id.substr(0, id.find(';'));
    size_t dot = bare.find('.');
    if (dot == std::string::npos) return extension ? std::string() : bare;
    return extension ? bare.substr(dot + 1) : bare.substr(0, dot);
  };
  auto padded = [](std::string x, size_t width) { return x.append(width - x.size(), ' '); };
  for (bool extension : {false, true}) {
    std::string x = part(a, extension), y = part(b, extension);
    size_t width = std::max(x.size(), y.size());
    if (int c = padded(x, width).compare(padded(y, width)); c != 0) return c < 0;
  }
  return false;
}

}  // namespace

bool CIsoReader::Read() {
  if (!FindPrimaryDescriptor()) return false;
  if (!CheckPrimaryDescriptor()) return false;
  for (size_t i = 0; i < directories_.size(); ++i) ReadDirectory(i);
  ByteReader r(pvd_);
  uint32_t size = Both32(r, pvd::PATH_TABLE_SIZE, pvdSector_, kPvd, "Path Table Size");
  CheckPathTable(false, r.Le32(pvd::TYPE_L_PATH_TABLE), size);
  CheckPathTable(true, r.Be32(pvd::TYPE_M_PATH_TABLE), size);
  return true;
}

bool CIsoReader::FindPrimaryDescriptor() {
  std::array<uint8_t, kImageSectorSize> sector;
  bool found = false;
  for (uint32_t k = kFirstDescriptorSector; k < kFirstDescriptorSector + kMaxDescriptors; ++k) {
    if (!sectors_.Read(k, sector)) break;
    ByteReader r(sector);
    auto id =
        std::string_view(reinterpret_cast<const char*>(sector.data()) + pvd::STANDARD_IDENTIFIER,
                         kStandardIdentifier.size());
    if (id != kStandardIdentifier) {
      // The UDF volume recognition sequence follows the set directly.
      if (!found) break;
      report_.Error(k, Field("Volume Descriptor Set", "Terminator"),
                    "none before sector " + std::to_string(k),
                    "a Volume Descriptor Set Terminator (type 255)");
      return true;
    }
    uint8_t type = r.U8(pvd::VOLUME_DESCRIPTOR_TYPE);
    if (r.U8(pvd::VOLUME_DESCRIPTOR_VERSION) != 1)
      report_.Error(k, Field("Volume Descriptor", "Volume Descriptor Version"),
                    std::to_string(r.U8(pvd::VOLUME_DESCRIPTOR_VERSION)), "1");
    if (type == kSetTerminatorType) return found;
    if (type == kPrimaryDescriptorType && !found) {
      pvd_ = sector;
      pvdSector_ = k;
      found = true;
    }
  }
  if (found)
    report_.Error(kFirstDescriptorSector, Field("Volume Descriptor Set", "Terminator"), "none",
                  "a Volume Descriptor Set Terminator (type 255)");
  else
    report_.Error(kFirstDescriptorSector, Field(kPvd, "Standard Identifier"), "none",
                  std::string(kStandardIdentifier));
  return found;
}

uint32_t CIsoReader::Both32(const ByteReader& r, size_t at, uint64_t sector, const char* structure,
                            const char* field) {
  uint32_t le = r.Le32(at), be = r.Be32(at + 4);
  if (le != be)
    report_.Error(sector, Field(structure, field),
                  "little-endian " + std::to_string(le) + ", big-endian " + std::to_string(be),
                  "equal halves (ECMA-119 7.3.3)");
  return le;
}

uint16_t CIsoReader::Both16(const ByteReader& r, size_t at, uint64_t sector, const char* structure,
                            const char* field) {
  uint16_t le = r.Le16(at), be = r.Be16(at + 2);
  if (le != be)
    report_.Error(sector, Field(structure, field),
                  "little-endian " + std::to_string(le) + ", big-endian " + std::to_string(be),
                  "equal halves (ECMA-119 7.2.3)");
  return le;
}

bool CIsoReader::CheckPrimaryDescriptor() {
  using namespace pvd;
  ByteReader r(pvd_);
  const uint32_t k = pvdSector_;
  volumeSpaceSize = Both32(r, VOLUME_SPACE_SIZE, k, kPvd, "Volume Space Size");
  Both16(r, VOLUME_SET_SIZE, k, kPvd, "Volume Set Size");
  Both16(r, VOLUME_SEQUENCE_NUMBER, k, kPvd, "Volume Sequence Number");
  uint16_t blockSize = Both16(r, LOGICAL_BLOCK_SIZE, k, kPvd, "Logical Block Size");
  if (volumeSpaceSize > sectors_.Count())
    report_.Error(k, Field(kPvd, "Volume Space Size"), std::to_string(volumeSpaceSize) + " sectors",
                  "at most the image's " + std::to_string(sectors_.Count()) + " sectors");
  else if (volumeSpaceSize < sectors_.Count())
    report_.Warning(k, Field(kPvd, "Volume Space Size"),
                    std::to_string(volumeSpaceSize) + " sectors",
                    "the image's " + std::to_string(sectors_.Count()) + " sectors");
  if (blockSize != kImageSectorSize) {
    report_.Error(k, Field(kPvd, "Logical Block Size"), std::to_string(blockSize),
                  std::to_string(kImageSectorSize));
    return false;
  }
  Record root;
  ByteReader rootBytes(r.Bytes(ROOT_DIRECTORY_RECORD, kRootRecordSize));
  if (!ReadRecord(rootBytes, 0, k, root)) return false;
  if (!(root.flags & dr::kDirectoryFlag) || root.identifier != std::string(1, '\0'))
    report_.Error(k, Field("Root Directory Record", "File Flags"), Hex(root.flags),
                  "a directory named 0x00");
  directories_.push_back({root.identifier, root.extent, root.size, 0, 0});
  return true;
}

bool CIsoReader::ReadRecord(const ByteReader& r, size_t at, uint64_t sector, Record& out) {
  using namespace dr;
  uint8_t length = r.U8(at + LENGTH_OF_DIRECTORY_RECORD);
  if (length < kMinRecordLength + 1 || at + length > r.size()) {
    report_.Error(sector, Field(kRecord, "Length of Directory Record"), std::to_string(length),
                  "a record inside its sector");
    return false;
  }
  uint8_t nameLength = r.U8(at + LENGTH_OF_FILE_IDENTIFIER);
  if (kMinRecordLength + nameLength > length) {
    report_.Error(sector, Field(kRecord, "Length of File Identifier"), std::to_string(nameLength),
                  "at most " + std::to_string(length - 33));
    return false;
  }
  ByteReader record(r.Bytes(at, length));
  out.extent = Both32(record, LOCATION_OF_EXTENT, sector, kRecord, "Location of Extent");
  out.size = Both32(record, DATA_LENGTH, sector, kRecord, "Data Length");
  Both16(record, VOLUME_SEQUENCE_NUMBER, sector, kRecord, "Volume Sequence Number");
  out.flags = record.U8(FILE_FLAGS);
  auto name = record.Bytes(FILE_IDENTIFIER, nameLength);
  out.identifier.assign(name.begin(), name.end());
  CheckExtent(out, sector);
  return true;
}

void CIsoReader::CheckExtent(const Record& record, uint64_t sector) {
  uint64_t end = record.extent + SectorsFor(record.size);
  uint64_t limit = std::min<uint64_t>(volumeSpaceSize, sectors_.Count());
  if (record.size > 0 && end > limit)
    report_.Error(sector, Field(kRecord, "Location of Extent"),
                  "sectors " + std::to_string(record.extent) + " to " + std::to_string(end - 1) +
                      " of \"" + Printable(record.identifier) + "\"",
                  "inside the volume of " + std::to_string(limit) + " sectors");
}

void CIsoReader::ReadDirectory(size_t index) {
  const Directory dir = directories_[index];
  std::vector<uint8_t> data;
  uint32_t bytes = std::min(dir.size, kMaxDirectoryBytes);
  sectors_.ReadBytes(dir.extent, bytes, data);
  size_t ordinal = 0;
  std::string previous;
  for (size_t base = 0; base < data.size(); base += kImageSectorSize) {
    ByteReader sector(std::span<const uint8_t>(data).subspan(
        base, std::min(kImageSectorSize, data.size() - base)));
    const uint64_t k = dir.extent + base / kImageSectorSize;
    for (size_t at = 0; at < sector.size() && sector.U8(at) != 0;) {
      Record record;
      if (!ReadRecord(sector, at, k, record)) break;
      if (ordinal >= 2 && SortsBefore(record.identifier, previous))
        report_.Warning(k, Field(kRecord, "File Identifier"),
                        Quoted(record.identifier) + " after " + Quoted(previous),
                        "records in ascending order (ECMA-119 9.3)");
      if (ordinal >= 2) previous = record.identifier;
      TakeRecord(index, ordinal++, record, k);
      at += sector.U8(at);
    }
  }
  if (ordinal < 2)
    report_.Error(dir.extent, Field("Directory", "records"), std::to_string(ordinal),
                  "at least \".\" and \"..\" (ECMA-119 6.8.2.2)");
}

void CIsoReader::TakeRecord(size_t index, size_t ordinal, const Record& record, uint64_t sector) {
  const Directory dir = directories_[index];
  if (ordinal < 2) {
    const uint32_t expected = ordinal == 0 ? dir.extent : directories_[dir.parent].extent;
    if (record.extent != expected)
      report_.Error(
          sector,
          Field(kRecord, ordinal == 0 ? "\".\" Location of Extent" : "\"..\" Location of Extent"),
          std::to_string(record.extent), std::to_string(expected));
    return;
  }
  if (!(record.flags & dr::kDirectoryFlag)) {
    AddFile(dir, record, sector);
    return;
  }
  bool seen = std::any_of(directories_.begin(), directories_.end(),
                          [&](const Directory& d) { return d.extent == record.extent; });
  if (seen || dir.depth + 1 > kMaxDepth || directories_.size() >= kMaxDirectories) {
    report_.Warning(sector, Field(kRecord, "Location of Extent"),
                    "directory at " + std::to_string(record.extent) + " not followed",
                    "a tree of new directories");
    return;
  }
  directories_.push_back({record.identifier, record.extent, record.size, index, dir.depth + 1});
}

void CIsoReader::AddFile(const Directory& parent, const Record& record, uint64_t sector) {
  if (parent.depth != 1) return;
  const std::string folder = UpperCase(parent.identifier);
  if (folder != "VIDEO_TS" && folder != "AUDIO_TS") return;
  std::string name = folder + "/" + FileName(record.identifier);
  // Parts of a file recorded in several extents (ECMA-119 9.1.6, bit 7).
  if (!files.empty() && files.back().name == name && files.back().size > 0) {
    ImageTreeFile& f = files.back();
    if (record.extent != f.sector + SectorsFor(f.size) || f.size % kImageSectorSize != 0)
      f.contiguous = false;
    f.size += record.size;
    return;
  }
  ImageTreeFile f;
  f.name = std::move(name);
  f.sector = record.size > 0 ? record.extent : 0;
  f.size = record.size;
  f.entrySector = static_cast<uint32_t>(sector);
  files.push_back(std::move(f));
}

void CIsoReader::CheckPathTable(bool typeM, uint32_t location, uint32_t size) {
  const char* table = typeM ? "Type M Path Table" : "Type L Path Table";
  std::vector<uint8_t> data;
  if (!sectors_.ReadBytes(location, std::min(size, kMaxPathTableBytes), data) ||
      size > kMaxPathTableBytes) {
    report_.Error(pvdSector_, Field(table, "Location of Occurrence"), std::to_string(location),
                  "a table of " + std::to_string(size) + " bytes inside the image");
    return;
  }
  ByteReader r(data);
  int findings = 0;
  size_t at = 0, number = 0;
  auto mismatch = [&](const char* field, const std::string& found, const std::string& expected) {
    if (findings++ < kMaxPathTableFindings)
      report_.Error(location + at / kImageSectorSize, Field(table, field),
                    "record " + std::to_string(number + 1) + ": " + found, expected);
  };
  for (; at + pt::DIRECTORY_IDENTIFIER <= data.size(); ++number) {
    size_t nameLength = r.U8(at + pt::LENGTH_OF_DIRECTORY_IDENTIFIER);
    if (nameLength == 0 || at + pt::DIRECTORY_IDENTIFIER + nameLength > data.size()) break;
    uint32_t extent =
        typeM ? r.Be32(at + pt::LOCATION_OF_EXTENT) : r.Le32(at + pt::LOCATION_OF_EXTENT);
    uint16_t parent =
        typeM ? r.Be16(at + pt::PARENT_DIRECTORY_NUMBER) : r.Le16(at + pt::PARENT_DIRECTORY_NUMBER);
    auto name = r.Bytes(at + pt::DIRECTORY_IDENTIFIER, nameLength);
    if (number < directories_.size()) {
      const Directory& d = directories_[number];
      if (std::string(name.begin(), name.end()) != d.identifier)
        mismatch("Directory Identifier", Printable(name.data(), name.size()),
                 Printable(d.identifier));
      if (extent != d.extent)
        mismatch("Location of Extent", std::to_string(extent), std::to_string(d.extent));
      if (parent != d.parent + 1)
        mismatch("Parent Directory Number", std::to_string(parent), std::to_string(d.parent + 1));
    }
    at += pt::DIRECTORY_IDENTIFIER + nameLength + nameLength % 2;
  }
  if (number != directories_.size())
    mismatch("records", std::to_string(number) + " directories",
             std::to_string(directories_.size()) + " as the directory tree holds");
}

}  // namespace plovdek
