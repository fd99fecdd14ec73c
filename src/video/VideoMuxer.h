// Writes the title VOB: cuts the video elementary stream into sequences, one
// VOBU each, places the audio packs of the intermediate audio file by their
// time stamps, and completes the navigation packs in a finishing pass.
//
// Calling order: MultiplexTitle, ReleaseAudio, FinishNavigation. Every build
// owns its buffers; they are allocated once, when the title starts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/File.h"
#include "platform/Wnd.h"
#include "video/PackFormats.h"

namespace plovdek {

class CVideoMuxer : public CWnd {
 public:
  ~CVideoMuxer() override;

  // The largest video sequence that makes one VOBU, in bytes.
  static constexpr size_t kMaxSequenceBytes = 2000000;
  // The largest VOBU, navigation pack and audio packs included.
  static constexpr size_t kMaxVobuPacks = 976;
  static constexpr size_t kMaxVideoPacks = kMaxVobuPacks - 1;
  // Pictures of one sequence that the picture tags tell apart (E0 to FF).
  static constexpr size_t kMaxSequencePictures = 32;
  // Audio packs placed after the video of one VOBU; the rest wait.
  static constexpr size_t kMaxTrailingAudioPacks = 20;
  // Navigation fields hold 32-bit times: a title must end before this tick.
  static constexpr uint64_t kTimeLimit = uint64_t{1} << 32;
  static constexpr const char* kAudioFileName = "avli.tmp";
  // Blocks of 2048 bytes read from the video file at a time.
  static constexpr size_t kReadBlocks = 32;
  // The title VOB's write buffer. Whole builds after a settle (wall + flush,
  // median of 5 interleaved rounds, over cat + cp of the same bytes): 2 MiB
  // 3.45x (large page-cache folios are slow to allocate in memory the host
  // has just taken back), 128 KiB to 512 KiB 1.40-1.43x, 64 KiB 1.50x.
  // 128 KiB is the size of the file layer (CFile::kDefaultBufferSize).
  static constexpr size_t kWriteBufferBytes = CFile::kDefaultBufferSize;

  // Inputs, set by the controller.
  ProgressWindow progressWindow = nullptr;
  std::string workFolder;  // holds "avli.tmp"; ends with '/'
  uint8_t frameRateCode = 4;
  uint32_t ptsOffset = 8003;  // added to every video presentation time stamp
  uint32_t dtsOffset = 5000;  // added to every video decoding time stamp

  // State and results.
  uint16_t framePeriod = 3003;      // 3600 at frame-rate code 3, else 3003
  uint64_t pictureCount = 0;        // pictures packetized in all earlier sequences
  uint32_t packCount = 0;           // packs written so far: the LBN of the next pack
  uint32_t vobStartPtm = 0;         // presentation time of the first picture
  uint32_t vobuEndPtm = 0;          // end presentation time of the last VOBU
  std::vector<uint32_t> vobuTable;  // LBN of the navigation pack of each VOBU

  // Writes the whole title VOB but for the fields FinishNavigation adds. On a
  // failure the incomplete title VOB and the audio file are removed.
  void MultiplexTitle(const std::string& videoPath, const std::string& titleVobPath);
  // Closes the audio file and removes it.
  void ReleaseAudio();
  // Writes VOB_V_S_PTM, VOB_V_E_PTM and VOBU_SRI into every navigation pack.
  void FinishNavigation(const std::string& titleVobPath);

  // The steps of MultiplexTitle.
  //
  // Packs the first `length` bytes of the sequence buffer into video packs;
  // returns their number. The pictures are those recorded when the sequence
  // was read; an end code follows the last sequence unless it has its own.
  size_t PacketizeSequence(size_t length, size_t sequenceIndex, bool isLast);

  struct VobuResult {
    size_t packs = 0;
    uint32_t pictures = 0;
  };
  // Builds the VOBU of the first videoPackCount video packs: navigation pack,
  // video packs, audio packs due in its time span.
  VobuResult AssembleVobu(size_t videoPackCount, uint64_t frameBase, bool isLast);

  // What the navigation pack of one VOBU says.
  struct VobuFacts {
    uint32_t lbn = 0;
    uint64_t firstVideoPts = 0;
    uint32_t pictures = 0;
    uint64_t frameBase = 0;
    uint64_t timeBase = 0;
    size_t packs = 0;
    uint32_t ref1 = 0, ref2 = 0, ref3 = 0;
    uint32_t audioSync = 0;
    uint32_t sequenceEndPtm = 0;
  };
  vob::NavigationData BuildNavigationData(const VobuFacts& facts) const;

  // The 33-bit value of a 5-byte PTS or DTS field.
  static uint64_t DecodeTimeStamp(std::span<const uint8_t> field);

 private:
  struct Picture {
    size_t position;  // of its start code in the sequence buffer
    uint8_t type;     // 1 I, 2 P, 3 B
    uint16_t temporalReference;
  };

  void SetFramePeriod();
  // Allocates the buffers, resets the counters and opens the audio file with
  // its first pack at hand.
  void BeginTitle();
  void OpenAudio();
  void ReadAudioPack();
  // Gathers the next sequence from the video file; returns its length and
  // whether it is the last.
  size_t GatherSequence(bool& isLast);
  // Examines the start codes of the gathered bytes not yet examined; true
  // when it met the next sequence header, whose position goes to `header`.
  bool ScanSequence(bool atEnd, size_t& header);
  void CheckSequence(size_t length) const;
  void ReadVideo();
  void PlaceAudioPack(size_t slot, vob::ClockReference clock);
  [[noreturn]] void RefuseSequence(const std::string& problem) const;
  [[noreturn]] void RefuseVobuSize() const;
  void WriteTitle(CFile& title, size_t packs);

  // Buffers of the build.
  std::vector<uint8_t> sequence_;    // one sequence, and a block of look-ahead
  std::vector<uint8_t> videoPacks_;  // the video packs of one sequence
  std::vector<uint8_t> audioPacks_;  // the audio packs of one VOBU, by slot
  std::vector<uint8_t> navigationPack_;
  std::vector<const uint8_t*> slots_;  // the packs of the VOBU, in order
  std::vector<Picture> pictures_;
  uint64_t leadingPictures_ = 0;  // shown before the first picture decoded
  std::vector<uint8_t> audioPack_;
  uint64_t nextAudioPts_ = kNoAudio;
  uint64_t audioPacksRead_ = 0;
  CFile audio_;
  bool audioOpen_ = false;

  // Reading the video file.
  CFile video_;
  std::string videoPath_;
  bool videoEnded_ = false;
  size_t gathered_ = 0;          // bytes in sequence_
  size_t scanned_ = 0;           // the next position where a start code may begin
  uint64_t sequenceOffset_ = 0;  // input offset of the sequence in sequence_
  uint64_t blocksRead_ = 0;
  uint64_t totalBlocks_ = 0;

  static constexpr uint64_t kNoAudio = ~uint64_t{0};
};

}  // namespace plovdek
