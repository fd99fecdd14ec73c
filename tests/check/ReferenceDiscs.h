// Discs of several titles, title sets and audio streams made by the open
// pipeline (mplex -f 8, then dvdauthor from an XML description), made once
// for the whole test program: the verifier must read them as it reads ours.
#pragma once

#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace plovdek::test {

struct ReferenceDisc {
  const char* name;
  // The dvdauthor description without its outer element: <titleset>s whose
  // <vob>s name the program streams below.
  const char* titleSets;
  int vobs;           // of all its title sets
  int mpegAudioVobs;  // VOBs that carry MPEG audio stream 1 beside AC-3 stream 0
};

inline void PrintTo(const ReferenceDisc& d, std::ostream* os) {
  *os << d.name;
}

// The program streams the discs are made of.
//   a.mpg, a2.mpg  ntsc.m2v with ac3-48k-stereo.ac3 (two files: dvdauthor
//                  keeps one VOB for a file named twice)
//   p.mpg          pulldown.m2v with ac3-48k-stereo.ac3
//   m.mpg, m2.mpg  ntsc.m2v with ac3-48k-stereo.ac3 and mp2-48k-stereo.mp2
//                  (mplex numbers the MPEG audio stream 0xC1)
inline const ReferenceDisc kReferenceDiscs[] = {
    {"TwoTitlesInOneSet",
     "<titleset><titles><pgc><vob file=\"a.mpg\"/></pgc><pgc><vob file=\"p.mpg\"/></pgc>"
     "</titles></titleset>",
     2, 0},
    {"TwoAudioStreams",
     "<titleset><titles><audio format=\"ac3\" lang=\"en\"/><audio format=\"mp2\" lang=\"de\"/>"
     "<pgc><vob file=\"m.mpg\"/></pgc></titles></titleset>",
     1, 1},
    {"TwoTitlesOfTwoAudioStreams",
     "<titleset><titles><audio format=\"ac3\" lang=\"en\"/><audio format=\"mp2\" lang=\"de\"/>"
     "<pgc><vob file=\"m.mpg\"/></pgc><pgc><vob file=\"m2.mpg\"/></pgc></titles></titleset>",
     2, 2},
    {"TwoTitleSets",
     "<titleset><titles><pgc><vob file=\"a.mpg\"/></pgc><pgc><vob file=\"a2.mpg\"/></pgc>"
     "</titles></titleset><titleset><titles><pgc><vob file=\"p.mpg\"/></pgc></titles>"
     "</titleset>",
     3, 0},
};

// What these discs break by the tools that made them, and nothing else may
// be an error on them:
//   VOBU_SRI     dvdauthor's search entries point one VOBU short.
//   VOBU_E_PTM, VOB_V_E_PTM
//                dvdauthor gives as the end of the last VOBU's and the VOB's
//                video the end of the audio (193452, where the last AC-3
//                frame ends), where the video ends at 192192: both fields
//                name the end of the video.
//   temporal_reference, field count
//                mplex leaves out the last coded picture of ntsc.m2v, the B
//                picture of its closing GOP (I 1, B 0 in coded order): that
//                GOP holds picture 1 alone, a GOP whose pictures are not
//                numbered from 0 (ISO/IEC 13818-2 6.3.9), and the time stamps
//                skip the picture left out.
inline const std::set<std::string> kReferenceDeviations = {"VOBU_SRI", "VOBU_E_PTM", "VOB_V_E_PTM",
                                                           "temporal_reference", "field count"};

class ReferenceDiscs {
 public:
  // Empty when mplex or dvdauthor is missing or fails.
  static const ReferenceDiscs& Get() {
    static const ReferenceDiscs discs;
    return discs;
  }
  bool made() const { return made_; }
  // The disc's folder (holding VIDEO_TS).
  std::string Folder(const std::string& name) const { return dir_ / name; }

 private:
  ReferenceDiscs() {
    for (const char* tool : {"mplex", "dvdauthor"})
      if (!HaveProgram(tool)) return;
    const std::string ac3 = ShellQuote(DataPath("ac3-48k-stereo.ac3"));
    const std::string mp2 = ShellQuote(DataPath("mp2-48k-stereo.mp2"));
    const std::string ntsc = ShellQuote(DataPath("ntsc.m2v"));
    std::string script = "cd " + ShellQuote(dir_.path()) + " && export VIDEO_FORMAT=NTSC" +
                         " && mplex -f 8 -o a.mpg " + ntsc + " " + ac3 +
                         " && mplex -f 8 -o p.mpg " + ShellQuote(DataPath("pulldown.m2v")) + " " +
                         ac3 + " && mplex -f 8 -o m.mpg " + ntsc + " " + ac3 + " " + mp2 +
                         " && cp a.mpg a2.mpg && cp m.mpg m2.mpg";
    for (const ReferenceDisc& d : kReferenceDiscs) {
      const std::string xml =
          std::string("<dvdauthor dest=\"") + d.name + "\"><vmgm/>" + d.titleSets + "</dvdauthor>";
      WriteAll(dir_ / (std::string(d.name) + ".xml"), std::vector<uint8_t>(xml.begin(), xml.end()));
      script += std::string(" && dvdauthor -x ") + d.name + ".xml";
    }
    made_ = RunCommand("(" + script + ") >/dev/null 2>&1") == 0;
  }
  TempDir dir_;
  bool made_ = false;
};

}  // namespace plovdek::test
