#include "check/AudioDeclarations.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "fileset/IfoTables.h"
#include "mpeg/ProgramStream.h"
#include "platform/ByteWriter.h"
#include "video/PackFormats.h"

namespace plovdek {

namespace {

constexpr CheckPlace kSector = CheckPlace::kSector;
// PGC_AST_CTL: the stream is available in the program chain, and its number.
constexpr uint16_t kAudioAvailable = 0x8000;
constexpr unsigned kAudioNumberShift = 8;
constexpr uint16_t kAudioNumberMask = 7;
// The stream ids and sub-stream ids of the audio codings.
constexpr int kAc3SubStream = 0x80;
constexpr int kDtsSubStream = 0x88;
constexpr int kLpcmSubStream = 0xA0;
constexpr int kMpegAudioStream = vob::kMpegAudioStreamCode;
// VTS_AST_ATRT: 8 bytes per stream.
constexpr size_t kAudioAttributeSize = 8;
// The mux rate of 10.08 Mbit/s, in bits a second (25200 × 50 bytes × 8).
constexpr uint64_t kMuxBitsPerSecond = uint64_t{vob::kProgramMuxRate} * 50 * 8;

std::string Mbits(uint64_t bitsPerSecond) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f Mbit/s", static_cast<double>(bitsPerSecond) / 1e6);
  return text;
}

std::string StreamName(int key) {
  const unsigned n = static_cast<unsigned>(key) & 7;
  if ((key & 0xF8) == kAc3SubStream) return "AC-3 " + std::to_string(n);
  if ((key & 0xF8) == kDtsSubStream) return "DTS " + std::to_string(n);
  if ((key & 0xF8) == kLpcmSubStream) return "linear PCM " + std::to_string(n);
  return "MPEG audio " + std::to_string(n);
}

}  // namespace

int AudioStreamKey(AudioCoding coding, unsigned n) {
  switch (coding) {
    case AudioCoding::kAc3:
      return kAc3SubStream + static_cast<int>(n);
    case AudioCoding::kMpeg1:
    case AudioCoding::kMpeg2:
      return kMpegAudioStream + static_cast<int>(n);
    case AudioCoding::kLpcm:
      return kLpcmSubStream + static_cast<int>(n);
    case AudioCoding::kDts:
      return kDtsSubStream + static_cast<int>(n);
  }
  return -1;
}

std::vector<ProgramChainAudio> ReadProgramChainAudio(std::span<const uint8_t> ifo) {
  using namespace ifo::pgc;
  std::vector<ProgramChainAudio> chains;
  const ByteReader r(ifo);
  try {
    const size_t pgcit = size_t{r.Be32(ifo::vtsi::VTS_PGCIT)} * ps::kPackSize;
    if (pgcit == 0) return chains;
    constexpr size_t kSearchPointerSize = ifo::pgcit::SIZE - ifo::pgcit::PGC_CATEGORY;
    const uint16_t count = r.Be16(pgcit + ifo::pgcit::NR_OF_PGCI_SRP);
    for (uint16_t i = 0; i < count; ++i) {
      const size_t at =
          pgcit + r.Be32(pgcit + ifo::pgcit::PGC_START_BYTE + size_t{i} * kSearchPointerSize);
      ProgramChainAudio chain;
      chain.pgc = static_cast<uint16_t>(i + 1);
      chain.controlOffset = at + AUDIO_CONTROL;
      for (size_t k = 0; k < AUDIO_CONTROL_COUNT; ++k)
        chain.control[k] = r.Be16(at + AUDIO_CONTROL + 2 * k);
      const uint8_t cells = r.U8(at + NR_OF_CELLS);
      const uint16_t positions = r.Be16(at + CELL_POSITION_OFFSET);
      for (uint8_t c = 0; c < cells && positions != 0; ++c)
        chain.vobIds.push_back(
            r.Be16(at + positions + size_t{c} * CELL_POSITION_SIZE + ifo::cellpos::VOB_ID));
      chains.push_back(std::move(chain));
    }
  } catch (const std::out_of_range&) {
    // The program chains read up to the fault are held to; the checks of
    // the information file name the fault.
  }
  return chains;
}

bool CAudioDeclarationChecker::DeclaredFor(uint16_t vobId, std::vector<Declared>& declared) const {
  bool played = false;
  for (const ProgramChainAudio& chain : chains_) {
    if (std::find(chain.vobIds.begin(), chain.vobIds.end(), vobId) == chain.vobIds.end()) continue;
    played = true;
    for (size_t i = 0; i < model_.audio.size() && i < chain.control.size(); ++i) {
      if (!(chain.control[i] & kAudioAvailable)) continue;
      const int key = AudioStreamKey(model_.audio[i],
                                     (chain.control[i] >> kAudioNumberShift) & kAudioNumberMask);
      if (key < 0) continue;
      if (std::none_of(declared.begin(), declared.end(),
                       [&](const Declared& d) { return d.key == key; }))
        declared.push_back({key, i, chain.pgc});
    }
  }
  return played;
}

void CAudioDeclarationChecker::Check(const VobFacts& vob) {
  CheckRates(vob);
  std::vector<Declared> declared;
  if (!DeclaredFor(vob.vobId, declared)) return;
  const std::string where = "VOB " + std::to_string(vob.vobId);
  std::string list;
  for (const Declared& d : declared)
    list += (list.empty() ? "" : ", ") + StreamName(d.key) + " (" + Hex(d.key, 2) + ")";
  for (const AudioStreamFacts& a : vob.audio) {
    if (std::any_of(declared.begin(), declared.end(),
                    [&](const Declared& d) { return d.key == a.key; }))
      continue;
    report_.Error(a.first.part, kSector, a.first.sectorInPart, "VTS_AST_ATRT",
                  a.name + " (" + Hex(a.key, 2) + ") in " + where,
                  "the audio streams " + model_.ifoName + " declares for it (VTS_AST_ATRT, " +
                      "PGC_AST_CTL): " + (list.empty() ? std::string("none") : list));
  }
  for (const Declared& d : declared) {
    if (std::any_of(vob.audio.begin(), vob.audio.end(),
                    [&](const AudioStreamFacts& a) { return a.key == d.key; }))
      continue;
    report_.Error(model_.ifoName, CheckPlace::kByte,
                  ifo::vtsi::VTS_AUDIO_ATTR + d.stream * kAudioAttributeSize, "VTS_AST_ATRT",
                  "audio stream " + std::to_string(d.stream) + ": " + StreamName(d.key) + " (" +
                      Hex(d.key, 2) + ", by PGC_AST_CTL of PGC " + std::to_string(d.pgc) + ")",
                  "its packs in " + where + " (" + vob.first.part + " sector " +
                      std::to_string(vob.first.sectorInPart) + " on)");
  }
}

void CAudioDeclarationChecker::CheckRates(const VobFacts& vob) {
  uint64_t sum = 0;
  std::string parts;
  for (const AudioStreamFacts& a : vob.audio) {
    sum += a.nominalBitsPerSecond;
    parts += (parts.empty() ? "" : " + ") + a.name + " " + Mbits(a.nominalBitsPerSecond);
  }
  if (sum > kMuxBitsPerSecond)
    report_.Error(vob.first.part, kSector, vob.first.sectorInPart, "audio bit rate sum",
                  Mbits(sum) + " (" + parts + ")",
                  "at most " + Mbits(kMuxBitsPerSecond) + " (the rate a disc is read at)");
  if (vob.peakStreamBytes * 8 > kMuxBitsPerSecond)
    report_.Error(vob.peakStreamPlace.part, kSector, vob.peakStreamPlace.sectorInPart,
                  "stream rate sum",
                  Mbits(vob.peakStreamBytes * 8) + " of video and audio in one second",
                  "at most " + Mbits(kMuxBitsPerSecond) + " (the rate a disc is read at)");
}

}  // namespace plovdek
