#include "subtitles/SubtitleRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "subtitles/SubtitleReader.h"
#include "support/TestSupport.h"

namespace plovdek {
namespace {

constexpr SubtitlePicture kNtsc4x3{720, 480, DisplayAspect::k4x3};
constexpr SubtitlePicture kPal4x3{720, 576, DisplayAspect::k4x3};
constexpr SubtitlePicture kPal16x9{720, 576, DisplayAspect::k16x9};

SubtitleTrack Read(const std::string& name) {
  CSubtitleReader reader;
  return reader.ReadText(std::string(PLOVDEK_TEST_DATA) + "/subtitles/" + name);
}

RenderedSubpicture RenderFirst(const std::string& name, SubtitlePicture picture) {
  SubtitleTrack track = Read(name);
  CSubtitleRenderer renderer(track, picture);
  return renderer.RenderEvent(track.events.at(0));
}

// The picture as a grey image for a reader of text: fill black, outline and
// background white, the anti-alias tone light grey; scaled up `scale` times
// with a white border.
void WriteGreyImage(const RenderedSubpicture& picture, int scale, const std::string& path) {
  constexpr int kBorder = 16;
  constexpr uint8_t kGrey[4] = {255, 0, 255, 200};
  int width = picture.width * scale + 2 * kBorder, height = picture.height * scale + 2 * kBorder;
  std::string pixels(size_t(width) * height, char(255));
  for (int y = 0; y < picture.height * scale; ++y) {
    for (int x = 0; x < picture.width * scale; ++x) {
      uint8_t index = picture.indices[size_t(y / scale) * picture.width + x / scale];
      pixels[size_t(y + kBorder) * width + x + kBorder] = char(kGrey[index]);
    }
  }
  std::ofstream(path, std::ios::binary) << "P5\n" << width << " " << height << "\n255\n" << pixels;
}

std::string RunTesseract(const std::string& image) {
  std::string command = "tesseract '" + image + "' stdout -l deu+fra+eng --psm 7 2>/dev/null";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string said;
  char buffer[256];
  while (pipe && fgets(buffer, sizeof buffer, pipe.get())) said += buffer;
  return said;
}

// The code points of UTF-8 text, lower case (ASCII and Latin-1), without
// white space.
std::u32string Folded(const std::string& text) {
  std::u32string points;
  for (size_t i = 0; i < text.size();) {
    unsigned char lead = text[i];
    int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t point = length == 1 ? lead : lead & (0x3F >> (length - 1));
    for (int k = 1; k < length && i + k < text.size(); ++k)
      point = point << 6 | (text[i + k] & 0x3F);
    i += length;
    if (point == ' ' || point == '\n' || point == '\t' || point == '\f') continue;
    if ((point >= 'A' && point <= 'Z') || (point >= 0xC0 && point <= 0xDE && point != 0xD7)) {
      point += 0x20;
    }
    points.push_back(point);
  }
  return points;
}

size_t EditDistance(const std::u32string& a, const std::u32string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
      diagonal = above;
    }
  }
  return row[b.size()];
}

bool HaveTesseract() {
  return std::system("tesseract --version >/dev/null 2>&1") == 0;
}

// The text in DejaVu Sans, reduced to four colours, reads back as written:
// the accents survive the reduction. One character may be misread (the
// reader takes the ï of "naïve" for an i); more is a fault.
TEST(SubtitleRenderer, FourColourTextReadsBackAsWritten) {
  if (!HaveTesseract()) GTEST_SKIP() << "tesseract is not installed";
  RenderedSubpicture picture = RenderFirst("ocr.srt", kNtsc4x3);
  ASSERT_FALSE(picture.empty());
  test::TempDir dir;
  WriteGreyImage(picture, 2, dir / "text.pgm");
  std::string said = RunTesseract(dir / "text.pgm");
  constexpr size_t kMisreadAllowed = 1;
  EXPECT_LE(EditDistance(Folded(said), Folded("Grüße aus Köln — café, naïve")), kMisreadAllowed)
      << "read: " << said;
}

TEST(SubtitleRenderer, UsesTheFourIndicesWithFillAndOutlineColours) {
  RenderedSubpicture picture = RenderFirst("ocr.srt", kNtsc4x3);
  ASSERT_EQ(picture.indices.size(), size_t(picture.width) * picture.height);
  ASSERT_EQ(picture.rgba.size(), picture.indices.size() * 4);
  std::set<uint8_t> used(picture.indices.begin(), picture.indices.end());
  EXPECT_EQ(used,
            (std::set<uint8_t>{kBackgroundIndex, kFillIndex, kOutlineIndex, kAntiAliasIndex}));
  // The SubRip fill is white and its outline black; each index's colour is
  // the mean of its pixels, which the edges between them pull a little.
  for (int shift : {8, 16, 24}) {
    EXPECT_GE((picture.colours[kFillIndex] >> shift) & 0xFF, 0xD0u);
    EXPECT_LE((picture.colours[kOutlineIndex] >> shift) & 0xFF, 0x30u);
  }
  EXPECT_GE(picture.colours[kOutlineIndex] & 0xFF, 192u);
  EXPECT_LT(picture.colours[kAntiAliasIndex] & 0xFF, 192u);
}

TEST(SubtitleRenderer, PlacesSubRipAtTheBottomCentreInsideTheTitleSafeArea) {
  RenderedSubpicture picture = RenderFirst("ocr.srt", kNtsc4x3);
  SafeMargins safe = TitleSafeMargins(kNtsc4x3);
  EXPECT_GE(picture.y, 480 / 2);
  EXPECT_LE(picture.y + picture.height, 480 - safe.bottom);
  EXPECT_NEAR(picture.x + picture.width / 2.0, 360, 4);
}

// An ASS style aligned to the top lands in the upper half; two events shown
// at once are one picture holding both.
TEST(SubtitleRenderer, FollowsAssAlignmentAndMergesOverlappingEvents) {
  SubtitleTrack track = Read("top.ass");
  CSubtitleRenderer renderer(track, kNtsc4x3);
  RenderedSubpicture above = renderer.RenderAt(1500);
  ASSERT_FALSE(above.empty());
  EXPECT_LT(above.y + above.height, 480 / 2);
  EXPECT_GE(above.y, TitleSafeMargins(kNtsc4x3).top);
  RenderedSubpicture both = renderer.RenderAt(2500);
  EXPECT_EQ(both.y, above.y);
  EXPECT_GT(both.y + both.height, 480 / 2);
  RenderedSubpicture below = renderer.RenderAt(3500);
  EXPECT_EQ(below.y + below.height, both.y + both.height);
}

// On a 16:9 picture stored 720 wide the text is drawn narrower by 3/4, so
// that it shows as wide as on a 4:3 one.
TEST(SubtitleRenderer, DrawsTextNarrowerOnAnAnamorphicPicture) {
  RenderedSubpicture narrow = RenderFirst("ocr.srt", kPal4x3);
  RenderedSubpicture wide = RenderFirst("ocr.srt", kPal16x9);
  EXPECT_NEAR(double(wide.width) / narrow.width, 0.75, 0.02);
  EXPECT_NEAR(wide.height, narrow.height, 2);
}

TEST(SubtitleRenderer, WrapsALongLineInsideTheSafeWidth) {
  RenderedSubpicture one = RenderFirst("ocr.srt", kNtsc4x3);
  RenderedSubpicture wrapped = RenderFirst("long.srt", kNtsc4x3);
  SafeMargins safe = TitleSafeMargins(kNtsc4x3);
  EXPECT_GE(wrapped.x, safe.left);
  EXPECT_LE(wrapped.x + wrapped.width, 720 - safe.right);
  EXPECT_GT(wrapped.height, one.height * 3 / 2);  // two lines at least, nothing cut
  EXPECT_LE(wrapped.y + wrapped.height, 480 - safe.bottom);
}

TEST(SubtitleRenderer, RendersNothingWhenNoEventIsShown) {
  SubtitleTrack track = Read("top.ass");
  CSubtitleRenderer renderer(track, kNtsc4x3);
  EXPECT_TRUE(renderer.RenderAt(500).empty());
  EXPECT_TRUE(renderer.RenderAt(4500).empty());
}

}  // namespace
}  // namespace plovdek
