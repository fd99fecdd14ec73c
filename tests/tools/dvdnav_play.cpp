// Plays a DVD-Video folder with libdvdnav from its first-play program chain
// and reports what a player meets: the title it reaches, the sector of every
// navigation pack in the order played, the cells entered, and whether
// playback returned to the start of the title. Stops at that return, at the
// end of playback, or after a block limit.
//
// Output lines: "title T", "nav LBN", "cell N", "blocks B", "looped 0|1",
// "stopped 0|1", "error TEXT".
#include <dvdnav/dvdnav.h>

#include <cstdio>
#include <cstdlib>
#include <set>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s folder-holding-VIDEO_TS [block-limit]\n", argv[0]);
    return 2;
  }
  const long limit = argc > 2 ? std::atol(argv[2]) : 2000000;
  dvdnav_t* nav = nullptr;
  if (dvdnav_open(&nav, argv[1]) != DVDNAV_STATUS_OK) {
    std::printf("error cannot open\n");
    return 1;
  }
  dvdnav_set_readahead_flag(nav, 0);
  dvdnav_set_PGC_positioning_flag(nav, 1);

  static uint8_t block[DVD_VIDEO_LB_LEN];
  long blocks = 0;
  bool looped = false, stopped = false, sawStart = false;
  int32_t lastTitle = -1;
  std::set<uint32_t> seen;
  while (blocks < limit) {
    int32_t event = 0, length = 0;
    if (dvdnav_get_next_block(nav, block, &event, &length) != DVDNAV_STATUS_OK) {
      std::printf("error %s\n", dvdnav_err_to_string(nav));
      break;
    }
    if (event == DVDNAV_BLOCK_OK) {
      ++blocks;
    } else if (event == DVDNAV_NAV_PACKET) {
      int32_t title = 0, part = 0;
      if (dvdnav_current_title_info(nav, &title, &part) == DVDNAV_STATUS_OK && title != lastTitle) {
        std::printf("title %d\n", title);
        lastTitle = title;
      }
      const pci_t* pci = dvdnav_get_current_nav_pci(nav);
      const uint32_t lbn = pci->pci_gi.nv_pck_lbn;
      if (sawStart && lbn == 0) {
        looped = true;
        break;
      }
      sawStart = sawStart || lbn == 0;
      std::printf("nav %u\n", lbn);
    } else if (event == DVDNAV_CELL_CHANGE) {
      const auto* cell = reinterpret_cast<const dvdnav_cell_change_event_t*>(block);
      std::printf("cell %d\n", cell->cellN);
    } else if (event == DVDNAV_STILL_FRAME) {
      dvdnav_still_skip(nav);
    } else if (event == DVDNAV_WAIT) {
      dvdnav_wait_skip(nav);
    } else if (event == DVDNAV_STOP) {
      stopped = true;
      break;
    }
  }
  std::printf("blocks %ld\nlooped %d\nstopped %d\n", blocks, looped ? 1 : 0, stopped ? 1 : 0);
  dvdnav_close(nav);
  return 0;
}
