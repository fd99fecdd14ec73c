// A title set's title VOB read through the stream checks as it is written,
// so that the check of the disc once it is built need not read it again.
//
// The writer hands over each pack as it goes to the file (Add, on the
// writer's thread): the packs are copied into batches of a bounded ring, which
// a thread of the verifier's own reads, in file order, through the same
// stream checks a read of the disc uses (CVobChecker, with its own buffer
// models, frame readers and video stream checker). The writer waits only when
// the ring is full. The titles of the set are written one after the other
// into its VOB, each a VOB of its own: after each, the writer's finishing
// pass hands over each of its navigation packs as it completes it (Complete):
// the VOBU's record takes the final fields, and every other byte of the pack
// must be as the stream checks read it. The next title's packs follow.
//
// The title set's VOB is read as one stream: its sectors count from its
// first, under the name of its first part, and its findings wait in a
// CStreamFindingLog. Once the stream ends (EndOfStream) the ring and the
// thread are given back, and what is kept is the findings and the figures
// of each VOB, not the series a plot would draw: a build that writes one
// title set after another holds one ring at a time. The disc check (CDiscChecker::written) takes
// them in place of reading the title set's VOB parts when the disc holds the title as it was
// written: the information file gives the attributes the stream was checked against, and the parts
// hold the packs written, cut where the split cuts. It names each sector by its part then (Replay).
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "check/CheckFindings.h"
#include "check/CheckModel.h"
#include "check/CheckReporter.h"
#include "check/PackPrefixIndex.h"
#include "check/StreamFindingLog.h"
#include "check/VobChecker.h"
#include "mpeg/ProgramStream.h"

namespace plovdek {

class CWrittenTitle {
 public:
  // The ring: kBatches batches of kBatchPacks packs, 256 KiB (a build with
  // its check stays within 16 MiB).
  static constexpr size_t kBatchPacks = 16;
  static constexpr size_t kBatches = 8;
  // Out of batches, the checking thread looks again for this long before it
  // sleeps (far longer than the writer takes for a VOBU, so that it does not
  // sleep while the title is written), on a processor with more than two
  // threads; the writer wakes it once half the ring is full.
  static constexpr std::chrono::microseconds kLookAgain{1000};

  // The title VOB of title set titleSet, whose information file will give
  // the video attribute videoAttribute (VTS_V_ATR, 2 bytes) and no angle
  // cells, and which the split may cut as cuts says. Starts the checking
  // thread.
  CWrittenTitle(int titleSet, std::span<const uint8_t> videoAttribute, TitleCuts cuts);
  ~CWrittenTitle();
  CWrittenTitle(const CWrittenTitle&) = delete;
  CWrittenTitle& operator=(const CWrittenTitle&) = delete;

  // --- The writer's side, all on one thread.

  // The next pack of the title VOB, in file order (none once it has ended).
  void Add(std::span<const uint8_t, ps::kPackSize> pack);
  // No pack follows: waits for the checking thread to read the last one,
  // ends it and gives back the ring. Called again, it does nothing.
  void EndOfStream();
  // The navigation pack at sector lbn of the title set's VOB as the
  // finishing pass left it, in file order; the packs handed over so far are
  // read first.
  void Complete(uint32_t lbn, std::span<const uint8_t, ps::kPackSize> pack);
  // The sizes in bytes of the VOB parts as the split left them: a disc's
  // parts must have these sizes to take the findings.
  void SetPartSizes(std::vector<uint64_t> bytes) { partSizes_ = std::move(bytes); }

  // --- The disc check's side, once the stream has ended.

  int titleSet() const { return model_.number; }
  // The bytes the ring holds: none once the stream has ended.
  size_t ringBytes() const { return ring_.size() * kBatchPacks * ps::kPackSize; }
  uint64_t packs() const { return sector_; }
  // Why the findings are not those a read of parts would give when the title
  // set's information file gives model; empty when they are.
  std::string Mismatch(const TitleSetModel& model, const std::vector<CheckDiscFile>& parts) const;
  // Reports the findings of the stream into reporter, each sector named by
  // its part of parts, and names the VOBUs' places so too; returns the stream
  // checker (its VOBUs and figures) for the checks that follow.
  CVobChecker& Replay(CCheckReporter& reporter, const std::vector<CheckDiscFile>& parts);
  // Whether a disc check took the findings.
  bool replayed() const { return replayed_; }

 private:
  struct Batch {
    std::vector<uint8_t> bytes;
    size_t packs = 0;
  };

  // Waits for room and gives the batch to fill.
  Batch* Claim();
  // Gives the batch filled to the checking thread.
  void Hand();
  // Hands over what has been added and waits until the checking thread has
  // read it.
  void Drain();
  void Run();
  // Waits until batch k is handed over; false when none follows.
  bool WaitForBatch(uint64_t k);
  void Check(const Batch& batch);
  void Read(std::span<const uint8_t> pack, std::span<const StartCodePrefix> prefixes,
            uint8_t tailZeros);

  // What the stream checks are held against, and the findings they make.
  TitleSetModel model_;
  TitleCuts cuts_;
  CStreamFindingLog log_;
  CCheckFindings findings_;
  CCheckReporter report_;
  CheckDiscFile stream_;  // the title as one part
  std::unique_ptr<CVobChecker> vob_;
  CPackPrefixIndex index_;
  // Each VOBU's navigation pack as the stream checks read it, but for the
  // fields the finishing pass completes, as a hash.
  std::vector<uint64_t> navigationHashes_;
  uint64_t sector_ = 0;  // packs read
  std::chrono::microseconds lookAgain_{0};
  std::exception_ptr failure_;
  // The finishing pass.
  size_t nextVobu_ = 0;
  std::string completionProblem_;
  std::vector<uint64_t> partSizes_;
  bool replayed_ = false;

  // The ring. Batches [taken_, handed_) (counted from the start, modulo
  // kBatches) wait for the checking thread or are with it; the writer fills
  // batch handed_. A wake costs the writer far more than a batch: the
  // checking thread sleeps only when it has looked again for a while and
  // found nothing, and the writer wakes it (a step of checkerSignal_) only
  // once half the ring is full or the stream ends; the checking thread wakes
  // the writer (a step of writerSignal_) when it waits for room.
  std::vector<Batch> ring_;
  Batch* filling_ = nullptr;  // the writer's
  std::atomic<uint64_t> handed_{0};
  std::atomic<uint64_t> taken_{0};
  std::atomic<bool> checkerSleeps_{false};
  std::atomic<bool> writerSleeps_{false};
  std::atomic<uint32_t> checkerSignal_{0};
  std::atomic<uint32_t> writerSignal_{0};
  std::atomic<bool> ended_{false};
  std::atomic<bool> stopping_{false};
  std::thread thread_;  // last: starts once the rest exists
};

}  // namespace plovdek
