// The navigation commands of the information files' program chains: their
// command tables, and the cells and titles their links and jumps name.
#include <algorithm>
#include <array>

#include "check/IfoChecker.h"
#include "fileset/IfoTables.h"
#include "platform/ByteWriter.h"

namespace plovdek {

namespace {

constexpr CheckPlace kByte = CheckPlace::kByte;
// Byte 0, bits 7-5: the command group; groups 0 to 6 exist.
constexpr unsigned kGroupShift = 5;
constexpr unsigned kLastGroup = 6;

std::string Num(uint64_t v) {
  return std::to_string(v);
}

std::string HexBytes(std::span<const uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (uint8_t b : bytes) {
    if (!text.empty()) text += ' ';
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  return text;
}

// The field a finding of program chain pgc names.
std::string CommandField(uint16_t pgc, const char* part) {
  return (pgc == 0 ? std::string("FP_PGC ") : "PGC " + Num(pgc) + " ") + part;
}

bool Holds(const nav::Condition& when, const std::array<uint16_t, 16>& gprm) {
  const uint16_t a = gprm[when.gprm & 15];
  const uint16_t b = when.immediate ? when.value : gprm[when.value & 15];
  switch (when.compare) {
    case nav::Compare::kNone:
      return true;
    case nav::Compare::kBC:
      return (a & b) != 0;
    case nav::Compare::kEQ:
      return a == b;
    case nav::Compare::kNE:
      return a != b;
    case nav::Compare::kGE:
      return a >= b;
    case nav::Compare::kGT:
      return a > b;
    case nav::Compare::kLE:
      return a <= b;
    case nav::Compare::kLT:
      return a < b;
  }
  return false;
}

// The title first play jumps to when its pre-commands run with GPRM gprm
// holding value and every other register 0; nothing when first play does
// something else first than set registers and jump to titles.
std::optional<uint16_t> FirstPlayTarget(const std::vector<CheckCommand>& commands, uint8_t gprm,
                                        uint16_t value) {
  std::array<uint16_t, 16> registers{};
  registers[gprm & 15] = value;
  for (const CheckCommand& c : commands) {
    const nav::Instruction& in = c.instruction;
    if (!Holds(in.condition, registers)) continue;
    if (in.op == nav::Op::kSetGPRM) {
      registers[in.gprm & 15] = in.target;
      continue;
    }
    if (in.op != nav::Op::kJumpTT) return std::nullopt;
    return in.target;
  }
  return std::nullopt;
}

}  // namespace

void CIfoChecker::ReadCommands(std::span<const uint8_t> ifo, size_t at, size_t tableEnd,
                               uint16_t pgc, uint8_t cells, std::vector<CheckCommand>& commands) {
  using namespace ifo::pgc;
  ByteReader r(ifo);
  const uint16_t offset = r.Be16(at + COMMAND_TBL_OFFSET);
  if (offset == 0) return;
  const size_t table = at + offset;
  if (table + COMMANDS > tableEnd) {
    report_.Error(file_, kByte, at + COMMAND_TBL_OFFSET, CommandField(pgc, "command table"),
                  "offset " + Num(offset), "a command table inside the program chain's table");
    return;
  }
  const size_t count =
      size_t{r.Be16(table + NR_OF_PRE)} + r.Be16(table + NR_OF_POST) + r.Be16(table + NR_OF_CELL);
  const size_t end = table + uint64_t{r.Be16(table + LAST_BYTE)} + 1;
  if (count > kMaxCommands || table + COMMANDS + COMMAND_SIZE * count > std::min(end, tableEnd)) {
    report_.Error(file_, kByte, table + NR_OF_PRE, CommandField(pgc, "command table"),
                  Num(count) + " commands",
                  "at most " + Num(kMaxCommands) + ", inside the table's end address");
    return;
  }
  for (size_t k = 0; k < count; ++k) {
    const size_t c = table + COMMANDS + COMMAND_SIZE * k;
    nav::Command bytes{};
    const auto span = r.Bytes(c, COMMAND_SIZE);
    std::copy(span.begin(), span.end(), bytes.begin());
    if ((bytes[0] >> kGroupShift) > kLastGroup) {
      report_.Error(file_, kByte, c, CommandField(pgc, "command"), HexBytes(bytes),
                    "a command of groups 0 to 6 of the navigation command set");
      continue;
    }
    if (const std::optional<nav::Instruction> in = nav::Decode(bytes))
      commands.push_back({pgc, cells, c, *in});
  }
}

void CIfoChecker::CheckFirstPlayCommands(const ManagerModel& m) {
  for (const CheckCommand& c : m.firstPlayCommands) {
    const nav::Instruction& in = c.instruction;
    if (in.op == nav::Op::kJumpTT && (in.target == 0 || in.target > m.titles.size()))
      report_.Error(file_, kByte, c.ifoOffset, CommandField(0, "command"), nav::Describe(in),
                    "a title of TT_SRPT (1 to " + Num(m.titles.size()) + ")");
  }
}

void CIfoChecker::CheckTitleSetCommands(const TitleSetModel& m) {
  for (const CheckCommand& c : m.commands) {
    const nav::Instruction& in = c.instruction;
    const std::string field = CommandField(c.pgc, "command");
    if (in.op == nav::Op::kLinkCN && (in.target == 0 || in.target > c.pgcCells))
      report_.Error(file_, kByte, c.ifoOffset, field, nav::Describe(in),
                    "a cell of the program chain (1 to " + Num(c.pgcCells) + ")");
    if (in.op == nav::Op::kJumpVTS_TT && (in.target == 0 || in.target > m.pttCounts.size()))
      report_.Error(
          file_, kByte, c.ifoOffset, field, nav::Describe(in),
          "a title of the title set (1 to " + Num(m.pttCounts.size()) + ", VTS_PTT_SRPT)");
    if (in.op == nav::Op::kJumpTT)
      report_.Warning(file_, kByte, c.ifoOffset, field, nav::Describe(in),
                      "JumpVTS_TT, or a call of first play",
                      "a title's program chain jumps with JumpTT, which the title domain does not "
                      "have; players may ignore it");
  }
}

void CIfoChecker::CheckCommandsAgainstManager(const ManagerModel& manager,
                                              const TitleSetModel& set) {
  file_ = set.ifoName;
  const std::vector<CheckCommand>& commands = set.commands;
  for (size_t i = 0; i < commands.size(); ++i) {
    const nav::Instruction& in = commands[i].instruction;
    if (in.op != nav::Op::kCallSS_FP) continue;
    const std::string field = CommandField(commands[i].pgc, "command");
    if (!manager.firstPlay) {
      report_.Error(file_, kByte, commands[i].ifoOffset, field, nav::Describe(in),
                    "a first-play program chain to call (FP_PGC of VIDEO_TS.IFO is 0)");
      continue;
    }
    // Set GPRMn = k just before the call: the title first play is to reach.
    if (i == 0 || commands[i - 1].pgc != commands[i].pgc) continue;
    const nav::Instruction& set = commands[i - 1].instruction;
    if (set.op != nav::Op::kSetGPRM) continue;
    const bool dispatches =
        std::any_of(manager.firstPlayCommands.begin(), manager.firstPlayCommands.end(),
                    [&](const CheckCommand& c) {
                      return c.instruction.condition.compare != nav::Compare::kNone &&
                             c.instruction.condition.gprm == set.gprm;
                    });
    if (!dispatches) continue;
    if (set.target == 0 || set.target > manager.titles.size()) {
      report_.Error(
          file_, kByte, commands[i - 1].ifoOffset, field, nav::Describe(set),
          "a title of TT_SRPT (1 to " + Num(manager.titles.size()) + ") for first play to jump to");
      continue;
    }
    const std::optional<uint16_t> reached =
        FirstPlayTarget(manager.firstPlayCommands, set.gprm, set.target);
    if (reached && *reached != set.target)
      report_.Error(file_, kByte, commands[i - 1].ifoOffset, field, nav::Describe(set),
                    "a title first play jumps to (it jumps to title " + Num(*reached) + ")");
  }
  file_ = "VIDEO_TS.IFO";
}

}  // namespace plovdek
