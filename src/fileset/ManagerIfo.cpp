// The video manager's information file VIDEO_TS.IFO and its backup: VMGI_MAT
// with the first-play program chain after it, then TT_SRPT and VTS_ATRT,
// each from a sector boundary. The title sets follow VIDEO_TS.BUP in the
// order of their numbers.
#include <algorithm>
#include <stdexcept>

#include "fileset/DiscNavigation.h"
#include "fileset/FileSetNames.h"
#include "fileset/IfoBuilder.h"
#include "fileset/InformationFile.h"
#include "platform/ByteWriter.h"
#include "platform/File.h"

namespace plovdek {

namespace {

namespace vmgi = ifo::vmgi;
namespace vtsi = ifo::vtsi;

// What the manager copies from a title set's information file.
struct WrittenTitleSet {
  std::vector<uint8_t> attributes = std::vector<uint8_t>(vtsi::ATTRIBUTES_SIZE, 0);
  uint32_t sectors = 0;  // VTS_LAST_SECTOR + 1: information file, VOBs, backup
};

// The title set's attributes and sectors as its information file holds
// them; zeros when that file cannot be read.
WrittenTitleSet ReadTitleSet(const std::string& path) {
  WrittenTitleSet set;
  CFile file;
  if (!file.Open(path, FileRole::kOutput, CFile::modeRead)) return set;
  std::vector<uint8_t> head(vtsi::ATTRIBUTES + vtsi::ATTRIBUTES_SIZE, 0);
  size_t got = 0;
  while (got < head.size()) {
    const size_t n = file.Read(head.data() + got, head.size() - got);
    if (n == 0) break;
    got += n;
  }
  file.Close();
  if (got >= vtsi::ATTRIBUTES)
    std::copy(head.begin() + vtsi::ATTRIBUTES, head.begin() + static_cast<ptrdiff_t>(got),
              set.attributes.begin());
  if (got >= vtsi::VTS_LAST_SECTOR + 4)
    set.sectors = ByteReader(head).Be32(vtsi::VTS_LAST_SECTOR) + 1;
  return set;
}

// The sectors of VMGI_MAT with the first-play program chain after it.
size_t FirstPartSectors(size_t firstPlayBytes) {
  return (vmgi::FIRST_PLAY_PGC_START + firstPlayBytes + kSectorSize - 1) / kSectorSize;
}

}  // namespace

void CIfoBuilder::BuildManager(const std::string& folder, const disc::Disc& disc) {
  outputPath = folder;
  if (disc.titles.empty() || disc.titleSets.empty())
    throw std::logic_error("a disc without titles or title sets");
  std::vector<WrittenTitleSet> sets;
  for (const disc::TitleSet& set : disc.titleSets)
    sets.push_back(ReadTitleSet(VideoPath(names::TitleSetIfo(set.number))));
  const std::vector<nav::Command> dispatch = ifo::FirstPlayCommands(disc);
  const ifo::Bytes firstPlay = ifo::FirstPlayPgc(dispatch);

  // The size pass: VMGI_MAT and first play, TT_SRPT, VTS_ATRT.
  const size_t firstPart = FirstPartSectors(firstPlay.size());
  const size_t titleSearchSectors = ifo::FilledSectors(ifo::ttsrpt::SizeFor(disc.titles.size()));
  const size_t attributeSectors = ifo::FilledSectors(ifo::atrt::SizeFor(sets.size()));
  const auto n = static_cast<uint32_t>(firstPart + titleSearchSectors + attributeSectors);

  // The title sets follow VIDEO_TS.IFO and VIDEO_TS.BUP, one after the other.
  std::vector<uint32_t> setSector(sets.size());
  uint32_t next = 2 * n;
  for (size_t s = 0; s < sets.size(); ++s) {
    setSector[s] = next;
    next += sets[s].sectors;
  }
  std::vector<ifo::TitleSearchEntry> titles;
  for (const disc::Title& title : disc.titles) {
    const size_t s = title.titleSet - 1;
    if (title.titleSet == 0 || s >= sets.size())
      throw std::logic_error("a title outside the disc's title sets");
    const size_t chapters = describeCells ? title.cells.cellCount() : 1;
    titles.push_back({static_cast<uint16_t>(chapters), static_cast<uint8_t>(title.titleSet),
                      static_cast<uint8_t>(title.titleInSet), setSector[s]});
  }

  // The write pass.
  const disc::Title& first = disc.titles.front();
  ifo::Bytes head = ifo::ManagerManagementTable(
      EncodeVideoAttribute(first.video.horizontalSize, first.video.verticalSize,
                           first.video.frameRateCode, first.video.aspectRatioCode),
      EncodeAudioAttribute(managerMenuAudio),
      EncodeSubpictureAttribute(managerMenuSubpictureLanguage), static_cast<uint16_t>(sets.size()),
      ifo::pgc::CommandTableEnd(dispatch.size()));
  head.resize(firstPart * kSectorSize, 0);
  std::copy(firstPlay.begin(), firstPlay.end(), head.begin() + vmgi::FIRST_PLAY_PGC_START);
  InformationFile file(std::move(head));
  file.SetBe32(vmgi::VMGI_LAST_SECTOR, n - 1);
  file.SetBe32(vmgi::VMGM_VOBS, 0);
  file.SetBe32(vmgi::VMG_LAST_SECTOR, 2 * n - 1);
  ifo::Bytes titleSearch = ifo::TitleSearchTable(titles);
  ifo::Bytes attributes;
  {
    std::vector<std::vector<uint8_t>> copies;
    for (const WrittenTitleSet& set : sets) copies.push_back(set.attributes);
    attributes = ifo::TitleSetAttributeTable(copies);
  }
  if (titleSearch.size() != ifo::ttsrpt::SizeFor(titles.size()) ||
      attributes.size() != ifo::atrt::SizeFor(sets.size()))
    throw std::logic_error("a table differs from its planned size");
  ifo::AppendSectorFill(titleSearch);
  file.AppendTable(vmgi::TT_SRPT, titleSearch);
  ifo::AppendSectorFill(attributes);
  file.AppendTable(vmgi::VTS_ATRT, attributes);
  if (file.sectors() != n) throw std::logic_error("the information file differs from its layout");
  file.Save(VideoPath(names::kManagerIfo), VideoPath(names::kManagerBup));
  RemoveTemporaryFiles();
}

}  // namespace plovdek
