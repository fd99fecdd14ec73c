// Cuts the audio input into DVD audio packs, each 2048 bytes with its pack
// header and PES packet, in the intermediate audio file of its stream
// ("avli.tmp" for the title's first audio stream, "avli2.tmp" for the second,
// and so on).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "audio/AudioAnalyzer.h"
#include "platform/Wnd.h"

namespace plovdek {

class AudioFrameWalk;
class AudioSourceWindow;
struct AudioStreamOrigin;
class ByteWriter;
class CFile;

class CAudioPacketizer : public CWnd {
 public:
  // Written through the file layer's buffer, without a writer thread (no
  // faster: docs/platform.md, "Writing the title VOB") and without
  // CFile::modeWriteback: the multiplexer reads it and removes it, so its
  // pages need never reach the disk.
  static constexpr const char* kIntermediateFile = "avli.tmp";
  static constexpr const char* kUnwrappedAc3File = "atemp.mpg";
  // A title carries at most this many audio streams (DVD-Video VTS_AST_Ns).
  static constexpr size_t kMaxStreams = 8;
  // Packs of one coding carry their stream's number among the title's
  // streams of that coding, 0 to 7, in their stream id or sub-stream id.
  static constexpr uint8_t kMaxStreamNumber = 7;
  // The work file of audio stream `stream` (from 0): "avli.tmp", then
  // "avli2.tmp" to "avli8.tmp"; and the one its AC-3 is unwrapped into.
  static std::string IntermediateFile(size_t stream);
  static std::string UnwrappedAc3File(size_t stream);
  // 90 kHz ticks per frame at 48 kHz: MPEG audio 1152 samples, AC-3 1536
  // samples, linear PCM pack 480 samples.
  static constexpr uint32_t kMpegFrameTicks = 2160;
  static constexpr uint32_t kAc3FrameTicks = 2880;
  static constexpr uint32_t kLpcmPackTicks = 900;
  // Progress is reported after this many packs (linear PCM from WAV: every pack).
  static constexpr uint32_t kProgressInterval = 500;

  ~CAudioPacketizer() override;

  ProgressWindow progressWindow = nullptr;
  // The audio analysis: the kind of stream, and where the samples of a WAV
  // or AIFF file lie, as found by the file's chunks (a length of 0 looks for
  // the data chunk near the start and packs to the end of the file). With
  // the first frame of MPEG audio or AC-3 the stream is packed from that
  // frame on and walked from frame to frame as it is packed
  // (audio/AudioFrameWalk.h); without it, as it stands.
  AudioStreamInfo stream;
  std::string workFolder;  // ends with '/'
  uint32_t startPts = 0;
  // The stream's decoding audio stream number (disc::AudioStreamNumber):
  // its packs carry MPEG audio stream id 0xC0 + n, AC-3 sub-stream 0x80 + n
  // or linear PCM sub-stream 0xA0 + n.
  uint8_t streamNumber = 0;
  // The title's audio stream the packs are for: it names the work file.
  size_t streamIndex = 0;

  // Writes workFolder + IntermediateFile(streamIndex) for kinds 2, 3, 10 and
  // 11; does nothing for any other kind.
  void PacketizeAudio(const std::string& path);

  // Byte k (0 to 4) of the PTS field for the time stamp t.
  static uint8_t PtsByte(uint32_t t, int k);

  void PacketizeMpegAudio(const std::string& path);
  void PacketizeAc3(const std::string& path);
  void PacketizeWav(const std::string& path);
  void PacketizeAiff(const std::string& path);

  // After PacketizeAc3: the wrapper length found (0 for none) and the frame
  // length between two wrappers.
  size_t ac3WrapperLength = 0;
  size_t ac3FrameLength = 0;

 private:
  // The pack being written: its header, and for the last MPEG audio pack its
  // data.
  std::vector<uint8_t> pack_;
  // The source, read in large blocks straight into this buffer and cut into
  // payloads in place.
  std::vector<uint8_t> stage_;
  void PrepareBuffers();
  ByteWriter PackWriter();
  // The analysed stream's bytes in front of its first frame, passed over;
  // returns how many.
  uint64_t SkipToFirstFrame(AudioSourceWindow& source);
  void WarnOfGaps(const AudioFrameWalk& walk);

  void WriteMpegPackHeader(uint32_t t);
  void WriteMpegLastPack(CFile& out, uint32_t t, size_t d);
  void FindAc3Wrapper(const uint8_t* block, size_t length);
  void UnwrapAc3(AudioSourceWindow& source, const std::string& targetPath);
  void PacketizeAc3Frames(AudioSourceWindow& window, uint64_t sourceLength, CFile& out,
                          const AudioStreamOrigin& origin);
  void WriteShortLastPack(CFile& out, const uint8_t* payload, size_t size, size_t headerEnd);
  void WriteLpcmHeader(uint32_t packNumber, uint32_t t);
  void WriteLpcmLastPack(CFile& out, const uint8_t* samples, size_t size);
  uint64_t SkipToLpcmSamples(AudioSourceWindow& source, std::string_view dataChunk, size_t skip,
                             uint64_t fallback);
  void PacketizeLpcm(const std::string& path, std::string_view dataChunk, size_t skip,
                     uint64_t fallback, bool fromWav, bool littleEndian);
  // Raises std::invalid_argument for a stream or coding number out of range.
  std::string IntermediatePath() const;
};

}  // namespace plovdek
