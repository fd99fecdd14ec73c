// The subpicture unit's reader. It reads what a disc holds, whoever wrote
// it: every offset is checked against the unit before it is followed, every
// run against its line and the pixel data, and what is wrong is reported,
// never thrown.
#include <algorithm>

#include "mpeg/SubpictureUnit.h"

namespace plovdek::spu {
namespace {

inline constexpr unsigned kPixelBits = 2;
inline constexpr uint8_t kPixelMask = 0x3;
// A code's first nibbles tell its length: a value below each bound reads
// one nibble more (ones of 1 to 4 nibbles).
inline constexpr unsigned kTwoNibbleBelow = 0x4;
inline constexpr unsigned kThreeNibbleBelow = 0x10;
inline constexpr unsigned kFourNibbleBelow = 0x40;

uint16_t Be16(std::span<const uint8_t> bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

// Reads the 4-bit values of SET_COLOR and SET_CONTR into PixelRole order.
std::array<uint8_t, kRoles> RoleNibbles(std::span<const uint8_t> bytes, size_t at) {
  return {static_cast<uint8_t>(bytes[at + 1] & 0xF), static_cast<uint8_t>(bytes[at + 1] >> 4),
          static_cast<uint8_t>(bytes[at] & 0xF), static_cast<uint8_t>(bytes[at] >> 4)};
}

Area ReadArea(std::span<const uint8_t> bytes, size_t at) {
  Area area;
  area.startX = static_cast<unsigned>(bytes[at] << 4 | bytes[at + 1] >> 4);
  area.endX = static_cast<unsigned>((bytes[at + 1] & 0xF) << 8 | bytes[at + 2]);
  area.startY = static_cast<unsigned>(bytes[at + 3] << 4 | bytes[at + 4] >> 4);
  area.endY = static_cast<unsigned>((bytes[at + 4] & 0xF) << 8 | bytes[at + 5]);
  return area;
}

class CUnitReader {
 public:
  CUnitReader(std::span<const uint8_t> unit, ReadResult& result) : unit_(unit), r_(result) {}

  void Read() {
    if (unit_.size() < kHeaderSize) return Report(UnitFault::kCut, unit_.size());
    r_.size = Be16(unit_, SPDSZ);
    r_.tableOffset = Be16(unit_, SP_DCSQTA);
    if (r_.size > kMaxUnitSize) Report(UnitFault::kTooLarge, SPDSZ);
    if (r_.size > unit_.size()) Report(UnitFault::kCut, unit_.size());
    unit_ = unit_.first(std::min(r_.size, unit_.size()));
    if (r_.tableOffset < kPixelData || r_.tableOffset > unit_.size())
      return Report(UnitFault::kTableOutside, SP_DCSQTA);
    ReadSequences();
    Settle();
    Decode();
  }

 private:
  void Report(UnitFault kind, size_t offset) { r_.faults.push_back({kind, offset}); }
  bool Fits(size_t at, size_t count) const {
    return at <= unit_.size() && count <= unit_.size() - at;
  }

  void ReadSequences() {
    size_t at = r_.tableOffset;
    while (true) {
      if (!Fits(at, SP_DCCMD)) return Report(UnitFault::kSequenceOutside, at);
      ControlSequence sequence;
      sequence.offset = at;
      sequence.delay = Be16(unit_, at + SP_DCSQ_STM);
      sequence.next = Be16(unit_, at + SP_NXT_DCSQ_SA);
      ReadCommands(at + SP_DCCMD, sequence);
      if (!r_.sequences.empty() && sequence.delay < r_.sequences.back().delay)
        Report(UnitFault::kDelayOrder, at + SP_DCSQ_STM);
      r_.sequences.push_back(sequence);
      if (sequence.next == at) return;
      if (sequence.next < at) return Report(UnitFault::kSequenceLoop, at + SP_NXT_DCSQ_SA);
      at = sequence.next;
    }
  }

  void ReadCommands(size_t at, ControlSequence& s) {
    while (at < unit_.size()) {
      const uint8_t code = unit_[at];
      const size_t size = CommandSize(at);
      if (size == 0) return;
      if (!Fits(at, size)) return Report(UnitFault::kCommandCut, at);
      if (code == CMD_END) return;
      Apply(code, at + 1, s);
      at += size;
    }
    Report(UnitFault::kCommandCut, at);
  }

  // The size of the command at `at`, its code included; 0 (reported) for an
  // unknown code or a CHG_COLCON that cannot be measured.
  size_t CommandSize(size_t at) {
    switch (unit_[at]) {
      case FSTA_DSP:
      case STA_DSP:
        return kStartSize;
      case STP_DSP:
        return kStopSize;
      case SET_COLOR:
        return kSetColorSize;
      case SET_CONTR:
        return kSetContrSize;
      case SET_DAREA:
        return kSetDareaSize;
      case SET_DSPXA:
        return kSetDspxaSize;
      case CMD_END:
        return kEndSize;
      case CHG_COLCON:
        return ChangeSize(at);
      default:
        Report(UnitFault::kUnknownCommand, at);
        return 0;
    }
  }
  // CHG_COLCON's size field counts itself and the data after it.
  size_t ChangeSize(size_t at) {
    if (!Fits(at, kChgColconHeader)) {
      Report(UnitFault::kCommandCut, at);
      return 0;
    }
    const size_t size = Be16(unit_, at + 1);
    return std::max<size_t>(size, 2) + 1;
  }

  void Apply(uint8_t code, size_t at, ControlSequence& s) {
    switch (code) {
      case FSTA_DSP:
        s.forcedStart = true;
        break;
      case STA_DSP:
        s.start = true;
        break;
      case STP_DSP:
        s.stop = true;
        break;
      case SET_COLOR:
        s.setsColors = true;
        s.colors = RoleNibbles(unit_, at);
        break;
      case SET_CONTR:
        s.setsContrasts = true;
        s.contrasts = RoleNibbles(unit_, at);
        break;
      case SET_DAREA:
        s.setsArea = true;
        s.area = ReadArea(unit_, at);
        break;
      case SET_DSPXA:
        s.setsFieldOffsets = true;
        s.topField = Be16(unit_, at);
        s.bottomField = Be16(unit_, at + 2);
        break;
      default:
        s.changesColorContrast = true;
        break;
    }
  }

  // The display's times and the state the sequences leave (the last of each
  // command wins).
  void Settle() {
    bool colors = false, contrasts = false;
    for (const ControlSequence& s : r_.sequences) {
      SettleTimes(s);
      if (s.setsColors) r_.colors = s.colors;
      if (s.setsContrasts) r_.contrasts = s.contrasts;
      if (s.setsArea) r_.area = s.area;
      if (s.setsFieldOffsets) {
        r_.topField = s.topField;
        r_.bottomField = s.bottomField;
      }
      colors = colors || s.setsColors;
      contrasts = contrasts || s.setsContrasts;
      r_.hasArea = r_.hasArea || s.setsArea;
      fieldOffsets_ = fieldOffsets_ || s.setsFieldOffsets;
    }
    const size_t table = r_.tableOffset;
    if (!r_.started) Report(UnitFault::kNoStart, table);
    if (!colors) Report(UnitFault::kNoColors, table);
    if (!contrasts) Report(UnitFault::kNoContrasts, table);
    if (!r_.hasArea) Report(UnitFault::kNoArea, table);
    if (!fieldOffsets_) Report(UnitFault::kNoFieldOffsets, table);
  }
  // The display starts at the first FSTA_DSP or STA_DSP and stops at the
  // first STP_DSP after it.
  void SettleTimes(const ControlSequence& s) {
    if ((s.start || s.forcedStart) && !r_.started) {
      r_.started = true;
      r_.forced = s.forcedStart;
      r_.startDelay = DelayTicks(s.delay);
    }
    if (s.stop && !r_.started) Report(UnitFault::kStopBeforeStart, s.offset);
    if (s.stop && r_.started && !r_.stopped) {
      r_.stopped = true;
      r_.stopDelay = DelayTicks(s.delay);
    }
  }

  bool AreaUsable() {
    if (!r_.hasArea) return false;
    const Area& a = r_.area;
    if (a.endX < a.startX || a.endY < a.startY) {
      Report(UnitFault::kAreaInverted, r_.tableOffset);
      return false;
    }
    if (a.endX >= kScreenWidth || a.endY >= kScreenHeight) {
      Report(UnitFault::kAreaOffScreen, r_.tableOffset);
      return false;
    }
    return true;
  }

  void Decode() {
    if (!AreaUsable()) return;
    Bitmap& bitmap = r_.bitmap;
    bitmap.width = r_.area.width();
    bitmap.height = r_.area.height();
    bitmap.pixels.assign(size_t{bitmap.width} * bitmap.height, kBackground);
    if (!fieldOffsets_) return;
    DecodeField(r_.topField, 0);
    DecodeField(r_.bottomField, 1);
  }

  void DecodeField(size_t offset, unsigned first) {
    if (offset < kPixelData || offset > r_.tableOffset)
      return Report(UnitFault::kFieldOutside, offset);
    nibble_ = 2 * offset;
    pastLine_ = false;
    for (unsigned y = first; y < r_.bitmap.height; y += 2)
      if (!DecodeLine(y)) return;
  }

  // One line; false (reported) when the pixel data ends inside it.
  bool DecodeLine(unsigned y) {
    Bitmap& bitmap = r_.bitmap;
    uint8_t* line = bitmap.pixels.data() + size_t{y} * bitmap.width;
    unsigned x = 0;
    while (x < bitmap.width) {
      const size_t codeAt = nibble_ / 2;
      unsigned code = 0;
      if (!ReadCode(code)) {
        Report(UnitFault::kRunPastData, codeAt);
        return false;
      }
      unsigned length = code >> kPixelBits;
      if (length == 0) length = bitmap.width - x;
      if (length > bitmap.width - x) {
        if (!pastLine_) Report(UnitFault::kRunPastLine, codeAt);
        pastLine_ = true;
        length = bitmap.width - x;
      }
      std::fill_n(line + x, length, static_cast<uint8_t>(code & kPixelMask));
      x += length;
    }
    nibble_ += nibble_ % 2;
    return true;
  }

  bool ReadCode(unsigned& code) {
    if (!Nibble(code)) return false;
    for (unsigned below : {kTwoNibbleBelow, kThreeNibbleBelow, kFourNibbleBelow}) {
      if (code >= below) return true;
      unsigned more = 0;
      if (!Nibble(more)) return false;
      code = code << 4 | more;
    }
    return true;
  }
  bool Nibble(unsigned& value) {
    if (nibble_ >= 2 * r_.tableOffset) return false;
    const uint8_t byte = unit_[nibble_ / 2];
    value = nibble_ % 2 == 0 ? byte >> 4 : byte & 0xF;
    ++nibble_;
    return true;
  }

  std::span<const uint8_t> unit_;
  ReadResult& r_;
  bool fieldOffsets_ = false;
  size_t nibble_ = 0;
  bool pastLine_ = false;
};

}  // namespace

bool ReadResult::HasFault(UnitFault kind) const {
  return std::any_of(faults.begin(), faults.end(),
                     [kind](const Fault& f) { return f.kind == kind; });
}

ReadResult ReadUnit(std::span<const uint8_t> unit) {
  ReadResult result;
  CUnitReader(unit, result).Read();
  return result;
}

std::string FaultText(const Fault& fault) {
  const std::string at = " at byte " + std::to_string(fault.offset);
  switch (fault.kind) {
    case UnitFault::kCut:
      return "ends before its size" + at;
    case UnitFault::kTooLarge:
      return "is larger than the " + std::to_string(kMaxUnitSize) + " bytes a unit can hold";
    case UnitFault::kTableOutside:
      return "has its SP_DCSQTA outside the unit";
    case UnitFault::kSequenceOutside:
      return "has a display control sequence outside the unit" + at;
    case UnitFault::kSequenceLoop:
      return "has SP_NXT_DCSQ_SA lead back to an earlier sequence" + at;
    case UnitFault::kCommandCut:
      return "has a display control command cut by the unit's end" + at;
    case UnitFault::kUnknownCommand:
      return "has an unknown display control command" + at;
    case UnitFault::kDelayOrder:
      return "has a display control sequence due before the one before it" + at;
    case UnitFault::kNoStart:
      return "has no STA_DSP or FSTA_DSP";
    case UnitFault::kStopBeforeStart:
      return "has STP_DSP before the display starts" + at;
    case UnitFault::kNoArea:
      return "has no SET_DAREA";
    case UnitFault::kAreaInverted:
      return "has a display area that ends before it starts";
    case UnitFault::kAreaOffScreen:
      return "has a display area outside 720 x 576";
    case UnitFault::kNoFieldOffsets:
      return "has no SET_DSPXA";
    case UnitFault::kFieldOutside:
      return "has a field offset outside its pixel data" + at;
    case UnitFault::kRunPastLine:
      return "has a run past the end of its line" + at;
    case UnitFault::kRunPastData:
      return "has pixel data that ends inside a line" + at;
    case UnitFault::kNoColors:
      return "has no SET_COLOR";
    case UnitFault::kNoContrasts:
      return "has no SET_CONTR";
  }
  return "has an unknown fault";
}

}  // namespace plovdek::spu
