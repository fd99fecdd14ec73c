// The subpicture unit's writer: a size pass measures both fields' pixel
// data, the write pass fills a buffer of that size, and the two must agree.
#include "mpeg/SubpictureUnit.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "platform/ByteWriter.h"

namespace plovdek::spu {
namespace {

// Run-length codes of the pixel data: a run's length and its 2-bit pixel
// value, in one to four nibbles. The shortest code that holds the length is
// used; a run to the line's end is written as length 0 in four nibbles.
inline constexpr unsigned kPixelBits = 2;
inline constexpr unsigned kMaxOneNibbleRun = 3;
inline constexpr unsigned kMaxTwoNibbleRun = 15;
inline constexpr unsigned kMaxThreeNibbleRun = 63;
inline constexpr unsigned kMaxFourNibbleRun = 255;
inline constexpr unsigned kToLineEnd = 0;

// Writes nibbles from a byte offset, most significant first; without a
// buffer it only counts them (the size pass).
class CNibbleSink {
 public:
  CNibbleSink() = default;
  CNibbleSink(std::span<uint8_t> bytes, size_t offset) : bytes_(bytes), nibbles_(2 * offset) {}

  void Put(unsigned count, unsigned value) {
    for (unsigned i = count; i-- > 0;) PutNibble((value >> (4 * i)) & 0xF);
  }
  // Lines start on a byte: a half-filled byte is finished with a zero nibble.
  void Align() {
    if (nibbles_ % 2 != 0) PutNibble(0);
  }
  size_t offset() const { return nibbles_ / 2; }

 private:
  void PutNibble(unsigned nibble) {
    if (!bytes_.empty()) {
      const size_t at = nibbles_ / 2;
      if (at >= bytes_.size()) throw std::logic_error("subpicture pixel data past its measure");
      if (nibbles_ % 2 == 0)
        bytes_[at] = static_cast<uint8_t>(nibble << 4);
      else
        bytes_[at] = static_cast<uint8_t>(bytes_[at] | nibble);
    }
    ++nibbles_;
  }

  std::span<uint8_t> bytes_;
  size_t nibbles_ = 0;
};

void PutRun(CNibbleSink& sink, unsigned length, uint8_t value) {
  const unsigned code = (length << kPixelBits) | value;
  if (length == kToLineEnd || length > kMaxThreeNibbleRun)
    sink.Put(4, code);
  else if (length > kMaxTwoNibbleRun)
    sink.Put(3, code);
  else if (length > kMaxOneNibbleRun)
    sink.Put(2, code);
  else
    sink.Put(1, code);
}

// One line. A run reaching the line's end that needs four nibbles anyway is
// coded "to end of line"; a longer run elsewhere is cut into runs of 255.
void PutLine(CNibbleSink& sink, const Bitmap& bitmap, unsigned y) {
  const uint8_t* line = bitmap.pixels.data() + size_t{y} * bitmap.width;
  unsigned x = 0;
  while (x < bitmap.width) {
    const uint8_t value = line[x];
    unsigned run = 1;
    while (x + run < bitmap.width && line[x + run] == value) ++run;
    x += run;
    if (x == bitmap.width && run > kMaxThreeNibbleRun) {
      PutRun(sink, kToLineEnd, value);
      break;
    }
    for (; run > 0; run -= std::min(run, kMaxFourNibbleRun))
      PutRun(sink, std::min(run, kMaxFourNibbleRun), value);
  }
  sink.Align();
}

// The lines of one field: 0 the top (lines 0, 2, ...), 1 the bottom.
void PutField(CNibbleSink& sink, const Bitmap& bitmap, unsigned field) {
  for (unsigned y = field; y < bitmap.height; y += 2) PutLine(sink, bitmap, y);
}

size_t FieldSize(const Bitmap& bitmap, unsigned field) {
  CNibbleSink counter;
  PutField(counter, bitmap, field);
  return counter.offset();
}

void Require(bool condition, const std::string& what) {
  if (!condition) throw CPictureInvalid("the subpicture " + what);
}

void Validate(const Picture& picture) {
  const Bitmap& bitmap = picture.bitmap;
  Require(bitmap.width > 0 && bitmap.height > 0, "has no pixels");
  Require(bitmap.pixels.size() == size_t{bitmap.width} * bitmap.height,
          "has " + std::to_string(bitmap.pixels.size()) + " pixels for " +
              std::to_string(bitmap.width) + " x " + std::to_string(bitmap.height));
  Require(std::all_of(bitmap.pixels.begin(), bitmap.pixels.end(),
                      [](uint8_t p) { return p <= kEmphasis2; }),
          "has a pixel value above 3");
  Require(bitmap.width <= kScreenWidth && picture.x <= kScreenWidth - bitmap.width &&
              bitmap.height <= kScreenHeight && picture.y <= kScreenHeight - bitmap.height,
          "does not fit on the 720 x 576 screen at " + std::to_string(picture.x) + ", " +
              std::to_string(picture.y));
  for (unsigned role = 0; role < kRoles; ++role) {
    Require(picture.colors[role] <= kMaxColorIndex, "has a colour index above 15");
    Require(picture.contrasts[role] <= kMaxContrast, "has a contrast above 15");
  }
  Require(picture.startDelay <= kMaxDelayTicks && picture.stopDelay <= kMaxDelayTicks,
          "has a delay past the longest a control sequence can wait");
  Require(DelayUnits(picture.stopDelay) > DelayUnits(picture.startDelay),
          "stops no later than it starts");
}

// The two bytes of SET_COLOR and SET_CONTR: emphasis 2, emphasis 1, pattern,
// background, 4 bits each.
uint16_t RoleNibbles(const std::array<uint8_t, kRoles>& values) {
  return static_cast<uint16_t>(values[kEmphasis2] << 12 | values[kEmphasis1] << 8 |
                               values[kPattern] << 4 | values[kBackground]);
}

struct Layout {
  size_t topField = kPixelData;
  size_t bottomField = 0;
  size_t table = 0;
  size_t stopSequence = 0;
  size_t size = 0;
};

Layout Measure(const Picture& picture) {
  Layout layout;
  layout.bottomField = layout.topField + FieldSize(picture.bitmap, 0);
  layout.table = layout.bottomField + FieldSize(picture.bitmap, 1);
  layout.stopSequence = layout.table + kStartSequenceSize;
  layout.size = layout.stopSequence + kStopSequenceSize;
  return layout;
}

// SET_DAREA: sx, ex, sy, ey in 12 bits each, the ends included.
void PutArea(ByteWriter& out, size_t at, const Picture& picture) {
  const unsigned endX = picture.x + picture.bitmap.width - 1;
  const unsigned endY = picture.y + picture.bitmap.height - 1;
  out.Be24(at, picture.x << 12 | endX);
  out.Be24(at + 3, picture.y << 12 | endY);
}

// The sequence that starts the display; returns where its commands end.
size_t PutStartSequence(ByteWriter& out, const Picture& picture, const Layout& layout) {
  size_t at = layout.table;
  out.Be16(at + SP_DCSQ_STM, DelayUnits(picture.startDelay));
  out.Be16(at + SP_NXT_DCSQ_SA, static_cast<uint16_t>(layout.stopSequence));
  at += SP_DCCMD;
  out.U8(at, picture.forced ? FSTA_DSP : STA_DSP);
  at += kStartSize;
  out.U8(at, SET_COLOR);
  out.Be16(at + 1, RoleNibbles(picture.colors));
  at += kSetColorSize;
  out.U8(at, SET_CONTR);
  out.Be16(at + 1, RoleNibbles(picture.contrasts));
  at += kSetContrSize;
  out.U8(at, SET_DAREA);
  PutArea(out, at + 1, picture);
  at += kSetDareaSize;
  out.U8(at, SET_DSPXA);
  out.Be16(at + 1, static_cast<uint16_t>(layout.topField));
  out.Be16(at + 3, static_cast<uint16_t>(layout.bottomField));
  at += kSetDspxaSize;
  out.U8(at, CMD_END);
  return at + kEndSize;
}

// The last sequence: it stops the display and names itself as the next.
size_t PutStopSequence(ByteWriter& out, const Picture& picture, const Layout& layout) {
  size_t at = layout.stopSequence;
  out.Be16(at + SP_DCSQ_STM, DelayUnits(picture.stopDelay));
  out.Be16(at + SP_NXT_DCSQ_SA, static_cast<uint16_t>(layout.stopSequence));
  at += SP_DCCMD;
  out.U8(at, STP_DSP);
  out.U8(at + kStopSize, CMD_END);
  return at + kStopSize + kEndSize;
}

void Check(bool agrees) {
  if (!agrees) throw std::logic_error("subpicture unit written unlike its measure");
}

}  // namespace

uint16_t DelayUnits(uint64_t ticks) {
  const uint64_t units = (ticks + kDelayUnit / 2) / kDelayUnit;
  return static_cast<uint16_t>(std::min<uint64_t>(units, 0xFFFF));
}

CUnitTooLarge::CUnitTooLarge(size_t size)
    : std::runtime_error("the subpicture unit is " + std::to_string(size) +
                         " bytes, more than the " + std::to_string(kMaxUnitSize) +
                         " a unit can hold"),
      size_(size) {}

size_t UnitSize(const Picture& picture) {
  Validate(picture);
  return Measure(picture).size;
}

std::vector<uint8_t> WriteUnit(const Picture& picture) {
  Validate(picture);
  const Layout layout = Measure(picture);
  if (layout.size > kMaxUnitSize) throw CUnitTooLarge(layout.size);
  std::vector<uint8_t> unit(layout.size);
  ByteWriter out(unit);
  out.Be16(SPDSZ, static_cast<uint16_t>(layout.size));
  out.Be16(SP_DCSQTA, static_cast<uint16_t>(layout.table));
  CNibbleSink pixels(unit, layout.topField);
  PutField(pixels, picture.bitmap, 0);
  Check(pixels.offset() == layout.bottomField);
  PutField(pixels, picture.bitmap, 1);
  Check(pixels.offset() == layout.table);
  Check(PutStartSequence(out, picture, layout) == layout.stopSequence);
  Check(PutStopSequence(out, picture, layout) == layout.size);
  return unit;
}

}  // namespace plovdek::spu
