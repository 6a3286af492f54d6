// Scores of several parts laid out as the golden texts beside this file
// hold them: the beats, the systems, every staff's place and every item's
// beat, time, x, offsets, flags and system, and the texts' places. The
// texts were written once by the import as it stood and read by eye;
// MELVANE_WRITE_GOLDEN writes them again.

#include "core/items/StaffItem.h"
#include "core/items/text/TextItem.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "files/import/MusicXMLImport.h"
#include "tests/support/GoldenLines.h"
#include "tests/support/ManyPartsScore.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace CantavoCore;

namespace {

// Imports MusicXML scores and prints the layout each one ends up with as text, to be compared with
// stored golden texts. Both tests send their scores one by one through ImportAndDump, which reads
// each into a fresh Song and has DumpStaffLayout append a titled section to the test's one stream.
// The comparison comes once, after the last score, so a golden text holds its test's sections back
// to back. Titles, score order and every character printed here are therefore part of the golden
// texts, and changing one means writing them again.
void DumpStaffLayout(Song& song, const std::string& title, std::ostringstream& out)
{
    out << "# " << title << "\n";
    out << "beats";
    // Beats count from 1 and the loop runs one past the song's length, so the last beat's end
    // shows too: 8 beats print 9 positions.
    for (int beat = 1; beat <= song.timing.songLengthBeats + 1; ++beat)
        out << " " << song.GetBeatPosition(beat);
    out << "\nsystems";
    // A system start without an offset of its own prints -1, so vectors of unequal length show in
    // the text instead of being read past their end: 3 starts and 2 offsets end in "/-1".
    for (size_t k = 0; k < song.layout.systemStarts.size(); ++k)
        out << " " << song.layout.systemStarts[k] << "/"
            << (k < song.layout.systemOffsets.size() ? song.layout.systemOffsets[k] : -1);
    out << "\nextent " << song.layout.contentExtent << " chord line " << song.chords.chordLineY << "\n";
    for (size_t s = 0; s < song.staves.size(); ++s) {
        Staff* staff = song.staves[s];
        // The hex base sticks to the stream, so std::dec must come back before the numbers that
        // follow.
        out << "staff " << s << " id " << staff->staffId << " y " << staff->yPosition << " f" << std::hex
            << staff->flags << " c" << staff->connections << std::dec << (staff == song.activeStaff ? " active" : "")
            << " end " << staff->contentEnd << " width " << staff->layoutWidth << "\n";
        // The inner loop starts at the item itself, so a lone item gives one line and a chord of
        // three gives one flush line and two indented ones.
        for (StaffItem* item = staff->firstItem; item; item = item->GetNext())
            for (StaffItem* member = item; member; member = member->GetNextInChord())
                out << (member == item ? "" : "  ") << member->kind << ":" << member->itemCode << " b"
                    << member->beatNumber << " t" << member->GetTime() << " x" << member->layoutX << " w"
                    << member->width << " h" << member->horizontalOffset << " v" << member->Marks().verticalOffset << " f"
                    << std::hex << member->flags << std::dec << " s" << member->systemIndex << " m"
                    << member->measureNumber << "\n";
        for (StaffItem* text = staff->firstTextItem; text; text = text->GetNext())
            if (auto* t = dynamic_cast<TextItem*>(text))
                out << "text b" << t->beatNumber << " x" << t->layoutX << " dx" << t->xOffsetFromBeat << " dy"
                    << t->yOffsetFromBaseline << "\n";
    }
}

std::string GoldenFolder() { return TestSupport::SourceDir() + "/tests/files/import/golden/"; }

void ImportAndDump(const std::vector<uint8_t>& bytes, const std::string& title, std::ostringstream& out)
{
    Song song;
    song.layout.onScreen = 0;
    const SongReadOutcome outcome = ImportMusicXMLFile(song, bytes);
    // A failed assertion leaves only this function: the caller's loop goes on, and the dump lacks
    // this score's section.
    ASSERT_TRUE(outcome.HasSong()) << title;
    DumpStaffLayout(song, title, out);
}

} // namespace

TEST(MusicXMLStaffLayout, GeneratedScoresOfManyPartsLayOutAsTheGoldenTextHoldsThem)
{
    using TestSupport::ManyPartsMusic;
    const struct {
        const char* title;
        ManyPartsMusic music;
    } cases[] = {
        {"quarters", ManyPartsMusic::kQuarters},
        {"triads", ManyPartsMusic::kTriads},
        {"sixteenths", ManyPartsMusic::kSixteenths},
        {"the three by turns", ManyPartsMusic::kMixed},
    };
    std::ostringstream dump;
    for (const auto& c : cases) {
        const std::string xml = TestSupport::ManyPartsScore(12, c.music);
        ImportAndDump(std::vector<uint8_t>(xml.begin(), xml.end()), c.title, dump);
    }
    TestSupport::ExpectGoldenLines(dump.str(), GoldenFolder() + "musicxml-many-parts-layout.txt");
}

TEST(MusicXMLStaffLayout, SuiteScoresOfSeveralPartsLayOutAsTheGoldenTextHoldsThem)
{
    SKIP_WITHOUT_TESTDATA("musicxml-suite/xmlFiles");
    const std::string folder = TestSupport::TestDataFolder("musicxml-suite/xmlFiles");
    std::ostringstream dump;
    // A written list, not a directory listing, keeps the sections in a fixed order.
    for (const char* name : {"41a-MultiParts-Partorder.xml", "41b-MultiParts-MoreThan10.xml", "41c-StaffGroups.xml",
                             "41d-StaffGroups-Nested.xml", "41f-StaffGroups-Overlapping.xml",
                             "72b-TransposingInstruments-Full.xml", "73a-Percussion.xml"}) {
        const std::vector<uint8_t> bytes = TestSupport::ReadFileBytes(folder + "/" + name);
        // This assertion stands in the test body, so an unreadable or empty file ends the test
        // before the golden comparison.
        ASSERT_FALSE(bytes.empty()) << name;
        ImportAndDump(bytes, name, dump);
    }
    TestSupport::ExpectGoldenLines(dump.str(), GoldenFolder() + "musicxml-suite-parts-layout.txt");
}
