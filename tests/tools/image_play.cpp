// Plays a DVD-Video volume (a folder or a disc image) through libdvdnav from
// its first-play chain and prints what a player meets: the title reached, the
// cells entered, the blocks and navigation packets read until the chain loops
// back to its first cell or stops.
//   image_play PATH
#include <dvdnav/dvdnav.h>

#include <cstdint>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: image_play PATH\n");
    return 2;
  }
  dvdnav_t* nav = nullptr;
  if (dvdnav_open(&nav, argv[1]) != DVDNAV_STATUS_OK) {
    std::fprintf(stderr, "cannot open %s\n", argv[1]);
    return 1;
  }
  dvdnav_set_readahead_flag(nav, 0);
  dvdnav_set_PGC_positioning_flag(nav, 1);

  static uint8_t block[DVD_VIDEO_LB_LEN];
  long blocks = 0, navPackets = 0, cellsEntered = 0;
  int32_t title = 0, part = 0;
  bool looped = false, stopped = false;
  int firstCell = -1;
  for (long events = 0; events < 10000000 && !looped && !stopped; ++events) {
    int event = 0, length = 0;
    if (dvdnav_get_next_block(nav, block, &event, &length) != DVDNAV_STATUS_OK) {
      std::fprintf(stderr, "read error: %s\n", dvdnav_err_to_string(nav));
      dvdnav_close(nav);
      return 1;
    }
    switch (event) {
      case DVDNAV_BLOCK_OK:
        ++blocks;
        break;
      case DVDNAV_NAV_PACKET:
        ++navPackets;
        break;
      case DVDNAV_CELL_CHANGE: {
        auto* cell = reinterpret_cast<dvdnav_cell_change_event_t*>(block);
        dvdnav_current_title_info(nav, &title, &part);
        if (title < 1) break;  // still in the first-play or a menu domain
        if (firstCell < 0) {
          firstCell = cell->cellN;
        } else if (cell->cellN == firstCell && blocks > 0) {
          looped = true;
          break;
        }
        ++cellsEntered;
        break;
      }
      case DVDNAV_STILL_FRAME:
        dvdnav_still_skip(nav);
        break;
      case DVDNAV_WAIT:
        dvdnav_wait_skip(nav);
        break;
      case DVDNAV_STOP:
        stopped = true;
        break;
      default:
        break;
    }
  }
  std::printf("title %d\ncells %ld\nblocks %ld\nnav packets %ld\n%s\n", title, cellsEntered, blocks,
              navPackets,
              looped    ? "looped"
              : stopped ? "stopped"
                        : "no end");
  dvdnav_close(nav);
  return 0;
}
