// Reads every navigation pack of a title VOB through libdvdread's PCI and
// DSI readers and prints what they found, one line per navigation pack:
//   NAV pack=<index in the file> lbn=<PCI NV_PCK_LBN> dsi_lbn=... scr=... ea=...
//   ref=a,b,c s_ptm=... e_ptm=... se_e_ptm=... c_eltm=hhmmssff dsi_c_eltm=...
//   vob_s=... vob_e=... vob_idn=... c_idn=... async=... sri=<42 hex values>
// The search entries come in the order the DSI stores them. A final line
// "PACKS <count>" gives the number of packs read.
#include <dvdread/nav_read.h>
#include <dvdread/nav_types.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace {

constexpr size_t kPack = 2048;
constexpr size_t kPciPacket = 38;
constexpr size_t kPciData = 45;
constexpr size_t kDsiPacket = 1024;
constexpr size_t kDsiData = 1031;

bool StartCode(const unsigned char* p, unsigned char code) {
  return p[0] == 0 && p[1] == 0 && p[2] == 1 && p[3] == code;
}

uint32_t Time(const dvd_time_t& t) {
  return static_cast<uint32_t>(t.hour) << 24 | static_cast<uint32_t>(t.minute) << 16 |
         static_cast<uint32_t>(t.second) << 8 | t.frame_u;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vob_navdump VOB\n");
    return 2;
  }
  std::FILE* file = std::fopen(argv[1], "rb");
  if (!file) {
    std::perror(argv[1]);
    return 1;
  }
  unsigned char pack[kPack];
  unsigned long index = 0;
  while (std::fread(pack, 1, kPack, file) == kPack) {
    if (StartCode(pack + 14, 0xBB) && StartCode(pack + kPciPacket, 0xBF) &&
        pack[kPciData - 1] == PS2_PCI_SUBSTREAM_ID && StartCode(pack + kDsiPacket, 0xBF) &&
        pack[kDsiData - 1] == PS2_DSI_SUBSTREAM_ID) {
      pci_t pci;
      dsi_t dsi;
      std::memset(&pci, 0, sizeof pci);
      std::memset(&dsi, 0, sizeof dsi);
      navRead_PCI(&pci, pack + kPciData);
      navRead_DSI(&dsi, pack + kDsiData);
      std::printf("NAV pack=%lu lbn=%" PRIu32 " dsi_lbn=%" PRIu32 " scr=%" PRIu32 " ea=%" PRIu32
                  " ref=%" PRIu32 ",%" PRIu32 ",%" PRIu32 " s_ptm=%" PRIu32 " e_ptm=%" PRIu32
                  " se_e_ptm=%" PRIu32 " c_eltm=%08" PRIx32 " dsi_c_eltm=%08" PRIx32
                  " vob_s=%" PRIu32 " vob_e=%" PRIu32 " vob_idn=%u c_idn=%u async=%u sri=",
                  index, pci.pci_gi.nv_pck_lbn, dsi.dsi_gi.nv_pck_lbn, dsi.dsi_gi.nv_pck_scr,
                  dsi.dsi_gi.vobu_ea, dsi.dsi_gi.vobu_1stref_ea, dsi.dsi_gi.vobu_2ndref_ea,
                  dsi.dsi_gi.vobu_3rdref_ea, pci.pci_gi.vobu_s_ptm, pci.pci_gi.vobu_e_ptm,
                  pci.pci_gi.vobu_se_e_ptm, Time(pci.pci_gi.e_eltm), Time(dsi.dsi_gi.c_eltm),
                  dsi.sml_pbi.vob_v_s_s_ptm, dsi.sml_pbi.vob_v_e_e_ptm,
                  static_cast<unsigned>(dsi.dsi_gi.vobu_vob_idn),
                  static_cast<unsigned>(dsi.dsi_gi.vobu_c_idn),
                  static_cast<unsigned>(dsi.synci.a_synca[0]));
      const vobu_sri_t& s = dsi.vobu_sri;
      std::printf("%08" PRIx32, s.next_video);
      for (uint32_t v : s.fwda) std::printf(",%08" PRIx32, v);
      std::printf(",%08" PRIx32 ",%08" PRIx32, s.next_vobu, s.prev_vobu);
      for (uint32_t v : s.bwda) std::printf(",%08" PRIx32, v);
      std::printf(",%08" PRIx32 "\n", s.prev_video);
    }
    ++index;
  }
  std::fclose(file);
  std::printf("PACKS %lu\n", index);
  return 0;
}
