#include "audio/AudioPacketizer.h"

#include <stdexcept>

namespace plovdek {

void CAudioPacketizer::PacketizeAudio(const std::string&) {
  throw std::logic_error("the audio packetizer is not built yet");
}

}  // namespace plovdek
