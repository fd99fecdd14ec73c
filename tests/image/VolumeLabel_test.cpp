// The volume label in each file system's form.
#include "image/VolumeLabel.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/ByteWriter.h"

namespace plovdek {
namespace {

TEST(VolumeLabel, IsoTakesDCharactersOnly) {
  EXPECT_EQ(IsoVolumeLabel("MOVIE_2"), "MOVIE_2");
  EXPECT_EQ(IsoVolumeLabel("my movie"), "MY_MOVIE");
  EXPECT_EQ(IsoVolumeLabel("Caf\xC3\xA9"), "CAF_");             // é is one character
  EXPECT_EQ(IsoVolumeLabel("\xE6\x97\xA5\xE6\x9C\xAC"), "__");  // two CJK characters
  EXPECT_EQ(IsoVolumeLabel("a\xFF"
                           "b"),
            "A_B");  // a stray byte
  EXPECT_EQ(LabelLength("Caf\xC3\xA9"), 4u);
}

struct Dstring {
  uint8_t compression;
  std::vector<uint8_t> characters;
  uint8_t length;
};

Dstring Write(std::string_view label, size_t width = 32) {
  std::vector<uint8_t> field(width, 0xAA);
  ByteWriter w(field);
  WriteUdfVolumeLabel(w, 0, width, label);
  return {field[0], std::vector<uint8_t>(field.begin() + 1, field.end() - 1), field.back()};
}

TEST(VolumeLabel, UdfIsCs0EightBitsWhereLatin1Fits) {
  const Dstring d = Write("Caf\xC3\xA9");
  EXPECT_EQ(d.compression, 8);
  EXPECT_EQ(d.length, 5);
  EXPECT_EQ(std::vector<uint8_t>(d.characters.begin(), d.characters.begin() + 5),
            (std::vector<uint8_t>{'C', 'a', 'f', 0xE9, 0}));
}

TEST(VolumeLabel, UdfIsCs0SixteenBitsBeyondLatin1AndCutAtAWholeCharacter) {
  const Dstring d = Write("\xE6\x97\xA5\xE6\x9C\xAC");  // U+65E5 U+672C
  EXPECT_EQ(d.compression, 16);
  EXPECT_EQ(d.length, 5);
  EXPECT_EQ(std::vector<uint8_t>(d.characters.begin(), d.characters.begin() + 5),
            (std::vector<uint8_t>{0x65, 0xE5, 0x67, 0x2C, 0}));
  // Twenty characters in a 32-byte field: fifteen fit.
  std::string longLabel;
  for (int i = 0; i < 20; ++i) longLabel += "\xE6\x97\xA5";
  EXPECT_EQ(Write(longLabel).length, 31);
}

}  // namespace
}  // namespace plovdek
