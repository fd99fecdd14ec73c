// Drives a DVD-Video folder of several titles with libdvdnav as a remote
// would.
//
//   dvdnav_titles FOLDER --list
//     what a player's title list shows: "titles N", then per title
//     "title T parts P audio A" and per audio stream of it
//     "audio T K LANG FORMAT CHANNELS" (LANG as two letters, FORMAT as
//     libdvdnav numbers it: 0 AC-3, 2 MPEG-1, 3 MPEG-2, 4 LPCM), and
//     "map T PHYSICAL LOGICAL" for each decoding audio stream number that
//     the title's program chain makes available.
//   dvdnav_titles FOLDER --sequence [BLOCK-LIMIT]
//     plays from first play and prints "title T" each time another title
//     starts; ends with "looped 1" when title 1 starts again after the disc
//     played on, or "stopped 1" when playback stops.
//   dvdnav_titles FOLDER --play T [LANG]
//     with LANG as the preferred audio language, plays title T from its
//     start until another title starts or playback stops, printing
//     "audio PHYSICAL LOGICAL" at every audio stream change, "next T2" for
//     the title that follows (0 when playback stops) and "blocks B".
#include <dvdnav/dvdnav.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

uint8_t block[DVD_VIDEO_LB_LEN];

void List(dvdnav_t* nav) {
  int32_t titles = 0;
  dvdnav_get_number_of_titles(nav, &titles);
  std::printf("titles %d\n", titles);
  for (int32_t t = 1; t <= titles; ++t) {
    int32_t parts = 0;
    dvdnav_get_number_of_parts(nav, t, &parts);
    // The stream attributes are those of the title set the title plays in.
    if (dvdnav_title_play(nav, t) != DVDNAV_STATUS_OK) {
      std::printf("error title %d: %s\n", t, dvdnav_err_to_string(nav));
      continue;
    }
    int32_t event = 0, length = 0;
    for (int n = 0; n < 1000; ++n) {
      if (dvdnav_get_next_block(nav, block, &event, &length) != DVDNAV_STATUS_OK) break;
      if (event == DVDNAV_NAV_PACKET) break;
    }
    int streams = 0;
    while (streams < 8 && dvdnav_audio_stream_to_lang(nav, static_cast<uint8_t>(streams)) != 0xFFFF)
      ++streams;
    std::printf("title %d parts %d audio %d\n", t, parts, streams);
    for (int k = 0; k < streams; ++k) {
      const uint16_t lang = dvdnav_audio_stream_to_lang(nav, static_cast<uint8_t>(k));
      std::printf("audio %d %d %c%c %d %d\n", t, k, lang >> 8, lang & 0xFF,
                  dvdnav_audio_stream_format(nav, static_cast<uint8_t>(k)),
                  dvdnav_audio_stream_channels(nav, static_cast<uint8_t>(k)));
    }
    // Each decoding audio stream number, as the decoder is told it, and
    // the stream the remote's audio key selects with it.
    for (int physical = 0; physical < 8; ++physical) {
      const int8_t logical = dvdnav_get_audio_logical_stream(nav, static_cast<uint8_t>(physical));
      if (logical >= 0) std::printf("map %d %d %d\n", t, physical, logical);
    }
  }
}

int32_t CurrentTitle(dvdnav_t* nav) {
  int32_t title = 0, part = 0;
  return dvdnav_current_title_info(nav, &title, &part) == DVDNAV_STATUS_OK ? title : -1;
}

// Reads the next block; the event, or -1 at an error.
int32_t Next(dvdnav_t* nav) {
  int32_t event = 0, length = 0;
  if (dvdnav_get_next_block(nav, block, &event, &length) != DVDNAV_STATUS_OK) {
    std::printf("error %s\n", dvdnav_err_to_string(nav));
    return -1;
  }
  if (event == DVDNAV_STILL_FRAME) dvdnav_still_skip(nav);
  if (event == DVDNAV_WAIT) dvdnav_wait_skip(nav);
  return event;
}

void Sequence(dvdnav_t* nav, long limit) {
  int32_t last = -1;
  bool movedOn = false;
  for (long blocks = 0; blocks < limit; ++blocks) {
    const int32_t event = Next(nav);
    if (event < 0) return;
    if (event == DVDNAV_STOP) {
      std::printf("stopped 1\n");
      return;
    }
    if (event != DVDNAV_NAV_PACKET) continue;
    const int32_t title = CurrentTitle(nav);
    const uint32_t lbn = dvdnav_get_current_nav_pci(nav)->pci_gi.nv_pck_lbn;
    // A title that starts again (its first VOBU) after the disc played on.
    const bool again = title == last && movedOn && title == 1 && lbn == 0;
    if (title != last || again) {
      if (title == 1 && movedOn) {
        std::printf("looped 1\n");
        return;
      }
      std::printf("title %d\n", title);
    }
    movedOn = movedOn || (last != -1 && title != last) || (title == last && lbn != 0);
    last = title;
  }
  std::printf("limit 1\n");
}

void Play(dvdnav_t* nav, int32_t title, const char* language) {
  if (language) dvdnav_audio_language_select(nav, const_cast<char*>(language));
  if (dvdnav_title_play(nav, title) != DVDNAV_STATUS_OK) {
    std::printf("error title %d: %s\n", title, dvdnav_err_to_string(nav));
    return;
  }
  long blocks = 0;
  bool started = false;
  for (long n = 0; n < 2000000; ++n) {
    int32_t event = 0, length = 0;
    if (dvdnav_get_next_block(nav, block, &event, &length) != DVDNAV_STATUS_OK) {
      std::printf("error %s\n", dvdnav_err_to_string(nav));
      return;
    }
    if (event == DVDNAV_STILL_FRAME) dvdnav_still_skip(nav);
    if (event == DVDNAV_WAIT) dvdnav_wait_skip(nav);
    if (event == DVDNAV_AUDIO_STREAM_CHANGE) {
      const auto* change = reinterpret_cast<const dvdnav_audio_stream_change_event_t*>(block);
      std::printf("audio %d %d\n", change->physical, change->logical);
    }
    if (event == DVDNAV_STOP) {
      std::printf("next 0\nblocks %ld\n", blocks);
      return;
    }
    if (event == DVDNAV_BLOCK_OK) ++blocks;
    if (event != DVDNAV_NAV_PACKET) continue;
    const int32_t now = CurrentTitle(nav);
    const uint32_t lbn = dvdnav_get_current_nav_pci(nav)->pci_gi.nv_pck_lbn;
    if (started && (now != title || lbn == 0)) {
      std::printf("next %d\nblocks %ld\n", now, blocks);
      return;
    }
    started = started || now == title;
  }
  std::printf("limit 1\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s FOLDER --list | --sequence [LIMIT] | --play T [LANG]\n",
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
  if (std::strcmp(argv[2], "--list") == 0)
    List(nav);
  else if (std::strcmp(argv[2], "--sequence") == 0)
    Sequence(nav, argc > 3 ? std::atol(argv[3]) : 5000000);
  else if (std::strcmp(argv[2], "--play") == 0 && argc > 3)
    Play(nav, std::atoi(argv[3]), argc > 4 ? argv[4] : nullptr);
  dvdnav_close(nav);
  return 0;
}
