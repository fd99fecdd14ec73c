#include "subtitles/FourColours.h"

#include <ass/ass.h>

#include <algorithm>

namespace plovdek {

namespace {

constexpr int kOpaque = 255;
constexpr int kChannels = 4;
// Alpha below which a pixel is background, and at or above which a pixel not
// covered by the glyph is outline rather than the anti-alias tone.
constexpr int kBackgroundBelow = 64;
constexpr int kOutlineFrom = 192;
// Glyph coverage at or above which a pixel is fill.
constexpr int kFillFrom = 128;

// The frame as composed: straight-alpha RGBA, and the glyph coverage apart.
struct Canvas {
  int width;
  int height;
  std::vector<float> rgba;     // premultiplied while composing
  std::vector<uint8_t> glyph;  // the coverage of the character layers
};

void Blend(Canvas& canvas, const ass_image& image) {
  const int red = (image.color >> 24) & 0xFF, green = (image.color >> 16) & 0xFF;
  const int blue = (image.color >> 8) & 0xFF, opacity = kOpaque - int(image.color & 0xFF);
  for (int row = 0; row < image.h; ++row) {
    int y = image.dst_y + row;
    if (y < 0 || y >= canvas.height) continue;
    for (int column = 0; column < image.w; ++column) {
      int x = image.dst_x + column;
      if (x < 0 || x >= canvas.width) continue;
      int coverage = image.bitmap[row * image.stride + column] * opacity / kOpaque;
      if (coverage == 0) continue;
      size_t pixel = size_t(y) * canvas.width + x;
      float a = coverage / float(kOpaque);
      float* out = &canvas.rgba[pixel * kChannels];
      out[0] = red * a + out[0] * (1 - a);
      out[1] = green * a + out[1] * (1 - a);
      out[2] = blue * a + out[2] * (1 - a);
      out[3] = kOpaque * a + out[3] * (1 - a);
      if (image.type == ass_image::IMAGE_TYPE_CHARACTER) {
        canvas.glyph[pixel] = std::max<uint8_t>(canvas.glyph[pixel], coverage);
      }
    }
  }
}

uint8_t IndexOf(float alpha, uint8_t glyph) {
  if (alpha < kBackgroundBelow) return kBackgroundIndex;
  if (glyph >= kFillFrom) return kFillIndex;
  if (alpha >= kOutlineFrom) return kOutlineIndex;
  return kAntiAliasIndex;
}

struct Box {
  int left, top, right, bottom;  // right and bottom past the last
};

Box BoundsOf(const std::vector<uint8_t>& indices, int width, int height) {
  Box box{width, height, 0, 0};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (indices[size_t(y) * width + x] == kBackgroundIndex) continue;
      box = Box{std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                std::max(box.bottom, y + 1)};
    }
  }
  return box;
}

uint32_t PackColour(const double sum[kChannels], size_t count) {
  if (count == 0) return 0;
  uint32_t colour = 0;
  for (int c = 0; c < kChannels; ++c) colour = colour << 8 | uint32_t(sum[c] / count + 0.5);
  return colour;
}

// The cropped picture: straight alpha, its indices and each index's colour.
RenderedSubpicture Crop(const Canvas& canvas, const std::vector<uint8_t>& indices, Box box) {
  RenderedSubpicture picture;
  picture.x = box.left;
  picture.y = box.top;
  picture.width = box.right - box.left;
  picture.height = box.bottom - box.top;
  double sums[4][kChannels] = {};
  size_t counts[4] = {};
  for (int y = box.top; y < box.bottom; ++y) {
    for (int x = box.left; x < box.right; ++x) {
      size_t pixel = size_t(y) * canvas.width + x;
      const float* in = &canvas.rgba[pixel * kChannels];
      float alpha = in[3];
      for (int c = 0; c < kChannels; ++c) {
        float value = c == 3 || alpha == 0 ? in[c] : in[c] * kOpaque / alpha;
        uint8_t byte = uint8_t(std::clamp(value + 0.5f, 0.0f, float(kOpaque)));
        picture.rgba.push_back(byte);
        sums[indices[pixel]][c] += byte;
      }
      counts[indices[pixel]]++;
      picture.indices.push_back(indices[pixel]);
    }
  }
  for (int index = kFillIndex; index <= kAntiAliasIndex; ++index) {
    picture.colours[index] = PackColour(sums[index], counts[index]);
  }
  return picture;
}

}  // namespace

RenderedSubpicture ComposeFourColours(const ass_image* images, int width, int height) {
  Canvas canvas{width, height, std::vector<float>(size_t(width) * height * kChannels),
                std::vector<uint8_t>(size_t(width) * height)};
  for (const ass_image* image = images; image != nullptr; image = image->next)
    Blend(canvas, *image);
  std::vector<uint8_t> indices(size_t(width) * height);
  for (size_t pixel = 0; pixel < indices.size(); ++pixel) {
    indices[pixel] = IndexOf(canvas.rgba[pixel * kChannels + 3], canvas.glyph[pixel]);
  }
  Box box = BoundsOf(indices, width, height);
  if (box.right <= box.left) return {};
  return Crop(canvas, indices, box);
}

}  // namespace plovdek
