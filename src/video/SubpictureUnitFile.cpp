#include "video/SubpictureUnitFile.h"

#include <array>

#include "mpeg/SubpictureUnit.h"
#include "platform/BuildRefusal.h"
#include "platform/ByteWriter.h"

namespace plovdek::mux {

void SubpictureUnitWriter::Open(const std::string& path) {
  file_.Open(path, FileRole::kWork, CFile::modeCreate | CFile::modeWrite);
}

void SubpictureUnitWriter::Write(const TimedUnit& unit) {
  std::array<uint8_t, kUnitRecordHeader> header{};
  ByteWriter w(header);
  w.Be64(kUnitRecordTime, unit.pts);
  w.Be32(kUnitRecordShown, unit.shown);
  w.Be32(kUnitRecordSize, static_cast<uint32_t>(unit.bytes.size()));
  file_.Write(header.data(), header.size());
  file_.Write(unit.bytes.data(), unit.bytes.size());
}

void SubpictureUnitWriter::Close() {
  file_.Close();
}

void SubpictureUnitWriter::Abort() {
  file_.Abort();
}

void SubpictureUnitReader::Open(const std::string& path) {
  file_.Close();
  open_ = false;
  records_ = 0;
  if (!FileExists(path)) return;
  file_.Open(path, FileRole::kWork, CFile::modeRead);
  open_ = true;
}

bool SubpictureUnitReader::Next(TimedUnit& unit) {
  if (!open_) return false;
  std::array<uint8_t, kUnitRecordHeader> header{};
  const size_t got = file_.Read(header.data(), header.size());
  if (got == 0) return false;
  const ByteReader r(header);
  const uint32_t size = got == header.size() ? r.Be32(kUnitRecordSize) : 0;
  const std::string where =
      file_.GetFilePath() + ": subpicture unit " + std::to_string(records_ + 1);
  if (got < header.size() || size == 0 || size > spu::kMaxUnitSize)
    throw CBuildRefusal(where + " has no size a unit may have.", PLOVDEK_STATUS_OUTPUT_ERROR);
  unit.pts = r.Be64(kUnitRecordTime);
  unit.shown = r.Be32(kUnitRecordShown);
  unit.bytes.resize(size);
  if (file_.Read(unit.bytes.data(), size) < size)
    throw CBuildRefusal(where + " is cut short.", PLOVDEK_STATUS_OUTPUT_ERROR);
  ++records_;
  return true;
}

void SubpictureUnitReader::Close() {
  file_.Close();
  open_ = false;
}

void SubpictureUnitReader::Abort() {
  file_.Abort();
  open_ = false;
}

}  // namespace plovdek::mux
