// What the information files say about a title set, as the stream checks
// need it: the video and audio attributes, the cells of its program chains,
// the cell address table and the VOBU address map.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "check/CheckFindings.h"
#include "fileset/NavigationCommands.h"
#include "platform/ByteWriter.h"

namespace plovdek {

// A cell as a program chain's cell playback and cell position tables give it.
struct CheckCell {
  uint16_t vobId = 0;
  uint8_t cellId = 0;
  uint32_t firstSector = 0;
  uint32_t lastVobuStart = 0;
  uint32_t lastSector = 0;
  uint64_t playbackPictures = 0;  // C_PBTM in pictures
  uint32_t playbackTime = 0;      // C_PBTM as stored
  bool angle = false;             // in an angle block
  uint16_t pgc = 0;               // program chain (1-based) that names it first
  uint64_t ifoOffset = 0;         // of its cell playback entry
};

// One entry of VTS_C_ADT.
struct CheckAddressEntry {
  uint16_t vobId = 0;
  uint8_t cellId = 0;
  uint32_t start = 0;
  uint32_t last = 0;
  uint64_t ifoOffset = 0;
};

// A navigation command of a program chain's command table that decodes.
struct CheckCommand {
  uint16_t pgc = 0;        // program chain (1-based); 0 for first play
  uint8_t pgcCells = 0;    // the cells of that program chain
  uint64_t ifoOffset = 0;  // of the command
  nav::Instruction instruction;
};

enum class AudioCoding : uint8_t { kAc3 = 0, kMpeg1 = 2, kMpeg2 = 3, kLpcm = 4, kDts = 6 };

struct TitleSetModel {
  int number = 0;         // 1 for VTS_01
  std::string ifoName;    // "VTS_01_0.IFO"
  bool readable = false;  // the management table could be read
  // VTS_V_ATR.
  uint8_t videoSystem = 0;  // 0: 525 lines (NTSC), 1: 625 lines (PAL)
  uint8_t aspect = 0;       // 0: 4:3, 3: 16:9
  uint8_t pictureSize = 0;  // 0: 720, 1: 704, 2: 352, 3: 352 × half height
  // VTS_AST_ATRT, per audio stream.
  std::vector<AudioCoding> audio;
  std::vector<CheckCell> cells;  // each (vobId, cellId) once, in the order first named
  std::vector<CheckAddressEntry> cellAddresses;
  std::vector<uint32_t> vobuStarts;  // VTS_VOBU_ADMAP
  uint64_t vobuMapOffset = 0;        // byte offset of its first entry in the file
  bool hasAngleCells = false;
  std::vector<uint32_t> pttCounts;     // chapters per title (VTS_PTT_SRPT)
  std::vector<CheckCommand> commands;  // of the title program chains
  // The tables the VOBs are held against: the title's, or a menu's
  // (VMGM_C_ADT and VMGM_VOBU_ADMAP, VTSM_C_ADT and VTSM_VOBU_ADMAP).
  std::string cellTable = "VTS_C_ADT";
  std::string vobuMap = "VTS_VOBU_ADMAP";
};

// Reads the video attribute at byte `at` (VTS_V_ATR, VTSM_V_ATR or
// VMGM_V_ATR, 2 bytes) into m; returns its coding mode (1: MPEG-2).
inline uint64_t ReadVideoAttribute(std::span<const uint8_t> bytes, size_t at, TitleSetModel& m) {
  BitReader video(bytes, at);
  const uint64_t coding = video.Get(2);
  m.videoSystem = static_cast<uint8_t>(video.Get(2));
  m.aspect = static_cast<uint8_t>(video.Get(2));
  video.Skip(4);
  m.pictureSize = static_cast<uint8_t>(video.Get(3));
  return coding;
}

// The frame size of a title set's video standard.
inline uint32_t PictureWidth(const TitleSetModel& m) {
  static constexpr uint32_t kWidths[4] = {720, 704, 352, 352};
  return kWidths[m.pictureSize & 3];
}
inline uint32_t PictureHeight(const TitleSetModel& m) {
  const uint32_t full = m.videoSystem == 1 ? 576 : 480;
  return (m.pictureSize & 3) == 3 ? full / 2 : full;
}

}  // namespace plovdek
