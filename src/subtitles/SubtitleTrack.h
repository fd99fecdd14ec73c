// What a subtitle file holds once read: text events as ASS dialogue, or
// VobSub bitmaps with their palette.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace plovdek {

// One event of a text subtitle file. The dialogue is the ASS event as libass
// takes it in a chunk: "ReadOrder,Layer,Style,Name,MarginL,MarginR,MarginV,
// Effect,Text", without the times, which are given apart.
struct SubtitleEvent {
  int64_t startMs = 0;
  int64_t endMs = 0;
  std::string dialogue;
};

// A text subtitle file: its ASS header ([Script Info] with PlayResX/Y and
// [V4+ Styles]) and its events in the order of their start.
struct SubtitleTrack {
  std::string header;
  std::vector<SubtitleEvent> events;
  // Whether the file chose its fonts (ASS/SSA); the header of any other
  // format is the decoder's, whose font the renderer replaces by its own.
  bool namesFonts = false;
};

// One picture of a VobSub file as its decoder gives it: a bitmap of 2-bit
// indices (0..3) with its place on the picture, the four colours those
// indices stand for (0xAARRGGBB as decoded, the alpha from the contrast) and
// the subpicture unit as stored in the .sub.
struct VobSubPicture {
  int64_t startMs = 0;
  int64_t endMs = 0;  // equal to startMs when the unit gives no stop
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  std::vector<uint8_t> indices;  // width * height, row after row
  std::array<uint32_t, 4> colours{};
  std::vector<uint8_t> unit;
};

// A VobSub file: the 16 colours of its .idx (0xRRGGBB, as written there),
// the picture size it was made for and its pictures in order.
struct VobSubTrack {
  std::array<uint32_t, 16> palette{};
  bool hasPalette = false;
  int width = 0;
  int height = 0;
  std::vector<VobSubPicture> pictures;
};

}  // namespace plovdek
