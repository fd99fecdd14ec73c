// The work file of one subpicture stream: its units in the order they are
// presented, each with its presentation time, written by the subpicture
// packetizer and read back, one unit at a time, by the multiplexer. A record
// is the time (8 bytes, ticks of the 90 kHz clock from the title's first
// picture), how long the unit shows (4 bytes, ticks), the unit's size (4
// bytes) and the unit's bytes, big-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/File.h"

namespace plovdek::mux {

inline constexpr size_t kUnitRecordTime = 0;
inline constexpr size_t kUnitRecordShown = 8;
inline constexpr size_t kUnitRecordSize = 12;
inline constexpr size_t kUnitRecordHeader = 16;

// One unit of a subpicture stream: its bytes and when it is presented.
struct TimedUnit {
  uint64_t pts = 0;    // ticks from the title's first picture
  uint32_t shown = 0;  // ticks from pts to the end of its display
  std::vector<uint8_t> bytes;
};

class SubpictureUnitWriter {
 public:
  void Open(const std::string& path);
  void Write(const TimedUnit& unit);
  void Close();
  void Abort();

 private:
  CFile file_;
};

class SubpictureUnitReader {
 public:
  // A missing file is a stream without units, like an empty one.
  void Open(const std::string& path);
  // The next unit into `unit`; false at the end of the file. Throws
  // CBuildRefusal for a record cut short or larger than a unit may be.
  bool Next(TimedUnit& unit);
  void Close();
  void Abort();

 private:
  CFile file_;
  bool open_ = false;
  uint64_t records_ = 0;
};

}  // namespace plovdek::mux
