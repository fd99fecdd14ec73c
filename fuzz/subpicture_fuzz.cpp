// A subpicture unit of any bytes through the reader: faults, never a crash.
// The same bytes, taken as a picture (size, place, pixels), are written as a
// unit and read back: it must read without a fault to the same bitmap.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "mpeg/SubpictureUnit.h"

namespace {

namespace spu = plovdek::spu;

// Bytes 0 to 3: width and height (1 to 64), x and y; then four pixels a byte.
bool PictureOf(std::span<const uint8_t> bytes, spu::Picture& picture) {
  if (bytes.size() < 4) return false;
  picture.bitmap.width = 1 + bytes[0] % 64;
  picture.bitmap.height = 1 + bytes[1] % 64;
  picture.x = bytes[2] * 2;
  picture.y = bytes[3] * 2;
  if (picture.x + picture.bitmap.width > spu::kScreenWidth ||
      picture.y + picture.bitmap.height > spu::kScreenHeight)
    return false;
  const std::span<const uint8_t> pixels = bytes.subspan(4);
  picture.bitmap.pixels.resize(size_t{picture.bitmap.width} * picture.bitmap.height);
  for (size_t i = 0; i < picture.bitmap.pixels.size(); ++i) {
    const uint8_t byte = pixels.empty() ? 0 : pixels[(i / 4) % pixels.size()];
    picture.bitmap.pixels[i] = (byte >> (2 * (i % 4))) & 0x3;
  }
  picture.colors = {0, 1, 2, 3};
  picture.contrasts = {0, 15, 15, 15};
  picture.stopDelay = 90000;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  const spu::ReadResult read = spu::ReadUnit(bytes);
  for (const spu::Fault& fault : read.faults) (void)spu::FaultText(fault);

  spu::Picture picture;
  if (!PictureOf(bytes, picture)) return 0;
  const std::vector<uint8_t> unit = spu::WriteUnit(picture);
  const spu::ReadResult back = spu::ReadUnit(unit);
  if (!back.faults.empty() || !(back.bitmap == picture.bitmap)) __builtin_trap();
  return 0;
}
