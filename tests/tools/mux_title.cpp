// Runs the title VOB stage on its own, as the build does after the audio
// packets: multiplexing, removal of the audio file, finishing pass.
//   mux_title VIDEO VOB WORKFOLDER/ [FRAME_RATE_CODE [AUDIO_STREAMS]]
// The work folder holds "avli.tmp" when the title has audio, and
// "avli2.tmp" and on for the streams after the first.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "video/VideoMuxer.h"

int main(int argc, char** argv) {
  if (argc < 4 || argc > 6) {
    std::fprintf(stderr,
                 "usage: mux_title VIDEO VOB WORKFOLDER/ [FRAME_RATE_CODE [AUDIO_STREAMS]]\n");
    return 2;
  }
  try {
    plovdek::CVideoMuxer muxer;
    muxer.workFolder = argv[3];
    if (muxer.workFolder.empty() || muxer.workFolder.back() != '/') muxer.workFolder += '/';
    muxer.frameRateCode = argc >= 5 ? static_cast<uint8_t>(std::atoi(argv[4])) : 4;
    if (argc == 6) muxer.audioStreamCount = static_cast<size_t>(std::atoi(argv[5]));
    muxer.MultiplexTitle(argv[1], argv[2]);
    muxer.ReleaseAudio();
    muxer.FinishNavigation(argv[2]);
    std::printf("%u packs, %zu VOBUs, %llu pictures\n", muxer.packCount, muxer.vobuTable.size(),
                static_cast<unsigned long long>(muxer.pictureCount));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mux_title: %s\n", e.what());
    return 1;
  }
  return 0;
}
