// The title VOB parts of one title set, read in order as one stream: every
// pack 2048 bytes with a valid pack header and the DVD mux rate, the SCR
// strictly increasing and never faster than the mux rate allows, packets
// that fill their pack, navigation packs where VTS_VOBU_ADMAP says. Video
// payloads go to the video stream checker, audio payloads to a frame reader
// per stream, and every payload to the decoder buffer of its stream.
//
// The stream holds one VOB after another (a title each, VOBU_VOB_IDN 1, 2,
// ... in increasing order): each VOB has its own system clock and time
// stamps, so where the navigation packs name another VOB the streams of the
// one before are finished and those of the next begin afresh, with buffers
// of their own; the SCR may start again there. What each VOB gave is kept
// (Vobs).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "check/AudioFrameReader.h"
#include "check/BufferModel.h"
#include "check/CheckModel.h"
#include "check/CheckReporter.h"
#include "check/PesPacket.h"
#include "check/TitleStreamReader.h"
#include "check/VideoStreamChecker.h"
#include "check/VobFacts.h"
#include "check/VobuRecord.h"

namespace plovdek {

class CVobChecker {
 public:
  using Progress = std::function<void(uint64_t done, uint64_t total)>;

  // keepSeries: each VOB keeps its buffer models with the series the plot
  // draws; without it only their figures are kept, so that what is kept of
  // a VOB stays small however many the title set holds.
  CVobChecker(CCheckReporter& reporter, const TitleSetModel& model, Progress progress,
              bool keepSeries = true);
  ~CVobChecker();

  void Run(CTitleStreamReader& reader);
  // The same pack by pack, for packs that come from elsewhere (a title as it
  // is written): each pack in file order, then End.
  void Add(const TitlePack& pack);
  void End();

  std::vector<VobuRecord>& vobus() { return vobus_; }
  // Each VOB of the stream in order, once the stream has ended.
  std::vector<VobFacts>& vobs() { return vobs_; }

 private:
  struct AudioStream {
    std::string name;
    int number = 0;        // its number: sub-stream or stream id less its coding's first
    size_t syncEntry = 0;  // its A_SYNCA entry: its audio stream number
    std::unique_ptr<CAudioFrameReader> reader;
    std::unique_ptr<CBufferModel> buffer;
    struct Stamp {
      uint64_t start, end, pts;
      std::string part;
      uint64_t sectorInPart;
    };
    std::deque<Stamp> stamps;
    std::deque<std::pair<uint64_t, uint64_t>> chunks;  // payload end, sector
    bool havePts = false;
    double nextPts = 0;  // predicted PTS of the next frame
    uint64_t first = 0, end = 0;
    bool any = false;
    bool rateReported = false;  // a sampling frequency a DVD does not carry, once
    struct Recent {
      uint64_t pts, end, sector, startByte;
    };
    std::deque<Recent> recent;
    struct Sync {
      size_t vobu;
      uint64_t sptm;
      uint16_t value;
    };
    std::deque<Sync> pendingSync;
    bool bitRateReported = false;
    StreamPlace firstPack;
    uint64_t nominalBitsPerSecond = 0;
  };

  void OnPack(const TitlePack& pack);
  // A navigation pack that names VOB vobId: where it is another VOB than
  // the one read, that one ends and the next begins.
  void OnVobId(const TitlePack& pack, uint16_t vobId);
  // The streams of a VOB, from its first pack on.
  void BeginVob(const TitlePack* first);
  // Finishes the streams of the VOB read and keeps what it gave.
  void EndVob();
  bool CheckPackHeader(const TitlePack& pack, int64_t& scr27, size_t& at);
  void CheckClock(const TitlePack& pack, int64_t scr27);
  void ReadPackets(const TitlePack& pack, size_t at, int64_t scr27);
  void OnNavigationPack(const TitlePack& pack, int64_t scr27);
  void OnVideo(const TitlePack& pack, const PesPacket& p, int64_t scr27);
  void OnAudio(const TitlePack& pack, const PesPacket& p, int64_t scr27);
  AudioStream* StreamFor(const TitlePack& pack, const PesPacket& p, size_t& dataAt, uint64_t pstd);
  void CheckAudioHeader(const TitlePack& pack, const PesPacket& p, AudioStream& s, size_t dataAt,
                        uint64_t dataStart, const std::vector<uint64_t>& starts);
  void CheckBitRate(AudioStream& s, const AudioFrame& f);
  void NoteNominalRate(AudioStream& s, const AudioFrame& f);
  void OnAudioFrame(AudioStream& s, const AudioFrame& f);
  void CheckSampleRate(AudioStream& s, const AudioFrame& f, uint64_t sector);
  void ResolveSync(AudioStream& s, bool atEnd);
  void Deliver(CBufferModel& buffer, const TitlePack& pack, size_t from, size_t to, int64_t scr27);
  // The second of the VOB's clock that scr27 lies in, the rates grown to
  // hold it; kNoSecond before the VOB's first pack or after a jump.
  static constexpr size_t kNoSecond = SIZE_MAX;
  size_t SecondOf(int64_t scr27, uint64_t sector);
  void FinishAudio(AudioStream& s);
  void Finish(const TitlePack* last);
  StreamPlace PlaceOf(const TitlePack& pack) const;
  void OnBufferEvent(const CBufferModel& buffer, const BufferEvent& e);
  const std::string& PartOfSector(uint64_t sector, uint64_t& inPart) const;

  CCheckReporter& report_;
  const TitleSetModel& model_;
  Progress progress_;
  bool keepSeries_ = true;
  std::vector<VobuRecord> vobus_;
  std::vector<VobFacts> vobs_;  // the VOBs ended
  // The VOB being read.
  bool haveVobId_ = false;
  uint16_t vobId_ = 0;
  StreamPlace vobFirst_;
  std::unique_ptr<CBufferModel> videoBuffer_;
  std::unique_ptr<CVideoStreamChecker> video_;
  std::map<int, AudioStream> audio_;  // by sub-stream or stream id
  bool haveScr_ = false;
  int64_t lastScr27_ = 0;
  int64_t firstScr27_ = 0;
  std::vector<uint64_t> muxBytes_, videoBytes_, streamBytes_;
  std::vector<uint64_t> secondSectors_;  // the first pack of each second
  // The stream as a whole.
  uint64_t packs_ = 0;
  uint64_t badPacks_ = 0;
  // The frames of one audio packet, kept from packet to packet.
  std::vector<AudioFrame> frames_;
  std::vector<uint64_t> starts_;
  // Parts by their first title sector, to name the place of a buffer event.
  std::vector<std::pair<uint64_t, std::string>> partStarts_;
  const CheckDiscFile* part_ = nullptr;  // of the pack before
  TitlePack last_;
  bool any_ = false;
};

}  // namespace plovdek
