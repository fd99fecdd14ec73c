// libass's images composed into one RGBA picture and reduced to the four
// colours of a subpicture: 0 the transparent background, 1 the fill, 2 the
// outline, 3 one anti-alias tone at the outer edge.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

struct ass_image;

namespace plovdek {

enum SubpictureIndex : uint8_t {
  kBackgroundIndex = 0,
  kFillIndex = 1,
  kOutlineIndex = 2,
  kAntiAliasIndex = 3,
};

// A rendered subpicture cropped to what it shows, placed on the picture.
struct RenderedSubpicture {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  // width * height pixels, row after row, 4 bytes each: R, G, B, A
  // (straight alpha, 255 opaque).
  std::vector<uint8_t> rgba;
  // width * height SubpictureIndex values.
  std::vector<uint8_t> indices;
  // The colour of each index, R, G, B, A in the bytes from high to low: the
  // mean of the RGBA pixels it stands for (0 for an index not used).
  std::array<uint32_t, 4> colours{};

  bool empty() const { return width == 0 || height == 0; }
};

// Composes the images (in libass's drawing order) on a transparent picture
// of width x height and reduces it. Each pixel's index follows from the
// coverage of its glyph layer and the alpha of all layers together, by fixed
// thresholds, so an edge is one even tone and never a dither.
RenderedSubpicture ComposeFourColours(const ass_image* images, int width, int height);

}  // namespace plovdek
