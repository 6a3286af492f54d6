// The MusicXML import on small written documents: pitches, durations,
// placement of voices, signs, the values a file may get wrong, the text
// encodings and the refusals.

#include "core/items/StaffItem.h"
#include "core/items/symbols/StaffItemPerformanceDirection.h"
#include "core/items/text/TextItem.h"
#include "core/song/Song.h"
#include "core/song/SongFileFormats.h"
#include "core/song/Staff.h"
#include "files/SongFormatSet.h"
#include "files/export/MusicXMLExport.h"
#include "files/import/MusicXMLImport.h"
#include "files/import/MusicXMLText.h"
#include "tests/files/import/ChordSymbolList.h"
#include "tests/files/import/MusicXMLProbe.h"
#include "tests/files/import/NoteList.h"
#include "framework/bridge/BridgeHub.h"
#include "tests/support/GeneratedFiles.h"
#include "tests/support/LinearGrowth.h"
#include "tests/support/ManyPartsScore.h"
#include "tests/support/PeakMemory.h"
#include "tests/support/RecordingHub.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

using namespace CantavoCore;
using namespace MusicXMLProbe;
using ChordSymbolList::ChordSymbols;

namespace {

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// A one-part score: the part list, then the measures given.
std::string Score(const std::string& measures, const std::string& partList = "")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<score-partwise version=\"3.1\">\n<part-list>\n"
           + (partList.empty() ? std::string("<score-part id=\"P1\"><part-name>Voice</part-name></score-part>\n") : partList)
           + "</part-list>\n<part id=\"P1\">\n" + measures + "</part>\n</score-partwise>\n";
}

std::string Note(const std::string& step, int octave, int duration, const std::string& type, const std::string& extra = "")
{
    return "<note><pitch><step>" + step + "</step><octave>" + std::to_string(octave) + "</octave></pitch><duration>"
           + std::to_string(duration) + "</duration>" + (type.empty() ? "" : "<type>" + type + "</type>") + extra
           + "</note>\n";
}

std::string Measure(const std::string& body, const std::string& attributes = "<divisions>1</divisions>")
{
    return "<measure number=\"1\"><attributes>" + attributes + "</attributes>\n" + body + "</measure>\n";
}

struct Imported {
    Song song;
    SongReadOutcome outcome;
    explicit Imported(const std::vector<uint8_t>& bytes) { outcome = ImportMusicXMLFile(song, bytes); }
    explicit Imported(const std::string& text) : Imported(Bytes(text)) {}
    Staff& First() { return *song.staves.at(0); }
    std::string Notes() { return Join(NotesOf(First())); }
};

std::vector<uint8_t> Utf16(const std::string& ascii, bool littleEndian, bool mark)
{
    std::vector<uint8_t> out;
    auto put = [&](uint16_t unit) {
        out.push_back(static_cast<uint8_t>(littleEndian ? unit & 0xFF : unit >> 8));
        out.push_back(static_cast<uint8_t>(littleEndian ? unit >> 8 : unit & 0xFF));
    };
    if (mark)
        put(0xFEFF);
    // The text is UTF-8 with no characters beyond U+07FF.
    for (size_t i = 0; i < ascii.size(); ++i) {
        const auto c = static_cast<uint8_t>(ascii[i]);
        if (c < 0x80) {
            put(c);
        } else {
            put(static_cast<uint16_t>(((c & 0x1F) << 6) | (static_cast<uint8_t>(ascii[i + 1]) & 0x3F)));
            ++i;
        }
    }
    return out;
}

// The texts with runs of spaces as one: the lyric layout spreads a line's
// words under their notes with spaces.
std::vector<std::wstring> TextsOf(Staff& staff)
{
    std::vector<std::wstring> texts;
    for (StaffItem* item = staff.firstTextItem; item; item = item->GetNext()) {
        std::wstring text;
        for (wchar_t c : static_cast<TextItem*>(item)->text)
            if (c != L' ' || text.empty() || text.back() != L' ')
                text += c;
        texts.push_back(text);
    }
    return texts;
}

} // namespace

// ---- pitches and durations ------------------------------------------------------------------

TEST(MusicXMLImport, PitchCodesCountOctavesFromC)
{
    struct Case {
        const char* pitch;
        int code;
    } cases[] = {
        {"<step>C</step><octave>4</octave>", 180},
        {"<step>A</step><octave>4</octave>", 219},
        {"<step>B</step><alter>-1</alter><octave>3</octave>", 172},
        {"<step>c</step><octave>4</octave>", 180},
        {"<step>F</step><alter>1</alter><octave>4</octave>", 204},
        {"<step>C</step><alter>7</alter><octave>4</octave>", 182},  // alter held to 2
        {"<step>C</step><alter>-0.5</alter><octave>4</octave>", 180},
        // The piano's lowest keys, and notes past the song's range an octave in.
        {"<step>A</step><octave>0</octave>", 3},
        {"<step>B</step><alter>-1</alter><octave>0</octave>", 10},
        {"<step>C</step><octave>0</octave>", 18},   // C1
        {"<step>A</step><octave>7</octave>", 327},  // A6
        {"<step>C</step><octave>8</octave>", 342},  // C7
    };
    for (const Case& c : cases) {
        Imported imported(Score(Measure(std::string("<note><pitch>") + c.pitch
                                        + "</pitch><duration>1</duration><type>quarter</type></note>")));
        ASSERT_TRUE(imported.outcome.HasSong()) << c.pitch;
        EXPECT_EQ(imported.Notes(), std::to_string(c.code) + "/3") << c.pitch;
    }
}

TEST(MusicXMLImport, TypeAndDotsComeFromTheDurationWithoutATypeElement)
{
    struct Case {
        int divisions;
        int duration;
        const char* word;
    } cases[] = {
        {2, 3, "180/3."},   // a dotted quarter
        {4, 7, "180/3.."},  // a double-dotted quarter
        {1, 4, "180/1"},    {1, 2, "180/2"},  {8, 1, "180/6"}, {32, 1, "180/7"},
        {1, 8, "180/0"},    // a breve
        {1, 5, "180/1~ 180/3"},  // no single value: the longest that fits, tied to the rest
        {64, 1, "180/7"},   // below a sixty-fourth
        {4, 6, "180/3."},
    };
    for (const Case& c : cases) {
        Imported imported(Score(
            Measure(Note("C", 4, c.duration, ""), "<divisions>" + std::to_string(c.divisions) + "</divisions>")));
        EXPECT_EQ(imported.Notes(), c.word) << c.divisions << " " << c.duration;
    }
}

TEST(MusicXMLImport, ATypedNoteIsDottedByItsDuration)
{
    Imported imported(Score(Measure(Note("C", 4, 3, "quarter") + Note("C", 4, 7, "half") + Note("C", 4, 5, "half"),
                                    "<divisions>2</divisions>")
                            + "<measure number=\"2\"><attributes><divisions>16</divisions></attributes>"
                            + Note("C", 4, 7, "16th") + Note("C", 4, 6, "16th") + "</measure>"));
    // A sixteenth takes one dot only: 1.75 times its length gives none.
    EXPECT_EQ(imported.Notes(), "180/3. 180/2.. 180/2 180/5 180/5.");
}

TEST(MusicXMLImport, NamesBeyondTheSixtyFourthBecomeSixtyFourthsAndLongABreve)
{
    Imported imported(Score(Measure(Note("C", 4, 1, "128th") + Note("C", 4, 1, "1024th") + Note("C", 4, 8, "long")
                                    + Note("C", 4, 1, "maxima-ish"),
                                    "<divisions>1</divisions>")));
    EXPECT_EQ(imported.Notes(), "180/7 180/7 180/0 180/3");
}

TEST(MusicXMLImport, ARestThatFillsItsMeasureIsTheWholeMeasureRest)
{
    Imported imported(Score(Measure("<note><rest/><duration>5</duration></note>",
                                    "<divisions>1</divisions><time><beats>5</beats><beat-type>4</beat-type></time>")
                            + "<measure number=\"2\"><note><rest measure=\"yes\"/><duration>5</duration></note></measure>"
                              "<measure number=\"3\"><note><rest/><duration>1</duration></note></measure>"));
    EXPECT_EQ(imported.Notes(), "R/M R/M R/3");
}

TEST(MusicXMLImport, EmptyRestAndChordElementsCountAsWritten)
{
    Imported imported(Score(Measure("<note><rest></rest><duration>1</duration><type>quarter</type></note>"
                                    + Note("C", 4, 1, "quarter") + Note("E", 4, 1, "quarter", "<chord></chord>")
                                    + "<note><chord/><pitch><step>G</step><octave>4</octave></pitch><duration>1</duration>"
                                      "<type>quarter</type></note>")));
    EXPECT_EQ(imported.Notes(), "R/3 180/3 +196/3 +211/3");
}

// ---- voices and backup ---------------------------------------------------------------------

// A backup leads the next voice back to where its notes start: a note
// there joins the chord of the notes that start with it; one that starts
// inside a note stands on its own (held by a head without a glyph, "&"),
// its voice brought up to it by a rest that is neither shown nor written.
TEST(MusicXMLImport, ABackupPlacesTheNextVoiceAtItsOnset)
{
    const std::string voice2 = "<voice>2</voice>";
    struct Case {
        const char* name;
        std::string body;
        const char* words;
        const char* notes;
    } cases[] = {
        {"back to the last note's start", Note("C", 5, 4, "whole") + "<backup><duration>4</duration></backup>"
                                              + Note("E", 4, 4, "whole", voice2),
         "234/1 +196/1", "C5@0:4 E4@0:4"},
        {"back into the last note", Note("C", 5, 4, "whole") + "<backup><duration>2</duration></backup>"
                                        + Note("E", 4, 2, "half", voice2),
         "234/1 & +196/2", "C5@0:4 E4@2:2"},
        {"back past the last note", Note("C", 5, 2, "half") + Note("C", 5, 2, "half")
                                        + "<backup><duration>4</duration></backup>" + Note("E", 4, 4, "whole", voice2),
         "234/2 +196/1 234/2", "C5@0:2 E4@0:4 C5@2:2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Imported imported(Score(Measure(c.body)));
        EXPECT_EQ(imported.outcome.result, SongReadResult::kRead) << "nothing is left out";
        EXPECT_EQ(imported.Notes(), c.words);
        EXPECT_EQ(NoteList::NoteListOf(imported.song, imported.First()), NoteList::Canonical(c.notes));
    }
}

// A note of another voice keeps the voice the file gives it, whether it
// joins the previous note's chord or stands on its own.
TEST(MusicXMLImport, ANoteOfAnotherVoiceKeepsItsVoice)
{
    struct Case {
        const char* name;
        int firstDuration;
        const char* firstType;
        int backup;
        int secondDuration;
        const char* secondType;
        int voice;
        const char* notes;
    } cases[] = {
        {"joins the chord, voice 2", 4, "whole", 4, 4, "whole", 2, "234/1 +196/1"},
        {"joins the chord, voice 3", 4, "whole", 4, 4, "whole", 3, "234/1 +196/1"},
        {"on its own, voice 2", 4, "whole", 2, 2, "half", 2, "234/1 & +196/2"},
        {"on its own, voice 4", 4, "whole", 3, 1, "quarter", 4, "234/1 & +196/3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Imported imported(Score(Measure(Note("C", 5, c.firstDuration, c.firstType) + "<backup><duration>"
                                        + std::to_string(c.backup) + "</duration></backup>"
                                        + Note("E", 4, c.secondDuration, c.secondType,
                                               "<voice>" + std::to_string(c.voice) + "</voice>"))));
        ASSERT_EQ(imported.Notes(), c.notes);
        StaffItem* member = nullptr;
        for (StaffItem* item = imported.First().firstItem; item && !member; item = item->GetNext())
            for (StaffItem* m = item; m && !member; m = m->GetNextInChord())
                if (m->kind == kStaffItemNote && m->GetPitch() == 196)
                    member = m;
        ASSERT_NE(member, nullptr);
        EXPECT_EQ(member->GetVoice(), c.voice);
        EXPECT_EQ(imported.First().firstItem->GetVoice(), 1) << "the first voice stays voice 1";
    }
}

// A backup leads every voice back, the first too: its note starts where
// the backup leads, with the note it goes back over.
TEST(MusicXMLImport, AVoiceOneNoteAfterABackupStartsWhereTheBackupLeads)
{
    Imported imported(Score(Measure(Note("C", 5, 2, "half") + "<backup><duration>2</duration></backup>"
                                    + Note("E", 4, 2, "half", "<voice>1</voice>"))));
    EXPECT_EQ(imported.Notes(), "234/2 +196/2");
    EXPECT_EQ(NoteList::NoteListOf(imported.song, imported.First()), NoteList::Canonical("C5@0:2 E4@0:2"));
}

TEST(MusicXMLImport, NotesOfASecondStaffGoToTheirStaffWithItsClef)
{
    Imported imported(Score(Measure(Note("C", 5, 4, "whole", "<staff>1</staff>") + "<backup><duration>4</duration></backup>"
                                        + Note("C", 3, 4, "whole", "<voice>5</voice><staff>2</staff>")
                                        + Note("E", 3, 4, "whole", "<chord/><voice>5</voice><staff>2</staff>"),
                                    "<divisions>1</divisions><staves>2</staves><clef number=\"1\"><sign>G</sign>"
                                    "<line>2</line></clef><clef number=\"2\"><sign>F</sign><line>4</line></clef>")));
    EXPECT_EQ(imported.outcome.result, SongReadResult::kRead);
    ASSERT_EQ(imported.song.staves.size(), 2u);
    EXPECT_EQ(imported.Notes(), "234/1");
    EXPECT_EQ(Join(NotesOf(*imported.song.staves[1])), "126/1 +142/1");
    // Each staff opens with its own clef.
    for (size_t i = 0; i < 2; ++i) {
        ClefDefinition clef;
        ItemsOfKind(*imported.song.staves[i], kStaffItemClef).at(0)->GetClef(&clef);
        EXPECT_EQ(clef.number, i == 0 ? 1 : 2) << i;
    }
}

TEST(MusicXMLImport, AnUnprintedNoteIsSkipped)
{
    Imported imported(Score(Measure(Note("C", 4, 1, "quarter")
                                    + "<note print-object=\"no\"><pitch><step>D</step><octave>4</octave></pitch>"
                                      "<duration>1</duration><type>quarter</type></note>"
                                    + Note("E", 4, 1, "quarter"))));
    EXPECT_EQ(imported.Notes(), "180/3 196/3");
}

// ---- ties, beams, tuplets, grace notes, lyrics ---------------------------------------------------

TEST(MusicXMLImport, TiesJoinEqualPitchesOfOneVoice)
{
    Imported imported(Score(Measure(Note("C", 4, 2, "half", "<tie type=\"start\"/>") + Note("C", 4, 2, "half",
                                                                                             "<tie type=\"stop\"/>"))));
    EXPECT_EQ(imported.Notes(), "180/2~ 180/2");
    StaffItem* second = imported.First().lastItem;
    while (second && second->kind != kStaffItemNote)
        second = second->GetPrevious();
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->IsTiedBackward());
}

// The file's stems point as it says, whatever way the stem tool points
// (down here).
TEST(MusicXMLImport, StemsPointTheWayTheFileGives)
{
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
    bridge.Script("GetStemDirection", int8_t{1});
    Imported imported(Score(Measure(Note("C", 5, 1, "quarter", "<stem>up</stem>") +
                                    Note("C", 4, 1, "quarter", "<stem>down</stem>") +
                                    Note("G", 4, 2, "half", "<stem>up</stem>"))));
    const std::vector<StaffItem*> notes = ItemsOfKind(imported.First(), kStaffItemNote);
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[0]->GetStemDirection(), -1);
    EXPECT_EQ(notes[1]->GetStemDirection(), 1);
    EXPECT_EQ(notes[2]->GetStemDirection(), -1);
}

TEST(MusicXMLImport, NoTieOrSlurReachesTheNextPart)
{
    const std::string list = "<score-part id=\"P1\"><part-name>A</part-name></score-part>"
                             "<score-part id=\"P2\"><part-name>B</part-name></score-part>";
    std::string text = Score(Measure(Note("C", 4, 4, "whole", "<tie type=\"start\"/><notations><slur type=\"start\"/>"
                                                              "</notations>")),
                             list);
    text.insert(text.find("</score-partwise>"), "<part id=\"P2\">" + Measure(Note("C", 4, 4, "whole")) + "</part>\n");
    Imported imported(text);
    ASSERT_EQ(imported.song.staves.size(), 2u);
    StaffItem* note = ItemsOfKind(*imported.song.staves[1], kStaffItemNote).at(0);
    EXPECT_FALSE(note->IsTiedBackward());
    EXPECT_EQ(note->flags & (kItemSlurContinue | kItemSlurEnd), 0u);
}

TEST(MusicXMLImport, BeamsCloseAtTheNoteAfterTheirEnd)
{
    Imported imported(Score(Measure(Note("C", 4, 1, "eighth", "<beam number=\"1\">begin</beam>")
                                        + Note("D", 4, 1, "eighth", "<beam number=\"1\">end</beam>")
                                        + Note("E", 4, 2, "quarter")
                                        + Note("F", 4, 1, "eighth", "<beam number=\"5\">begin</beam>"),
                                    "<divisions>2</divisions>")));
    std::vector<StaffItem*> notes = ItemsOfKind(imported.First(), kStaffItemNote);
    ASSERT_EQ(notes.size(), 4u);
    EXPECT_TRUE(notes[0]->IsBeamed());
    EXPECT_TRUE(notes[1]->flags & kItemBeamEnd);
    EXPECT_FALSE(notes[2]->IsBeamed());
    // Beam levels go from 1 to 4: a fifth is no beam.
    EXPECT_FALSE(notes[3]->IsBeamed());
}

// An eighth and two sixteenths under one beam, the sixteenths' second beam
// beginning on the first of them (as a fugue's subject has it): the group
// holds all three. A second beam's begin ended the group before it, and
// the eighth stood alone without its flag.
TEST(MusicXMLImport, ASecondBeamsBeginKeepsItsNoteInTheGroup)
{
    Imported imported(Score(Measure(Note("A", 4, 2, "eighth", "<beam number=\"1\">begin</beam>")
                                        + Note("D", 5, 1, "16th", "<beam number=\"1\">continue</beam>"
                                                                  "<beam number=\"2\">begin</beam>")
                                        + Note("F", 5, 1, "16th", "<beam number=\"1\">end</beam>"
                                                                  "<beam number=\"2\">end</beam>")
                                        + Note("C", 5, 4, "half"),
                                    "<divisions>4</divisions>")));
    std::vector<StaffItem*> notes = ItemsOfKind(imported.First(), kStaffItemNote);
    ASSERT_EQ(notes.size(), 4u);
    EXPECT_TRUE(notes[0]->IsBeamed());
    EXPECT_FALSE(notes[0]->flags & kItemBeamEnd) << "the eighth's beam goes on";
    EXPECT_TRUE(notes[1]->IsBeamed());
    EXPECT_FALSE(notes[1]->flags & kItemBeamEnd);
    EXPECT_TRUE(notes[2]->flags & kItemBeamEnd);
    EXPECT_FALSE(notes[3]->IsBeamed());
}

TEST(MusicXMLImport, TupletRatiosAreTakenWithinASignedByte)
{
    const std::string tuplet = "<time-modification><actual-notes>3</actual-notes><normal-notes>2</normal-notes>"
                               "</time-modification><notations><tuplet type=\"start\"/></notations>";
    const std::string wild = "<time-modification><actual-notes>256</actual-notes><normal-notes>2</normal-notes>"
                             "</time-modification>";
    Imported imported(Score(Measure(Note("C", 4, 2, "eighth", tuplet) + Note("C", 4, 2, "eighth", wild),
                                    "<divisions>6</divisions>")));
    std::vector<StaffItem*> notes = ItemsOfKind(imported.First(), kStaffItemNote);
    ASSERT_EQ(notes.size(), 2u);
    RhythmWord ratio;
    notes[0]->GetTupletRatio(&ratio);
    EXPECT_EQ(ratio.numerator, 3);
    EXPECT_EQ(ratio.denominator, 2);
    EXPECT_NE(notes[0]->GetTupletObject(), nullptr);
    notes[1]->GetTupletRatio(&ratio);
    EXPECT_EQ(ratio.numerator, 0);
}

// A duplet's eighths in 6/8 are plain eighths three sixteenths long, and a
// dotted quarter of a triplet lasts a quarter: the dots come from the value
// with the tuplet's ratio.
TEST(MusicXMLImport, TupletNotesTakeTheirDotsWithTheRatio)
{
    auto ratio = [](int actual, int normal) {
        return "<time-modification><actual-notes>" + std::to_string(actual) + "</actual-notes><normal-notes>"
               + std::to_string(normal) + "</normal-notes></time-modification>";
    };
    Imported imported(Score(
        Measure(Note("C", 4, 6, "eighth", ratio(2, 3)) + Note("D", 4, 6, "eighth", ratio(2, 3))
                    + Note("E", 4, 12, "quarter", "<dot/>"),
                "<divisions>8</divisions><time><beats>6</beats><beat-type>8</beat-type></time>")
        + "<measure number=\"2\"><attributes><time><beats>2</beats><beat-type>4</beat-type></time></attributes>"
        + Note("F", 4, 8, "quarter", "<dot/>" + ratio(3, 2)) + Note("G", 4, 8, "quarter", "<dot/>" + ratio(3, 2))
        + "</measure>\n"));
    EXPECT_EQ(imported.Notes(), "180/4 188/4 196/3. 203/3. 211/3.");
    EXPECT_EQ(NoteList::NoteListOf(imported.song, imported.First()),
              NoteList::Canonical("C4@0:3/4 D4@3/4:3/4 E4@3/2:3/2 F4@3:1 G4@4:1"));
}

TEST(MusicXMLImport, LyricsTakeLinesInTheirOrder)
{
    Imported imported(Score(Measure(Note("C", 4, 1, "quarter",
                                         "<lyric number=\"3\"><text>one</text></lyric><lyric number=\"1\">"
                                         "<text>two</text></lyric><lyric><text> </text></lyric>"))));
    std::vector<int> lines;
    std::vector<std::wstring> texts;
    for (StaffItem* item = imported.First().firstTextItem; item; item = item->GetNext()) {
        auto* text = static_cast<TextItem*>(item);
        if (text->flags & 1) {
            lines.push_back(text->line);
            texts.push_back(text->text);
        }
    }
    EXPECT_EQ(lines, (std::vector<int>{1, 2}));
    EXPECT_EQ(texts, (std::vector<std::wstring>{L"one", L"two"}));
}

// The lyrics of a chord's members take the lines one after another, and a
// syllable under a note led by a grace note hangs on that note, not on the
// grace note that starts with it.
TEST(MusicXMLImport, ChordLyricsTakeLinesInTurnAndGraceNotesTakeNone)
{
    Imported imported(Score(Measure(Note("E", 5, 1, "quarter", "<lyric number=\"1\"><text>one</text></lyric>")
                                    + "<note><chord/><pitch><step>C</step><octave>5</octave></pitch><duration>1</duration>"
                                      "<type>quarter</type><lyric number=\"2\"><text>two</text></lyric></note>\n"
                                    + "<note><chord/><pitch><step>A</step><octave>4</octave></pitch><duration>1</duration>"
                                      "<type>quarter</type><lyric number=\"3\"><text>three</text></lyric></note>\n"
                                    + "<note><grace/><pitch><step>D</step><octave>5</octave></pitch><type>eighth</type>"
                                      "</note>\n"
                                    + Note("C", 5, 1, "quarter", "<lyric><text>on</text></lyric>"))));
    std::vector<std::pair<int, std::wstring>> lines;
    StaffItem* onNote = nullptr;
    for (StaffItem* item = imported.First().firstTextItem; item; item = item->GetNext()) {
        auto* text = static_cast<TextItem*>(item);
        if (text->line < 1)
            continue;
        lines.emplace_back(text->line, text->text);
        if (text->text == L"on")
            onNote = text->anchorNote;
    }
    EXPECT_EQ(lines, (std::vector<std::pair<int, std::wstring>>{{1, L"one"}, {2, L"two"}, {3, L"three"}, {1, L"on"}}));
    ASSERT_NE(onNote, nullptr);
    EXPECT_FALSE(onNote->IsGrace());
    EXPECT_EQ(onNote->GetPitch(), 234) << "C5";
}

// Syllables sung on one note stay on it: a blank inside a text, and texts
// joined by elisions (the undertie between them unless the elision names
// its own mark). The hyphen follows the last syllabic. An export writes
// them back as the file had them.
TEST(MusicXMLImport, ElidedSyllablesStayOnTheirNoteAndExportAsElisions)
{
    const std::string score =
        Score(Measure(Note("C", 4, 1, "quarter", "<lyric><text>b  c </text></lyric>")
                      + Note("D", 4, 1, "quarter",
                             "<lyric><syllabic>single</syllabic><text>d</text><elision/><syllabic>begin</syllabic>"
                             "<text>e</text></lyric>")
                      + Note("E", 4, 1, "quarter",
                             "<lyric><syllabic>end</syllabic><text>f</text><elision>_</elision><text>g</text>"
                             "<elision/><text>h</text></lyric>")
                      + Note("F", 4, 1, "quarter", "<lyric><text>i-j</text></lyric>"))
              + "<measure number=\"2\">" + Note("G", 4, 4, "whole", "<lyric><text>k</text></lyric>") + "</measure>\n");
    // Pitch code of the note (C4 180, D4 188, E4 196, F4 203, G4 211), line
    // and text; the hyphen inside a syllable does not part it.
    const std::vector<std::tuple<int, int, std::wstring>> expected{{180, 1, L"b\u00A0c"},
                                                                    {188, 1, L"d\u203Fe-"},
                                                                    {196, 1, L"f_g\u203Fh"},
                                                                    {203, 1, L"i\u2011j"},
                                                                    {211, 1, L"k"}};
    auto syllables = [](Staff& staff) {
        std::vector<std::tuple<int, int, std::wstring>> found;
        for (StaffItem* item = staff.firstTextItem; item; item = item->GetNext()) {
            auto* text = static_cast<TextItem*>(item);
            if (text->line >= 1)
                found.emplace_back(text->anchorNote ? text->anchorNote->GetPitch() : 0, text->line, text->text);
        }
        return found;
    };
    Imported imported(score);
    ASSERT_EQ(imported.outcome.result, SongReadResult::kRead);
    EXPECT_EQ(syllables(imported.First()), expected);

    const std::vector<uint8_t> exported = ExportMusicXMLFile(imported.song);
    std::string ascii; // the UTF-16 export's ASCII units
    for (size_t k = 0; k + 1 < exported.size(); k += 2)
        if (exported[k + 1] == 0 && exported[k] != 0)
            ascii += static_cast<char>(exported[k]);
    EXPECT_NE(ascii.find("<text>b c</text>"), std::string::npos);
    EXPECT_NE(ascii.find("<text>i-j</text>"), std::string::npos) << ascii;
    size_t elisions = 0;
    for (size_t at = ascii.find("<elision>"); at != std::string::npos; at = ascii.find("<elision>", at + 1))
        ++elisions;
    EXPECT_EQ(elisions, 2u) << "the file's own mark stays in the text";
    Imported back(exported);
    ASSERT_EQ(back.outcome.result, SongReadResult::kRead);
    EXPECT_EQ(syllables(back.First()), expected) << "exported and imported again";
}

// A measure's words stand in the staff's texts before its syllables,
// measure by measure; texts at one time never share a place, and a part
// read in two pieces stacks the words at its start above the first piece's.
TEST(MusicXMLImport, TextsKeepTheFilesOrderAndNeverShareAPlace)
{
    const std::string words = "<direction><direction-type><words>%</words></direction-type></direction>";
    const auto wordsOf = [&](const std::string& text) {
        std::string direction = words;
        direction.replace(direction.find('%'), 1, text);
        return direction;
    };
    const std::string first = Measure(wordsOf("dolce") + Note("C", 4, 2, "half", "<lyric><text>la</text></lyric>")
                                      + wordsOf("rit.") + Note("D", 4, 2, "half", "<lyric><text>li</text></lyric>"));
    const std::string second = "<measure number=\"2\">" + wordsOf("a tempo")
                               + Note("E", 4, 4, "whole", "<lyric><text>lo</text></lyric>") + "</measure>\n";
    std::string text = Score(first);
    text.insert(text.find("</score-partwise>"), "<part id=\"P1\">\n" + second + "</part>\n");
    Imported imported(text);
    EXPECT_EQ(TextsOf(imported.First()),
              (std::vector<std::wstring>{L"Voice", L"dolce", L"rit.", L"la", L"li", L"a tempo", L"lo"}));
    // Texts at one time stand one above the other; a text at a later time
    // stands as low as the first (they climbed 20 units a text).
    std::map<int32_t, std::set<int32_t>> distancesAt;
    std::map<std::wstring, int32_t> distanceOf;
    int freeTexts = 0;
    for (StaffItem* item = imported.First().firstTextItem; item; item = item->GetNext())
        if (auto* text = static_cast<TextItem*>(item); text->line < 1) {
            EXPECT_TRUE(distancesAt[text->anchorTime].insert(text->yOffsetFromBaseline).second)
                << "two texts at one time and height: " << std::string(text->text.begin(), text->text.end());
            distanceOf[text->text] = text->yOffsetFromBaseline;
            ++freeTexts;
        }
    EXPECT_EQ(freeTexts, 4);
    EXPECT_EQ(distanceOf[L"rit."], distanceOf[L"Voice"]);
    EXPECT_GT(distanceOf[L"dolce"], distanceOf[L"Voice"]);
    EXPECT_GT(distanceOf[L"a tempo"], distanceOf[L"dolce"]) << "the second piece's words at its start";
}

// Words past the staff's last note start (over the sound of a second
// measure's whole note, after a backup) stand with that note; they stood
// at the song's first beat.
TEST(MusicXMLImport, WordsAfterTheLastNoteStartStandWithThatNote)
{
    const std::string first = "<measure number=\"1\"><attributes><divisions>1</divisions><time><beats>4</beats>"
                              "<beat-type>4</beat-type></time></attributes>\n" + Note("C", 4, 4, "whole") + "</measure>\n";
    const std::string second = "<measure number=\"2\">" + Note("D", 4, 4, "whole") +
                               "<backup><duration>2</duration></backup><direction><direction-type><words>rit."
                               "</words></direction-type></direction></measure>\n";
    Imported imported(Score(first + second));
    ASSERT_EQ(imported.outcome.result, SongReadResult::kRead);
    const StaffItem* lastNote = nullptr;
    for (StaffItem* item = imported.First().firstItem; item; item = item->GetNext())
        if (item->kind == kStaffItemNote)
            lastNote = item;
    ASSERT_NE(lastNote, nullptr);
    const TextItem* words = nullptr;
    for (StaffItem* item = imported.First().firstTextItem; item; item = item->GetNext())
        if (static_cast<TextItem*>(item)->text == L"rit.")
            words = static_cast<TextItem*>(item);
    ASSERT_NE(words, nullptr);
    EXPECT_EQ(words->beatNumber, lastNote->beatNumber);
    EXPECT_GT(words->beatNumber, 1);
}

// ---- signs -------------------------------------------------------------------------------------

TEST(MusicXMLImport, ClefsBySignAndLine)
{
    struct Case {
        const char* clef;
        int number;
        int offset;
    } cases[] = {
        {"<sign>G</sign><line>2</line>", 1, 14}, {"<sign>G</sign><line>1</line>", 8, 16},
        {"<sign>C</sign><line>1</line>", 5, 12}, {"<sign>C</sign><line>2</line>", 6, 10},
        {"<sign>C</sign><line>3</line>", 3, 8},  {"<sign>C</sign><line>4</line>", 4, 6},
        {"<sign>C</sign><line>5</line>", 11, 4}, {"<sign>F</sign><line>3</line>", 9, 4},
        {"<sign>F</sign><line>4</line>", 2, 2},  {"<sign>F</sign><line>5</line>", 10, 0},
        {"<sign>F</sign>", 2, 2},                {"<sign>C</sign>", 3, 8},
    };
    for (const Case& c : cases) {
        Imported imported(Score(Measure(Note("C", 4, 4, "whole"), std::string("<clef>") + c.clef + "</clef>")));
        std::vector<StaffItem*> clefs = ItemsOfKind(imported.First(), kStaffItemClef);
        ASSERT_FALSE(clefs.empty()) << c.clef;
        ClefDefinition clef;
        clefs.back()->GetClef(&clef);
        EXPECT_EQ(clef.number, c.number) << c.clef;
        EXPECT_EQ(clef.offset, c.offset) << c.clef;
    }
}

// A part that gives no clef (the suite's 12b file, and a part that opens
// with a key and a meter only) is read in the treble clef and opens with
// it, before its key and meter; it showed no clef at all.
TEST(MusicXMLImport, APartWithoutAClefOpensWithTheTrebleClef)
{
    for (const std::string& attributes :
         {std::string("<divisions>1</divisions>"),
          std::string("<divisions>1</divisions><key><fifths>2</fifths></key><time><beats>3</beats>"
                      "<beat-type>4</beat-type></time>")}) {
        Imported imported(Score(Measure(Note("C", 4, 4, "whole"), attributes)));
        ASSERT_EQ(imported.outcome.result, SongReadResult::kRead) << attributes;
        const StaffItem* first = imported.First().firstItem;
        ASSERT_NE(first, nullptr);
        ASSERT_EQ(first->kind, kStaffItemClef) << attributes;
        ClefDefinition clef;
        const_cast<StaffItem*>(first)->GetClef(&clef);
        EXPECT_EQ(clef.number, 1) << attributes;
        EXPECT_EQ(clef.offset, 14) << attributes;
        EXPECT_EQ(ItemsOfKind(imported.First(), kStaffItemClef).size(), 1u) << attributes;
        // The same notes as with the treble clef written out.
        Imported written(
            Score(Measure(Note("C", 4, 4, "whole"), attributes + "<clef><sign>G</sign><line>2</line></clef>")));
        EXPECT_EQ(imported.Notes(), written.Notes()) << attributes;
    }
}

// An element read whole by its own handler is not walked again: the opening
// signs come once each, in whatever order the attributes give them, and an
// ending after a bar style makes one mark.
TEST(MusicXMLImport, ElementsReadWholeAreNotReadTwice)
{
    const std::string key = "<key><fifths>0</fifths><mode>major</mode></key>";
    const std::string time = "<time symbol=\"common\"><beats>4</beats><beat-type>4</beat-type></time>";
    const std::string clef = "<clef><sign>G</sign><line>2</line></clef>";
    const std::string divisions = "<divisions>1</divisions>";
    const std::vector<int> opening = {kStaffItemClef, kStaffItemKeySignature, kStaffItemTimeSignature};
    for (const std::string& attributes :
         {divisions + key + time + clef, divisions + clef + key + time, clef + divisions + time + key}) {
        SCOPED_TRACE(attributes);
        Imported imported(Score(Measure(Note("C", 4, 4, "whole"), attributes)));
        std::vector<int> signs;
        for (StaffItem* item = imported.First().firstItem; item && !IsNoteOrRestKind(item->kind); item = item->GetNext())
            signs.push_back(item->kind);
        EXPECT_EQ(signs, opening);
        EXPECT_EQ(ItemsOfKind(imported.First(), kStaffItemClef).size(), 1u);
    }

    Imported ending(Score(Measure(Note("C", 4, 4, "whole")
                                  + "<barline><bar-style>light-light</bar-style><ending number=\"1\" type=\"start\"/>"
                                    "</barline>")));
    // One ending mark; the play's closing mark after the last bar line is not shown.
    std::vector<StaffItem*> marks = ItemsOfKind(ending.First(), kStaffItemPerformanceDirection);
    EXPECT_EQ(std::count_if(marks.begin(), marks.end(), [](StaffItem* mark) { return !(mark->flags & kItemHidden); }), 1);
}

TEST(MusicXMLImport, TimeSignaturesAndTheirSymbols)
{
    struct Case {
        const char* time;
        bool made;
        int code;
        int beats;
        int beatValue;
    } cases[] = {
        {"<time symbol=\"common\"><beats>4</beats><beat-type>4</beat-type></time>", true, 148, 4, 16},
        {"<time symbol=\"cut\"><beats>2</beats><beat-type>2</beat-type></time>", true, 149, 2, 32},
        {"<time><beats>6</beats><beat-type>8</beat-type></time>", true, 5, 6, 8},
        {"<time><beats>3</beats><beat-type>3</beat-type></time>", false, 0, 0, 0},  // not a power of two
        {"<time><senza-misura/></time>", false, 0, 0, 0},
        {"<time><beats>300</beats><beat-type>4</beat-type></time>", false, 0, 0, 0},
        // The common and cut time signs stand for their meters only; on any
        // other the figures hold.
        {"<time symbol=\"cut\"><beats>3</beats><beat-type>8</beat-type></time>", true, 5, 3, 8},
        {"<time symbol=\"common\"><beats>3</beats><beat-type>4</beat-type></time>", true, 5, 3, 16},
        // Additive and composite meters count all their beats.
        {"<time><beats>2+2+3</beats><beat-type>8</beat-type></time>", true, 5, 7, 8},
        {"<time><beats>3 + 2</beats><beat-type>8</beat-type></time>", true, 5, 5, 8},
        {"<time><beats>1</beats><beat-type>8</beat-type><beats>2</beats><beat-type>4</beat-type></time>", true, 5, 5, 8},
        {"<time><beats>3</beats><beat-type>4</beat-type><beats>3</beats><beat-type>8</beat-type></time>", true, 5, 9, 8},
    };
    for (const Case& c : cases) {
        Imported imported(Score(Measure(Note("C", 4, 1, "quarter"), std::string("<divisions>1</divisions>") + c.time)));
        std::vector<StaffItem*> times = ItemsOfKind(imported.First(), kStaffItemTimeSignature);
        // The layout may repeat a sign at a system start: the imported one is the last.
        ASSERT_EQ(!times.empty(), c.made) << c.time;
        if (!c.made)
            continue;
        MeterDefinition meter;
        times.back()->GetMeter(&meter);
        EXPECT_EQ(times.back()->itemCode, c.code) << c.time;
        EXPECT_EQ(meter.beatsPerMeasure, c.beats) << c.time;
        EXPECT_EQ(meter.beatValueIn64ths, c.beatValue) << c.time;
    }
}

TEST(MusicXMLImport, KeysBeyondSevenGiveNoKeySignature)
{
    struct Case {
        int fifths;
        bool made;
        int signature;
    } cases[] = {{0, true, 0}, {3, true, 3}, {-3, true, 11}, {7, true, 7}, {-7, true, 15},
                 {8, false, 0}, {-8, false, 0}, {11, false, 0}, {-11, false, 0}};
    for (const Case& c : cases) {
        Imported imported(Score(Measure(Note("C", 4, 1, "quarter"), "<divisions>1</divisions><key><fifths>"
                                                                      + std::to_string(c.fifths) + "</fifths></key>")));
        std::vector<StaffItem*> keys = ItemsOfKind(imported.First(), kStaffItemKeySignature);
        ASSERT_EQ(!keys.empty(), c.made) << c.fifths;
        if (!c.made)
            continue;
        KeyDefinition key;
        keys.back()->GetKey(&key);
        EXPECT_EQ(key.keySignature, c.signature) << c.fifths;
    }
}

TEST(MusicXMLImport, BarLinesRepeatsAndEndings)
{
    std::string measures = "<measure number=\"1\"><attributes><divisions>1</divisions></attributes>"
                           + Note("C", 4, 4, "whole") + "<barline><bar-style>light-light</bar-style></barline></measure>"
                           + "<measure number=\"2\"><barline><ending number=\"1\" type=\"start\"/></barline>"
                           + Note("C", 4, 4, "whole")
                           + "<barline><ending number=\"1\" type=\"stop\"/><repeat direction=\"backward\"/></barline>"
                             "</measure><measure number=\"3\"><barline><ending number=\"2\" type=\"start\"/></barline>"
                           + Note("C", 4, 4, "whole")
                           + "<barline><ending number=\"2\" type=\"stop\"/><ending number=\"3\" type=\"stop\"/>"
                             "<bar-style>light-heavy</bar-style></barline></measure>";
    Imported imported(Score(measures));
    std::vector<int> bars;
    for (StaffItem* bar : ItemsOfKind(imported.First(), kStaffItemBar))
        bars.push_back(bar->itemCode);
    EXPECT_EQ(bars, (std::vector<int>{169, 166, 164}));
    // Both endings stop: each mark is drawn closed at its end.
    std::vector<int> endings;
    for (StaffItem* ending : ItemsOfKind(imported.First(), kStaffItemPerformanceDirection))
        endings.push_back(ending->itemCode);
    EXPECT_EQ(endings, (std::vector<int>{157, 157}));
}

TEST(MusicXMLImport, PartListGivesNamesGroupsAndSound)
{
    const std::string list =
        "<part-group type=\"start\" number=\"1\"><group-symbol>brace</group-symbol></part-group>"
        "<score-part id=\"P1\"><part-name>Upper</part-name><midi-instrument id=\"I1\"><midi-channel>3</midi-channel>"
        "<midi-program>41</midi-program></midi-instrument></score-part>"
        "<score-part id=\"P2\"><part-name>Lower</part-name><midi-instrument id=\"I2\"><midi-channel>17</midi-channel>"
        "<midi-program>0</midi-program></midi-instrument></score-part>"
        "<part-group type=\"stop\" number=\"1\"/>";
    std::string text = Score(Measure(Note("C", 4, 4, "whole")), list);
    text.insert(text.find("</score-partwise>"), "<part id=\"P2\">" + Measure(Note("C", 3, 4, "whole")) + "</part>\n");
    Imported imported(text);
    ASSERT_EQ(imported.song.staves.size(), 2u);
    Staff& upper = *imported.song.staves[0];
    Staff& lower = *imported.song.staves[1];
    EXPECT_EQ(Narrow(upper.partName), "P1");
    EXPECT_EQ(upper.connections & 0x1E, 1u << 3);  // a brace starts
    EXPECT_EQ(lower.connections & 0x1E, 1u << 4);  // and ends
    EXPECT_EQ(upper.midiChannel, 2);
    EXPECT_EQ(upper.instrument, 41);
    // Channel 17 and program 0 are not MIDI's: the staff keeps its own.
    EXPECT_EQ(lower.midiChannel, Staff(nullptr).midiChannel);
    EXPECT_EQ(lower.instrument, Staff(nullptr).instrument);
    EXPECT_EQ(TextsOf(upper), (std::vector<std::wstring>{L"Upper"}));
    EXPECT_GT(lower.yPosition, upper.yPosition);
}

TEST(MusicXMLImport, APartTheListDoesNotNameGetsItsOwnStaff)
{
    std::string text = Score(Measure(Note("C", 4, 4, "whole")));
    text.insert(text.find("</score-partwise>"), "<part id=\"P9\">" + Measure(Note("E", 4, 4, "whole")) + "</part>\n");
    Imported imported(text);
    ASSERT_EQ(imported.song.staves.size(), 2u);
    EXPECT_EQ(Join(NotesOf(*imported.song.staves[0])), "180/1");
    EXPECT_EQ(Join(NotesOf(*imported.song.staves[1])), "196/1");
}

// Each part goes to the staff its id names in the list; a part without an
// id to the first listed staff no part has read, and with none left, or an
// id the list does not name, to a staff of its own below the others.
TEST(MusicXMLImport, PartsFindTheirStavesByIdOrByOrder)
{
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> parts;  // id (null: none) and step
        std::vector<std::string> staves;                           // each staff's notes
    } cases[] = {
        {"in the list's order", {{"P1", "C"}, {"P2", "D"}, {"P3", "E"}}, {"180/1", "188/1", "196/1"}},
        {"in another order", {{"P3", "E"}, {"P1", "C"}, {"P2", "D"}}, {"180/1", "188/1", "196/1"}},
        {"without ids", {{"P2", "D"}, {nullptr, "C"}, {nullptr, "E"}}, {"180/1", "188/1", "196/1"}},
        {"without an id after every listed part",
         {{"P1", "C"}, {"P2", "D"}, {"P3", "E"}, {nullptr, "C"}},
         {"180/1", "188/1", "196/1", "180/1"}},
        {"an id the list does not name", {{"P9", "E"}, {"P1", "C"}}, {"180/1", "", "", "196/1"}},
    };
    const std::string list = "<score-part id=\"P1\"><part-name>A</part-name></score-part>"
                             "<score-part id=\"P2\"><part-name>B</part-name></score-part>"
                             "<score-part id=\"P3\"><part-name>C</part-name></score-part>";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = "<?xml version=\"1.0\"?>\n<score-partwise version=\"3.1\"><part-list>" + list + "</part-list>";
        for (const auto& [id, step] : c.parts)
            text += std::string(id ? "<part id=\"" + std::string(id) + "\">" : "<part>")
                    + Measure(Note(step, 4, 4, "whole")) + "</part>\n";
        Imported imported(text + "</score-partwise>\n");
        ASSERT_EQ(imported.outcome.result, SongReadResult::kRead);
        std::vector<std::string> staves;
        for (Staff* staff : imported.song.staves)
            staves.push_back(Join(NotesOf(*staff)));
        EXPECT_EQ(staves, c.staves);
        for (size_t k = 1; k < imported.song.staves.size(); ++k)
            EXPECT_EQ(imported.song.staves[k]->yPosition, imported.song.staves[k - 1]->yPosition + 100);
    }
}

TEST(MusicXMLImport, DirectionsDynamicsAndSound)
{
    Imported imported(Score(Measure("<direction><direction-type><dynamics><mf/></dynamics></direction-type>"
                                    "<sound dynamics=\"500\" tempo=\"90\"/></direction>"
                                    "<direction><direction-type><wedge type=\"crescendo\"/></direction-type></direction>"
                                    "<direction><direction-type><wedge type=\"stop\"/></direction-type></direction>"
                                    "<direction><direction-type><words>dolce</words></direction-type></direction>"
                                    + Note("C", 4, 4, "whole"))));
    std::vector<int> codes;
    for (StaffItem* item : ItemsOfKind(imported.First(), kStaffItemPerformanceDirection))
        codes.push_back(item->itemCode);
    EXPECT_EQ(codes, (std::vector<int>{250, 158}));
    EXPECT_EQ(ItemsOfKind(imported.First(), kStaffItemNote).at(0)->GetVelocity(), 127);
    EXPECT_EQ(imported.song.GetTempoBPM(), 90);
    EXPECT_EQ(TextsOf(imported.First()), (std::vector<std::wstring>{L"Voice", L"dolce"}));
}

// A tempo the file writes with a fraction is the nearest whole tempo: cut,
// 91.9998 a minute played at 91.
TEST(MusicXMLImport, AFractionalTempoIsRoundedNotCut)
{
    const struct {
        const char* tempo;
        int period;  // ms a quarter: 60,000 / the rounded tempo
    } cases[] = {
        {"91.9998", 652},
        {"91.4", 659},
        {" 90.5", 659},
        {"120", 500},
    };
    for (const auto& c : cases) {
        Imported imported(Score(Measure(std::string("<sound tempo=\"") + c.tempo + "\"/>" + Note("C", 4, 4, "whole"))));
        EXPECT_EQ(imported.song.playback.tempoPeriod, c.period) << c.tempo;
    }
}

// A later tempo that the file shows as a metronome mark makes a tempo mark
// that prints; one the file only plays (under words such as "rit.", or a
// sound alone) shows on the screen but not on paper. A saved song keeps
// which is which.
TEST(MusicXMLImport, ATempoMarkPrintsWhenTheFileShowsItsMetronome)
{
    const std::string metronome = "<direction-type><metronome><beat-unit>quarter</beat-unit><per-minute>90"
                                  "</per-minute></metronome></direction-type>";
    const std::string words = "<direction-type><words>rit.</words></direction-type>";
    const std::string sound = "<sound tempo=\"90\"/>";
    const struct {
        const char* name;
        std::string change;
        bool printed;
    } cases[] = {
        {"a metronome mark", "<direction placement=\"above\">" + metronome + sound + "</direction>", true},
        {"words and a metronome mark", "<direction placement=\"above\">" + words + metronome + sound + "</direction>",
         true},
        {"words", "<direction placement=\"above\">" + words + sound + "</direction>", false},
        {"a direction with only a sound", "<direction>" + sound + "</direction>", false},
        {"a sound of the measure", sound, false},
    };
    ScopedSongFileFormats formats(&ProgramSongFormats());
    for (const auto& c : cases) {
        Song song;
        ASSERT_EQ(song.ImportMusicXML(Bytes(Score(Measure("<sound tempo=\"120\"/>" + Note("C", 4, 1, "quarter")
                                                           + c.change + Note("D", 4, 3, "half", "<dot/>")))))
                      .result,
                  SongReadResult::kRead)
            << c.name;
        Song reopened;
        ASSERT_EQ(reopened.ReadFromData(song.WriteToData(), nullptr).result, SongReadResult::kRead) << c.name;
        // Exported and read back, the change keeps how it shows.
        Song exported;
        ASSERT_EQ(exported.ImportMusicXML(ExportMusicXMLFile(song)).result, SongReadResult::kRead) << c.name;
        for (Song* made : {&song, &reopened, &exported}) {
            const char* which = made == &song ? "imported" : made == &reopened ? "reopened" : "exported";
            ASSERT_EQ(made->staves.size(), 1u) << c.name << ", " << which;
            std::vector<StaffItem*> marks;
            for (StaffItem* item : ItemsOfKind(*made->staves[0], kStaffItemPerformanceDirection))
                if (item->itemCode == StaffItemPerformanceDirection::kTempoChange)
                    marks.push_back(item);
            ASSERT_EQ(marks.size(), 1u) << c.name << ", " << which;
            EXPECT_EQ((marks[0]->flags & StaffItemPerformanceDirection::kPrinted) != 0, c.printed)
                << c.name << ", " << which;
            // 90 a minute in a song at 120.
            EXPECT_EQ(marks[0]->GetTempoValue(), 75) << c.name << ", " << which;
        }
    }
}

// Each dynamic the song has a sign for comes in as that sign; sf and sfz
// are two spellings of one; one the song cannot show is left out.
TEST(MusicXMLImport, EachDynamicComesInAsItsSign)
{
    const std::pair<const char*, int> cases[] = {{"ppp", 246}, {"pp", 247}, {"p", 248}, {"mp", 249}, {"mf", 250},
                                                 {"f", 251},   {"ff", 252}, {"fff", 253}, {"fp", 240}, {"sf", 254},
                                                 {"sfz", 254}, {"fz", 255},
                                                 // Past the song's own signs: the nearest of them.
                                                 {"pppp", 246}, {"pppppp", 246}, {"ffff", 253}, {"ffffff", 253},
                                                 {"sffz", 254}, {"sfp", 240}, {"sfpp", 240}, {"sfzp", 240},
                                                 {"rf", 255}, {"rfz", 255},
                                                 // No sign: niente, and piano-forte, which the song has no sign near.
                                                 {"n", 0}, {"pf", 0}};
    for (const auto& [name, code] : cases) {
        Imported imported(Score(Measure(std::string("<direction><direction-type><dynamics><") + name +
                                        "/></dynamics></direction-type></direction>" + Note("C", 4, 4, "whole"))));
        std::vector<int> codes;
        for (StaffItem* item : ItemsOfKind(imported.First(), kStaffItemPerformanceDirection))
            codes.push_back(item->itemCode);
        EXPECT_EQ(codes, code ? std::vector<int>{code} : std::vector<int>{}) << name;
    }
}

TEST(MusicXMLImport, TheMovementTitleBecomesTheSongsTitleAboveTheLyrics)
{
    std::string text = Score(Measure(Note("C", 4, 4, "whole", "<lyric><text>la</text></lyric>")));
    text.insert(text.find("<part-list>"), "<movement-title>Song of Songs</movement-title>\n");
    Imported imported(text);
    EXPECT_EQ(imported.song.title, L"Song of Songs");
    EXPECT_EQ(TextsOf(imported.First()), (std::vector<std::wstring>{L"Song of Songs", L"Voice", L"la"}));
}

// Notation programs write the title as the work's and name the composer and
// lyricist: the title stands centred over the music, the names at its right.
TEST(MusicXMLImport, TheWorksTitleComposerAndLyricistShowOverTheMusic)
{
    const std::string header = "<work><work-title>Unclaimed</work-title></work>\n<identification>"
                               "<creator type=\"composer\">Ann Writer</creator><creator type=\"lyricist\">Lee Poet</creator>"
                               "<creator type=\"arranger\">Not Shown</creator></identification>\n";
    std::string text = Score(Measure(Note("C", 4, 4, "whole")));
    text.insert(text.find("<part-list>"), header);
    Imported imported(text);
    EXPECT_EQ(imported.song.title, L"Unclaimed");
    std::map<std::wstring, uint32_t> placement;
    for (StaffItem* item = imported.First().firstTextItem; item; item = item->GetNext()) {
        auto* text = static_cast<TextItem*>(item);
        placement[text->text] = text->flags & (TextItem::kTextCentred | TextItem::kTextRightAligned);
    }
    EXPECT_EQ(placement, (std::map<std::wstring, uint32_t>{{L"Unclaimed", TextItem::kTextCentred},
                                                           {L"Ann Writer", TextItem::kTextRightAligned},
                                                           {L"Lee Poet", TextItem::kTextRightAligned},
                                                           {L"Voice", 0}}));
    // A movement title, where there is one, is the title.
    text.insert(text.find("<part-list>"), "<movement-title>Second Movement</movement-title>\n");
    EXPECT_EQ(Imported(text).song.title, L"Second Movement");
}

// ---- values the file may get wrong -----------------------------------------------------------------

TEST(MusicXMLImport, OutOfRangeValuesAreIgnored)
{
    struct Case {
        const char* what;
        std::string measures;
        const char* notes;
    } cases[] = {
        {"divisions 0 keeps the last", Measure(Note("C", 4, 2, ""), "<divisions>2</divisions>")
                                           + "<measure number=\"2\"><attributes><divisions>0</divisions></attributes>"
                                           + Note("C", 4, 2, "") + "</measure>",
         "180/3 180/3"},
        {"negative divisions", Measure(Note("C", 4, 8, ""), "<divisions>-4</divisions>"), "180/3"},
        {"octave out of range", Measure(Note("C", 12, 1, "quarter")), "R/3"},
        {"duration past the song's end", Measure(Note("C", 4, 999999999, "whole")), "180/1"},
        {"multiple rest of more measures than follow", Measure("<note><rest/><duration>4</duration></note>",
                                                               "<divisions>1</divisions><measure-style><multiple-rest>"
                                                               "99999</multiple-rest></measure-style>"),
         "R/M"},
    };
    for (const Case& c : cases) {
        Imported imported(Score(c.measures));
        ASSERT_TRUE(imported.outcome.HasSong()) << c.what;
        EXPECT_EQ(imported.Notes(), c.notes) << c.what;
    }
}

// The song holds 32767 quarters: 8191 measures of 4/4 and three quarters of
// the next. A whole note that does not fit, and every measure after it, is
// left out and counted; their bar lines do not pile up at the end.
TEST(MusicXMLImport, AScoreLongerThanTheSongCanHoldKeepsWhatFitsAndSaysSo)
{
    std::string measures = Measure(Note("C", 4, 4, "whole"), "<divisions>1</divisions><time><beats>4</beats>"
                                                             "<beat-type>4</beat-type></time>");
    for (int k = 2; k <= 8200; ++k)
        measures += "<measure number=\"" + std::to_string(k) + "\">" + Note("C", 4, 4, "whole") + "</measure>\n";
    Imported imported(Score(measures));
    ASSERT_TRUE(imported.outcome.HasSong());
    EXPECT_EQ(imported.outcome.result, SongReadResult::kDamaged);
    EXPECT_EQ(imported.outcome.message, L"9 notes past the longest song the program can hold were left out.");
    EXPECT_EQ(ItemsOfKind(imported.First(), kStaffItemNote).size(), 8191u);
    int adjacentBars = 0;
    for (StaffItem* item = imported.First().firstItem; item && item->next; item = item->next)
        adjacentBars += item->kind == kStaffItemBar && item->next->kind == kStaffItemBar;
    EXPECT_EQ(adjacentBars, 0);
}

TEST(MusicXMLImport, AnEndingStopWithNoEndingOpenDoesNothing)
{
    Imported imported(Score(Measure(Note("C", 4, 4, "whole") + "<barline><ending number=\"1\" type=\"stop\"/></barline>")));
    ASSERT_TRUE(imported.outcome.HasSong());
    EXPECT_TRUE(ItemsOfKind(imported.First(), kStaffItemPerformanceDirection).empty());
}

TEST(MusicXMLImport, ADeepDocumentIsWalkedWithoutRecursion)
{
    std::string deep;
    for (int i = 0; i < 200000; ++i)
        deep += "<x>";
    for (int i = 0; i < 200000; ++i)
        deep += "</x>";
    Imported imported(Score(Measure(Note("C", 4, 4, "whole") + deep)));
    ASSERT_TRUE(imported.outcome.HasSong());
    EXPECT_EQ(imported.Notes(), "180/1");
}

// ---- refusals ------------------------------------------------------------------------------------

TEST(MusicXMLImport, RefusalsSayWhy)
{
    struct Case {
        std::string bytes;
        const wchar_t* message;
    } cases[] = {
        {"<?xml version=\"1.0\"?>\n<score-partwise>\n<part-list>\n</part>\n", L"This file is not valid XML"},
        {"<?xml version=\"1.0\"?><score-timewise><part-list/><measure number=\"1\"><part id=\"P1\"/></measure>"
         "</score-timewise>",
         L"This is a timewise xml file, not partwise."},
        {"<?xml version=\"1.0\"?><html><body>Hello</body></html>", L"This isn't a music xml file"},
        {std::string("PK\x03\x04", 4) + "META-INF/container.xml", L"compressed"},
        {"", L"This file is not valid XML"},
    };
    for (const Case& c : cases) {
        Imported imported(c.bytes);
        EXPECT_EQ(imported.outcome.result, SongReadResult::kFailed) << Narrow(c.message);
        EXPECT_NE(imported.outcome.message.find(c.message), std::wstring::npos) << Narrow(imported.outcome.message);
    }
}

TEST(MusicXMLImport, ABareAmpersandIsText)
{
    Imported imported(Score(Measure(Note("C", 4, 4, "whole", "<lyric><text>Rock & Roll</text></lyric>"))));
    ASSERT_TRUE(imported.outcome.HasSong());
    // The syllable's blanks hold it on its one note.
    EXPECT_EQ(TextsOf(imported.First()).back(), L"Rock\u00A0&\u00A0Roll");
}

// ---- encodings -----------------------------------------------------------------------------------

TEST(MusicXMLImport, EveryEncodingOfOneFileImportsAlike)
{
    // "é" and "ß" as UTF-8.
    const std::string utf8 = Score(Measure(Note("C", 4, 4, "whole", "<lyric><text>\xC3\xA9t\xC3\xA9 gro\xC3\x9F</text></lyric>")));
    std::string latin1 = utf8;
    latin1.replace(latin1.find("UTF-8"), 5, "ISO-8859-1");
    for (auto [from, to] : {std::pair<std::string, std::string>{"\xC3\xA9", "\xE9"}, {"\xC3\x9F", "\xDF"}})
        for (size_t at; (at = latin1.find(from)) != std::string::npos;)
            latin1.replace(at, from.size(), to);
    std::string utf16Text = utf8;
    utf16Text.replace(utf16Text.find("UTF-8"), 5, "UTF-16");
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"UTF-8", Bytes(utf8)},
        {"UTF-8 with a byte order mark", Bytes("\xEF\xBB\xBF" + utf8)},
        {"UTF-16LE", Utf16(utf16Text, true, false)},
        {"UTF-16LE with a byte order mark", Utf16(utf16Text, true, true)},
        {"UTF-16BE", Utf16(utf16Text, false, false)},
        {"UTF-16BE with a byte order mark", Utf16(utf16Text, false, true)},
        {"ISO-8859-1", Bytes(latin1)},
        {"no declaration", Bytes(utf8.substr(utf8.find('\n') + 1))},
    };
    for (const Case& c : cases) {
        Imported imported(c.bytes);
        ASSERT_TRUE(imported.outcome.HasSong()) << c.what << " " << Narrow(imported.outcome.message);
        EXPECT_EQ(imported.Notes(), "180/1") << c.what;
        EXPECT_EQ(TextsOf(imported.First()), (std::vector<std::wstring>{L"Voice", L"\u00E9t\u00E9\u00A0gro\u00DF"})) << c.what;
    }
}

TEST(MusicXMLImport, BytesThatAreNotUtf8BecomeReplacementCharacters)
{
    Imported imported(Score(Measure(Note("C", 4, 4, "whole", "<lyric><text>a\xFF" "b\xC3</text></lyric>"))));
    ASSERT_TRUE(imported.outcome.HasSong());
    EXPECT_EQ(TextsOf(imported.First()).back(), L"a\uFFFDb\uFFFD");
}

TEST(MusicXMLImport, TheErrorLineIsCountedInTheDecodedText)
{
    struct Case {
        const char* what;
        const char* lineEnd;
        bool utf16;
    } cases[] = {{"LF", "\n", false}, {"CR", "\r", false}, {"CR LF", "\r\n", false}, {"UTF-16 CR", "\r", true},
                 {"UTF-16 LF", "\n", true}};
    for (const Case& c : cases) {
        std::string text;
        for (const char* line : {"<?xml version=\"1.0\"?>", "<score-partwise>", "<part-list>", "</part-list>",
                                 "<part id=\"P1\"><measure>", "</part>", "</score-partwise>"})
            text += std::string(line) + c.lineEnd;
        Imported imported(c.utf16 ? Utf16(text, true, false) : Bytes(text));
        EXPECT_EQ(imported.outcome.result, SongReadResult::kFailed) << c.what;
        EXPECT_NE(imported.outcome.message.find(L"(line 6)"), std::wstring::npos)
            << c.what << ": " << Narrow(imported.outcome.message);
    }
}

TEST(MusicXMLText, LineEndsOfEveryKindCountOnce)
{
    EXPECT_EQ(LineAtOffset("a\r\nb\rc\nd", 7), 4);
    EXPECT_EQ(LineAtOffset("abc", 99), 1);
    EXPECT_EQ(DetectMusicXMLEncoding(reinterpret_cast<const uint8_t*>("<\0?\0"), 4), MusicXMLEncoding::kUtf16LE);
    EXPECT_EQ(DetectMusicXMLEncoding(reinterpret_cast<const uint8_t*>("\0<\0?"), 4), MusicXMLEncoding::kUtf16BE);
    const std::string latin = "<?xml version='1.0' encoding='iso-8859-1'?><a/>";
    EXPECT_EQ(DetectMusicXMLEncoding(reinterpret_cast<const uint8_t*>(latin.data()), latin.size()),
              MusicXMLEncoding::kLatin1);
    // An odd last byte of UTF-16 and a lone surrogate decode to replacements.
    const uint8_t odd[] = {'<', 0, 0x00, 0xD8, 'a', 0, 'x'};
    EXPECT_EQ(DecodeMusicXMLText(odd, sizeof odd), "<\xEF\xBF\xBD" "a\xEF\xBF\xBD");
}

TEST(MusicXMLImport, ABeamThatContinuesAfterAnUnbeamedNoteStartsAfresh)
{
    Imported imported(Score(Measure(Note("C", 4, 2, "quarter") + Note("D", 4, 1, "eighth", "<beam number=\"1\">continue</beam>")
                                        + Note("E", 4, 1, "eighth", "<beam number=\"1\">end</beam>"),
                                    "<divisions>2</divisions>")));
    std::vector<StaffItem*> notes = ItemsOfKind(imported.First(), kStaffItemNote);
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_TRUE(notes[1]->IsBeamed());
    // The note's beam levels are counted by duration type: eighths 4 to sixty-fourths 7.
    for (int level = 4; level <= 7; ++level)
        EXPECT_TRUE(notes[1]->IsBeamBegin(level)) << level;
}

TEST(MusicXMLImport, GraceNotesArticulationsAndVelocity)
{
    Imported imported(Score(Measure(Note("D", 5, 0, "16th", "<grace/>")
                                    + Note("C", 5, 4, "whole", "<notations><articulations><accent/><staccato/>"
                                                               "</articulations></notations>"))));
    std::vector<StaffItem*> notes = ItemsOfKind(imported.First(), kStaffItemNote);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_TRUE(notes[0]->IsGrace());
    EXPECT_FALSE(notes[1]->IsGrace());
    EXPECT_EQ(notes[1]->GetArticulationBits() & 0x700, 0x500);
    EXPECT_EQ(notes[1]->GetVelocity(), 100);
}

TEST(MusicXMLImport, TheProgramsFormatsImportThroughTheSong)
{
    ScopedSongFileFormats formats(&ProgramSongFormats());
    Song song;
    const SongReadOutcome outcome = song.ImportMusicXML(Bytes(Score(Measure(Note("C", 4, 4, "whole")))));
    ASSERT_EQ(outcome.result, SongReadResult::kRead);
    ASSERT_EQ(song.staves.size(), 1u);
    EXPECT_EQ(Join(NotesOf(*song.staves[0])), "180/1");
    EXPECT_EQ(song.layout.viewMode, 2);
}

namespace {

std::string Harmony(const std::string& root, const std::string& kind, const std::string& extra = "")
{
    std::string spelled = "<root><root-step>" + root.substr(0, 1) + "</root-step>";
    if (root.size() > 1)
        spelled += std::string("<root-alter>") + (root[1] == 'b' ? "-1" : "1") + "</root-alter>";
    return "<harmony>" + spelled + "</root><kind>" + kind + "</kind>" + extra + "</harmony>\n";
}

std::string Degree(int value, int alter, const std::string& type)
{
    return "<degree><degree-value>" + std::to_string(value) + "</degree-value><degree-alter>" + std::to_string(alter)
           + "</degree-alter><degree-type>" + type + "</degree-type></degree>";
}

} // namespace

// Chord symbols come in at the beats they stand at, each with the tones its
// root, kind, degrees and bass spell (written out by hand).
TEST(MusicXMLImport, ChordSymbolsComeInWithTheirTonesAtTheirBeats)
{
    const std::string four = Note("C", 4, 1, "quarter") + Note("D", 4, 1, "quarter") + Note("E", 4, 1, "quarter")
                             + Note("F", 4, 1, "quarter");
    const std::string time = "<divisions>1</divisions><time><beats>4</beats><beat-type>4</beat-type></time>";
    struct Case {
        const char* name;
        std::string measures;
        const char* expected;
    } cases[] = {
        {"a major triad", Measure(Harmony("C", "major") + four, time), "1:C E G "},
        {"a dominant seventh with a flat ninth added",
         Measure(Harmony("Bb", "dominant", Degree(9, -1, "add")) + four, time), "1:Bb D F Ab Cb "},
        {"half-diminished", Measure(Harmony("F", "half-diminished") + four, time), "1:F Ab Cb Eb "},
        {"a raised fifth", Measure(Harmony("E", "dominant", Degree(5, 1, "alter")) + four, time), "1:E G# B# D "},
        {"a suspended fourth", Measure(Harmony("D", "suspended-fourth") + four, time), "1:D G A D "},
        {"a seventh over its seventh in the bass",
         Measure(Harmony("C", "minor-seventh", "<bass><bass-step>B</bass-step><bass-alter>-1</bass-alter></bass>") + four,
                 time),
         "1:Bb Eb G C "},
        {"an added second the song has no chord for: no seventh is added",
         Measure(Harmony("Eb", "major", Degree(2, 0, "add")) + four, time), "1:Eb G Bb "},
        {"an inversion", Measure(Harmony("F#", "major", "<inversion>2</inversion>") + four, time), "1:C# A# F# "},
        {"a bass that is no tone of the chord",
         Measure(Harmony("F", "major", "<bass><bass-step>D</bass-step></bass>") + four, time), "1:F A C "},
        {"no chord", Measure(Harmony("C", "none") + four, time), ""},
        {"beats of the measure, an offset under a whole note",
         Measure(Harmony("C", "major") + Note("C", 4, 2, "half") + Harmony("G", "dominant") + Note("D", 4, 2, "half"), time)
             + Measure(Harmony("A", "minor") + Harmony("D", "minor", "<offset>3</offset>") + Note("C", 4, 4, "whole")),
         "1:C E G 3:G B D F 5:A C E 8:D F A "},
        {"two names at one place: the first",
         Measure(Harmony("C", "major") + Harmony("A", "minor") + four, time), "1:C E G "},
        {"a pickup",
         "<measure number=\"0\" implicit=\"yes\"><attributes>" + time + "</attributes>" + Harmony("G", "major")
             + Note("G", 4, 1, "quarter") + "</measure>" + Measure(Harmony("C", "major") + four),
         "1:G B D 2:C E G "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Imported imported(Score(c.measures));
        ASSERT_EQ(imported.outcome.result, SongReadResult::kRead);
        EXPECT_EQ(ChordSymbols(imported.song), c.expected);
    }
}

// Each part may name chords: the song holds one a beat, the upper part's
// where both name one.
TEST(MusicXMLImport, ChordSymbolsOfSeveralPartsShareTheSongsChordRow)
{
    const std::string time = "<divisions>1</divisions><time><beats>4</beats><beat-type>4</beat-type></time>";
    const std::string text =
        "<?xml version=\"1.0\"?>\n<score-partwise version=\"3.1\"><part-list>"
        "<score-part id=\"P1\"><part-name>A</part-name></score-part><score-part id=\"P2\"><part-name>B</part-name></score-part>"
        "</part-list><part id=\"P1\">"
        + Measure(Harmony("C", "major") + Note("C", 4, 2, "half") + Note("D", 4, 2, "half"), time)
        + "</part><part id=\"P2\">"
        + Measure(Harmony("A", "minor") + Note("C", 3, 2, "half") + Harmony("F", "major") + Note("D", 3, 2, "half"), time)
        + "</part></score-partwise>";
    Imported imported(text);
    ASSERT_EQ(imported.outcome.result, SongReadResult::kRead);
    EXPECT_EQ(ChordSymbols(imported.song), "1:C E G 3:F A C ");
}

TEST(MusicXMLImport, ManyPartsImportInLinearTime)
{
    // Each part's leading clef, key and meter take the widest of their kind
    // over all staves, its bar lines align with the others', its staff goes
    // below the lowest, its part is found by its id and its notes inside
    // their beats share the beat's free space over all staves: none of that
    // may make every part walk all the others. Parts of one measure, so that
    // the walks show beside the music.
    using TestSupport::ManyPartsMusic;
    const struct {
        const char* name;
        ManyPartsMusic music;
        int parts;
    } cases[] = {
        {"quarters", ManyPartsMusic::kQuarters, 8000},
        {"sixteenths", ManyPartsMusic::kSixteenths, 4000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto importSeconds = [&c](int parts) {
            const std::string xml = TestSupport::ManyPartsScore(parts, c.music);
            Song song;
            song.layout.onScreen = 0;
            const auto began = std::chrono::steady_clock::now();
            const SongReadOutcome outcome = ImportMusicXMLFile(song, Bytes(xml));
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
            EXPECT_TRUE(outcome.HasSong());
            EXPECT_EQ(song.staves.size(), static_cast<size_t>(parts));
            return seconds;
        };
        // A comparison that fails is measured again, each size keeping its
        // fastest import: it then reads the work done, not a moment when the
        // machine was busy with other test programs.
        double base = 1e9, four = 1e9;
        for (int run = 0; run < 3 && (run == 0 || four > 8 * base); ++run) {
            base = std::min(base, importSeconds(c.parts));
            four = std::min(four, importSeconds(4 * c.parts));
        }
        EXPECT_LE(four, 8 * base) << base << " s for " << c.parts << " parts, " << four << " s for " << 4 * c.parts;
    }
}

namespace {

double ImportSeconds(const std::string& xml, Song& song)
{
    song.layout.onScreen = 0;
    const auto began = std::chrono::steady_clock::now();
    const SongReadOutcome outcome = ImportMusicXMLFile(song, Bytes(xml));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    EXPECT_TRUE(outcome.HasSong());
    return seconds;
}

// Measures of 2/4 in eighths, each with words before every note.
std::string WordsOverEveryMeasure(int measures)
{
    std::string body;
    for (int m = 1; m <= measures; ++m) {
        body += "<measure number=\"" + std::to_string(m) + "\">";
        if (m == 1)
            body += "<attributes><divisions>2</divisions><time><beats>2</beats><beat-type>4</beat-type></time></attributes>";
        for (const char* step : {"C", "D", "E", "F"})
            body += "<direction><direction-type><words>dolce</words></direction-type></direction>" + Note(step, 5, 1, "eighth");
        body += "</measure>\n";
    }
    return Score(body);
}

// The longest score in whole notes, then a measure past it of `notes`
// sixteenths slurred in pairs.
std::string PastTheLongestScore(int notes)
{
    std::string body = "<measure number=\"1\"><attributes><divisions>4</divisions><time><beats>4</beats>"
                       "<beat-type>4</beat-type></time></attributes>" + Note("C", 4, 16, "whole") + "</measure>\n";
    for (int m = 2; m <= 8192; ++m)
        body += "<measure number=\"" + std::to_string(m) + "\">" + Note("C", 4, 16, "whole") + "</measure>\n";
    body += "<measure number=\"8193\">";
    for (int n = 0; n < notes; n += 2)
        body += Note("C", 5, 1, "16th", "<notations><slur type=\"start\"/></notations>")
                + Note("D", 5, 1, "16th", "<notations><slur type=\"stop\"/></notations>");
    return Score(body + "</measure>\n");
}

} // namespace

// Each words direction stands at the first note at or after its time in
// the staff's order, as a walk of the staff finds it, and the import of a
// long score with words over every measure, or with a long measure
// past the longest score, takes time that grows with its length: each
// direction walked the staff from its first note, and each note left out
// past the end searched every note of its part read before it.
TEST(MusicXMLImport, LongScoresWithWordsOrMusicPastTheLongestScoreImportInTimeThatGrowsWithTheirLength)
{
    {
        Song song;
        ImportSeconds(WordsOverEveryMeasure(40), song);
        Staff& staff = *song.staves.at(0);
        int words = 0;
        for (StaffItem* item = staff.firstTextItem; item; item = item->GetNext()) {
            auto* text = static_cast<TextItem*>(item);
            if (text->line >= 1 || text->text != L"dolce")
                continue;
            // Every eighth, in the score's ticks.
            EXPECT_EQ(text->anchorTime, words * kTicksPerQuarter / 2) << "words " << words;
            StaffItem* note = staff.firstItem;
            while (note && !(IsNoteOrRestKind(note->kind) && note->GetTime() >= text->anchorTime))
                note = note->next;
            ASSERT_NE(note, nullptr);
            EXPECT_EQ(text->beatNumber, note->beatNumber) << "words " << words;
            ++words;
        }
        EXPECT_EQ(words, 4 * 40);
    }
    const struct {
        const char* name;
        std::string (*score)(int);
        int n;
    } cases[] = {{"words over every measure", WordsOverEveryMeasure, 4000}, {"a long measure past the longest score", PastTheLongestScore, 60000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [small, large] = TestSupport::SecondsAtNAndFourN(c.n, [&c](int n) {
            Song song;
            return ImportSeconds(c.score(n), song);
        });
        EXPECT_LE(large, 8 * small) << c.n << ": " << small << " s, " << 4 * c.n << ": " << large << " s";
    }
}

namespace {

// A long score as notation programs write it: four parts of 4/4 measures,
// each note placed by its attributes, beamed eighths and quarters by turns,
// the top part with a syllable under every note and a dynamic every eight
// measures. Each part has 6 notes a measure.
std::string LongPlacedScore(int measures)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<score-partwise version=\"3.1\">\n<part-list>\n";
    constexpr int kPlacedParts = 4;
    for (int p = 1; p <= kPlacedParts; ++p)
        xml += "<score-part id=\"P" + std::to_string(p) + "\"><part-name>Part " + std::to_string(p) + "</part-name></score-part>\n";
    xml += "</part-list>\n";
    static const char* kSteps[] = {"C", "D", "E", "F", "G", "A", "B"};
    for (int p = 1; p <= kPlacedParts; ++p) {
        xml += "<part id=\"P" + std::to_string(p) + "\">\n";
        for (int m = 1; m <= measures; ++m) {
            xml += "<measure number=\"" + std::to_string(m) + "\" width=\"212.5\">\n";
            if (m == 1)
                xml += "<attributes><divisions>2</divisions><key><fifths>0</fifths></key><time><beats>4</beats>"
                       "<beat-type>4</beat-type></time><clef><sign>G</sign><line>2</line></clef></attributes>\n";
            if (m % 8 == 1)
                xml += "<direction placement=\"below\"><direction-type><dynamics default-x=\"6.5\" default-y=\"-80\">"
                       "<p/></dynamics></direction-type><sound dynamics=\"54\"/></direction>\n";
            for (int n = 0; n < 6; ++n) {
                const bool eighth = n < 4;
                xml += "<note default-x=\"" + std::to_string(12 + 30 * n) + ".25\" default-y=\"-35\"><pitch><step>"
                       + kSteps[(m + n + p) % 7] + "</step><octave>4</octave></pitch><duration>" + (eighth ? "1" : "2")
                       + "</duration><voice>1</voice><type>" + (eighth ? "eighth" : "quarter") + "</type>"
                       + "<stem default-y=\"-5\">up</stem>";
                if (eighth)
                    xml += std::string("<beam number=\"1\">") + (n % 2 == 0 ? "begin" : "end") + "</beam>";
                if (p == 1)
                    xml += "<lyric number=\"1\" default-x=\"6.5\" default-y=\"-80\"><syllabic>single</syllabic><text>la"
                           + std::to_string(n) + "</text></lyric>";
                xml += "</note>\n";
            }
            xml += "</measure>\n";
        }
        xml += "</part>\n";
    }
    return xml + "</score-partwise>\n";
}

} // namespace

// What a long score's import holds at its peak stays within a few times
// the file's size, at n measures and at 4n: the parsed document, several
// times the file, was kept whole while the song grew beside it, and each
// element's text took a node of its own. The imported notes are the ones
// written, so letting go of the document as it is read drops no measure.
TEST(MusicXMLImport, ALongScoresPeakMemoryStaysWithinAFewTimesItsFile)
{
    if (TestSupport::kPeakMemoryIsTheSanitizers)
        GTEST_SKIP() << "the address sanitizer's padding and quarantine make the peak no measure of the import";
    constexpr int kMeasures = 600;
    // Glyphs, fonts and the layout's tables come once per process: they are
    // in memory before anything is measured.
    ASSERT_TRUE(Imported(LongPlacedScore(8)).outcome.HasSong());
    long long heldAt[2] = {};
    for (int size = 0; size < 2; ++size) {
        const int measures = size == 0 ? kMeasures : 4 * kMeasures;
        SCOPED_TRACE(measures);
        const std::vector<uint8_t> bytes = Bytes(LongPlacedScore(measures));
        {
            Song song;
            song.layout.onScreen = 0;
            ASSERT_TRUE(TestSupport::ResetPeakMemoryAfterTrim());
            const long long before = TestSupport::MemoryField("VmRSS:");
            const SongReadOutcome outcome = ImportMusicXMLFile(song, bytes);
            heldAt[size] = TestSupport::MemoryField("VmHWM:") - before;
            ASSERT_EQ(outcome.result, SongReadResult::kRead);
            ASSERT_EQ(song.staves.size(), 4u);
            for (Staff* staff : song.staves) {
                size_t notes = 0;
                for (StaffItem* item = staff->firstItem; item; item = item->GetNext())
                    notes += item->kind == kStaffItemNote;
                EXPECT_EQ(notes, static_cast<size_t>(6 * measures));
            }
        }
        const double perByte = static_cast<double>(heldAt[size]) / static_cast<double>(bytes.size());
        EXPECT_LE(perByte, 6.0) << heldAt[size] / (1 << 20) << " MiB held for a file of " << bytes.size() / (1 << 20)
                                << " MiB";
    }
    EXPECT_LE(heldAt[1], 5 * heldAt[0]) << heldAt[0] / (1 << 20) << " MiB, then " << heldAt[1] / (1 << 20) << " MiB";
}

// A time signature every few measures restarts the beat table at each; the
// import still takes time that grows with the score's length.
TEST(MusicXMLImport, LongScoresWhoseMeterChangesEveryFewMeasuresImportInTimeThatGrowsWithTheirLength)
{
    constexpr int kMeasures = 3000; // some 0.3 s; 4n fill most of the longest score
    const auto [small, large] = TestSupport::SecondsAtNAndFourN(kMeasures, [](int measures) {
        Song song;
        return ImportSeconds(TestSupport::GeneratedMusicXMLPartWithMeterChanges(measures, 3), song);
    });
    EXPECT_LE(large, 8 * small) << kMeasures << ": " << small << " s, " << 4 * kMeasures << ": " << large << " s";
}
