// Plays a DVD-Video folder with libdvdnav until its title starts, then
// searches the title for a time as a player's "go to time" does and reports
// where playback lands: the VOBU start time of the first navigation pack met
// after the search, and the title's length as libdvdnav gives it.
//
// Output lines: "length TICKS", "search ok|failed", "landed PTM LBN" (90 kHz
// ticks from the title's first VOBU), "error TEXT".
#include <dvdnav/dvdnav.h>

#include <cstdio>
#include <cstdlib>

namespace {

// The first navigation pack of the title; false at the end of playback.
bool NextNavigationPack(dvdnav_t* nav, uint8_t* block, long& budget) {
  while (budget-- > 0) {
    int32_t event = 0, length = 0;
    if (dvdnav_get_next_block(nav, block, &event, &length) != DVDNAV_STATUS_OK) return false;
    if (event == DVDNAV_NAV_PACKET) return true;
    if (event == DVDNAV_STILL_FRAME) dvdnav_still_skip(nav);
    if (event == DVDNAV_WAIT) dvdnav_wait_skip(nav);
    if (event == DVDNAV_STOP) return false;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s folder-holding-VIDEO_TS ticks\n", argv[0]);
    return 2;
  }
  const uint64_t target = std::strtoull(argv[2], nullptr, 10);
  dvdnav_t* nav = nullptr;
  if (dvdnav_open(&nav, argv[1]) != DVDNAV_STATUS_OK) {
    std::printf("error cannot open\n");
    return 1;
  }
  dvdnav_set_readahead_flag(nav, 0);
  dvdnav_set_PGC_positioning_flag(nav, 1);
  static uint8_t block[DVD_VIDEO_LB_LEN];
  long budget = 100000;
  if (!NextNavigationPack(nav, block, budget)) {
    std::printf("error no title\n");
    return 1;
  }
  const uint32_t start = dvdnav_get_current_nav_pci(nav)->pci_gi.vobu_s_ptm;
  uint32_t position = 0, length = 0;
  dvdnav_get_position(nav, &position, &length);
  uint64_t* times = nullptr;
  uint64_t duration = 0;
  int32_t title = 0, part = 0;
  dvdnav_current_title_info(nav, &title, &part);
  const uint32_t chapters = dvdnav_describe_title_chapters(nav, title, &times, &duration);
  std::printf("length %llu\n", static_cast<unsigned long long>(chapters ? duration : 0));
  std::free(times);
  const bool ok = dvdnav_time_search(nav, target) == DVDNAV_STATUS_OK;
  std::printf("search %s\n", ok ? "ok" : "failed");
  if (ok && NextNavigationPack(nav, block, budget)) {
    const pci_t* pci = dvdnav_get_current_nav_pci(nav);
    std::printf("landed %u %u\n", pci->pci_gi.vobu_s_ptm - start, pci->pci_gi.nv_pck_lbn);
  }
  dvdnav_close(nav);
  return 0;
}
