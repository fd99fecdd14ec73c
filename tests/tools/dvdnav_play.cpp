// Plays a DVD-Video folder with libdvdnav as a player does.
//
//   dvdnav_play FOLDER [BLOCK-LIMIT]
//     plays from the first-play program chain and reports what a player
//     meets: the title it reaches, the sector of every navigation pack in the
//     order played, the chapter (part) it is in whenever that changes, the
//     cells entered, and whether playback returned to the start of the title.
//     Stops at that return, at the end of playback, or after a block limit.
//     Lines: "title T", "part P", "nav LBN", "cell N", "blocks B",
//     "looped 0|1", "stopped 0|1", "error TEXT".
//   dvdnav_play FOLDER --parts N
//     starts playback, then jumps with dvdnav_part_play to each chapter of
//     title 1 in turn and reports the first navigation pack played there and
//     the chapter libdvdnav says it is in: "partplay K LBN PART".
//   dvdnav_play FOLDER --times S1,S2,...
//     jumps with dvdnav_time_search to each time (in seconds) and reports the
//     first navigation pack played there: "timesearch S LBN".
#include <dvdnav/dvdnav.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

uint8_t block[DVD_VIDEO_LB_LEN];

// Reads on until the next navigation pack; its sector, or -1 at an error or
// the end of playback.
long NextNavigationPack(dvdnav_t* nav) {
  for (long n = 0; n < 100000; ++n) {
    int32_t event = 0, length = 0;
    if (dvdnav_get_next_block(nav, block, &event, &length) != DVDNAV_STATUS_OK) {
      std::printf("error %s\n", dvdnav_err_to_string(nav));
      return -1;
    }
    if (event == DVDNAV_NAV_PACKET) return dvdnav_get_current_nav_pci(nav)->pci_gi.nv_pck_lbn;
    if (event == DVDNAV_STILL_FRAME) dvdnav_still_skip(nav);
    if (event == DVDNAV_WAIT) dvdnav_wait_skip(nav);
    if (event == DVDNAV_STOP) return -1;
  }
  return -1;
}

int32_t CurrentPart(dvdnav_t* nav) {
  int32_t title = 0, part = 0;
  return dvdnav_current_title_info(nav, &title, &part) == DVDNAV_STATUS_OK ? part : -1;
}

void JumpToParts(dvdnav_t* nav, int parts) {
  if (NextNavigationPack(nav) < 0) return;
  for (int k = 1; k <= parts; ++k) {
    if (dvdnav_part_play(nav, 1, k) != DVDNAV_STATUS_OK) {
      std::printf("error part %d: %s\n", k, dvdnav_err_to_string(nav));
      continue;
    }
    const long lbn = NextNavigationPack(nav);
    std::printf("partplay %d %ld %d\n", k, lbn, CurrentPart(nav));
  }
}

void SearchTimes(dvdnav_t* nav, const char* list) {
  if (NextNavigationPack(nav) < 0) return;
  for (const char* p = list; *p;) {
    char* end = nullptr;
    const double seconds = std::strtod(p, &end);
    if (end == p) break;
    if (dvdnav_time_search(nav, static_cast<uint64_t>(seconds * 90000 + 0.5)) != DVDNAV_STATUS_OK)
      std::printf("error time %s: %s\n", std::string(p, static_cast<size_t>(end - p)).c_str(),
                  dvdnav_err_to_string(nav));
    else
      std::printf("timesearch %s %ld\n", std::string(p, static_cast<size_t>(end - p)).c_str(),
                  NextNavigationPack(nav));
    p = *end == ',' ? end + 1 : end;
  }
}

void PlayThrough(dvdnav_t* nav, long limit) {
  long blocks = 0;
  bool looped = false, stopped = false, sawStart = false;
  int32_t lastTitle = -1, lastPart = -1;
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
      if (dvdnav_current_title_info(nav, &title, &part) == DVDNAV_STATUS_OK) {
        if (title != lastTitle) std::printf("title %d\n", title);
        lastTitle = title;
      }
      const uint32_t lbn = dvdnav_get_current_nav_pci(nav)->pci_gi.nv_pck_lbn;
      if (sawStart && lbn == 0) {
        looped = true;
        break;
      }
      sawStart = sawStart || lbn == 0;
      if (part != lastPart) std::printf("part %d\n", part);
      lastPart = part;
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
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: %s folder-holding-VIDEO_TS [block-limit | --parts N | --times S,...]\n",
                 argv[0]);
    return 2;
  }
  dvdnav_t* nav = nullptr;
  if (dvdnav_open(&nav, argv[1]) != DVDNAV_STATUS_OK) {
    std::printf("error cannot open\n");
    return 1;
  }
  dvdnav_set_readahead_flag(nav, 0);
  dvdnav_set_PGC_positioning_flag(nav, 1);
  if (argc > 3 && std::strcmp(argv[2], "--parts") == 0)
    JumpToParts(nav, std::atoi(argv[3]));
  else if (argc > 3 && std::strcmp(argv[2], "--times") == 0)
    SearchTimes(nav, argv[3]);
  else
    PlayThrough(nav, argc > 2 ? std::atol(argv[2]) : 2000000);
  dvdnav_close(nav);
  return 0;
}
