#pragma once
// Small MusicXML scores with a segno, fines, a dal segno or a da capo, each
// with the notes a player plays from it ("C4@0 D4@4 ...", quarter beats),
// written by hand: read by the import's tests, and by the round trips
// through the export and the song file.

#include <string>
#include <vector>

namespace JumpScores {

struct Case {
    const char* name;
    std::string measures; // the part's measures, the first with its clef, key and meter
    const char* played;
};

inline std::string Measure(int number, const std::string& body, bool opening = false)
{
    return "<measure number=\"" + std::to_string(number) + "\">" +
           (opening ? "<attributes><divisions>2</divisions><key><fifths>0</fifths></key><time><beats>4</beats>"
                      "<beat-type>4</beat-type></time><clef><sign>G</sign><line>2</line></clef></attributes>"
                    : "") +
           "\n" + body + "</measure>\n";
}

// "C4" -> a note of that pitch (naturals only) and length in halves of a quarter.
inline std::string Note(const std::string& pitch, int duration, const std::string& type)
{
    return "<note><pitch><step>" + pitch.substr(0, 1) + "</step><octave>" + pitch.substr(1) +
           "</octave></pitch><duration>" + std::to_string(duration) + "</duration><type>" + type + "</type></note>\n";
}
inline std::string Whole(const std::string& pitch) { return Note(pitch, 8, "whole"); }

// A jump or sign as notation programs write it: the words shown and the
// sound that plays them, in a direction.
inline std::string Jump(const std::string& words, const std::string& sound)
{
    return "<direction placement=\"above\"><direction-type><words>" + words + "</words></direction-type><sound " +
           sound + "/></direction>\n";
}
inline const std::string kSegnoSign =
    "<direction placement=\"above\"><direction-type><segno/></direction-type><sound segno=\"segno\"/></direction>\n";
inline const std::string kCodaSign =
    "<direction placement=\"above\"><direction-type><coda/></direction-type><sound coda=\"coda\"/></direction>\n";

// The play jumps only at bar lines: a fine inside a measure ends the piece
// where its measure ends. A file with a coda has a jump the play cannot
// make: it plays straight through.
inline std::vector<Case> Cases()
{
    const std::string fine = Jump("Fine", "fine=\"yes\"");
    const auto M = [](int number, const std::string& body) { return Measure(number, body, number == 1); };
    return {
        {"D.C. al Fine",
         M(1, Whole("C4")) + M(2, Whole("D4")) + M(3, Whole("E4") + fine) +
             M(4, Whole("F4") + Jump("D.C. al Fine", "dacapo=\"yes\"")),
         "C4@0 D4@4 E4@8 F4@12 C4@16 D4@20 E4@24"},
        {"sounds that stand in their measures alone",
         M(1, Whole("C4")) + M(2, Whole("D4")) + M(3, "<sound fine=\"yes\"/>" + Whole("E4")) +
             M(4, Whole("F4") + "<sound dacapo=\"yes\"/>"),
         "C4@0 D4@4 E4@8 F4@12 C4@16 D4@20 E4@24"},
        {"a da capo without a fine plays all again",
         M(1, Whole("C4")) + M(2, Whole("D4") + Jump("D.C.", "dacapo=\"yes\"")), "C4@0 D4@4 C4@8 D4@12"},
        {"D.S. al Fine",
         M(1, Whole("C4")) + M(2, kSegnoSign + Whole("D4")) + M(3, Whole("E4") + fine) +
             M(4, Whole("F4") + Jump("D.S. al Fine", "dalsegno=\"segno\"")),
         "C4@0 D4@4 E4@8 F4@12 D4@16 E4@20"},
        {"a segno that only a sound gives, at the measure's end",
         M(1, Whole("C4")) + M(2, Whole("D4") + "<sound segno=\"s\"/>") + M(3, Whole("E4") + fine) +
             M(4, Whole("F4") + Jump("D.S. al Fine", "dalsegno=\"s\"")),
         "C4@0 D4@4 E4@8 F4@12 E4@16"},
        {"a segno of the bar line that ends a measure",
         M(1, Whole("C4") + "<barline location=\"right\"><segno/></barline>") + M(2, Whole("D4") + fine) +
             M(3, Whole("E4") + Jump("D.S. al Fine", "dalsegno=\"segno\"")),
         "C4@0 D4@4 E4@8 D4@12"},
        {"a segno of a measure's left bar line",
         M(1, Whole("C4")) + M(2, "<barline location=\"left\"><segno/></barline>" + Whole("D4")) +
             M(3, Whole("E4") + Jump("D.S.", "dalsegno=\"segno\"")) + M(4, Whole("F4")),
         "C4@0 D4@4 E4@8 D4@12 E4@16 F4@20"},
        {"a segno inside a measure stands with its note",
         M(1, Whole("C4")) + M(2, Note("D4", 4, "half") + kSegnoSign + Note("E4", 4, "half")) +
             M(3, Whole("F4") + Jump("D.S.", "dalsegno=\"segno\"")) + M(4, Whole("G4")),
         "C4@0 D4@4 E4@6 F4@8 E4@12 F4@14 G4@18"},
        {"a fine inside a measure ends the piece with its measure",
         M(1, Whole("C4")) + M(2, Note("D4", 4, "half") + fine + Note("E4", 4, "half")) +
             M(3, Whole("F4") + Jump("D.C. al Fine", "dacapo=\"yes\"")),
         "C4@0 D4@4 E4@6 F4@8 C4@12 D4@16 E4@18"},
        {"a fine without a jump ends nothing", M(1, Whole("C4")) + M(2, Whole("D4") + fine) + M(3, Whole("E4")),
         "C4@0 D4@4 E4@8"},
        {"a fine on the final bar line",
         M(1, Whole("C4")) + M(2, Whole("D4") + fine) +
             M(3, Whole("E4") + Jump("D.C. al Fine", "dacapo=\"yes\"") +
                      "<barline location=\"right\"><bar-style>light-heavy</bar-style></barline>"),
         "C4@0 D4@4 E4@8 C4@12 D4@16"},
        {"a da capo at a bar line that starts a repeat",
         M(1, Whole("C4")) + M(2, Whole("D4") + fine) + M(3, Whole("E4") + Jump("D.C.", "dacapo=\"yes\"")) +
             M(4, "<barline location=\"left\"><repeat direction=\"forward\"/></barline>" + Whole("F4") +
                      "<barline location=\"right\"><bar-style>light-heavy</bar-style>"
                      "<repeat direction=\"backward\"/></barline>"),
         "C4@0 D4@4 E4@8 C4@12 D4@16"},
        {"D.S. al Coda plays straight through",
         M(1, Whole("C4")) + M(2, kSegnoSign + Whole("D4")) + M(3, Whole("E4") + Jump("To Coda", "tocoda=\"coda\"")) +
             M(4, Whole("F4") + Jump("D.S. al Coda", "dalsegno=\"segno\"")) + M(5, kCodaSign + Whole("G4")),
         "C4@0 D4@4 E4@8 F4@12 G4@16"},
        {"D.C. al Coda plays straight through",
         M(1, Whole("C4")) + M(2, Whole("D4") + Jump("To Coda", "tocoda=\"coda\"")) +
             M(3, Whole("E4") + Jump("D.C. al Coda", "dacapo=\"yes\"")) + M(4, kCodaSign + Whole("F4")),
         "C4@0 D4@4 E4@8 F4@12"},
    };
}

} // namespace JumpScores
