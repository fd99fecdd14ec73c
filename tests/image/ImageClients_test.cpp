// What the readers of disc images make of ours: isoinfo, xorriso, 7z,
// pycdlib, udfinfo, and lsdvd and libdvdnav on a real file set.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "image/ImageTestSupport.h"
#include "plovdek.h"

namespace plovdek {
namespace {

using test::FakeFile;
using test::HaveProgram;
using test::RunCommand;
using test::ShellQuote;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A file set whose ISO 9660 VIDEO_TS directory takes two sectors and whose
// files have odd sizes, one of them empty and one of several megabytes.
std::vector<FakeFile> ClientFileSet() {
  std::vector<FakeFile> files = test::ManyFiles(40, 0);
  for (size_t i = 0; i < files.size(); ++i) files[i].size = i == 5 ? 0 : 1000 + 2047 * i;
  files[4].size = 3 * 1024 * 1024 + 17;  // VTS_01_0.BUP
  return files;
}

class ImageClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    files = ClientFileSet();
    test::WriteFileSet(folder(), files);
    test::MakeImage(folder(), image(), "MYDISC", &recorder.host());
  }
  std::string folder() const { return dir.path() + "dvd/"; }
  std::string image() const { return dir / "disc.iso"; }
  uint64_t ImageSectors() const { return std::filesystem::file_size(image()) / kImageSectorSize; }
  // Every file of the set equals its extracted copy below `root`/VIDEO_TS.
  void ExpectSameFiles(const std::string& root) const {
    for (const FakeFile& f : files) {
      SCOPED_TRACE(f.name);
      std::string copy = root + "/VIDEO_TS/" + f.name;
      ASSERT_TRUE(test::Exists(copy));
      EXPECT_TRUE(test::ReadAll(copy) == test::ReadAll(folder() + "VIDEO_TS/" + f.name));
    }
    EXPECT_EQ(test::ListFolder(root + "/VIDEO_TS").size(), files.size());
  }

  test::TempDir dir;
  test::RecordingHost recorder;
  std::vector<FakeFile> files;
};

TEST_F(ImageClientTest, IsoinfoReadsVolumeAndTree) {
  if (!HaveProgram("isoinfo")) GTEST_SKIP() << "isoinfo is not installed";
  std::string out;
  ASSERT_EQ(RunCommand("isoinfo -d -i " + ShellQuote(image()), &out), 0);
  EXPECT_TRUE(Contains(out, "Volume id: MYDISC\n")) << out;
  EXPECT_TRUE(Contains(out, "Volume size is: " + std::to_string(ImageSectors()) + "\n")) << out;
  EXPECT_TRUE(Contains(out, "Logical block size is: 2048")) << out;

  ASSERT_EQ(RunCommand("isoinfo -l -i " + ShellQuote(image()), &out), 0);
  EXPECT_TRUE(Contains(out, "Directory listing of /AUDIO_TS/")) << out;
  EXPECT_TRUE(Contains(out, "Directory listing of /VIDEO_TS/")) << out;
  for (const FakeFile& f : files) EXPECT_TRUE(Contains(out, " " + f.name + ";1")) << f.name;

  // Extraction through ISO 9660.
  for (const FakeFile& f : files) {
    SCOPED_TRACE(f.name);
    std::string copy = dir / "iso.out";
    ASSERT_EQ(RunCommand("isoinfo -i " + ShellQuote(image()) + " -x " +
                         ShellQuote("/VIDEO_TS/" + f.name + ";1") + " > " + ShellQuote(copy)),
              0);
    EXPECT_TRUE(test::ReadAll(copy) == test::ReadAll(folder() + "VIDEO_TS/" + f.name));
  }
}

TEST_F(ImageClientTest, XorrisoListsAndExtractsWithoutComplaint) {
  if (!HaveProgram("xorriso")) GTEST_SKIP() << "xorriso is not installed";
  std::string out;
  ASSERT_EQ(RunCommand("xorriso -abort_on FAILURE -return_with SORRY 32 -indev " +
                           ShellQuote(image()) + " -find / 2>&1",
                       &out),
            0)
      << out;
  EXPECT_FALSE(Contains(out, "SORRY") || Contains(out, "FAILURE") || Contains(out, "WARNING"))
      << out;
  EXPECT_TRUE(Contains(out, "'/AUDIO_TS'\n")) << out;
  for (const FakeFile& f : files) EXPECT_TRUE(Contains(out, "'/VIDEO_TS/" + f.name + "'\n"));

  std::string root = dir / "xorriso";
  ASSERT_EQ(RunCommand("xorriso -osirrox on -indev " + ShellQuote(image()) + " -extract / " +
                       ShellQuote(root) + " >/dev/null 2>&1"),
            0);
  ExpectSameFiles(root);
  EXPECT_TRUE(test::ListFolder(root + "/AUDIO_TS").empty());
}

TEST_F(ImageClientTest, SevenZipListsUdfAndExtracts) {
  if (!HaveProgram("7z")) GTEST_SKIP() << "7z is not installed";
  std::string out;
  ASSERT_EQ(RunCommand("7z l " + ShellQuote(image()), &out), 0) << out;
  EXPECT_TRUE(Contains(out, "Type = Udf")) << out;
  EXPECT_TRUE(Contains(out, "VolumeId: MYDISC")) << out;
  EXPECT_TRUE(Contains(out, "Version = 1.02")) << out;
  EXPECT_TRUE(Contains(out, std::to_string(files.size()) + " files, 2 folders")) << out;

  std::string root = dir / "7z";
  ASSERT_EQ(RunCommand("7z x -y -o" + ShellQuote(root) + " " + ShellQuote(image()) + " >/dev/null"),
            0);
  ExpectSameFiles(root);
}

TEST_F(ImageClientTest, PycdlibReadsBothTrees) {
  // pycdlib may live beside the system's Python only.
  std::string python;
  for (const char* candidate : {"python3", "/usr/bin/python3"})
    if (RunCommand(std::string(candidate) + " -c 'import pycdlib' 2>/dev/null") == 0) {
      python = candidate;
      break;
    }
  if (python.empty()) GTEST_SKIP() << "pycdlib is not installed";
  const std::string script = dir / "read.py";
  std::ofstream(script) << R"(import os, sys, pycdlib
iso = pycdlib.PyCdlib()
iso.open(sys.argv[1])
print('udf', iso.has_udf())
out = sys.argv[2]
for tree in ('udf', 'iso'):
    for folder in ('/AUDIO_TS', '/VIDEO_TS'):
        os.makedirs(os.path.join(out, tree, folder[1:]), exist_ok=True)
        kw = {tree + '_path': folder}
        for child in iso.list_children(**kw):
            if child is None:
                continue
            name = child.file_identifier().decode()
            if name in ('.', '..', ''):
                continue
            print(tree, folder + '/' + name)
            plain = name.split(';')[0]
            iso.get_file_from_iso(os.path.join(out, tree, folder[1:], plain),
                                  **{tree + '_path': folder + '/' + name})
iso.close()
)";
  std::string out;
  const std::string root = dir / "pycdlib";
  ASSERT_EQ(RunCommand(python + " " + ShellQuote(script) + " " + ShellQuote(image()) + " " +
                           ShellQuote(root) + " 2>&1",
                       &out),
            0)
      << out;
  EXPECT_TRUE(Contains(out, "udf True\n")) << out;
  for (const FakeFile& f : files) {
    EXPECT_TRUE(Contains(out, "udf /VIDEO_TS/" + f.name + "\n")) << f.name;
    EXPECT_TRUE(Contains(out, "iso /VIDEO_TS/" + f.name + ";1\n")) << f.name;
  }
  ExpectSameFiles(root + "/udf");
  ExpectSameFiles(root + "/iso");
}

TEST_F(ImageClientTest, UdfinfoReadsIt) {
  if (!HaveProgram("udfinfo")) GTEST_SKIP() << "udfinfo is not installed";
  std::string out;
  ASSERT_EQ(RunCommand("udfinfo " + ShellQuote(image()) + " 2>&1", &out), 0) << out;
  EXPECT_TRUE(Contains(out, "label=MYDISC\n")) << out;
  EXPECT_TRUE(Contains(out, "blocks=" + std::to_string(ImageSectors()) + "\n")) << out;
  EXPECT_TRUE(Contains(out, "numfiles=" + std::to_string(files.size()) + "\n")) << out;
  EXPECT_TRUE(Contains(out, "numdirs=3\n")) << out;
  EXPECT_TRUE(Contains(out, "udfrev=1.02\n")) << out;
  EXPECT_TRUE(Contains(out, "integrity=closed\n")) << out;
  EXPECT_TRUE(
      Contains(out, "start=" + std::to_string(ImageSectors() - 1) + ", blocks=1, type=ANCHOR"))
      << out;
}

// The title as lsdvd and libdvdnav see it from the file set and from its image.
int AnswerYes(void* context, int, const char* text, const char*, unsigned style) {
  static_cast<std::vector<std::string>*>(context)->push_back(text);
  return style == PLOVDEK_STYLE_QUESTION_YES_NO ? PLOVDEK_ANSWER_YES : PLOVDEK_ANSWER_OK;
}

TEST(ImageOfRealFileSet, PlaysLikeTheFolder) {
  test::TempDir dir;
  const std::string out = dir.path() + "dvd/";
  const std::string image = dir / "dvd.iso";
  std::vector<std::string> shown;
  SetMessageHandler(&AnswerYes, &shown);
  Function(test::DataPath("ntsc.m2v").c_str(), "", out.c_str(), image.c_str(), "NTSC",
           PLOVDEK_BUILD_FILE_SET_AND_IMAGE, 0);
  SetMessageHandler(nullptr, nullptr);
  if (!test::Exists(out + "VIDEO_TS/VIDEO_TS.IFO"))
    GTEST_SKIP() << "no file set was built (the muxer or the information files are missing)";
  ASSERT_TRUE(test::Exists(image));
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back(), "The image file is successfully built!");

  // Every file of the set through UDF.
  if (HaveProgram("7z")) {
    ASSERT_EQ(
        RunCommand("7z x -y -o" + ShellQuote(dir / "7z") + " " + ShellQuote(image) + " >/dev/null"),
        0);
    for (const std::string& name : test::ListFolder(out + "VIDEO_TS"))
      EXPECT_TRUE(test::ReadAll(dir / "7z/VIDEO_TS/" + name) ==
                  test::ReadAll(out + "VIDEO_TS/" + name))
          << name;
  }
  if (HaveProgram("lsdvd")) {
    std::string fromFolder, fromImage;
    ASSERT_EQ(RunCommand("lsdvd -x " + ShellQuote(out) + " 2>/dev/null", &fromFolder), 0);
    ASSERT_EQ(RunCommand("lsdvd -x " + ShellQuote(image) + " 2>/dev/null", &fromImage), 0);
    EXPECT_TRUE(Contains(fromImage, "Title: 01")) << fromImage;
    // The same titles, cells and streams; only the disc line names the source.
    auto titles = [](const std::string& s) {
      return s.substr(std::min(s.find("Title: 01"), s.size()));
    };
    EXPECT_EQ(titles(fromImage), titles(fromFolder));
  }
  // The libraries log on stdout too; the tools' own lines are compared.
  auto summary = [](const std::string& s, const std::string& first) {
    size_t at = s.find("\n" + first);
    return at == std::string::npos ? std::string() : s.substr(at + 1);
  };
  const std::string player = std::string(PLOVDEK_TEST_TOOLS) + "/dvdnav_play";
  if (test::Exists(player)) {
    std::string fromFolder, fromImage;
    ASSERT_EQ(RunCommand(ShellQuote(player) + " " + ShellQuote(out) + " 2>/dev/null", &fromFolder),
              0);
    ASSERT_EQ(RunCommand(ShellQuote(player) + " " + ShellQuote(image) + " 2>/dev/null", &fromImage),
              0);
    EXPECT_TRUE(Contains(fromImage, "\ntitle 1\n")) << fromImage;
    EXPECT_TRUE(Contains(fromImage, "\nlooped 1\n")) << fromImage;
    EXPECT_EQ(summary(fromImage, "title "), summary(fromFolder, "title "));
  }
  const std::string ifoDump = std::string(PLOVDEK_TEST_TOOLS) + "/dvd_ifo_dump";
  if (test::Exists(ifoDump)) {
    std::string fromFolder, fromImage;
    ASSERT_EQ(RunCommand(ShellQuote(ifoDump) + " " + ShellQuote(out) + " 2>/dev/null", &fromFolder),
              0);
    ASSERT_EQ(
        RunCommand(ShellQuote(ifoDump) + " " + ShellQuote(image) + " 2>/dev/null", &fromImage), 0);
    EXPECT_EQ(summary(fromImage, "vmg_last_sector"), summary(fromFolder, "vmg_last_sector"));
    EXPECT_FALSE(summary(fromImage, "vmg_last_sector").empty()) << fromImage;
  }
}

TEST(ImageOfRealFileSet, RefusalReachesTheHostAsAnError) {
  test::TempDir dir;
  const std::string out = dir.path() + "dvd/";
  const std::string image = dir / "dvd.iso";
  std::vector<std::string> shown;
  SetMessageHandler(&AnswerYes, &shown);
  Function(test::DataPath("ntsc.m2v").c_str(), "", out.c_str(), image.c_str(),
           "A_LABEL_OF_THIRTY_ONE_CHARACTER", PLOVDEK_BUILD_FILE_SET_AND_IMAGE, 0);
  SetMessageHandler(nullptr, nullptr);
  if (!test::Exists(out + "VIDEO_TS/VIDEO_TS.IFO"))
    GTEST_SKIP() << "no file set was built (the muxer or the information files are missing)";
  EXPECT_FALSE(test::Exists(image));
  ASSERT_FALSE(shown.empty());
  EXPECT_TRUE(Contains(shown.back(), "31 characters")) << shown.back();
  for (const std::string& text : shown) EXPECT_NE(text, "The image file is successfully built!");
}

}  // namespace
}  // namespace plovdek
