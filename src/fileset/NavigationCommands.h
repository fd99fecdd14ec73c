// The 8-byte navigation commands of program chains (DVD-Video navigation
// command set, ECMA-267 navigation data): the writer encodes them into the
// command tables, the verifier decodes them from there. Bits are numbered
// from 63 (the top bit of byte 0) down to 0 (the low bit of byte 7).
//
// Byte 0, bits 7-5 give the command group: 0 special (Nop), 1 Link, Jump and
// Call (bit 4 set: Jump and Call), 3 Set with an optional Link. A Link, Jump
// or Call may carry a condition, its comparison in byte 1 bits 6-4. A Link
// compares the register of byte 3 with an immediate value in bytes 4-5
// (byte 1 bit 7 set) or with the register of byte 5; a Jump or Call
// compares the register of byte 6 with the register of byte 7 only.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace plovdek::nav {

inline constexpr size_t kCommandSize = 8;
using Command = std::array<uint8_t, kCommandSize>;

enum class Op : uint8_t {
  kNop,
  kLinkCN,      // Link to cell `target` of this program chain (button `button`)
  kExit,        // the player stops
  kJumpTT,      // title `target` of the disc (TT_SRPT)
  kJumpVTS_TT,  // title `target` of this title set (VTS_TTN)
  kCallSS_FP,   // the first-play program chain, resuming at cell `target`
  kSetGPRM,     // GPRM `gprm` = `target` (an immediate value)
};

// Comparisons of a condition, by their code in byte 1 bits 6-4.
enum class Compare : uint8_t {
  kNone = 0,
  kBC = 1,
  kEQ = 2,
  kNE = 3,
  kGE = 4,
  kGT = 5,
  kLE = 6,
  kLT = 7
};

struct Condition {
  Compare compare = Compare::kNone;
  uint8_t gprm = 0;       // general parameter register 0 to 15
  bool immediate = true;  // compared with value; else with register value
  uint16_t value = 0;

  bool operator==(const Condition&) const = default;
};

struct Instruction {
  Op op = Op::kNop;
  uint16_t target = 0;  // title, cell, resume cell or value, as Op says
  uint8_t button = 0;   // kLinkCN: the button to highlight, 0 for none
  uint8_t gprm = 0;     // kSetGPRM
  Condition condition;  // kLinkCN and the jumps and calls only

  bool operator==(const Instruction&) const = default;
};

// Fields of an instruction that do not fit its command, or that share bits
// with different values (a condition's value and a jump's title).
class CCommandError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

Command Encode(const Instruction& instruction);
// The instruction the bytes hold; nothing when they hold none of the
// instructions above, or bits that their instruction leaves zero are set.
std::optional<Instruction> Decode(const Command& command);
// Command as a reader names it: "JumpVTS_TT 2", "if (GPRM0 == 3) JumpTT 3".
std::string Describe(const Instruction& instruction);

// The commands the title and first-play program chains use.
inline Instruction Make(Op op, uint16_t target = 0) {
  Instruction in;
  in.op = op;
  in.target = target;
  return in;
}
inline Instruction Exit() {
  return Make(Op::kExit);
}
inline Instruction JumpTT(uint16_t title) {
  return Make(Op::kJumpTT, title);
}
inline Instruction JumpVTS_TT(uint16_t titleInSet) {
  return Make(Op::kJumpVTS_TT, titleInSet);
}
inline Instruction CallFirstPlay(uint8_t resumeCell) {
  return Make(Op::kCallSS_FP, resumeCell);
}
inline Instruction LinkCN(uint8_t cell, uint8_t button = 0) {
  Instruction in = Make(Op::kLinkCN, cell);
  in.button = button;
  return in;
}
inline Instruction SetGPRM(uint8_t gprm, uint16_t value) {
  Instruction in = Make(Op::kSetGPRM, value);
  in.gprm = gprm;
  return in;
}
// instruction, run only when GPRM gprm equals value (a Link only).
inline Instruction IfGPRMEquals(uint8_t gprm, uint16_t value, Instruction instruction) {
  instruction.condition = {Compare::kEQ, gprm, true, value};
  return instruction;
}
// instruction, run only when GPRM gprm equals GPRM other.
inline Instruction IfGPRMsEqual(uint8_t gprm, uint8_t other, Instruction instruction) {
  instruction.condition = {Compare::kEQ, gprm, false, other};
  return instruction;
}

}  // namespace plovdek::nav
