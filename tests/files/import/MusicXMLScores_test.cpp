// The MusicXML import of whole scores, on small written documents: every
// staff of a part, every voice, measure rests, forwards, repeats and
// endings, pickups, transposing parts and tempo changes. Each fixture gives
// the notes expected by onset, pitch and length (NoteList.h), written by
// hand from the document.

#include "core/items/StaffItem.h"
#include "core/items/text/TextItem.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "files/import/MusicXMLImport.h"
#include "framework/bridge/BridgeHub.h"
#include "tests/files/import/JumpScores.h"
#include "tests/files/import/MusicXMLProbe.h"
#include "tests/files/import/NoteList.h"
#include "tests/support/RecordingHub.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace CantavoCore;
using namespace MusicXMLProbe;
using NoteList::Canonical;
using NoteList::NoteListOf;
using NoteList::PlayedOf;

namespace {

struct MusicXMLScores : ::testing::Test {
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
    ~MusicXMLScores() override { bridge.SetCurrentActivity(nullptr); }

    SongReadOutcome Import(Song& song, const std::string& text)
    {
        return ImportMusicXMLFile(song, std::vector<uint8_t>(text.begin(), text.end()));
    }
};

// A score of one part (or of the parts given) holding the measures.
std::string Part(const std::string& measures, const std::string& id = "P1")
{
    return "<part id=\"" + id + "\">\n" + measures + "</part>\n";
}

std::string Score(const std::string& parts, const std::string& ids = "P1")
{
    std::string list;
    for (size_t at = 0; at < ids.size();) {
        const size_t comma = ids.find(',', at);
        const std::string id = ids.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        list += "<score-part id=\"" + id + "\"><part-name>" + id + "</part-name></score-part>\n";
        at = comma == std::string::npos ? ids.size() : comma + 1;
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<score-partwise version=\"4.0\">\n<part-list>\n" + list
           + "</part-list>\n" + parts + "</score-partwise>\n";
}

// "C5" -> pitch element; a name with "r" is a rest.
std::string N(const std::string& pitch, int duration, const std::string& type, const std::string& extra = "")
{
    std::string body;
    if (pitch == "r") {
        body = "<rest/>";
    } else {
        body = "<pitch><step>" + pitch.substr(0, 1) + "</step>";
        size_t at = 1;
        int alter = 0;
        for (; at < pitch.size() && (pitch[at] == '#' || pitch[at] == 'b'); ++at)
            alter += pitch[at] == '#' ? 1 : -1;
        if (alter)
            body += "<alter>" + std::to_string(alter) + "</alter>";
        body += "<octave>" + pitch.substr(at) + "</octave></pitch>";
    }
    return "<note>" + body + "<duration>" + std::to_string(duration) + "</duration>" + extra
           + (type.empty() ? "" : "<type>" + type + "</type>") + "</note>\n";
}

std::string M(int number, const std::string& body, const std::string& attributes = "")
{
    return "<measure number=\"" + std::to_string(number) + "\">"
           + (attributes.empty() ? "" : "<attributes>" + attributes + "</attributes>") + "\n" + body + "</measure>\n";
}

const std::string kOpening = "<divisions>2</divisions><key><fifths>0</fifths></key><time><beats>4</beats>"
                             "<beat-type>4</beat-type></time><clef><sign>G</sign><line>2</line></clef>";

std::string Backup(int duration) { return "<backup><duration>" + std::to_string(duration) + "</duration></backup>\n"; }
std::string Forward(int duration) { return "<forward><duration>" + std::to_string(duration) + "</duration></forward>\n"; }

// A metronome mark and the tempo it plays, in quarters a minute.
std::string TempoMark(int bpm)
{
    return "<direction><direction-type><metronome><beat-unit>quarter</beat-unit><per-minute>" + std::to_string(bpm)
           + "</per-minute></metronome></direction-type><sound tempo=\"" + std::to_string(bpm) + "\"/></direction>";
}

// A measure of 4/4 (two divisions a quarter) in quarters going up from C4.
std::string FourQuarters()
{
    return N("C4", 2, "quarter") + N("D4", 2, "quarter") + N("E4", 2, "quarter") + N("F4", 2, "quarter");
}

} // namespace

// ---- repeats and endings ---------------------------------------------------------------------

// The measures as a player reads them: "C |1 D :|2 E F" plays C D C E F.
TEST_F(MusicXMLScores, RepeatsAndEndingsPlayAsAPlayerReadsThem)
{
    auto left = [](const std::string& inside) { return "<barline location=\"left\">" + inside + "</barline>"; };
    auto right = [](const std::string& inside) { return "<barline location=\"right\">" + inside + "</barline>"; };
    auto ending = [](const char* number, const char* type) {
        return std::string("<ending number=\"") + number + "\" type=\"" + type + "\"/>";
    };
    const std::string forward = "<repeat direction=\"forward\"/>";
    const std::string backward = "<bar-style>light-heavy</bar-style><repeat direction=\"backward\"/>";
    auto whole = [](const char* pitch) { return N(pitch, 8, "whole"); };
    struct Case {
        const char* name;
        std::string measures;
        const char* played;
    } cases[] = {
        {"a first and a discontinued second ending",
         M(1, whole("C4"), kOpening) + M(2, left(ending("1", "start")) + whole("D4") + right(ending("1", "stop") + backward))
             + M(3, left(ending("2", "start")) + whole("E4") + right(ending("2", "discontinue"))) + M(4, whole("F4")),
         "C4@0 D4@4 C4@8 E4@12 F4@16"},
        {"a second ending that stops",
         M(1, whole("C4"), kOpening) + M(2, left(ending("1", "start")) + whole("D4") + right(ending("1", "stop") + backward))
             + M(3, left(ending("2", "start")) + whole("E4") + right(ending("2", "stop"))) + M(4, whole("F4")),
         "C4@0 D4@4 C4@8 E4@12 F4@16"},
        {"an ending of two passes and a third",
         M(1, whole("C4"), kOpening)
             + M(2, left(ending("1, 2", "start")) + whole("D4") + right(ending("1, 2", "stop") + backward))
             + M(3, left(ending("3", "start")) + whole("E4") + right(ending("3", "discontinue"))),
         "C4@0 D4@4 C4@8 D4@12 C4@16 E4@20"},
        {"a repeat that gives its passes",
         M(1, whole("C4"), kOpening)
             + M(2, whole("D4") + right("<bar-style>light-heavy</bar-style><repeat direction=\"backward\" times=\"3\"/>"))
             + M(3, whole("E4")),
         "C4@0 D4@4 C4@8 D4@12 C4@16 D4@20 E4@24"},
        {"a first ending of two measures",
         M(1, whole("C4"), kOpening) + M(2, left(ending("1", "start")) + whole("D4"))
             + M(3, whole("E4") + right(ending("1", "stop") + backward))
             + M(4, left(ending("2", "start")) + whole("F4") + right(ending("2", "discontinue"))) + M(5, whole("G4")),
         "C4@0 D4@4 E4@8 C4@12 F4@16 G4@20"},
        {"a first ending without a second",
         M(1, whole("C4"), kOpening) + M(2, left(ending("1", "start")) + whole("D4") + right(ending("1", "stop") + backward))
             + M(3, whole("E4")),
         "C4@0 D4@4 C4@8 E4@12"},
        {"two repeats with endings",
         M(1, whole("C4"), kOpening) + M(2, left(ending("1", "start")) + whole("D4") + right(ending("1", "stop") + backward))
             + M(3, left(ending("2", "start")) + whole("E4") + right(ending("2", "discontinue")))
             + M(4, left(forward) + whole("F4"))
             + M(5, left(ending("1", "start")) + whole("G4") + right(ending("1", "stop") + backward))
             + M(6, left(ending("2", "start")) + whole("A4") + right(ending("2", "discontinue"))),
         "C4@0 D4@4 C4@8 E4@12 F4@16 G4@20 F4@24 A4@28"},
        {"a forward repeat at a measure's left",
         M(1, whole("C4"), kOpening) + M(2, left(forward) + whole("D4")) + M(3, whole("E4") + right(backward))
             + M(4, whole("F4")),
         "C4@0 D4@4 E4@8 D4@12 E4@16 F4@20"},
        {"a forward repeat at the first measure's left",
         M(1, left(forward) + whole("C4"), kOpening) + M(2, whole("D4") + right(backward)) + M(3, whole("E4")),
         "C4@0 D4@4 C4@8 D4@12 E4@16"},
        // The last measure lasts what the pickup leaves of a measure: the
        // repeat goes back to the pickup with no pause between.
        {"a pickup that the repeated last measure completes",
         "<measure number=\"0\" implicit=\"yes\"><attributes>" + kOpening + "</attributes>" + N("G4", 1, "eighth")
             + "</measure>" + M(1, whole("C5")) + M(2, N("D5", 6, "half", "<dot/>") + N("E5", 1, "eighth") + right(backward)),
         "G4@0 C5@1/2 D5@9/2 E5@15/2 G4@8 C5@17/2 D5@25/2 E5@31/2"},
        // A measure that ends inside its beat, then a pickup measure: the
        // pickup follows at once, and so does the measure after it.
        {"a measure that ends inside its beat before a pickup",
         M(1, whole("C4"), kOpening) + M(2, N("D4", 6, "half", "<dot/>") + N("E4", 1, "eighth"))
             + M(3, N("F4", 1, "eighth")) + M(4, whole("G4")),
         "C4@0 D4@4 E4@7 F4@15/2 G4@8"},
        // The second ending repeats too: each pass takes its own ending.
        {"three endings, the second repeating too",
         M(1, whole("C4"), kOpening) + M(2, left(ending("1", "start")) + whole("D4") + right(ending("1", "stop") + backward))
             + M(3, left(ending("2", "start")) + whole("E4") + right(ending("2", "stop") + backward))
             + M(4, left(ending("3", "start")) + whole("F4") + right(ending("3", "discontinue"))),
         "C4@0 D4@4 C4@8 E4@12 C4@16 F4@20"},
        {"a forward repeat right after a backward one",
         M(1, whole("C4"), kOpening) + M(2, whole("D4") + right(backward)) + M(3, left(forward) + whole("E4"))
             + M(4, whole("F4") + right(backward)) + M(5, whole("G4")),
         "C4@0 D4@4 C4@8 D4@12 E4@16 F4@20 E4@24 F4@28 G4@32"},
        // A backward repeat that closes the last ending repeats no more.
        {"a second ending closed by a backward repeat",
         M(1, whole("C4"), kOpening) + M(2, left(ending("1", "start")) + whole("D4") + right(ending("1", "stop") + backward))
             + M(3, left(ending("2", "start")) + whole("E4") + right(ending("2", "stop") + backward)) + M(4, whole("F4")),
         "C4@0 D4@4 C4@8 E4@12 F4@16"},
        // A pickup tied into the repeated section: the repeat reaches the
        // tied note without the pickup, and strikes it (Verovio too).
        {"a pickup tied into the repeated section",
         "<measure number=\"0\" implicit=\"yes\"><attributes>" + kOpening + "</attributes>"
             + N("G4", 2, "quarter", "<tie type=\"start\"/>") + "</measure>"
             + M(1, left(forward) + N("G4", 2, "quarter", "<tie type=\"stop\"/>") + N("A4", 2, "quarter")
                        + N("B4", 4, "half"))
             + M(2, whole("C5") + right(backward)) + M(3, whole("D5")),
         "G4@0 A4@2 B4@3 C5@5 G4@9 A4@10 B4@11 C5@13 D5@17"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Song song;
        ASSERT_TRUE(Import(song, Score(Part(c.measures))).HasSong());
        EXPECT_EQ(PlayedOf(song, bridge), Canonical(c.played));
    }
}

// The endings' marks show the file's numbers, closed at a stop and open
// at a discontinue, and reach to the bar line where they stop.
TEST_F(MusicXMLScores, EndingMarksShowTheirNumbersAndHowTheyEnd)
{
    const std::string measures =
        M(1, N("C4", 8, "whole"), kOpening)
        + M(2, "<barline location=\"left\"><ending number=\"1, 2\" type=\"start\"/></barline>" + N("D4", 8, "whole")
                   + "<barline location=\"right\"><ending number=\"1, 2\" type=\"stop\"/>"
                     "<repeat direction=\"backward\"/></barline>")
        + M(3, "<barline location=\"left\"><ending number=\"3\" type=\"start\">3. Fine</ending></barline>"
                   + N("E4", 8, "whole") + "<barline location=\"right\"><ending number=\"3\" type=\"discontinue\"/></barline>");
    Song song;
    ASSERT_TRUE(Import(song, Score(Part(measures))).HasSong());
    std::vector<std::string> marks;
    for (StaffItem* item : ItemsOfKind(*song.staves.at(0), kStaffItemPerformanceDirection)) {
        if (item->flags & kItemHidden)
            continue;
        std::wstring text;
        item->GetDirectionText(&text);
        marks.push_back(std::to_string(item->itemCode) + " " + Narrow(text));
        EXPECT_GT(item->GetDrawWidth(), 0);
    }
    EXPECT_EQ(marks, (std::vector<std::string>{"157 1, 2.", "156 3. Fine"}));
    // Each mark is drawn from its measure's start to the bar line of its stop.
    std::vector<StaffItem*> bars;
    for (StaffItem* bar : ItemsOfKind(*song.staves.at(0), kStaffItemBar))
        if (!(bar->flags & kItemSystemHeader))
            bars.push_back(bar);
    std::vector<StaffItem*> shown;
    for (StaffItem* item : ItemsOfKind(*song.staves.at(0), kStaffItemPerformanceDirection))
        if (!(item->flags & kItemHidden))
            shown.push_back(item);
    ASSERT_EQ(bars.size(), 3u);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0]->Marks().frameRect.size.width, bars[1]->layoutX - shown[0]->layoutX);
    EXPECT_EQ(shown[1]->Marks().frameRect.size.width, bars[2]->layoutX - shown[1]->layoutX);
    EXPECT_LT(shown[0]->Marks().verticalOffset, 0) << "above the staff";
    // The repeat is played twice more: the ending names two passes.
    EXPECT_EQ(bars[1]->itemCode, 166);
    EXPECT_EQ(bars[1]->GetEndingNumber(), 2);
}

// ---- segno, da capo, dal segno and fine ------------------------------------------------------------

// The measures as a player reads them: "C | D | E Fine | F D.C. al Fine"
// plays C D E F C D E.
TEST_F(MusicXMLScores, JumpsPlayAsAPlayerReadsThem)
{
    for (const JumpScores::Case& c : JumpScores::Cases()) {
        SCOPED_TRACE(c.name);
        Song song;
        ASSERT_TRUE(Import(song, Score(Part(c.measures))).HasSong());
        EXPECT_EQ(PlayedOf(song, bridge), Canonical(c.played));
    }
}

// What the editor makes: the bar line panel's flags on the bar line that
// ends the measure, on every staff of the part, and the segno tool's sign
// before its note; the words stay texts.
TEST_F(MusicXMLScores, JumpsAreTheBarLineFlagsAndTheSegnoSignOfTheEditor)
{
    const std::string staves = "<staves>2</staves><clef number=\"2\"><sign>F</sign><line>4</line></clef>";
    auto both = [](const char* upper, const char* lower) {
        return N(upper, 8, "whole", "<staff>1</staff>") + Backup(8) + N(lower, 8, "whole", "<staff>2</staff>");
    };
    const std::string measures =
        M(1, both("C4", "C3"), kOpening + staves) + M(2, JumpScores::kSegnoSign + both("D4", "D3"))
        + M(3, both("E4", "E3") + JumpScores::Jump("Fine", "fine=\"yes\""))
        + M(4, both("F4", "F3") + JumpScores::Jump("D.S. al Fine", "dalsegno=\"segno\"")
                   + JumpScores::Jump("D.C.", "dacapo=\"yes\""));
    Song song;
    ASSERT_TRUE(Import(song, Score(Part(measures))).HasSong());
    ASSERT_EQ(song.staves.size(), 2u);
    for (Staff* staff : song.staves) {
        std::vector<uint32_t> jumps;
        for (StaffItem* bar : ItemsOfKind(*staff, kStaffItemBar))
            jumps.push_back(bar->flags & (kItemDaCapo | kBarDalSegno | kBarFine));
        EXPECT_EQ(jumps, (std::vector<uint32_t>{0, 0, kBarFine, kItemDaCapo | kBarDalSegno}));
    }
    // The sign stands on the direction's staff, between the bar line and D.
    const std::vector<StaffItem*> signs = ItemsOfKind(*song.staves[0], kStaffItemPerformanceDirection);
    ASSERT_EQ(signs.size(), 1u);
    EXPECT_EQ(signs[0]->itemCode, 154);
    EXPECT_LT(signs[0]->Marks().verticalOffset, 0) << "above the staff";
    ASSERT_TRUE(signs[0]->GetPrevious() && signs[0]->GetNext());
    EXPECT_EQ(signs[0]->GetPrevious()->kind, kStaffItemBar);
    EXPECT_EQ(signs[0]->GetNext()->GetPitch(), 188);
    EXPECT_TRUE(ItemsOfKind(*song.staves[1], kStaffItemPerformanceDirection).empty());
    // The words after a measure's last note stand with that note, over the
    // bar line they speak of, not at the next measure.
    std::vector<std::string> texts;
    for (StaffItem* item = song.staves[0]->firstTextItem; item; item = item->GetNext()) {
        auto* text = static_cast<TextItem*>(item);
        if (text->text == L"P1")
            continue; // the part's name
        std::string over;
        for (StaffItem* note : ItemsOfKind(*song.staves[0], kStaffItemNote))
            if (text->line < 1 && note->beatNumber == text->beatNumber)
                over = " over " + WordOf(note);
        texts.push_back(Narrow(text->text) + over);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"Fine over 196/1", "D.S. al Fine over 203/1", "D.C. over 203/1"}));
}

// ---- pickups -------------------------------------------------------------------------------------

// A repeat back to the start passes over a hidden rest that leads the
// active staff only up to the first note of any staff: the lower part's
// note under that rest sounds again.
TEST_F(MusicXMLScores, ARepeatToTheStartKeepsTheNotesUnderALeadingRest)
{
    const std::string backward =
        "<barline location=\"right\"><bar-style>light-heavy</bar-style><repeat direction=\"backward\"/></barline>";
    const std::string upper = M(1, Forward(6) + N("G4", 2, "quarter"), kOpening) + M(2, N("A4", 8, "whole") + backward);
    const std::string lower = M(1, N("C3", 8, "whole"), kOpening) + M(2, N("D3", 8, "whole") + backward);
    Song song;
    ASSERT_TRUE(Import(song, Score(Part(upper, "P1") + Part(lower, "P2"), "P1,P2")).HasSong());
    ASSERT_EQ(song.staves.size(), 2u);
    EXPECT_EQ(PlayedOf(song, bridge), Canonical("C3@0 G4@3 A4@4 D3@4 C3@8 G4@11 A4@12 D3@12"));
}

TEST_F(MusicXMLScores, APickupLastsWhatItsNotesLastInEveryMeter)
{
    auto time = [](int beats, int type) {
        return "<divisions>4</divisions><time><beats>" + std::to_string(beats) + "</beats><beat-type>"
               + std::to_string(type) + "</beat-type></time>";
    };
    const std::string pickup = "<measure number=\"0\" implicit=\"yes\">";
    struct Case {
        const char* name;
        std::string measures;
        const char* notes;
    } cases[] = {
        {"an eighth in 4/4",
         pickup + "<attributes>" + time(4, 4) + "</attributes>" + N("G4", 2, "eighth") + "</measure>"
             + M(1, N("C5", 16, "whole")),
         "G4@0:1/2 C5@1/2:4"},
        {"a dotted quarter in 4/4",
         pickup + "<attributes>" + time(4, 4) + "</attributes>" + N("G4", 6, "quarter", "<dot/>") + "</measure>"
             + M(1, N("C5", 16, "whole")),
         "G4@0:3/2 C5@3/2:4"},
        {"a sixteenth and an eighth in 3/4",
         pickup + "<attributes>" + time(3, 4) + "</attributes>" + N("E4", 1, "16th") + N("F4", 2, "eighth")
             + "</measure>" + M(1, N("G4", 12, "half", "<dot/>")),
         "E4@0:1/4 F4@1/4:1/2 G4@3/4:3"},
        {"an eighth in 6/8",
         pickup + "<attributes>" + time(6, 8) + "</attributes>" + N("D4", 2, "eighth") + "</measure>"
             + M(1, N("E4", 6, "quarter", "<dot/>") + N("F4", 6, "quarter", "<dot/>")),
         "D4@0:1/2 E4@1/2:3/2 F4@2:3/2"},
        {"a sixteenth in 6/8",
         pickup + "<attributes>" + time(6, 8) + "</attributes>" + N("D4", 1, "16th") + "</measure>"
             + M(1, N("E4", 12, "half", "<dot/>")),
         "D4@0:1/4 E4@1/4:3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Song song;
        ASSERT_TRUE(Import(song, Score(Part(c.measures))).HasSong());
        EXPECT_EQ(NoteListOf(song, *song.staves.at(0)), Canonical(c.notes));
        // The play keeps the onsets.
        std::string onsets = Canonical(c.notes);
        for (size_t colon; (colon = onsets.find(':')) != std::string::npos;)
            onsets.erase(colon, onsets.find(' ', colon) - colon);
        EXPECT_EQ(PlayedOf(song, bridge), onsets);
    }
}

// ---- the staves of a part ---------------------------------------------------------------------

// A piano part: each staff its own, with its own clef and key, its notes,
// voices, directions and lyrics, the two joined by a brace.
TEST_F(MusicXMLScores, EachStaffOfAPartBecomesAStaffJoinedByABrace)
{
    const std::string opening = "<divisions>2</divisions><key><fifths>-1</fifths></key><time><beats>3</beats>"
                                "<beat-type>4</beat-type></time><staves>2</staves>"
                                "<clef number=\"1\"><sign>G</sign><line>2</line></clef>"
                                "<clef number=\"2\"><sign>F</sign><line>4</line></clef>";
    const std::string staff1 = "<voice>1</voice><staff>1</staff>";
    const std::string staff2 = "<voice>5</voice><staff>2</staff>";
    const std::string measures =
        M(1,
          "<direction><direction-type><words>legato</words></direction-type><staff>2</staff></direction>"
          "<direction><direction-type><dynamics><p/></dynamics></direction-type><staff>2</staff></direction>"
              + N("F5", 4, "half", staff1 + "<lyric><text>la</text></lyric>") + N("G5", 2, "quarter", staff1)
              + Backup(6) + N("F3", 6, "half", staff2 + "<dot/>") + N("A3", 6, "half", "<chord/>" + staff2 + "<dot/>"),
          opening)
        + M(2, N("A5", 6, "half", staff1 + "<dot/>") + Backup(6) + N("C3", 2, "quarter", staff2)
                   + N("D3", 2, "quarter", staff2) + N("E3", 2, "quarter", staff2),
            "<key number=\"2\"><fifths>0</fifths></key>");
    Song song;
    const SongReadOutcome outcome = Import(song, Score(Part(measures)));
    ASSERT_EQ(outcome.result, SongReadResult::kRead) << Narrow(outcome.message);
    ASSERT_EQ(song.staves.size(), 2u);
    Staff& upper = *song.staves[0];
    Staff& lower = *song.staves[1];
    EXPECT_LT(upper.yPosition, lower.yPosition);
    EXPECT_EQ(upper.connections & 0x1E, 1u << 3) << "a brace starts at the upper staff";
    EXPECT_EQ(lower.connections & 0x1E, 1u << 4) << "and ends at the lower";

    EXPECT_EQ(NoteListOf(song, upper), Canonical("F5@0:2 G5@2:1 A5@3:3"));
    EXPECT_EQ(NoteListOf(song, lower), Canonical("F3@0:3 A3@0:3 C3@3:1 D3@4:1 E3@5:1"));

    auto clefOf = [](Staff& staff) {
        ClefDefinition clef;
        ItemsOfKind(staff, kStaffItemClef).at(0)->GetClef(&clef);
        return clef.number;
    };
    EXPECT_EQ(clefOf(upper), 1);
    EXPECT_EQ(clefOf(lower), 2);
    auto keysOf = [](Staff& staff) {
        std::vector<int> keys;
        for (StaffItem* item : ItemsOfKind(staff, kStaffItemKeySignature))
            if (!(item->flags & kItemSystemHeader)) {
                KeyDefinition key;
                item->GetKey(&key);
                keys.push_back(key.keySignature);
            }
        return keys;
    };
    // One flat on both staves; the second measure's change is the lower staff's only.
    EXPECT_EQ(keysOf(upper), (std::vector<int>{9}));
    EXPECT_EQ(keysOf(lower), (std::vector<int>{9, 0}));
    EXPECT_TRUE(ItemsOfKind(upper, kStaffItemPerformanceDirection).empty());
    ASSERT_EQ(ItemsOfKind(lower, kStaffItemPerformanceDirection).size(), 1u);
    EXPECT_EQ(ItemsOfKind(lower, kStaffItemPerformanceDirection)[0]->itemCode, 248);
    std::vector<std::string> upperTexts;
    std::vector<std::string> lowerTexts;
    for (StaffItem* item = upper.firstTextItem; item; item = item->GetNext())
        upperTexts.push_back(Narrow(static_cast<TextItem*>(item)->text));
    for (StaffItem* item = lower.firstTextItem; item; item = item->GetNext())
        lowerTexts.push_back(Narrow(static_cast<TextItem*>(item)->text));
    EXPECT_EQ(upperTexts, (std::vector<std::string>{"P1", "la"}));
    EXPECT_EQ(lowerTexts, (std::vector<std::string>{"legato"}));
}

// A part of two staves between two parts of one: the staves keep the
// parts' order top to bottom, and a group the parts close ends below both.
TEST_F(MusicXMLScores, APartsSecondStaffStandsRightBelowItsFirst)
{
    const std::string grand = "<staves>2</staves>";
    const std::string parts =
        Part(M(1, N("C5", 8, "whole"), "<divisions>2</divisions>"), "P1")
        + Part(M(1, N("E4", 8, "whole", "<staff>1</staff>") + Backup(8) + N("C3", 8, "whole", "<staff>2</staff>"),
                 "<divisions>2</divisions>" + grand),
               "P2")
        + Part(M(1, N("G2", 8, "whole"), "<divisions>2</divisions>"), "P3");
    std::string text = Score(parts, "P1,P2,P3");
    text.insert(text.find("<score-part id=\"P2\""),
                "<part-group type=\"start\" number=\"1\"><group-symbol>bracket</group-symbol></part-group>");
    text.insert(text.find("<score-part id=\"P3\""), "<part-group type=\"stop\" number=\"1\"/>");
    Song song;
    ASSERT_TRUE(Import(song, text).HasSong());
    ASSERT_EQ(song.staves.size(), 4u);
    std::vector<std::string> tops;
    for (Staff* staff : song.staves)
        tops.push_back(Join(NotesOf(*staff)));
    EXPECT_EQ(tops, (std::vector<std::string>{"234/1", "196/1", "126/1", "103/1"}));
    for (size_t i = 1; i < song.staves.size(); ++i)
        EXPECT_LT(song.staves[i - 1]->yPosition, song.staves[i]->yPosition) << i;
    EXPECT_TRUE(song.staves[1]->connections & (1u << 1)) << "the bracket starts at the part's first staff";
    EXPECT_FALSE(song.staves[1]->connections & (1u << 2));
    EXPECT_TRUE(song.staves[2]->connections & (1u << 2)) << "and ends at its last";
}

// ---- rests -------------------------------------------------------------------------------------

TEST_F(MusicXMLScores, AMeasureRestLastsItsMeasureInAnyMeterAndAMultiMeasureRestItsMeasures)
{
    auto time = [](int beats, int type) {
        return "<divisions>2</divisions><time><beats>" + std::to_string(beats) + "</beats><beat-type>"
               + std::to_string(type) + "</beat-type></time>";
    };
    const std::string multiple = "<measure-style><multiple-rest>3</multiple-rest></measure-style>";
    struct Case {
        const char* name;
        std::string measures;
        const char* notes;
    } cases[] = {
        {"a typed whole rest of the measure in 3/4",
         M(1, "<note><rest measure=\"yes\"/><duration>6</duration><type>whole</type></note>", time(3, 4))
             + M(2, N("C5", 6, "half", "<dot/>")),
         "C5@3:3"},
        {"a rest of the measure's length without a type in 3/4",
         M(1, "<note><rest/><duration>6</duration></note>", time(3, 4)) + M(2, N("C5", 6, "half", "<dot/>")),
         "C5@3:3"},
        {"a measure rest in 6/8", M(1, "<note><rest measure=\"yes\"/><duration>6</duration></note>", time(6, 8))
                                      + M(2, N("C5", 6, "half", "<dot/>")),
         "C5@3:3"},
        {"a measure rest in 2/2", M(1, "<note><rest measure=\"yes\"/><duration>8</duration></note>", time(2, 2))
                                      + M(2, N("C5", 8, "whole")),
         "C5@4:4"},
        {"a multi-measure rest of three measures in 4/4",
         M(1, "<note><rest/><duration>8</duration></note>", time(4, 4) + multiple)
             + M(2, "<note><rest/><duration>8</duration></note>") + M(3, "<note><rest/><duration>8</duration></note>")
             + M(4, N("C5", 8, "whole")),
         "C5@12:4"},
        {"a multi-measure rest of three measures in 3/8",
         M(1, "<note><rest measure=\"yes\"/><duration>3</duration></note>", time(3, 8) + multiple)
             + M(2, "<note><rest measure=\"yes\"/><duration>3</duration></note>")
             + M(3, "<note><rest measure=\"yes\"/><duration>3</duration></note>") + M(4, N("C5", 3, "quarter", "<dot/>")),
         "C5@9/2:3/2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Song song;
        ASSERT_TRUE(Import(song, Score(Part(c.measures))).HasSong());
        EXPECT_EQ(NoteListOf(song, *song.staves.at(0)), Canonical(c.notes));
        const std::vector<std::string> words = NotesOf(*song.staves.at(0));
        EXPECT_EQ(words.front(), "R/M") << "each measure's rest is the measure's";
    }
}

// ---- voices --------------------------------------------------------------------------------------

TEST_F(MusicXMLScores, EveryVoiceKeepsItsNotesAtTheirOnsets)
{
    const std::string v2 = "<voice>2</voice>";
    const std::string v3 = "<voice>3</voice>";
    struct Case {
        const char* name;
        std::string measures;
        const char* notes;
    } cases[] = {
        {"a second voice under a half note",
         M(1, N("C5", 4, "half") + N("D5", 4, "half") + Backup(8) + N("E4", 8, "whole", v2), kOpening),
         "C5@0:2 D5@2:2 E4@0:4"},
        {"a second voice that starts inside a note",
         M(1, N("C5", 8, "whole") + Backup(4) + N("E4", 4, "half", v2), kOpening), "C5@0:4 E4@2:2"},
        {"a second voice of forwards and notes",
         M(1, N("C5", 2, "quarter") + N("D5", 2, "quarter") + N("E5", 4, "half") + Backup(8) + Forward(2)
                  + N("G4", 2, "quarter", v2) + Forward(2) + N("A4", 2, "quarter", v2),
           kOpening),
         "C5@0:1 D5@1:1 E5@2:2 G4@1:1 A4@3:1"},
        {"three voices and chords",
         M(1, N("C5", 4, "half") + N("E5", 4, "half", "<chord/>") + N("D5", 4, "half") + N("F5", 4, "half", "<chord/>")
                  + Backup(8) + N("G4", 2, "quarter", v2) + N("A4", 2, "quarter", v2) + N("B4", 2, "quarter", v2)
                  + N("C5", 2, "quarter", v2) + Backup(8) + N("C4", 8, "whole", v3),
           kOpening),
         "C5@0:2 E5@0:2 D5@2:2 F5@2:2 G4@0:1 A4@1:1 B4@2:1 C5@3:1 C4@0:4"},
        {"a second voice tied across the bar line",
         M(1, N("C5", 8, "whole") + Backup(8) + N("E4", 4, "half", v2) + N("G4", 4, "half", v2 + "<tie type=\"start\"/>"),
           kOpening)
             + M(2, N("D5", 8, "whole") + Backup(8) + N("G4", 4, "half", v2 + "<tie type=\"stop\"/>")
                        + N("F4", 4, "half", v2)),
         "C5@0:4 E4@0:2 G4@2:4 D5@4:4 F4@6:2"},
        {"a second voice in the first and third measures only",
         M(1, N("C5", 8, "whole") + Backup(8) + N("E4", 8, "whole", v2), kOpening) + M(2, N("D5", 8, "whole"))
             + M(3, N("E5", 8, "whole") + Backup(4) + N("G4", 4, "half", v2)),
         "C5@0:4 E4@0:4 D5@4:4 E5@8:4 G4@10:2"},
        {"a second voice written before the first",
         M(1, N("E4", 8, "whole", v2) + Backup(8) + N("C5", 4, "half") + N("D5", 4, "half"), kOpening),
         "E4@0:4 C5@0:2 D5@2:2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Song song;
        const SongReadOutcome outcome = Import(song, Score(Part(c.measures)));
        ASSERT_EQ(outcome.result, SongReadResult::kRead) << Narrow(outcome.message);
        EXPECT_EQ(NoteListOf(song, *song.staves.at(0)), Canonical(c.notes));
    }
}

// A forward moves its voice on like a rest that is not shown, up to the
// measure's end too.
TEST_F(MusicXMLScores, AForwardMovesTheRestOfTheMeasureOn)
{
    struct Case {
        const char* name;
        std::string measures;
        const char* notes;
    } cases[] = {
        {"inside the measure", M(1, N("C5", 2, "quarter") + Forward(2) + N("E5", 4, "half"), kOpening)
                                   + M(2, N("F5", 8, "whole")),
         "C5@0:1 E5@2:2 F5@4:4"},
        {"at the measure's end", M(1, N("C5", 4, "half") + Forward(4), kOpening) + M(2, N("D5", 8, "whole")),
         "C5@0:2 D5@4:4"},
        {"a whole measure under a late voice",
         M(1, Forward(8) + Backup(2) + N("G4", 2, "quarter", "<voice>2</voice>"), kOpening) + M(2, N("D5", 8, "whole")),
         "G4@0:1 D5@1:4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Song song;
        ASSERT_TRUE(Import(song, Score(Part(c.measures))).HasSong());
        EXPECT_EQ(NoteListOf(song, *song.staves.at(0)), Canonical(c.notes));
    }
}

// ---- transposing parts and tempo ----------------------------------------------------------------

// Notes show as written and sound at pitch: the part's transposition is
// the staff's, in pitch codes (a whole tone 8, a semitone 7, an octave 54).
TEST_F(MusicXMLScores, ATransposingPartShowsAsWrittenAndSoundsAtPitch)
{
    auto transpose = [](int diatonic, int chromatic, int octaves) {
        return "<transpose><diatonic>" + std::to_string(diatonic) + "</diatonic><chromatic>" + std::to_string(chromatic)
               + "</chromatic>" + (octaves ? "<octave-change>" + std::to_string(octaves) + "</octave-change>" : "")
               + "</transpose>";
    };
    struct Case {
        const char* name;
        std::string transposition;
        const char* written;
        int writtenCode;
        int codes;
        const char* sounding;
    } cases[] = {
        {"B-flat clarinet", transpose(-1, -2, 0), "D4", 188, -8, "C4@0:4"},
        {"A clarinet", transpose(-2, -3, 0), "Eb4", 195, -15, "C4@0:4"},
        {"horn in F", transpose(-4, -7, 0), "G4", 211, -31, "C4@0:4"},
        {"E-flat baritone saxophone", transpose(-5, -9, -1), "A4", 219, -93, "C3@0:4"},
        {"guitar, an octave down", transpose(0, 0, -1), "E4", 196, -54, "E3@0:4"},
        {"piccolo, an octave up", transpose(0, 0, 1), "C5", 234, 54, "C6@0:4"},
        {"chromatic steps only", "<transpose><chromatic>-2</chromatic></transpose>", "D4", 188, -8, "C4@0:4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Song song;
        ASSERT_TRUE(Import(song, Score(Part(M(1, N(c.written, 8, "whole"), kOpening + c.transposition)))).HasSong());
        Staff& staff = *song.staves.at(0);
        EXPECT_EQ(staff.transposition, c.codes);
        EXPECT_EQ(Join(NotesOf(staff)), std::to_string(c.writtenCode) + "/1") << "shown as written";
        EXPECT_EQ(NoteListOf(song, staff), Canonical(c.sounding));
        std::string onset = Canonical(c.sounding);
        EXPECT_EQ(PlayedOf(song, bridge), onset.substr(0, onset.find(':')));
    }
}

TEST_F(MusicXMLScores, ATranspositionNamesItsStaffAndTheFirstOneHolds)
{
    const std::string measures =
        M(1, N("D4", 8, "whole", "<staff>1</staff>") + Backup(8) + N("D3", 8, "whole", "<staff>2</staff>"),
          kOpening + "<staves>2</staves><transpose number=\"1\"><diatonic>-1</diatonic><chromatic>-2</chromatic></transpose>")
        + M(2, N("D4", 8, "whole", "<staff>1</staff>") + Backup(8) + N("D3", 8, "whole", "<staff>2</staff>"),
            "<transpose number=\"1\"><diatonic>-2</diatonic><chromatic>-3</chromatic></transpose>");
    Song song;
    ASSERT_TRUE(Import(song, Score(Part(measures))).HasSong());
    ASSERT_EQ(song.staves.size(), 2u);
    EXPECT_EQ(song.staves[0]->transposition, -8) << "a staff has one transposition: the first";
    EXPECT_EQ(song.staves[1]->transposition, 0);
}

// The first tempo is the song's; a later one is a tempo mark where it stands.
TEST_F(MusicXMLScores, ATempoChangeIsATempoMarkAtItsPlace)
{
    const std::string quarters = FourQuarters();
    std::string parts = Part(M(1, TempoMark(60) + quarters, kOpening) + M(2, TempoMark(120) + quarters), "P1")
                        + Part(M(1, TempoMark(60) + N("C3", 8, "whole"), kOpening) + M(2, TempoMark(120) + N("C3", 8, "whole")),
                               "P2");
    Song song;
    ASSERT_TRUE(Import(song, Score(parts, "P1,P2")).HasSong());
    EXPECT_EQ(song.GetTempoBPM(), 60);
    std::vector<StaffItem*> marks;
    for (Staff* staff : song.staves)
        for (StaffItem* item : ItemsOfKind(*staff, kStaffItemPerformanceDirection))
            if (item->itemCode == 207)
                marks.push_back(item);
    ASSERT_EQ(marks.size(), 1u) << "the parts' one change makes one mark";
    EXPECT_EQ(marks[0]->GetTempoValue(), 200);
    EXPECT_EQ(marks[0]->beatNumber, 5);
    // At 960 ms a quarter for the song, the second measure goes twice as fast.
    EXPECT_EQ(PlayedOf(song, bridge),
              Canonical("C4@0 C3@0 D4@1 E4@2 F4@3 C4@4 C3@4 D4@9/2 E4@5 F4@11/2"));
}

// A tempo mark acts from the note it stands before, in every view: where
// that note opened a system in page view, the mark took the beat before the
// system, and the last quarter of the measure before played at the new
// tempo.
TEST_F(MusicXMLScores, ATempoMarkActsFromItsNoteInEveryView)
{
    const std::string quarters = FourQuarters();
    // 30 measures at 120, at 60 from measure 6 on.
    std::string measures;
    std::string expected;
    const char* const names[4] = {"C4", "D4", "E4", "F4"};
    for (int m = 1; m <= 30; ++m) {
        measures += M(m, (m == 1 ? TempoMark(120) : m == 6 ? TempoMark(60) : "") + quarters, m == 1 ? kOpening : "");
        // At 960 ms a quarter for the song, a quarter from measure 6 on takes two.
        for (int q = (m - 1) * 4; q < m * 4; ++q)
            expected += std::string(names[q % 4]) + "@" + std::to_string(q < 20 ? q : 20 + 2 * (q - 20)) + " ";
    }
    for (const int32_t view : {kPageView, kPanoramaView}) {
        SCOPED_TRACE(view == kPageView ? "page view" : "panorama");
        Song song;
        ASSERT_TRUE(Import(song, Score(Part(measures))).HasSong());
        Staff& staff = *song.staves[0];
        const std::vector<StaffItem*> bars = ItemsOfKind(staff, kStaffItemBar);
        ASSERT_GE(bars.size(), 5u);
        song.layout.viewMode = view;
        if (view == kPageView)
            bars[4]->flags |= kItemSystemBreak;  // measure 6 opens a system
        song.RelayoutAll();
        std::vector<StaffItem*> marks;
        for (StaffItem* item : ItemsOfKind(staff, kStaffItemPerformanceDirection))
            if (item->itemCode == 207)
                marks.push_back(item);
        ASSERT_EQ(marks.size(), 1u);
        const std::vector<StaffItem*> notes = ItemsOfKind(staff, kStaffItemNote);
        ASSERT_GE(notes.size(), 21u);
        if (view == kPageView) {
            ASSERT_EQ(notes[20]->systemIndex, notes[19]->systemIndex + 1) << "measure 6 opens a system";
        }
        // Measure 6 starts at beat 21.
        EXPECT_EQ(marks[0]->beatNumber, 21);
        EXPECT_EQ(song.beatTable->GetBeatPeriod(20), 500) << "measure 5's last quarter at 120";
        EXPECT_EQ(song.beatTable->GetBeatPeriod(21), 1000) << "measure 6's first quarter at 60";
        EXPECT_EQ(PlayedOf(song, bridge), Canonical(expected));
    }
}

// A dynamic or a wedge carries the beat of its note, the first from its
// place in the file on, as one placed in the staff does; the timing leaves
// such marks' beats as they are, and every imported one said beat 1.
TEST_F(MusicXMLScores, ADirectionCarriesTheBeatOfItsNote)
{
    auto direction = [](const std::string& type) {
        return "<direction><direction-type>" + type + "</direction-type></direction>\n";
    };
    const std::string quarters = N("C5", 2, "quarter") + N("D5", 2, "quarter");
    const std::string measures = M(1, quarters + quarters, kOpening) + M(2, quarters + quarters)
                                 + M(3, quarters + direction("<dynamics><f/></dynamics>") + quarters)
                                 + M(4, direction("<wedge type=\"crescendo\"/>") + quarters + quarters);
    Song song;
    ASSERT_TRUE(Import(song, Score(Part(measures))).HasSong());
    std::vector<int> beats;
    for (StaffItem* item = song.staves[0]->firstItem; item; item = item->GetNext())
        if (item->kind == kStaffItemSymbol || item->kind == kStaffItemPerformanceDirection)
            beats.push_back(item->beatNumber);
    // 4/4: measure 3's third quarter is beat 11, measure 4's first beat 13.
    EXPECT_EQ(beats, (std::vector<int>{11, 13}));
}

// Each staff's bar lines stand at the ends of its measures where a measure
// is held by a second voice only, or where a voice's short note and another
// voice's long one start on one pitch and the short one's voice goes on in
// the other staff of the part (a piano's run from the left hand into the
// right over a held bass note). The bar lines took their time from the
// first voice, which stopped early: the bar line stood inside its measure,
// and the one after it before it, and the page drew the staff's last
// system with the music of the system before.
TEST_F(MusicXMLScores, BarLinesStandAtTheMeasuresEndsWhateverVoiceHoldsThem)
{
    struct Case {
        const char* name;
        std::string parts;
        std::string ids;
        size_t staff;
        std::vector<int64_t> bars;
        std::string played;
    };
    const std::string two = "<divisions>2</divisions><time><beats>4</beats><beat-type>4</beat-type></time>"
                            "<staves>2</staves><clef number=\"1\"><sign>G</sign><line>2</line></clef>"
                            "<clef number=\"2\"><sign>F</sign><line>4</line></clef>";
    const auto on = [](int staff, int voice) {
        return "<voice>" + std::to_string(voice) + "</voice><staff>" + std::to_string(staff) + "</staff>";
    };
    const Case cases[] = {
        {"a measure of the second voice only",
         Part(M(1, N("C5", 8, "whole", "<voice>1</voice>"), kOpening) + M(2, N("D4", 8, "whole", "<voice>2</voice>")) +
              M(3, N("E5", 8, "whole", "<voice>1</voice>"))),
         "P1", 0, {60480, 120960, 181440}, "C5@0 D4@4 E5@8"},
        {"a run into the other staff over a held unison",
         Part(M(1, N("C5", 8, "whole", on(1, 1)) + Backup(8) + N("D3", 2, "quarter", on(2, 5)) +
                       N("E4", 2, "quarter", on(1, 5)) + N("F4", 4, "half", on(1, 5)) + Backup(8) +
                       N("D3", 8, "whole", on(2, 6)),
                   two) +
              M(2, N("C5", 8, "whole", on(1, 1)) + Backup(8) + N("G2", 8, "whole", on(2, 5)))),
         "P1", 1, {60480, 120960}, "C5@0 D3@0 D3@0 E4@1 F4@2 C5@4 G2@4"},
    };
    for (const Case& c : cases) {
        Song song;
        ASSERT_TRUE(Import(song, Score(c.parts, c.ids)).HasSong()) << c.name;
        ASSERT_GT(song.staves.size(), c.staff) << c.name;
        std::vector<int64_t> bars;
        for (StaffItem* item = song.staves[c.staff]->firstItem; item; item = item->GetNext())
            if (item->kind == kStaffItemBar)
                bars.push_back(item->GetTime());
        EXPECT_EQ(bars, c.bars) << c.name;
        EXPECT_EQ(PlayedOf(song, bridge), Canonical(c.played)) << c.name;
    }
}

// A second voice whose notes start between the first voice's stands on
// heads without a glyph; such a head lasts nothing of its own. Counted
// with its note's length as well, the staff's times ran ahead of its beats
// by each such note, the bar lines stood late in time, and a system break
// passed on to a staff below by time fell a measure late in page view.
TEST_F(MusicXMLScores, ASecondVoiceBetweenTheFirstsNotesKeepsTheStaffsTimes)
{
    const std::string voice1 = N("C5", 2, "quarter", "<voice>1</voice>") + N("D5", 2, "quarter", "<voice>1</voice>")
                               + N("E5", 2, "quarter", "<voice>1</voice>") + N("F5", 2, "quarter", "<voice>1</voice>");
    const std::string voice2 = Backup(8) + Forward(1) + N("G4", 1, "eighth", "<voice>2</voice>")
                               + N("A4", 2, "quarter", "<voice>2</voice>") + N("B4", 2, "quarter", "<voice>2</voice>")
                               + N("C5", 1, "eighth", "<voice>2</voice>");
    std::string measures;
    for (int m = 1; m <= 3; ++m)
        measures += M(m, voice1 + voice2, m == 1 ? kOpening : "");
    Song song;
    ASSERT_TRUE(Import(song, Score(Part(measures))).HasSong());
    std::vector<int64_t> bars;
    for (StaffItem* item = song.staves[0]->firstItem; item; item = item->GetNext())
        if (item->kind == kStaffItemBar)
            bars.push_back(item->GetTime());
    // A measure of 4/4 is four quarters of 15,120 ticks.
    EXPECT_EQ(bars, (std::vector<int64_t>{60480, 120960, 181440}));
    // The second voice: an eighth's wait, then G4, A4, B4, C5 (half a beat short of the measure).
    EXPECT_EQ(PlayedOf(song, bridge), Canonical("C5@0 G4@1/2 D5@1 A4@1 E5@2 B4@2 F5@3 C5@3 "
                                                "C5@4 G4@9/2 D5@5 A4@5 E5@6 B4@6 F5@7 C5@7 "
                                                "C5@8 G4@17/2 D5@9 A4@9 E5@10 B4@10 F5@11 C5@11"));
}

// A note of a second voice that starts with a shorter note of the first
// joins its chord, and lasts its own length: its voice goes on from where
// it ends. Taken to end with the shorter note, the voice waited on a hidden
// rest at its next note, which sounded late, and so did the next measure.
TEST_F(MusicXMLScores, AVoiceThatJoinsAShorterChordGoesOnFromItsOwnNote)
{
    const std::string opening = "<divisions>4</divisions><key><fifths>0</fifths></key><time><beats>2</beats>"
                                "<beat-type>4</beat-type></time><clef><sign>G</sign><line>2</line></clef>";
    const std::string one = "<voice>1</voice>";
    const std::string two = "<voice>2</voice>";
    const std::string chord = "<chord/>";
    const std::string measure1 = N("C5", 1, "16th", one) + N("D5", 1, "16th", one) + N("E5", 1, "16th", one)
                                 + N("F5", 1, "16th", one) + Forward(4) + Backup(8) + N("F4", 2, "eighth", two)
                                 + N("Ab4", 2, "eighth", two) + N("G4", 4, "quarter", two)
                                 + N("C5", 4, "quarter", chord + two) + N("E5", 4, "quarter", chord + two);
    const std::string measure2 = N("D5", 8, "half", one);
    Song song;
    ASSERT_TRUE(Import(song, Score(Part(M(1, measure1, opening) + M(2, measure2)))).HasSong());
    EXPECT_EQ(NoteListOf(song, *song.staves[0]),
              Canonical("C5@0:1/4 F4@0:1/2 D5@1/4:1/4 E5@1/2:1/4 Ab4@1/2:1/2 F5@3/4:1/4 "
                        "G4@1:1 C5@1:1 E5@1:1 D5@2:2"));
    EXPECT_EQ(PlayedOf(song, bridge), Canonical("C5@0 F4@0 D5@1/4 E5@1/2 Ab4@1/2 F5@3/4 G4@1 C5@1 E5@1 D5@2"));
    std::vector<int64_t> bars;
    for (StaffItem* item = song.staves[0]->firstItem; item; item = item->GetNext())
        if (item->kind == kStaffItemBar)
            bars.push_back(item->GetTime());
    // A measure of 2/4 is two quarters of 15,120 ticks.
    EXPECT_EQ(bars, (std::vector<int64_t>{30240, 60480}));
}
