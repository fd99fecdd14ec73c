#include "platform/File.h"

#include <gtest/gtest.h>

#include <numeric>

#include "support/TestSupport.h"

namespace plovdek {
namespace {

using test::TempDir;

std::vector<uint8_t> Counting(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + i / 251);
  return v;
}

// Small writes, runs of packs and writes larger than the buffer, in turn,
// with and without the writer thread.
TEST(CFile, EveryKindOfWriteKeepsEveryByteInOrder) {
  for (unsigned mode : {0u, unsigned(CFile::modeWriteBehind)}) {
    TempDir dir;
    const auto data = Counting(3 * 1000 * 1000 + 123);
    CFile out(dir / "f", CFile::modeCreate | CFile::modeWrite | mode, 64 * 1024);
    size_t at = 0;
    for (int round = 0; at < data.size(); ++round) {
      const size_t left = data.size() - at;
      if (round % 3 == 0) {
        const size_t n = std::min<size_t>(2048, left);
        out.Write(data.data() + at, n);
        at += n;
      } else if (round % 3 == 1 && left >= 5 * 2048) {
        for (size_t k = 0; k < 5; ++k) out.Write(data.data() + at + k * 2048, 2048);
        at += 5 * 2048;
      } else {
        const size_t n = std::min<size_t>(100 * 1024 + 17, left);
        out.Write(data.data() + at, n);
        at += n;
      }
    }
    EXPECT_EQ(out.GetLength(), data.size());
    out.Close();
    EXPECT_EQ(test::ReadAll(dir / "f"), data) << "mode " << mode;
  }
}

TEST(CFile, SmallWritesAndReadsThroughTheBufferKeepEveryByte) {
  TempDir dir;
  const auto data = Counting(3 * 1000 * 1000 + 123);
  {
    CFile out(dir / "f", CFile::modeCreate | CFile::modeWrite, 64 * 1024);
    for (size_t at = 0; at < data.size(); at += 2048)
      out.Write(data.data() + at, std::min<size_t>(2048, data.size() - at));
    out.Close();
  }
  EXPECT_EQ(test::ReadAll(dir / "f"), data);
  CFile in(dir / "f", CFile::modeRead, 64 * 1024);
  std::vector<uint8_t> back(data.size());
  size_t got = 0, n;
  while ((n = in.Read(back.data() + got, std::min<size_t>(2048, back.size() - got))) > 0) got += n;
  EXPECT_EQ(got, data.size());
  EXPECT_EQ(back, data);
  uint8_t extra;
  EXPECT_EQ(in.Read(&extra, 1), 0u);
}

TEST(CFile, ReadWriteWithSeeksPatchesInPlace) {
  TempDir dir;
  auto data = Counting(20000);
  test::WriteAll(dir / "f", data);
  CFile file;
  ASSERT_TRUE(file.Open(dir / "f", CFile::modeReadWrite, 4096));
  for (uint64_t at : {0u, 6144u, 2048u, 18432u}) {
    uint8_t block[2048];
    file.Seek(static_cast<int64_t>(at), CFile::begin);
    ASSERT_EQ(file.Read(block, sizeof block), 1568u + (at == 18432u ? 0u : 480u));
    block[0] ^= 0xFF;
    file.Seek(static_cast<int64_t>(at), CFile::begin);
    file.Write(block, 1);
    data[at] ^= 0xFF;
  }
  EXPECT_EQ(file.GetLength(), 20000u);
  file.Close();
  EXPECT_EQ(test::ReadAll(dir / "f"), data);
}

TEST(CFile, FailedOpenRaisesAtFirstUseWithPathAndReason) {
  TempDir dir;
  CFile file;
  EXPECT_FALSE(file.Open(dir / "missing", CFile::modeRead));
  uint8_t b;
  try {
    file.Read(&b, 1);
    FAIL() << "no exception";
  } catch (const CFileException& e) {
    EXPECT_EQ(e.path(), dir / "missing");
    EXPECT_EQ(e.reason(), "No such file or directory");
    EXPECT_STREQ(e.what(),
                 ("cannot open " + dir / "missing" + ": No such file or directory").c_str());
  }
  file.Close();  // closing an unopened file does nothing
  EXPECT_THROW(CFile(dir / "no/such/folder/f", CFile::modeCreate | CFile::modeWrite),
               CFileException);
}

TEST(CFile, FullDiskIsReportedAsAWriteError) {
  if (!test::Exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  for (unsigned mode : {0u, unsigned(CFile::modeWriteBehind)}) {
    CFile file("/dev/full", CFile::modeWrite | mode, 4096);
    std::vector<uint8_t> block(2048);
    try {
      for (int i = 0; i < 8; ++i) file.Write(block.data(), block.size());
      file.Close();
      FAIL() << "no exception, mode " << mode;
    } catch (const CFileException& e) {
      EXPECT_EQ(e.operation(), "write");
      EXPECT_EQ(e.reason(), "No space left on device");
    }
  }
}

TEST(CopyFileRange, CopiesARangeAndLeavesPositions) {
  TempDir dir;
  const auto data = Counting(3 * 1024 * 1024 + 5);
  test::WriteAll(dir / "src", data);
  CFile source(dir / "src", CFile::modeRead);
  CFile target(dir / "dst", CFile::modeCreate | CFile::modeReadWrite);
  const uint8_t head[3] = {9, 9, 9};
  target.Write(head, 3);
  CopyFileRange(source, 1000, target, 3, data.size() - 1000);
  target.Close();
  auto copied = test::ReadAll(dir / "dst");
  ASSERT_EQ(copied.size(), data.size() - 1000 + 3);
  EXPECT_TRUE(std::equal(data.begin() + 1000, data.end(), copied.begin() + 3));
  EXPECT_EQ(copied[0], 9);
}

TEST(FileHelpers, RemoveRenameAndStatusReportFailures) {
  TempDir dir;
  test::WriteAll(dir / "a", {1});
  EXPECT_TRUE(FileExists(dir / "a"));
  EXPECT_EQ(GetFileSize(dir / "a"), 1u);
  RenameFile(dir / "a", dir / "b");
  EXPECT_FALSE(FileExists(dir / "a"));
  RemoveFile(dir / "b");
  EXPECT_THROW(RemoveFile(dir / "b"), CFileException);
  EXPECT_NO_THROW(RemoveFileIfExists(dir / "b"));
  EXPECT_THROW(GetFileSize(dir / "b"), CFileException);
  EXPECT_FALSE(FileExists(dir.path()));  // a folder is not a file
}

}  // namespace
}  // namespace plovdek
