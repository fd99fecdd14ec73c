// Bitmaps the subpicture unit tests write and read back: runs at every
// length where the run-length code changes, empty lines, odd heights, a
// full-width line and the whole screen.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "mpeg/SubpictureUnit.h"

namespace plovdek::spu::test {

struct BitmapCase {
  std::string name;
  Bitmap bitmap;
  unsigned x = 0;
  unsigned y = 0;
};

inline Bitmap Filled(unsigned width, unsigned height, uint8_t value) {
  return {width, height, std::vector<uint8_t>(size_t{width} * height, value)};
}

// Line 0 is a run of `run` pattern pixels then one emphasis-1 pixel; line 1
// the emphasis-1 pixel then the run to the line's end.
inline Bitmap RunAtBoundary(unsigned run) {
  Bitmap bitmap = Filled(run + 1, 2, kPattern);
  bitmap.pixels[run] = kEmphasis1;
  bitmap.pixels[run + 1] = kEmphasis1;
  return bitmap;
}

// Every pixel drawn at random (fixed seed), in runs of 1 to maxRun.
inline Bitmap Noise(unsigned width, unsigned height, unsigned maxRun, unsigned seed) {
  Bitmap bitmap = Filled(width, height, kBackground);
  std::mt19937 random(seed);
  size_t at = 0;
  while (at < bitmap.pixels.size()) {
    const auto value = static_cast<uint8_t>(random() % 4);
    for (unsigned n = 1 + random() % maxRun; n > 0 && at < bitmap.pixels.size(); --n)
      bitmap.pixels[at++] = value;
  }
  return bitmap;
}

inline std::vector<BitmapCase> BitmapCases() {
  std::vector<BitmapCase> cases = {
      {"single_pixel", Filled(1, 1, kEmphasis1), 0, 0},
      {"empty_lines", Filled(16, 4, kBackground), 100, 200},
      {"one_line", Noise(40, 1, 5, 1), 3, 5},
      {"odd_height", Noise(37, 7, 9, 2), 11, 13},
      {"three_lines", Noise(5, 3, 2, 3), 715, 573},
      {"long_runs", Noise(300, 9, 300, 4), 20, 30},
      {"full_width_line", Noise(720, 3, 70, 5), 0, 400},
      {"full_width_one_colour", Filled(720, 2, kEmphasis2), 0, 0},
      {"whole_screen", Filled(720, 576, kBackground), 0, 0},
      {"text_like", Noise(200, 41, 12, 6), 260, 420},
  };
  for (unsigned run : {3u, 4u, 15u, 16u, 63u, 64u, 255u, 256u, 511u})
    cases.push_back({"run_" + std::to_string(run), RunAtBoundary(run), 0, 100});
  return cases;
}

inline Picture PictureOf(const BitmapCase& c) {
  Picture picture;
  picture.bitmap = c.bitmap;
  picture.x = c.x;
  picture.y = c.y;
  picture.colors = {0x0, 0xF, 0x8, 0x3};
  picture.contrasts = {0x2, 0xF, 0x9, 0x4};
  picture.startDelay = 0;
  picture.stopDelay = 3 * 90000;
  return picture;
}

}  // namespace plovdek::spu::test
