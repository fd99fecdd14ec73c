// CSubtitleReader::ReadVobSub: the .idx and .sub pair through libavformat's
// VobSub demuxer and libavcodec's DVD subtitle decoder.
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "subtitles/FfmpegInput.h"
#include "subtitles/SubtitleError.h"
#include "subtitles/SubtitleReader.h"

namespace plovdek {

namespace {

constexpr int kPaletteSize = 16;
constexpr int kColoursPerPicture = 4;
constexpr uint32_t kNoStop = UINT32_MAX;

// The .idx and the .sub of a pair, named by either.
struct VobSubPair {
  std::string idx;
  std::string sub;
};

VobSubPair PairOf(const std::string& path) {
  std::filesystem::path stem(path);
  stem.replace_extension();
  VobSubPair pair{stem.string() + ".idx", stem.string() + ".sub"};
  for (const std::string* part : {&pair.idx, &pair.sub}) {
    if (!std::filesystem::exists(*part)) {
      throw CSubtitleError(path, 0,
                           "a VobSub is its .idx " + pair.idx + " with its .sub " + pair.sub +
                               ", and " + *part + " is not there");
    }
  }
  return pair;
}

// The "palette:" and "size:" lines of the .idx header, which the decoder
// reads for itself and does not give out.
void ReadIdxHeader(const AVCodecContext& codec, VobSubTrack& track) {
  if (codec.extradata == nullptr) return;
  std::istringstream header(
      std::string(reinterpret_cast<const char*>(codec.extradata), codec.extradata_size));
  std::string line;
  while (std::getline(header, line)) {
    if (line.starts_with("size:")) {
      std::sscanf(line.c_str() + 5, "%dx%d", &track.width, &track.height);
    }
    if (!line.starts_with("palette:")) continue;
    std::istringstream colours(line.substr(8));
    int count = 0;
    std::string colour;
    while (count < kPaletteSize && std::getline(colours >> std::ws, colour, ',')) {
      track.palette[count++] = static_cast<uint32_t>(std::stoul(colour, nullptr, 16));
    }
    track.hasPalette = count == kPaletteSize;
  }
}

void AddPicture(const AVSubtitle& subtitle, const AVPacket& packet, AVRational timeBase,
                VobSubTrack& track) {
  int64_t at = Milliseconds(packet.pts, timeBase);
  for (unsigned i = 0; i < subtitle.num_rects; ++i) {
    const AVSubtitleRect& rect = *subtitle.rects[i];
    if (rect.type != SUBTITLE_BITMAP) continue;
    VobSubPicture picture;
    picture.startMs = at + subtitle.start_display_time;
    bool stops = subtitle.end_display_time != kNoStop &&
                 subtitle.end_display_time > subtitle.start_display_time;
    picture.endMs = stops ? at + subtitle.end_display_time : picture.startMs;
    picture.x = rect.x;
    picture.y = rect.y;
    picture.width = rect.w;
    picture.height = rect.h;
    for (int row = 0; row < rect.h; ++row) {
      const uint8_t* line = rect.data[0] + row * rect.linesize[0];
      picture.indices.insert(picture.indices.end(), line, line + rect.w);
    }
    const uint32_t* colours = reinterpret_cast<const uint32_t*>(rect.data[1]);
    for (int c = 0; c < kColoursPerPicture && c < rect.nb_colors; ++c)
      picture.colours[c] = colours[c];
    picture.unit.assign(packet.data, packet.data + packet.size);
    track.pictures.push_back(std::move(picture));
  }
}

}  // namespace

VobSubTrack CSubtitleReader::ReadVobSub(const std::string& path) {
  VobSubPair pair = PairOf(path);
  FfmpegInput input = OpenFfmpegInput(pair.idx, "vobsub", nullptr, log_);
  VobSubTrack track;
  ReadIdxHeader(*input.codec, track);
  PacketHandle packet(av_packet_alloc());
  int error = 0;
  while ((error = av_read_frame(input.format.get(), packet.get())) >= 0) {
    if (packet->stream_index == input.streamIndex) {
      CDecodedSubtitle subtitle;
      int got = 0;
      int used = avcodec_decode_subtitle2(input.codec.get(), subtitle.get(), &got, packet.get());
      if (used < 0)
        throw CSubtitleError(pair.sub, 0, FfmpegFault("unit cannot be decoded", used, log_));
      if (got) AddPicture(*subtitle, *packet, input.timeBase, track);
    }
    av_packet_unref(packet.get());
  }
  if (error != AVERROR_EOF)
    throw CSubtitleError(pair.sub, 0, FfmpegFault("cannot be read", error, log_));
  return track;
}

}  // namespace plovdek
