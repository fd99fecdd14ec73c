#include "platform/File.h"

#include <gtest/gtest.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <functional>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "support/TestSupport.h"

namespace plovdek {
namespace {

using test::TempDir;

// Bytes of the file in extents that the file system reports as shared.
uint64_t SharedBytes(const std::string& path) {
  constexpr unsigned kExtents = 64;
  std::vector<uint8_t> request(sizeof(fiemap) + kExtents * sizeof(fiemap_extent), 0);
  auto* map = reinterpret_cast<fiemap*>(request.data());
  map->fm_length = FIEMAP_MAX_OFFSET;
  map->fm_flags = FIEMAP_FLAG_SYNC;
  map->fm_extent_count = kExtents;
  CFile file(path, FileRole::kInput, CFile::modeRead);
  if (::ioctl(file.Descriptor(), FS_IOC_FIEMAP, map) != 0) return 0;
  uint64_t shared = 0;
  for (unsigned i = 0; i < map->fm_mapped_extents; ++i)
    if (map->fm_extents[i].fe_flags & FIEMAP_EXTENT_SHARED) shared += map->fm_extents[i].fe_length;
  return shared;
}

std::vector<uint8_t> Counting(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + i / 251);
  return v;
}

// The writer thread and the writeback starter, alone and together.
constexpr unsigned kWriteModes[] = {0u, CFile::modeWriteBehind, CFile::modeWriteback,
                                    CFile::modeWriteBehind | CFile::modeWriteback};

// Small writes, runs of packs and writes larger than the buffer, in turn,
// in every write mode.
TEST(CFile, EveryKindOfWriteKeepsEveryByteInOrder) {
  for (unsigned mode : kWriteModes) {
    TempDir dir;
    const auto data = Counting(3 * 1000 * 1000 + 123);
    CFile out(dir / "f", FileRole::kOutput, CFile::modeCreate | CFile::modeWrite | mode, 64 * 1024);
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

// What was written reads back while the file is still being written, the
// part still in the write buffer included, in every write mode.
TEST(CFile, WhatWasWrittenReadsBackBeforeItReachesTheDisk) {
  for (unsigned mode : kWriteModes) {
    TempDir dir;
    const auto data = Counting(1000 * 1000 + 77);
    CFile out(dir / "f", FileRole::kOutput, CFile::modeCreate | CFile::modeReadWrite | mode,
              64 * 1024);
    for (size_t at = 0; at < data.size(); at += 2048)
      out.Write(data.data() + at, std::min<size_t>(2048, data.size() - at));
    std::vector<uint8_t> back(data.size());
    for (size_t at = 0; at < back.size(); at += 10000) {
      const size_t n = std::min<size_t>(10000, back.size() - at);
      ASSERT_EQ(out.ReadWritten(back.data() + at, n, at), n) << "mode " << mode << " at " << at;
    }
    EXPECT_EQ(back, data) << "mode " << mode;
    // Past what was written: nothing.
    EXPECT_EQ(out.ReadWritten(back.data(), 10, data.size()), 0u) << "mode " << mode;
    out.Close();
    EXPECT_EQ(test::ReadAll(dir / "f"), data) << "mode " << mode;
  }
}

TEST(CFile, SmallWritesAndReadsThroughTheBufferKeepEveryByte) {
  TempDir dir;
  const auto data = Counting(3 * 1000 * 1000 + 123);
  {
    CFile out(dir / "f", FileRole::kOutput, CFile::modeCreate | CFile::modeWrite, 64 * 1024);
    for (size_t at = 0; at < data.size(); at += 2048)
      out.Write(data.data() + at, std::min<size_t>(2048, data.size() - at));
    out.Close();
  }
  EXPECT_EQ(test::ReadAll(dir / "f"), data);
  CFile in(dir / "f", FileRole::kInput, CFile::modeRead, 64 * 1024);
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
  ASSERT_TRUE(file.Open(dir / "f", FileRole::kOutput, CFile::modeReadWrite, 4096));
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
  EXPECT_FALSE(file.Open(dir / "missing", FileRole::kInput, CFile::modeRead));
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
  EXPECT_THROW(
      CFile(dir / "no/such/folder/f", FileRole::kOutput, CFile::modeCreate | CFile::modeWrite),
      CFileException);
}

// Each failure names the operation and carries the role the file was opened
// in, which decides the build's status; the texts are those hosts see.
TEST(CFile, FailuresCarryTheOperationAndTheRoleOfTheFile) {
  struct Case {
    const char* name;
    std::function<void(const std::string& dir)> fail;
    FileOperation operation;
    FileRole role;
    int status;
    const char* says;  // $D/ stands for the folder
  };
  const Case cases[] = {
      {"input missing",
       [](const std::string& dir) {
         CFile file;
         file.Open(dir + "missing", FileRole::kInput, CFile::modeRead);
         file.GetLength();
       },
       FileOperation::kOpen, FileRole::kInput, PLOVDEK_STATUS_INPUT_ERROR,
       "cannot open $D/missing: No such file or directory"},
      {"input a FIFO",
       [](const std::string& dir) {
         ::mkfifo((dir + "fifo").c_str(), 0600);
         CFile(dir + "fifo", FileRole::kInput, CFile::modeRead);
       },
       FileOperation::kOpen, FileRole::kInput, PLOVDEK_STATUS_INPUT_ERROR,
       "cannot open $D/fifo: it is a FIFO, not a regular file"},
      {"input sought before its start",
       [](const std::string& dir) {
         test::WriteAll(dir + "in", {1, 2});
         CFile(dir + "in", FileRole::kInput, CFile::modeRead).Seek(-3, CFile::end);
       },
       FileOperation::kSeek, FileRole::kInput, PLOVDEK_STATUS_INPUT_ERROR,
       "cannot seek in $D/in: Invalid argument"},
      {"input shorter than the copy",
       [](const std::string& dir) {
         test::WriteAll(dir + "in", std::vector<uint8_t>(5000, 1));
         CFile source(dir + "in", FileRole::kInput, CFile::modeRead);
         CFile target(dir + "out", FileRole::kOutput, CFile::modeCreate | CFile::modeReadWrite);
         CopyFileRange(source, 0, target, 0, 6000);
       },
       FileOperation::kRead, FileRole::kInput, PLOVDEK_STATUS_INPUT_ERROR,
       "cannot read $D/in: unexpected end of file"},
      {"input not examined",
       [](const std::string& dir) { GetFileSize(dir + "missing", FileRole::kInput); },
       FileOperation::kExamine, FileRole::kInput, PLOVDEK_STATUS_INPUT_ERROR,
       "cannot examine $D/missing: No such file or directory"},
      {"work file in a missing folder",
       [](const std::string& dir) {
         CFile(dir + "no/avli.tmp", FileRole::kWork, CFile::modeCreate | CFile::modeWrite);
       },
       FileOperation::kOpen, FileRole::kWork, PLOVDEK_STATUS_OUTPUT_ERROR,
       "cannot open $D/no/avli.tmp: No such file or directory"},
      {"output written while not open",
       [](const std::string&) {
         CFile file;
         file.Write("x", 1);
       },
       FileOperation::kWrite, FileRole::kWork, PLOVDEK_STATUS_OUTPUT_ERROR,
       "cannot write (no file): the file is not open"},
      {"output not renamed",
       [](const std::string& dir) {
         RenameFile(dir + "a.partial", dir + "a.iso", FileRole::kOutput);
       },
       FileOperation::kRename, FileRole::kOutput, PLOVDEK_STATUS_OUTPUT_ERROR,
       "cannot rename $D/a.partial to $D/a.iso: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    try {
      c.fail(dir.path());
      ADD_FAILURE() << "nothing raised";
    } catch (const CFileException& e) {
      EXPECT_EQ(e.operation(), c.operation);
      EXPECT_EQ(e.role(), c.role);
      EXPECT_EQ(e.status(), c.status);
      std::string says = c.says;
      for (size_t at; (at = says.find("$D/")) != std::string::npos;)
        says.replace(at, 3, dir.path());
      EXPECT_EQ(e.what(), says);
      EXPECT_EQ(e.shown(), says);
    }
  }
}

// What each operation is called in the text "cannot <operation> <path>".
TEST(CFileException, EveryOperationIsNamedAsHostsReadIt) {
  const std::pair<FileOperation, const char*> names[] = {
      {FileOperation::kOpen, "open"},
      {FileOperation::kRead, "read"},
      {FileOperation::kWrite, "write"},
      {FileOperation::kSeek, "seek in"},
      {FileOperation::kGetLength, "get the length of"},
      {FileOperation::kReserve, "reserve space for"},
      {FileOperation::kSetLength, "set the length of"},
      {FileOperation::kClose, "close"},
      {FileOperation::kUse, "use"},
      {FileOperation::kExamine, "examine"},
      {FileOperation::kRemove, "remove"},
      {FileOperation::kRename, "rename"},
      {FileOperation::kMake, "make"},
      {FileOperation::kOpenFolder, "open the folder"},
      {FileOperation::kLockFolder, "lock the folder"},
  };
  for (const auto& [operation, name] : names)
    EXPECT_STREQ(CFileException(operation, FileRole::kWork, "/p", std::string("why")).what(),
                 ("cannot " + std::string(name) + " /p: why").c_str());
}

TEST(CFile, FullDiskIsReportedAsAWriteError) {
  if (!test::Exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  for (unsigned mode : kWriteModes) {
    CFile file("/dev/full", FileRole::kOutput, CFile::modeWrite | mode, 4096);
    std::vector<uint8_t> block(2048);
    try {
      for (int i = 0; i < 8; ++i) file.Write(block.data(), block.size());
      file.Close();
      FAIL() << "no exception, mode " << mode;
    } catch (const CFileException& e) {
      EXPECT_EQ(e.operation(), FileOperation::kWrite);
      EXPECT_EQ(e.role(), FileRole::kOutput);
      EXPECT_EQ(e.reason(), "No space left on device");
    }
  }
}

TEST(CopyFileRange, CopiesARangeAndLeavesPositions) {
  TempDir dir;
  const auto data = Counting(9 * 1024 * 1024 + 5);
  test::WriteAll(dir / "src", data);
  for (unsigned mode : kWriteModes) {
    CFile source(dir / "src", FileRole::kInput, CFile::modeRead);
    CFile target(dir / "dst", FileRole::kOutput, CFile::modeCreate | CFile::modeReadWrite | mode);
    const uint8_t head[3] = {9, 9, 9};
    target.Write(head, 3);
    CopyFileRange(source, 1000, target, 3, data.size() - 1000);
    target.Close();
    auto copied = test::ReadAll(dir / "dst");
    ASSERT_EQ(copied.size(), data.size() - 1000 + 3) << "mode " << mode;
    EXPECT_TRUE(std::equal(data.begin() + 1000, data.end(), copied.begin() + 3)) << "mode " << mode;
    EXPECT_EQ(copied[0], 9);
  }
}

// Ranges that share whole blocks where the file system can (both offsets at
// the same distance past a 4096-byte boundary), ranges that cannot (offsets
// apart by a part of a block, pieces shorter than a block), and a range
// ending at the source's end; the target had data around the range.
TEST(CopyFileRange, EveryByteArrivesWhetherTheRangeIsSharedOrCopied) {
  struct Case {
    uint64_t from, to, count;
  };
  const Case cases[] = {
      {0, 0, 4 * 4096},                // whole blocks
      {2048, 6144, 5 * 4096},          // the same distance past a block: a head and a tail
      {0, 2048, 3 * 4096},             // half a block apart: copied only
      {4096 + 100, 4096 + 100, 3000},  // inside one block
      {8192, 12288, 6 * 4096 + 333},   // a tail shorter than a block, up to the source's end
  };
  TempDir dir;
  const auto data = Counting(8 * 4096 + 333);
  test::WriteAll(dir / "src", data);
  for (const Case& c : cases) {
    std::vector<uint8_t> expected(12 * 4096, 0x5A);
    test::WriteAll(dir / "dst", expected);
    std::copy_n(data.begin() + static_cast<long>(c.from), c.count,
                expected.begin() + static_cast<long>(c.to));
    CFile source(dir / "src", FileRole::kInput, CFile::modeRead);
    CFile target(dir / "dst", FileRole::kOutput, CFile::modeReadWrite);
    source.Seek(7, CFile::begin);
    CopyFileRange(source, c.from, target, c.to, c.count);
    EXPECT_EQ(source.GetPosition(), 7u);
    EXPECT_EQ(target.GetPosition(), 0u);
    target.Close();
    EXPECT_EQ(test::ReadAll(dir / "dst"), expected) << c.from << " " << c.to << " " << c.count;
  }
}

// A target that was read before the copy reads the copied bytes after it,
// whichever way they went (in the kernel, or through the target's buffer
// when the offsets lie at different distances past a block boundary).
TEST(CopyFileRange, TargetReadsTheCopiedBytesAfterwards) {
  TempDir dir;
  const auto data = Counting(64 * 1024);
  test::WriteAll(dir / "src", data);
  for (const uint64_t to : {uint64_t{0}, uint64_t{2048}}) {
    test::WriteAll(dir / "dst", std::vector<uint8_t>(80 * 1024, 0x5A));
    CFile source(dir / "src", FileRole::kInput, CFile::modeRead);
    CFile target(dir / "dst", FileRole::kOutput, CFile::modeReadWrite);
    std::vector<uint8_t> seen(4096);
    ASSERT_EQ(target.Read(seen.data(), seen.size()), seen.size());  // fills its buffer
    CopyFileRange(source, 0, target, to, data.size());
    target.Seek(static_cast<int64_t>(to), CFile::begin);
    ASSERT_EQ(target.Read(seen.data(), seen.size()), seen.size());
    EXPECT_TRUE(std::equal(seen.begin(), seen.end(), data.begin())) << "at " << to;
  }
}

// A source that copy_file_range does not take (a character device) is
// copied through the buffer; so is a count larger than the buffer.
// Across file systems of different kinds (tmpfs to the test folder's) the
// kernel refuses copy_file_range, and the copy goes through the buffer.
TEST(CopyFileRange, SourceOnAnotherFileSystemGoesThroughTheBuffer) {
  if (!test::Exists("/dev/shm")) GTEST_SKIP() << "no /dev/shm";
  TempDir dir;
  const std::string sourcePath = "/dev/shm/plovdek-copy-" + std::to_string(::getpid());
  const uint64_t count = 3 * kCopyBufferSize + 5;
  const auto data = Counting(count);
  test::WriteAll(sourcePath, data);
  test::WriteAll(dir / "dst", std::vector<uint8_t>(10, 0x77));
  {
    CFile source(sourcePath, FileRole::kInput, CFile::modeRead);
    CFile target(dir / "dst", FileRole::kOutput, CFile::modeReadWrite);
    CopyFileRange(source, 0, target, 4, count);
    target.Close();
  }
  ::unlink(sourcePath.c_str());
  std::vector<uint8_t> expected(4 + count, 0x77);
  std::copy(data.begin(), data.end(), expected.begin() + 4);
  EXPECT_EQ(test::ReadAll(dir / "dst"), expected);
}

// Where the file system shares extents (XFS, btrfs; run the tests with
// TMPDIR on one), the whole blocks of a copy end up shared.
TEST(CopyFileRange, WholeBlocksAreSharedWhereTheFileSystemCan) {
  TempDir dir;
  const auto data = Counting(64 * 4096);
  test::WriteAll(dir / "src", data);
  {
    CFile probeSource(dir / "src", FileRole::kInput, CFile::modeRead);
    CFile probe(dir / "probe", FileRole::kOutput, CFile::modeCreate | CFile::modeWrite);
    if (::ioctl(probe.Descriptor(), FICLONE, probeSource.Descriptor()) != 0)
      GTEST_SKIP() << "this file system does not share extents";
  }
  CFile source(dir / "src", FileRole::kInput, CFile::modeRead);
  CFile target(dir / "dst", FileRole::kOutput, CFile::modeCreate | CFile::modeReadWrite);
  target.SetLength(4096 + data.size());
  // Offsets 2048 past a block on both sides: a head and a tail are copied.
  CopyFileRange(source, 2048, target, 6144, data.size() - 2048);
  target.Close();
  auto copied = test::ReadAll(dir / "dst");
  EXPECT_TRUE(std::equal(data.begin() + 2048, data.end(), copied.begin() + 6144));
  EXPECT_GE(SharedBytes(dir / "dst"), 60u * 4096);
}

TEST(FileHelpers, RemoveRenameAndStatusReportFailures) {
  TempDir dir;
  test::WriteAll(dir / "a", {1});
  EXPECT_TRUE(FileExists(dir / "a"));
  EXPECT_EQ(GetFileSize(dir / "a", FileRole::kInput), 1u);
  RenameFile(dir / "a", dir / "b", FileRole::kOutput);
  EXPECT_FALSE(FileExists(dir / "a"));
  RemoveFile(dir / "b", FileRole::kOutput);
  EXPECT_THROW(RemoveFile(dir / "b", FileRole::kOutput), CFileException);
  EXPECT_NO_THROW(RemoveFileIfExists(dir / "b", FileRole::kOutput));
  EXPECT_THROW(GetFileSize(dir / "b", FileRole::kInput), CFileException);
  EXPECT_FALSE(FileExists(dir.path()));  // a folder is not a file
}

}  // namespace
}  // namespace plovdek
