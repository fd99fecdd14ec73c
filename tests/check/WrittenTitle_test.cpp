// A title read as it is written: streamed pack by pack into CWrittenTitle,
// its navigation packs completed, and then a disc check that takes its
// findings. Whatever the disc holds, the findings must be those of a read of
// the disc's own parts; where the disc does not hold the title as it was
// written, the parts are read after all.
#include "check/WrittenTitle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "CheckSupport.h"
#include "ReferenceDiscs.h"
#include "check/DiscChecker.h"
#include "fileset/IfoTables.h"
#include "platform/ByteWriter.h"
#include "support/TestSupport.h"
#include "video/PackFormats.h"

namespace plovdek {
namespace {

using test::TempDir;

constexpr size_t kSector = 2048;

std::string Part(const std::string& folder, unsigned k) {
  return folder + "/VIDEO_TS/VTS_01_" + std::to_string(k) + ".VOB";
}

bool IsNavigationPack(std::span<const uint8_t> pack) {
  return ByteReader(pack).Be32(vob::kSystemHeaderOffset) == 0x000001BB;
}

// Cuts the title VOB as the split does with cuts: each part ends before the
// first navigation pack at or after minSectors into it, and at maxSectors
// when none comes before.
void Split(const std::string& folder, const std::vector<uint8_t>& vob, const TitleCuts& cuts) {
  const size_t total = vob.size() / kSector;
  unsigned k = 1;
  for (size_t next = 0; next < total; ++k) {
    size_t end = std::min(next + cuts.minSectors, total);
    while (end < total && end < next + cuts.maxSectors &&
           !IsNavigationPack(std::span(vob).subspan(end * kSector, kSector)))
      ++end;
    test::WriteAll(Part(folder, k),
                   std::vector<uint8_t>(vob.begin() + next * kSector, vob.begin() + end * kSector));
    next = end;
  }
}

// The findings of a disc check of folder, one line each.
std::vector<std::string> Findings(const std::string& folder, CWrittenTitle* written,
                                  std::string* notTaken = nullptr) {
  std::vector<std::string> lines;
  CCheckFindings findings([&](const CheckFinding& f) {
    lines.push_back(std::to_string(static_cast<int>(f.severity)) + "|" + f.file + "|" +
                    std::to_string(f.offset) + "|" + f.field + "|" + f.found + "|" + f.expected +
                    "|" + f.text);
  });
  CDiscChecker checker(findings);
  if (written) checker.written.push_back(written);
  EXPECT_TRUE(checker.Check(folder));
  if (notTaken) *notTaken = checker.writtenNotTaken;
  return lines;
}

struct Case {
  const char* name;
  TitleCuts cuts;                                         // the split's, as the title is read
  TitleCuts splitAs;                                      // how the test cuts the disc's parts
  std::function<void(std::vector<uint8_t>&)> writeAs;     // changes the title as it is written
  std::function<void(std::vector<uint8_t>&)> completeAs;  // changes the completed packs
  bool flipAspect = false;  // the title is read against 16:9, the disc says 4:3
  bool taken;               // the disc check takes the findings
};

// Every pack with another program_mux_rate: a finding in every sector.
void BreakEveryMuxRate(std::vector<uint8_t>& vob) {
  for (size_t at = 0; at < vob.size(); at += kSector)
    vob[at + ps::kProgramMuxRateField + 1] ^= 0x10;
}

const TitleCuts kWhole{};
const TitleCuts kSmall{60, 64, 9};

const Case kCases[] = {
    {"OnePart", kWhole, kWhole, nullptr, nullptr, false, true},
    {"SplitIntoParts", kSmall, kSmall, nullptr, nullptr, false, true},
    // More findings of one field in each part than a reporter shows.
    {"ManyFindingsInEveryPart", kSmall, kSmall, BreakEveryMuxRate, nullptr, false, true},
    {"ManyFindingsInOnePart", kWhole, kWhole, BreakEveryMuxRate, nullptr, false, true},
    // The disc's parts are not cut where the title was expected to be.
    {"PartsCutElsewhere", kSmall, TitleCuts{30, 30, 9}, BreakEveryMuxRate, nullptr, false, false},
    // The finishing pass changed a byte it does not complete.
    {"NavigationPackChangedBeyondItsFields", kWhole, kWhole, nullptr,
     [](std::vector<uint8_t>& pack) { pack[vob::kDsiOffset + vob::SML_AGLI] ^= 1; }, false, false},
    {"AnotherVideoAttribute", kWhole, kWhole, nullptr, nullptr, true, false},
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class WrittenTitleCase : public testing::TestWithParam<Case> {};

TEST_P(WrittenTitleCase, FindsWhatAReadOfThePartsFinds) {
  const Case& c = GetParam();
  TempDir dir;
  const std::string folder = dir / "dvd";
  ASSERT_TRUE(test::BuildWithTool("ntsc.m2v", "ac3-48k-stereo.ac3", folder));
  std::vector<uint8_t> vob = test::ReadAll(Part(folder, 1));
  const std::vector<uint8_t> ifo = test::ReadAll(folder + "/VIDEO_TS/VTS_01_0.IFO");
  std::vector<uint8_t> attribute(ifo.begin() + ifo::vtsi::VTS_VIDEO_ATTR,
                                 ifo.begin() + ifo::vtsi::VTS_VIDEO_ATTR + 2);
  if (c.flipAspect) attribute[0] ^= 0x0C;
  if (c.writeAs) c.writeAs(vob);

  CWrittenTitle written(1, attribute, c.cuts);
  for (size_t at = 0; at < vob.size(); at += kSector)
    written.Add(std::span<const uint8_t, kSector>(vob.data() + at, kSector));
  written.EndOfStream();
  for (size_t at = 0; at < vob.size(); at += kSector) {
    std::span<uint8_t, kSector> pack(vob.data() + at, kSector);
    if (!IsNavigationPack(pack)) continue;
    if (c.completeAs) {
      std::vector<uint8_t> bytes(pack.begin(), pack.end());
      c.completeAs(bytes);
      std::copy(bytes.begin(), bytes.end(), pack.begin());
    }
    written.Complete(static_cast<uint32_t>(at / kSector), pack);
  }
  test::WriteAll(Part(folder, 1), vob);
  if (c.splitAs.maxParts > 1) {
    Split(folder, vob, c.splitAs);
    ASSERT_TRUE(test::Exists(Part(folder, 3)));
  }

  const std::vector<std::string> read = Findings(folder, nullptr);
  std::string notTaken;
  EXPECT_EQ(Findings(folder, &written, &notTaken), read);
  EXPECT_EQ(written.replayed(), c.taken) << notTaken;
  EXPECT_EQ(notTaken.empty(), c.taken) << notTaken;
  // Enough of one field in every part for the reporter to hold some back.
  if (c.writeAs) {
    const auto held = std::count_if(read.begin(), read.end(), [](const std::string& line) {
      return line.find("like the ones above (field program_mux_rate)") != std::string::npos;
    });
    EXPECT_EQ(held, static_cast<long>(test::ListFolder(folder + "/VIDEO_TS").size() - 4));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, WrittenTitleCase, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Where a cut may fall, and which parts the split may have made.
TEST(TitleCuts, PartsASectorMayLieInAndTheCutsAllowed) {
  const TitleCuts cuts{100, 110, 3};
  using Parts = std::pair<size_t, size_t>;
  EXPECT_EQ(cuts.PartsOf(0), Parts(0, 0));
  EXPECT_EQ(cuts.PartsOf(99), Parts(0, 0));
  EXPECT_EQ(cuts.PartsOf(100), Parts(0, 1));
  EXPECT_EQ(cuts.PartsOf(109), Parts(0, 1));
  EXPECT_EQ(cuts.PartsOf(110), Parts(1, 1));
  EXPECT_EQ(cuts.PartsOf(215), Parts(1, 2));
  EXPECT_EQ(cuts.PartsOf(5000), Parts(2, 2));  // no fourth part
  const std::vector<uint64_t> good{100, 110, 7}, shortFirst{99, 110}, longLast{100, 111},
      tooMany{100, 100, 100, 1}, empty{};
  EXPECT_TRUE(cuts.Allow(good));
  EXPECT_FALSE(cuts.Allow(shortFirst));
  EXPECT_FALSE(cuts.Allow(longLast));
  EXPECT_FALSE(cuts.Allow(tooMany));
  EXPECT_FALSE(cuts.Allow(empty));
  EXPECT_TRUE(TitleCuts{}.Allow(std::vector<uint64_t>{123456789}));
}

// The titles of a title set written one after the other into its VOB, each
// a VOB of its own: each title's navigation packs are completed before the
// next title's packs come. The findings are those of a read, and once the
// stream has ended its ring is given back.
TEST(WrittenTitle, TitlesWrittenOneAfterTheOtherFindWhatAReadFinds) {
  const test::ReferenceDiscs& discs = test::ReferenceDiscs::Get();
  if (!discs.made()) GTEST_SKIP() << "mplex and dvdauthor cannot make the reference discs";
  TempDir dir;
  const std::string folder = dir / "dvd";
  test::CopyTree(discs.Folder("TwoTitlesInOneSet"), folder);
  const std::vector<uint8_t> vob = test::ReadAll(Part(folder, 1));
  const std::vector<uint8_t> ifo = test::ReadAll(folder + "/VIDEO_TS/VTS_01_0.IFO");
  const std::vector<uint8_t> attribute(ifo.begin() + ifo::vtsi::VTS_VIDEO_ATTR,
                                       ifo.begin() + ifo::vtsi::VTS_VIDEO_ATTR + 2);
  auto pack = [&vob](size_t s) {
    return std::span<const uint8_t, kSector>(&vob[s * kSector], kSector);
  };
  auto vobId = [&](size_t s) {
    return ByteReader(pack(s)).Be16(vob::kDsiOffset + vob::VOBU_VOB_IDN);
  };
  // Where each VOB begins, and the end.
  std::vector<size_t> starts;
  for (size_t s = 0; s < vob.size() / kSector; ++s)
    if (IsNavigationPack(pack(s)) && (starts.empty() || vobId(s) != vobId(starts.back())))
      starts.push_back(s);
  ASSERT_EQ(starts.size(), 2u);
  starts.push_back(vob.size() / kSector);

  CWrittenTitle written(1, attribute, {});
  EXPECT_GT(written.ringBytes(), 0u);
  for (size_t title = 0; title + 1 < starts.size(); ++title) {
    for (size_t s = starts[title]; s < starts[title + 1]; ++s) written.Add(pack(s));
    for (size_t s = starts[title]; s < starts[title + 1]; ++s)
      if (IsNavigationPack(pack(s))) written.Complete(static_cast<uint32_t>(s), pack(s));
  }
  written.EndOfStream();
  EXPECT_EQ(written.ringBytes(), 0u);
  std::string notTaken;
  EXPECT_EQ(Findings(folder, &written, &notTaken), Findings(folder, nullptr));
  EXPECT_TRUE(written.replayed()) << notTaken;
}

// A stream that is given up halfway (a build that fails) ends its thread.
TEST(WrittenTitle, ATitleGivenUpEndsItsThread) {
  const std::vector<uint8_t> attribute{0x40, 0x00};
  std::vector<uint8_t> pack(kSector, 0);
  for (int k = 0; k < 1000; ++k) {
    CWrittenTitle written(1, attribute, {});
    for (int n = 0; n < k % 40; ++n) written.Add(std::span<const uint8_t, kSector>(pack));
  }
}

}  // namespace
}  // namespace plovdek
