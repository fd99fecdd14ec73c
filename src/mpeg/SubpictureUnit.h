// The DVD-Video subpicture unit (SPU): one picture of a subpicture stream,
// carried in private stream 1 (sub-streams 0x20 to 0x3F), and its display
// control. The writer and the reader of the format live here together, so
// that the multiplexer and the verifier agree on every byte.
//
// A unit is its header (SPUH: SPDSZ, SP_DCSQTA), the pixel data (PXD) and
// the display control sequence table (SP_DCSQT). The pixel data codes the
// picture's two fields apart, the top field (lines 0, 2, 4...) then the
// bottom field (lines 1, 3, 5...), each line run-length coded in 2-bit
// pixels and starting on a byte. Each display control sequence (SP_DCSQ)
// starts at its delay from the unit's presentation time, in units of 1024
// ticks of the 90 kHz clock; the last sequence names itself as the next.
//
// Every field is big-endian. Offsets count from the unit's first byte.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace plovdek::spu {

// --- Unit header (SPUH) ------------------------------------------------------
inline constexpr size_t SPDSZ = 0;      // 2 bytes: the unit's size
inline constexpr size_t SP_DCSQTA = 2;  // 2 bytes: offset of SP_DCSQT
inline constexpr size_t kHeaderSize = 4;
inline constexpr size_t kPixelData = kHeaderSize;  // PXD follows the header

// The largest unit a decoder takes.
inline constexpr size_t kMaxUnitSize = 53220;

// --- Display control sequence (SP_DCSQ) --------------------------------------
inline constexpr size_t SP_DCSQ_STM = 0;      // 2 bytes: delay, in kDelayUnit ticks
inline constexpr size_t SP_NXT_DCSQ_SA = 2;   // 2 bytes: offset of the next SP_DCSQ
inline constexpr size_t SP_DCCMD = 4;         // the commands follow
inline constexpr uint64_t kDelayUnit = 1024;  // 90 kHz ticks in one SP_DCSQ_STM step

// --- Display control commands (SP_DCCMD) -------------------------------------
inline constexpr uint8_t FSTA_DSP = 0x00;    // forced start of display
inline constexpr uint8_t STA_DSP = 0x01;     // start of display
inline constexpr uint8_t STP_DSP = 0x02;     // stop of display
inline constexpr uint8_t SET_COLOR = 0x03;   // 2 bytes: e2 e1 p b, 4 bits each
inline constexpr uint8_t SET_CONTR = 0x04;   // 2 bytes: e2 e1 p b, 4 bits each
inline constexpr uint8_t SET_DAREA = 0x05;   // 6 bytes: sx ex sy ey, 12 bits each
inline constexpr uint8_t SET_DSPXA = 0x06;   // 4 bytes: top and bottom field offsets
inline constexpr uint8_t CHG_COLCON = 0x07;  // 2-byte size (itself included), then its data
inline constexpr uint8_t CMD_END = 0xFF;

// Each command's size, its code included.
inline constexpr size_t kStartSize = 1;
inline constexpr size_t kStopSize = 1;
inline constexpr size_t kSetColorSize = 3;
inline constexpr size_t kSetContrSize = 3;
inline constexpr size_t kSetDareaSize = 7;
inline constexpr size_t kSetDspxaSize = 5;
inline constexpr size_t kChgColconHeader = 3;  // code and the 2-byte size
inline constexpr size_t kEndSize = 1;

// The sequence that starts the display and the one that stops it, as the
// writer makes them.
inline constexpr size_t kStartSequenceSize = SP_DCCMD + kStartSize + kSetColorSize + kSetContrSize +
                                             kSetDareaSize + kSetDspxaSize + kEndSize;
inline constexpr size_t kStopSequenceSize = SP_DCCMD + kStopSize + kEndSize;
static_assert(kStartSequenceSize == 24 && kStopSequenceSize == 6);

// The screen an area lies on: the larger frame, 720 x 576.
inline constexpr unsigned kScreenWidth = 720;
inline constexpr unsigned kScreenHeight = 576;

// The four pixel values and what SET_COLOR and SET_CONTR call them.
enum PixelRole : uint8_t { kBackground = 0, kPattern = 1, kEmphasis1 = 2, kEmphasis2 = 3 };
inline constexpr unsigned kRoles = 4;
inline constexpr uint8_t kMaxColorIndex = 15;  // into the program chain's 16-entry CLUT
inline constexpr uint8_t kMaxContrast = 15;    // 0 transparent, 15 opaque

// A picture of 2-bit pixels (kBackground to kEmphasis2), line by line.
struct Bitmap {
  unsigned width = 0;
  unsigned height = 0;
  std::vector<uint8_t> pixels;  // width x height

  uint8_t At(unsigned x, unsigned y) const { return pixels[size_t{y} * width + x]; }
  bool operator==(const Bitmap&) const = default;
};

// The display area as SET_DAREA gives it: first and last column and line,
// both included.
struct Area {
  unsigned startX = 0;
  unsigned endX = 0;
  unsigned startY = 0;
  unsigned endY = 0;

  unsigned width() const { return endX - startX + 1; }
  unsigned height() const { return endY - startY + 1; }
  bool operator==(const Area&) const = default;
};

// What one unit shows: its bitmap at (x, y), the CLUT index and contrast of
// each pixel value (in PixelRole order), and when it shows, as delays in
// 90 kHz ticks from the unit's presentation time (written to the nearest
// kDelayUnit).
struct Picture {
  Bitmap bitmap;
  unsigned x = 0;
  unsigned y = 0;
  std::array<uint8_t, kRoles> colors{};
  std::array<uint8_t, kRoles> contrasts{};
  uint64_t startDelay = 0;
  uint64_t stopDelay = 0;
  bool forced = false;  // FSTA_DSP: shown whatever the player's subpicture setting
};

// Delays as SP_DCSQ_STM writes them: ticks to the nearest step, and back.
uint16_t DelayUnits(uint64_t ticks);
constexpr uint64_t DelayTicks(uint16_t units) {
  return units * kDelayUnit;
}
inline constexpr uint64_t kMaxDelayTicks = 0xFFFF * kDelayUnit + kDelayUnit / 2 - 1;

// A unit larger than kMaxUnitSize: the caller splits the picture or refuses it.
class CUnitTooLarge : public std::runtime_error {
 public:
  explicit CUnitTooLarge(size_t size);
  size_t size() const { return size_; }

 private:
  size_t size_;
};

// A picture no unit can carry: no pixels, pixels of another count or above
// kEmphasis2, an area off the screen, a colour or contrast above 15, a stop
// not after the start or a delay past the last SP_DCSQ_STM.
class CPictureInvalid : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// The unit's size, without writing it; throws CPictureInvalid. A size over
// kMaxUnitSize is returned, not refused.
size_t UnitSize(const Picture& picture);
// The unit: header, both fields' pixel data, the sequence that starts the
// display and the one that stops it. Throws CPictureInvalid and CUnitTooLarge.
std::vector<uint8_t> WriteUnit(const Picture& picture);

// --- Reading -----------------------------------------------------------------

// What the reader finds wrong in a unit.
enum class UnitFault : uint8_t {
  kCut,              // fewer bytes than the header, or than SPDSZ says
  kTooLarge,         // SPDSZ over kMaxUnitSize
  kTableOutside,     // SP_DCSQTA inside the header or past the unit
  kSequenceOutside,  // an SP_DCSQ (or its next offset) not inside the unit
  kSequenceLoop,     // SP_NXT_DCSQ_SA leads back to an earlier sequence
  kCommandCut,       // a command runs past the unit, or no CMD_END ends it
  kUnknownCommand,   // a command code the format does not have
  kDelayOrder,       // a sequence's delay before the one before it
  kNoStart,          // no FSTA_DSP or STA_DSP
  kStopBeforeStart,  // STP_DSP in a sequence before the display starts
  kNoArea,           // no SET_DAREA
  kAreaInverted,     // an end column or line before its start
  kAreaOffScreen,    // the area outside 720 x 576
  kNoFieldOffsets,   // no SET_DSPXA
  kFieldOutside,     // a field offset outside the pixel data
  kRunPastLine,      // a run longer than what is left of its line
  kRunPastData,      // a field's lines run past the pixel data
  kNoColors,         // no SET_COLOR
  kNoContrasts,      // no SET_CONTR
};

struct Fault {
  UnitFault kind;
  size_t offset = 0;  // the byte of the unit it was found at
  bool operator==(const Fault&) const = default;
};
// What a fault says, after "the subpicture unit": "has no STA_DSP".
std::string FaultText(const Fault& fault);

// One display control sequence as it was read.
struct ControlSequence {
  size_t offset = 0;   // where it starts
  uint16_t delay = 0;  // SP_DCSQ_STM, in kDelayUnit steps
  uint16_t next = 0;   // SP_NXT_DCSQ_SA
  bool forcedStart = false;
  bool start = false;
  bool stop = false;
  bool setsColors = false;
  bool setsContrasts = false;
  bool setsArea = false;
  bool setsFieldOffsets = false;
  bool changesColorContrast = false;  // CHG_COLCON, read over
  std::array<uint8_t, kRoles> colors{};
  std::array<uint8_t, kRoles> contrasts{};
  Area area;
  uint16_t topField = 0;
  uint16_t bottomField = 0;
};

// A unit as read: its sequences in order, the display state they set (the
// last of each command wins), when the display starts and stops, the bitmap
// decoded from the two fields over the area (empty when the area or the
// offsets are unusable), and every fault found.
struct ReadResult {
  size_t size = 0;         // SPDSZ
  size_t tableOffset = 0;  // SP_DCSQTA
  std::vector<ControlSequence> sequences;
  bool started = false;
  bool forced = false;
  bool stopped = false;
  uint64_t startDelay = 0;  // ticks
  uint64_t stopDelay = 0;   // ticks
  bool hasArea = false;
  Area area;
  std::array<uint8_t, kRoles> colors{};
  std::array<uint8_t, kRoles> contrasts{};
  uint16_t topField = 0;
  uint16_t bottomField = 0;
  Bitmap bitmap;
  std::vector<Fault> faults;

  bool HasFault(UnitFault kind) const;
};

// Reads a unit from its first byte; never throws on its content.
ReadResult ReadUnit(std::span<const uint8_t> unit);

}  // namespace plovdek::spu
