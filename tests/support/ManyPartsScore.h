#pragma once
// A MusicXML score of many parts of one measure each: a clef, a key, a
// meter and four quarters (triads: twelve quarter triads in 12/4;
// sixteenths: sixteen sixteenths in 4/4, most of them inside their beat;
// mixed: the three by turns, so that bar lines at one time end at different
// places) per part, treble and bass parts and keys by turns.

#include <string>

namespace TestSupport {

enum class ManyPartsMusic { kQuarters, kTriads, kSixteenths, kMixed };

inline std::string ManyPartsScore(int parts, ManyPartsMusic music = ManyPartsMusic::kQuarters)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<score-partwise version=\"3.1\">\n<part-list>\n";
    for (int p = 1; p <= parts; ++p)
        xml += "<score-part id=\"P" + std::to_string(p) + "\"><part-name>Part " + std::to_string(p)
               + "</part-name></score-part>\n";
    xml += "</part-list>\n";
    for (int p = 1; p <= parts; ++p) {
        const bool bass = p % 2 == 0;
        const ManyPartsMusic own = music == ManyPartsMusic::kMixed ? static_cast<ManyPartsMusic>(p % 3) : music;
        const bool triads = own == ManyPartsMusic::kTriads;
        const bool sixteenths = own == ManyPartsMusic::kSixteenths;
        const int beats = triads ? 12 : 4;
        const int notes = sixteenths ? 16 : beats;
        xml += "<part id=\"P" + std::to_string(p) + "\"><measure number=\"1\"><attributes><divisions>"
               + (sixteenths ? "4" : "1") + "</divisions>" + "<key><fifths>" + std::to_string(p % 5 - 2)
               + "</fifths></key><time><beats>" + std::to_string(beats) + "</beats>"
               + "<beat-type>4</beat-type></time><clef><sign>" + (bass ? "F</sign><line>4" : "G</sign><line>2")
               + "</line></clef></attributes>\n";
        static const char* kSteps[] = {"C", "E", "G", "B"};
        for (int n = 0; n < notes; ++n)
            for (int member = 0; member < (triads ? 3 : 1); ++member)
                xml += std::string("<note>") + (member ? "<chord/>" : "") + "<pitch><step>" + kSteps[(n + member) % 4]
                       + "</step><octave>" + (bass ? "3" : "4") + "</octave></pitch><duration>1</duration><type>"
                       + (sixteenths ? "16th" : "quarter") + "</type></note>\n";
        xml += "</measure></part>\n";
    }
    return xml + "</score-partwise>\n";
}

} // namespace TestSupport
