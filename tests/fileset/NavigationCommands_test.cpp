#include "fileset/NavigationCommands.h"

#include <gtest/gtest.h>

namespace plovdek::nav {
namespace {

// Known encodings of the DVD-Video navigation command tables.
struct Case {
  const char* text;
  Instruction instruction;
  Command bytes;
};

const Case kCases[] = {
    {"Nop", Instruction{}, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {"LinkCN 1", LinkCN(1), {0x20, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}},
    {"LinkCN 5", LinkCN(5, 2), {0x20, 0x07, 0x00, 0x00, 0x00, 0x00, 0x08, 0x05}},
    {"Exit", Exit(), {0x30, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {"JumpTT 1", JumpTT(1), {0x30, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00}},
    {"JumpTT 99", JumpTT(99), {0x30, 0x02, 0x00, 0x00, 0x00, 0x63, 0x00, 0x00}},
    {"JumpVTS_TT 2", JumpVTS_TT(2), {0x30, 0x03, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00}},
    {"CallSS FP (resume cell 1)",
     CallFirstPlay(1),
     {0x30, 0x08, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00}},
    {"GPRM0 = 3", SetGPRM(0, 3), {0x71, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00}},
    {"GPRM15 = 4660", SetGPRM(15, 0x1234), {0x71, 0x00, 0x00, 0x0F, 0x12, 0x34, 0x00, 0x00}},
    // A jump compares the registers of bytes 6 and 7.
    {"if (GPRM0 == GPRM1) JumpTT 3",
     IfGPRMsEqual(0, 1, JumpTT(3)),
     {0x30, 0x22, 0x00, 0x00, 0x00, 0x03, 0x00, 0x01}},
    {"if (GPRM2 == 7) LinkCN 1",
     IfGPRMEquals(2, 7, LinkCN(1)),
     {0x20, 0xA7, 0x00, 0x02, 0x00, 0x07, 0x00, 0x01}},
};

TEST(NavigationCommands, EncodeAndDecodeTheKnownBytes) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Encode(c.instruction), c.bytes);
    const std::optional<Instruction> decoded = Decode(c.bytes);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, c.instruction);
    EXPECT_EQ(Describe(*decoded), c.text);
  }
}

TEST(NavigationCommands, BytesOfNoKnownCommandDoNotDecode) {
  const Command cases[] = {
      {0x30, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01},  // Exit with a stray bit
      {0x30, 0x04, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00},  // no jump of code 4
      {0x30, 0x08, 0x00, 0x00, 0x01, 0x42, 0x00, 0x00},  // CallSS to a menu: not modelled
      {0x30, 0x82, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00},  // immediate flag, no comparison
      {0x30, 0xA2, 0x00, 0x81, 0x00, 0x01, 0x00, 0x00},  // compares a system register
      {0xE0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},  // group 7
      {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01},  // Nop with a stray bit
  };
  for (const Command& c : cases)
    EXPECT_FALSE(Decode(c).has_value()) << int(c[0]) << " " << int(c[1]);
}

TEST(NavigationCommands, FieldsThatDoNotFitAreRefused) {
  EXPECT_THROW(Encode(JumpTT(128)), CCommandError);  // 7 bits
  EXPECT_THROW(Encode(SetGPRM(16, 1)), CCommandError);
  // A jump compares two registers, never a register with a value.
  EXPECT_THROW(Encode(IfGPRMEquals(0, 5, JumpTT(3))), CCommandError);
  EXPECT_THROW(Encode(IfGPRMsEqual(0, 16, JumpTT(3))), CCommandError);
  EXPECT_THROW(Encode(IfGPRMEquals(0, 1, SetGPRM(0, 1))), CCommandError);
}

}  // namespace
}  // namespace plovdek::nav
