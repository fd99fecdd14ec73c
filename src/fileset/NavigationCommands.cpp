#include "fileset/NavigationCommands.h"

namespace plovdek::nav {

namespace {

// A field: its top bit (63 is the top bit of byte 0) and its width.
struct Field {
  unsigned top;
  unsigned width;
  constexpr unsigned shift() const { return top + 1 - width; }
  constexpr uint64_t mask() const { return ((uint64_t{1} << width) - 1) << shift(); }
};

// Every command.
constexpr Field kGroup{63, 3};
// Group 1: Link, Jump and Call.
constexpr Field kJumpFlag{60, 1};
constexpr Field kCompareImmediate{55, 1};
constexpr Field kCompare{54, 3};
constexpr Field kLinkJumpOp{51, 4};
// A Link compares the register of byte 3 with an immediate value (bytes 4-5)
// or the register of byte 5; a Jump or Call compares the register of byte 6
// with that of byte 7, and never with an immediate value.
constexpr Field kCompareGprm{39, 8};
constexpr Field kCompareValue{31, 16};
constexpr Field kCompareSecondGprm{23, 8};
constexpr Field kJumpCompareGprm{15, 8};
constexpr Field kJumpCompareSecondGprm{7, 8};
constexpr Field kTitle{22, 7};       // JumpTT, JumpVTS_TT
constexpr Field kCallDomain{23, 2};  // CallSS
constexpr Field kResumeCell{31, 8};  // CallSS
constexpr Field kLinkButton{15, 6};  // LinkCN
constexpr Field kLinkCell{7, 8};     // LinkCN
// Group 3: Set, with a Link sub-instruction.
constexpr Field kSetImmediate{60, 1};
constexpr Field kSetOp{59, 4};
constexpr Field kSetGprm{35, 4};
constexpr Field kSetValue{31, 16};
constexpr Field kLinkSubInstruction{7, 8};

constexpr uint64_t kGroupSpecial = 0;
constexpr uint64_t kGroupLinkJump = 1;
constexpr uint64_t kGroupSet = 3;
// Link operations (kLinkJumpOp without kJumpFlag).
constexpr uint64_t kOpLinkCN = 7;
// Jump and call operations (kLinkJumpOp with kJumpFlag).
constexpr uint64_t kOpExit = 1;
constexpr uint64_t kOpJumpTT = 2;
constexpr uint64_t kOpJumpVTS_TT = 3;
constexpr uint64_t kOpCallSS = 8;
constexpr uint64_t kDomainFirstPlay = 0;
// Set operations.
constexpr uint64_t kSetMov = 1;
constexpr unsigned kGprmCount = 16;

// The command as a 64-bit word, written field by field: a field may share
// bits with one written before only where it gives them the same values.
class Word {
 public:
  void Put(Field f, uint64_t value) {
    if (value > (f.mask() >> f.shift()))
      throw CCommandError("a navigation command field of " + std::to_string(f.width) +
                          " bits cannot hold " + std::to_string(value));
    const uint64_t bits = value << f.shift();
    if (((word_ ^ bits) & f.mask() & used_) != 0)
      throw CCommandError("two fields of a navigation command share bits with different values");
    word_ |= bits;
    used_ |= f.mask();
  }
  Command Bytes() const {
    Command c{};
    for (size_t i = 0; i < c.size(); ++i) c[i] = static_cast<uint8_t>(word_ >> (56 - 8 * i));
    return c;
  }

 private:
  uint64_t word_ = 0;
  uint64_t used_ = 0;
};

uint64_t Get(uint64_t word, Field f) {
  return (word & f.mask()) >> f.shift();
}

void PutCondition(Word& w, const Condition& c, bool jump) {
  if (c.compare == Compare::kNone) return;
  if (c.gprm >= kGprmCount || (!c.immediate && c.value >= kGprmCount))
    throw CCommandError("a condition names a register beyond GPRM15");
  if (jump && c.immediate)
    throw CCommandError("a Jump or Call compares two registers, never an immediate value");
  w.Put(kCompareImmediate, c.immediate ? 1 : 0);
  w.Put(kCompare, static_cast<uint64_t>(c.compare));
  w.Put(jump ? kJumpCompareGprm : kCompareGprm, c.gprm);
  w.Put(jump ? kJumpCompareSecondGprm : c.immediate ? kCompareValue : kCompareSecondGprm, c.value);
}

void PutLinkJump(Word& w, const Instruction& in) {
  w.Put(kGroup, kGroupLinkJump);
  PutCondition(w, in.condition, in.op != Op::kLinkCN);
  switch (in.op) {
    case Op::kLinkCN:
      w.Put(kJumpFlag, 0);
      w.Put(kLinkJumpOp, kOpLinkCN);
      w.Put(kLinkButton, in.button);
      w.Put(kLinkCell, in.target);
      return;
    case Op::kExit:
      w.Put(kJumpFlag, 1);
      w.Put(kLinkJumpOp, kOpExit);
      return;
    case Op::kJumpTT:
    case Op::kJumpVTS_TT:
      w.Put(kJumpFlag, 1);
      w.Put(kLinkJumpOp, in.op == Op::kJumpTT ? kOpJumpTT : kOpJumpVTS_TT);
      w.Put(kTitle, in.target);
      return;
    default:  // Op::kCallSS_FP
      w.Put(kJumpFlag, 1);
      w.Put(kLinkJumpOp, kOpCallSS);
      w.Put(kCallDomain, kDomainFirstPlay);
      w.Put(kResumeCell, in.target);
      return;
  }
}

std::optional<Condition> ConditionOf(uint64_t word) {
  Condition c;
  c.compare = static_cast<Compare>(Get(word, kCompare));
  if (c.compare == Compare::kNone) return c;
  const bool jump = Get(word, kJumpFlag) != 0;
  c.immediate = !jump && Get(word, kCompareImmediate) != 0;
  const uint64_t gprm = Get(word, jump ? kJumpCompareGprm : kCompareGprm);
  const uint64_t second = Get(word, jump ? kJumpCompareSecondGprm : kCompareSecondGprm);
  // A system register: not modelled.
  if (gprm >= kGprmCount || (!c.immediate && second >= kGprmCount)) return std::nullopt;
  c.gprm = static_cast<uint8_t>(gprm);
  c.value = static_cast<uint16_t>(c.immediate ? Get(word, kCompareValue) : second);
  return c;
}

std::optional<Instruction> DecodeLinkJump(uint64_t word) {
  const std::optional<Condition> condition = ConditionOf(word);
  if (!condition) return std::nullopt;
  Instruction in;
  in.condition = *condition;
  const uint64_t op = Get(word, kLinkJumpOp);
  if (Get(word, kJumpFlag) == 0) {
    if (op != kOpLinkCN) return std::nullopt;
    in.op = Op::kLinkCN;
    in.target = static_cast<uint16_t>(Get(word, kLinkCell));
    in.button = static_cast<uint8_t>(Get(word, kLinkButton));
    return in;
  }
  switch (op) {
    case kOpExit:
      in.op = Op::kExit;
      return in;
    case kOpJumpTT:
    case kOpJumpVTS_TT:
      in.op = op == kOpJumpTT ? Op::kJumpTT : Op::kJumpVTS_TT;
      in.target = static_cast<uint16_t>(Get(word, kTitle));
      return in;
    case kOpCallSS:
      if (Get(word, kCallDomain) != kDomainFirstPlay) return std::nullopt;
      in.op = Op::kCallSS_FP;
      in.target = static_cast<uint16_t>(Get(word, kResumeCell));
      return in;
    default:
      return std::nullopt;
  }
}

std::optional<Instruction> DecodeSet(uint64_t word) {
  if (Get(word, kSetImmediate) != 1 || Get(word, kSetOp) != kSetMov) return std::nullopt;
  return SetGPRM(static_cast<uint8_t>(Get(word, kSetGprm)),
                 static_cast<uint16_t>(Get(word, kSetValue)));
}

const char* CompareName(Compare c) {
  static constexpr const char* kNames[] = {"", "&", "==", "!=", ">=", ">", "<=", "<"};
  return kNames[static_cast<size_t>(c) & 7];
}

}  // namespace

Command Encode(const Instruction& in) {
  Word w;
  switch (in.op) {
    case Op::kNop:
      if (in.condition.compare != Compare::kNone) throw CCommandError("a Nop carries no condition");
      w.Put(kGroup, kGroupSpecial);
      break;
    case Op::kSetGPRM:
      if (in.condition.compare != Compare::kNone)
        throw CCommandError("a Set of a general register is written without a condition");
      w.Put(kGroup, kGroupSet);
      w.Put(kSetImmediate, 1);
      w.Put(kSetOp, kSetMov);
      w.Put(kSetGprm, in.gprm);
      w.Put(kSetValue, in.target);
      w.Put(kLinkSubInstruction, 0);
      break;
    default:
      PutLinkJump(w, in);
      break;
  }
  return w.Bytes();
}

std::optional<Instruction> Decode(const Command& command) {
  uint64_t word = 0;
  for (uint8_t b : command) word = word << 8 | b;
  std::optional<Instruction> in;
  switch (Get(word, kGroup)) {
    case kGroupSpecial:
      if (word == 0) in = Instruction{};
      break;
    case kGroupLinkJump:
      in = DecodeLinkJump(word);
      break;
    case kGroupSet:
      in = DecodeSet(word);
      break;
    default:
      break;
  }
  // Bits that the instruction does not use must be zero: its encoding gives
  // the same bytes back.
  try {
    if (in && Encode(*in) == command) return in;
  } catch (const CCommandError&) {
  }
  return std::nullopt;
}

std::string Describe(const Instruction& in) {
  std::string text;
  const Condition& c = in.condition;
  if (c.compare != Compare::kNone)
    text = "if (GPRM" + std::to_string(c.gprm) + " " + CompareName(c.compare) + " " +
           (c.immediate ? "" : "GPRM") + std::to_string(c.value) + ") ";
  const std::string target = std::to_string(in.target);
  switch (in.op) {
    case Op::kNop:
      return text + "Nop";
    case Op::kLinkCN:
      return text + "LinkCN " + target;
    case Op::kExit:
      return text + "Exit";
    case Op::kJumpTT:
      return text + "JumpTT " + target;
    case Op::kJumpVTS_TT:
      return text + "JumpVTS_TT " + target;
    case Op::kCallSS_FP:
      return text + "CallSS FP (resume cell " + target + ")";
    case Op::kSetGPRM:
      return text + "GPRM" + std::to_string(in.gprm) + " = " + target;
  }
  return text;
}

}  // namespace plovdek::nav
