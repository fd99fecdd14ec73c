// The start code prefixes of packs as the reading threads index them, and
// the title stream reader that hands the packs out in order.
#include "check/PackPrefixIndex.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "check/TitleStreamReader.h"
#include "platform/File.h"
#include "support/TestSupport.h"

namespace plovdek {
namespace {

using test::TempDir;
using test::WriteAll;

constexpr size_t kPack = CPackPrefixIndex::kPackSize;

// The prefixes of each pack by their definition: 00 00 01 wholly inside it.
std::vector<std::vector<StartCodePrefix>> Expected(const std::vector<uint8_t>& bytes) {
  std::vector<std::vector<StartCodePrefix>> packs;
  for (size_t at = 0; at < bytes.size(); at += kPack) {
    const size_t n = std::min(kPack, bytes.size() - at);
    const uint8_t* p = bytes.data() + at;
    packs.emplace_back();
    for (size_t j = 2; j < n; ++j)
      if (p[j - 2] == 0 && p[j - 1] == 0 && p[j] == 1)
        packs.back().push_back({static_cast<uint16_t>(j), j + 1 < n ? p[j + 1] : uint8_t{0}});
  }
  return packs;
}

void ExpectIndexedBy(CPackPrefixIndex::Search search, const std::vector<uint8_t>& bytes) {
  CPackPrefixIndex index(search);
  index.Index(bytes);
  const auto expected = Expected(bytes);
  ASSERT_EQ(index.packs(), expected.size());
  for (size_t k = 0; k < expected.size(); ++k) {
    const uint8_t* end = bytes.data() + std::min(bytes.size(), (k + 1) * kPack);
    EXPECT_EQ(index.TailZeros(k), end[-1] != 0 ? 0 : end[-2] != 0 ? 1 : 2) << "pack " << k;
    const auto got = index.Pack(k);
    ASSERT_EQ(got.size(), expected[k].size()) << "pack " << k;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].at, expected[k][i].at) << "pack " << k;
      EXPECT_EQ(got[i].code, expected[k][i].code) << "pack " << k;
    }
  }
}

// Every way of searching that this processor has.
std::vector<CPackPrefixIndex::Search> Searches() {
  using Search = CPackPrefixIndex::Search;
  std::vector<Search> searches;
  for (Search s : {Search::kAvx512, Search::kAvx2, Search::kBytes})
    if (CPackPrefixIndex::Supported(s)) searches.push_back(s);
  return searches;
}

void ExpectIndexed(const std::vector<uint8_t>& bytes) {
  for (CPackPrefixIndex::Search search : Searches()) {
    SCOPED_TRACE("search " + std::to_string(static_cast<int>(search)));
    ExpectIndexedBy(search, bytes);
  }
}

TEST(PackPrefixIndex, FindsEveryPrefixWhollyInsideItsPack) {
  struct Case {
    const char* what;
    std::vector<size_t> at;  // where 00 00 01 starts, counted over all packs
    size_t length;
  };
  const Case cases[] = {
      {"at the very start", {0}, kPack},
      {"01 as the last byte", {kPack - 3}, kPack},
      {"the code byte in the next pack", {kPack - 3}, 2 * kPack},
      {"across a pack boundary (in neither)", {kPack - 2, 2 * kPack - 1}, 3 * kPack},
      {"across a 32- and a 64-byte boundary", {30, 62, 63, 94, 126, 1022}, kPack},
      {"the last 32 and 64 starts", {kPack - 64, kPack - 33, kPack - 32, kPack - 5}, kPack},
      {"back to back", {100, 103, 106}, kPack},
      {"in a short last pack", {kPack + 10, kPack + 97}, kPack + 100},
      {"at the end of a short last pack", {kPack + 97}, kPack + 100},
      {"00 00 ending a pack, 01 in the next", {kPack - 2}, 2 * kPack},
      {"one 00 ending a pack", {kPack - 1}, 2 * kPack},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes(c.length, 0xFF);
    for (size_t at : c.at)
      for (size_t i = 0; i < 3 && at + i < bytes.size(); ++i) bytes[at + i] = i == 2 ? 1 : 0;
    for (size_t at : c.at)
      if (at + 3 < bytes.size()) bytes[at + 3] = 0xB3;
    ExpectIndexed(bytes);
  }
}

TEST(PackPrefixIndex, RunsOfZerosGiveTheLastTwoBeforeThe01) {
  // 00 00 00 01 and longer runs: one prefix, at the 01; a run without a 01
  // after it none; 00 01 and 00 00 02 none.
  std::vector<uint8_t> bytes(kPack, 0x55);
  for (size_t i = 200; i < 203; ++i) bytes[i] = 0;
  bytes[203] = 1;
  for (size_t i = 500; i < 600; ++i) bytes[i] = 0;
  bytes[600] = 1;
  for (size_t i = 700; i < 800; ++i) bytes[i] = 0;
  bytes[900] = 0;
  bytes[901] = 1;
  bytes[1000] = bytes[1001] = 0;
  bytes[1002] = 2;
  ExpectIndexed(bytes);
  CPackPrefixIndex index;
  index.Index(bytes);
  ASSERT_EQ(index.Pack(0).size(), 2u);
  EXPECT_EQ(index.Pack(0)[0].at, 203u);
  EXPECT_EQ(index.Pack(0)[1].at, 600u);
}

TEST(PackPrefixIndex, AgreesWithTheDefinitionOnSparseAndDenseBytes) {
  std::mt19937 random(7);
  for (const int zeroIn : {2, 4, 50}) {  // one byte in zeroIn is 0, as many 1
    std::vector<uint8_t> bytes(64 * kPack + 777);
    for (uint8_t& b : bytes) {
      const auto r = random() % static_cast<unsigned>(zeroIn);
      b = r == 0 ? 0 : r == 1 ? 1 : static_cast<uint8_t>(random());
    }
    ExpectIndexed(bytes);
  }
}

// Each pack of a test title begins with its title sector number.
std::vector<uint8_t> Packs(uint32_t first, size_t count, size_t tail = 0) {
  std::vector<uint8_t> bytes(count * kPack + tail, 0xAA);
  for (size_t k = 0; k * kPack < bytes.size(); ++k)
    for (size_t i = 0; i < 4; ++i)
      bytes[k * kPack + i] = static_cast<uint8_t>((first + k) >> (8 * i));
  return bytes;
}

uint32_t Marker(std::span<const uint8_t> pack) {
  return pack[0] | pack[1] << 8 | pack[2] << 16 | uint32_t{pack[3]} << 24;
}

TEST(TitleStreamReader, HandsOutEveryPackInOrderAcrossPartsAndBlocks) {
  TempDir dir;
  // Part 1 fills the ring several times over; part 2 ends in a short pack;
  // part 3 is shorter than the disc says; part 4 sits inside a larger file.
  const size_t first = 3 * CTitleStreamReader::kBlocks * CTitleStreamReader::kBlockSize / kPack + 5;
  WriteAll(dir / "1.VOB", Packs(0, first));
  WriteAll(dir / "2.VOB", Packs(static_cast<uint32_t>(first), 3, 100));
  WriteAll(dir / "3.VOB", Packs(static_cast<uint32_t>(first + 4), 2));
  std::vector<uint8_t> image(7 * kPack, 0);
  const auto fourth = Packs(static_cast<uint32_t>(first + 6), 4);
  std::copy(fourth.begin(), fourth.end(), image.begin() + 2 * kPack);
  WriteAll(dir / "image", image);
  std::vector<CheckDiscFile> parts = {
      {"VTS_01_1.VOB", dir / "1.VOB", 0, first * kPack, 0},
      {"VTS_01_2.VOB", dir / "2.VOB", 0, 3 * kPack + 100, 0},
      {"VTS_01_3.VOB", dir / "3.VOB", 0, 9 * kPack, 0},
      {"VTS_01_4.VOB", dir / "image", 2 * kPack, 4 * kPack, 0},
  };
  CTitleStreamReader reader(parts);
  TitlePack pack;
  uint64_t count = 0;
  std::vector<std::string> seen;
  while (reader.Next(pack)) {
    ASSERT_EQ(pack.sector, count);
    if (pack.bytes.size() == kPack) {
      EXPECT_EQ(Marker(pack.bytes), count) << "sector " << count;
    }
    if (seen.empty() || seen.back() != pack.part->name) seen.push_back(pack.part->name);
    const uint64_t starts[] = {0, first, first + 4, first + 6};
    EXPECT_EQ(pack.sectorInPart, count - starts[seen.size() - 1]);
    EXPECT_EQ(pack.bytes.size(), count == first + 3 ? 100u : kPack);
    ++count;
  }
  EXPECT_EQ(count, first + 10);
  EXPECT_EQ(seen.size(), 4u);
  EXPECT_EQ(reader.bytesRead(), (first + 9) * kPack + 100);
}

TEST(TitleStreamReader, AMissingPartRaisesWhereItsPacksWouldBe) {
  TempDir dir;
  WriteAll(dir / "1.VOB", Packs(0, 3));
  CTitleStreamReader reader({{"VTS_01_1.VOB", dir / "1.VOB", 0, 3 * kPack, 0},
                             {"VTS_01_2.VOB", dir / "missing.VOB", 0, 3 * kPack, 0}});
  TitlePack pack;
  for (int k = 0; k < 3; ++k) ASSERT_TRUE(reader.Next(pack));
  EXPECT_THROW(reader.Next(pack), CFileException);
}

}  // namespace
}  // namespace plovdek
