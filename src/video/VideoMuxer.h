// Writes the title VOB, one VOBU for each sequence (or GOP) of the video
// elementary stream, or for consecutive GOPs of less than 0.4 s together.
// The muxer wires its parts and keeps the title's results:
//   SequenceReader     gathers each VOBU's sequence from the video file;
//   PictureClock       times its pictures by the fields each is shown for;
//   VideoPacketizer    cuts it into video packs (laid out by VideoPackLayout);
//   VideoStreamSource  and AudioPackSource offer their packs, each stream
//                      with its own decoder buffer (DecoderBuffer), to
//   PackScheduler      which orders them within the buffers of the program
//                      stream system target decoder (ISO/IEC 13818-1 2.5.2);
//   NavigationWriter   writes each VOBU's navigation pack and completes them
//                      all in a finishing pass;
//   StartDelaySearch   decides how much later the title starts, from the
//                      late packs of its opening, which is written but kept
//                      from the pack observer until that is known, and made
//                      again over itself with a later start when one
//                      delivers more of it in time.
//
// Calling order: MultiplexTitle, ReleaseAudio, FinishNavigation. Every build
// owns its buffers; they are allocated once, when the title starts.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "audio/AudioPacketizer.h"
#include "platform/File.h"
#include "platform/FileIdentity.h"
#include "platform/Wnd.h"
#include "video/AudioPackSource.h"
#include "video/CellPlan.h"
#include "video/NavigationWriter.h"
#include "video/PackFormats.h"
#include "video/PackScheduler.h"
#include "video/PictureClock.h"
#include "video/SequenceReader.h"
#include "video/StartDelaySearch.h"
#include "video/SubpicturePackSource.h"
#include "video/SubpicturePacketizer.h"
#include "video/VideoPackLayout.h"
#include "video/VideoPacketizer.h"
#include "video/VideoStreamSource.h"

namespace plovdek {

// Its results are those of mux::TitleNavigation (packCount, vobStartPtm,
// vobuEndPtm, vobuTable, vobuStartFrames, titleFrames, cellPlan) and those
// below.
class CVideoMuxer : public CWnd, public mux::TitleNavigation {
 public:
  ~CVideoMuxer() override;

  // The title starts at most this much (1 s) later than the offsets say.
  static constexpr uint64_t kMaxStartDelay = 90000;
  // The opening of the title: its VOBUs until the packs reach this title
  // time (4 s). A later start can make up for what the streams there need
  // beyond the mux rate.
  static constexpr uint64_t kOpeningTicks = 360000;
  // Navigation fields hold 32-bit times: a title must end before this tick.
  static constexpr uint64_t kTimeLimit = uint64_t{1} << 32;
  // The title VOB's write buffer, filled here while a writer thread writes
  // the other one: large, since each hand-over wakes the other thread (the
  // measurements are in docs/platform.md).
  static constexpr size_t kWriteBufferBytes = size_t{2} << 20;

  // Inputs, set by the controller.
  ProgressWindow progressWindow = nullptr;
  // Holds the audio work files, CAudioPacketizer::IntermediateFile(k) for
  // each of the title's audio streams k; ends with '/'.
  std::string workFolder;
  // The title's audio streams, 0 to CAudioPacketizer::kMaxStreams: stream k
  // from IntermediateFile(k), each with its own decoder buffer. A missing or
  // empty file is a stream without packs.
  size_t audioStreamCount = 1;
  // The title's subpicture streams, 0 to kMaxSubpictureStreams: stream n
  // (sub-stream 0x20 + n) from CSubpicturePacketizer::IntermediateFile(n),
  // its times counted from the title's first picture. A missing or empty
  // file is a stream without units.
  static constexpr size_t kMaxSubpictureStreams = vob::kSubpictureSyncEntries;
  size_t subpictureStreamCount = 0;
  // The sectors of the title set's VOB before this title: the title is
  // written from byte firstSector * 2048 of the title VOB, whose sectors
  // before it are left as they are, and every navigation address that
  // counts from the start of the title set's VOBs (NV_PCK_LBN) counts from
  // there. With 0 the title VOB is made anew.
  uint64_t firstSector = 0;
  // The title's VOB among those of its title set (VOBU_VOB_IDN), from 1.
  uint16_t vobId = 1;
  uint8_t frameRateCode = 4;
  // The video file as the analysis opened it: the file read must be that one.
  FileIdentity videoIdentity;
  // Where the first sequence header begins: the bytes before it are left out.
  uint64_t leadInBytes = 0;
  // Every start code is checked by the rules of the analysis (CVideoSyntaxScan)
  // and the first fault refuses the title; off only for streams made to
  // exercise timing and packing, which hold no GOP headers or slices.
  bool checkSyntax = true;
  uint32_t ptsOffset = 8003;  // added to every video presentation time stamp
  uint32_t dtsOffset = 5000;  // the first decoding time stamp, at most a frame before ptsOffset
  // The title VOB's bytes from here on (counted from the start of the
  // file) go to other files when the title is split, and are cut off this
  // one: they are not handed to the disk here.
  uint64_t keptBytes = UINT64_MAX;
  // Sees every pack of the title as it goes to the title VOB, in file order
  // (may be empty). The finishing pass changes only VOB_V_S_PTM, VOB_V_E_PTM, the
  // cell fields and VOBU_SRI of the navigation packs after that.
  std::function<void(std::span<const uint8_t, ps::kPackSize>)> packObserver;
  // Sees each navigation pack as FinishNavigation completes it, with its
  // sector in the title VOB (firstSector + the title's own LBN; may be empty).
  mux::NavigationWriter::CompletedPackObserver completedPackObserver;

  // State and results.
  uint16_t framePeriod = 3003;  // one frame at frameRateCode, rounded down
  uint64_t pictureCount = 0;    // pictures packetized in all earlier sequences
  uint64_t latePacks = 0;       // packs delivered after their decoding time
  uint64_t firstLateTicks = 0;  // title time of the first of them
  // For each stream, the video first, its packs delivered late.
  std::vector<uint64_t> latePacksByStream;
  // Ticks added to every time stamp, audio and video, so that a large first
  // sequence, and the opening of the title with every audio stream's packs,
  // can arrive by their decoding times; 0 for most streams.
  uint64_t startDelay = 0;
  // How often the opening was made: 1 unless a later start was tried.
  size_t openingAttempts = 0;

  // Writes the whole title but for the fields FinishNavigation adds. On a
  // failure the audio files are removed, and the incomplete title VOB (with
  // firstSector above 0, what was written of the title, from there on).
  void MultiplexTitle(const std::string& videoPath, const std::string& titleVobPath);
  // Closes the audio and subpicture files and removes them.
  void ReleaseAudio();
  // Writes VOB_V_S_PTM, VOB_V_E_PTM, VOBU_SRI, and the cell fields of
  // cellPlan, into every navigation pack of the title.
  void FinishNavigation(const std::string& titleVobPath);

 private:
  struct VobuResult {
    size_t packs = 0;
    uint32_t pictures = 0;
  };

  // Raises std::invalid_argument for inputs out of their range.
  void CheckInputs() const;
  // Opens the title VOB where the title goes: made anew, or at firstSector.
  void OpenTitleVob(CFile& title, const std::string& titleVobPath) const;
  std::string AudioPath(size_t stream) const;
  std::string SubpicturePath(size_t stream) const;
  std::span<mux::SubpicturePackSource> Subpictures() {
    return {subpictures_.data(), std::min(subpictureStreamCount, subpictures_.size())};
  }
  void OpenSubpictures();
  // The sources of the title's audio streams.
  std::span<mux::AudioPackSource> Audio() {
    return {audio_.data(), std::min(audioStreamCount, audio_.size())};
  }
  // Allocates the buffers, resets the counters and opens the audio files,
  // each with its first pack at hand.
  void BeginTitle();
  // Makes the title from its start with the delay the start search gives;
  // false when its opening is to be made again with a later start.
  bool MultiplexAttempt(CFile& title);
  bool MultiplexSequences(CFile& title);
  // At the end of the opening: true when it goes into the title VOB, false
  // when it is to be made again.
  bool SettleOpening(CFile& title);
  // Times the first `length` bytes of the sequence in hand and packs them
  // into video packs; an end code follows the last sequence unless it has
  // its own.
  void PacketizeSequence(size_t length, size_t sequenceIndex, bool isLast);
  void CheckSequence(size_t length) const;
  uint64_t CodedSequenceEnd();
  // Once the next sequence is timed: the sequence packed last is packed
  // again when its last PTS lies more than 0.7 s before the next one's first.
  void StampBeforeNextSequence();
  // The start of the next VOBU: where its video would start at the offsets
  // the controller set, earlier when its pictures need more time to arrive.
  // With isLast, it also notes the end of the title. With shortfall, what
  // the earliest start lacks for the pictures to arrive in time (0 when
  // none).
  uint64_t PlanVobuStart(size_t length, size_t sequenceIndex, bool isLast, uint64_t* shortfall);
  uint64_t LatestVobuStart(std::span<const mux::CodedPicture> pictures, size_t length,
                           uint64_t* shortfall) const;
  // Starts the title later: by what the first sequence lacks, or by the
  // delay the start search tries.
  void DelayStartFor(size_t length, bool isLast);
  // Lays out the VOBU of the sequence packetized last and writes its
  // navigation pack.
  VobuResult AssembleVobu(uint64_t frameBase, bool isLast);
  void WriteNavigationPack(vob::ClockReference start,
                           const mux::VideoStreamSource::VobuPictures& pictures, uint64_t frameBase,
                           bool isLast);
  // Writes the packs of the VOBU laid out last, or holds them back with the
  // opening.
  void WriteTitle(CFile& title, size_t packs);
  void WritePacks(CFile& title, std::span<const uint8_t> packs) const;
  void WarnOfLateDelivery() const;
  // Which audio streams sent packs late and what the title carries, for the
  // warning of a title with several.
  std::string LateStreams() const;
  void AbortTitle(CFile& title, const std::string& titleVobPath);
  [[noreturn]] void RefuseSequence(const std::string& problem) const;

  mux::SequenceReader reader_;
  mux::PictureClock clock_;
  mux::VideoPacketizer packetizer_;
  mux::VideoPacks* videoPacks_ = nullptr;  // of the sequence packetized last
  mux::TimedSequence packed_;              // that sequence, with its pictures:
  std::vector<mux::CodedPicture> packedPictures_;
  mux::VideoPackLayout planLayout_;  // of the next sequence, as planned
  mux::VideoStreamSource video_;
  std::array<mux::AudioPackSource, CAudioPacketizer::kMaxStreams> audio_;
  std::array<mux::SubpicturePackSource, kMaxSubpictureStreams> subpictures_;
  // The streams of the title, the video first, then its audio streams and
  // its subpicture streams.
  std::vector<mux::StreamSource*> streams_;
  mux::PackScheduler scheduler_;
  mux::NavigationWriter navigation_{*this};
  mux::StartDelaySearch startSearch_;
  bool holding_ = false;  // while the opening is being made
  std::string videoPath_;
  uint64_t vobuStart_ = 0;         // the planned start of the VOBU in hand, sevenths
  uint64_t nextVobuStart_ = 0;     // and of the one after it
  uint64_t nextPackTime_ = 0;      // the earliest time of the next pack, sevenths
  uint64_t sequenceStartPts_ = 0;  // the first and the end presentation time of
  uint64_t sequenceEndPts_ = 0;    // the sequence packetized last
  uint64_t codedEndPts_ = 0;       // its pictures' end before its sequence_end_code; 0: none
  uint64_t vobuOffset_ = 0;        // its input offset
};

}  // namespace plovdek
