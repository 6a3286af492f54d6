// The MusicXML export: every song of a table of awkward songs gives a
// document that the MusicXML schema accepts (xmllint with the shared test
// data's schema and catalog); the bytes are UTF-16 behind a byte order mark
// with CR line ends; small songs give the documents of the golden folder;
// text from the song is escaped and cut, never split inside a character.

#include "files/export/MusicXMLExport.h"
#include "files/import/ABCImport.h"
#include "files/import/MusicXMLImport.h"

#include "files/SongFormatSet.h"
#include "core/items/chords/ChordObject.h"
#include "core/items/notes/StaffItemNote.h"
#include "core/items/rests/StaffItemRest.h"
#include "core/items/text/TextItem.h"
#include "core/music/Duration.h"
#include "tests/files/import/NoteList.h"
#include "tests/support/MusicXMLSchema.h"
#include "tests/support/OutsideTool.h"
#include "tests/support/StaffFixture.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using namespace CantavoCore;

namespace {

constexpr int kMiddleC = 180;
constexpr int kCSharp = 181;

// The document as UTF-8 text with LF line ends, without its byte order mark.
std::string AsText(const std::vector<uint8_t>& bytes)
{
    std::u32string code;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
        const char32_t unit = bytes[i] | (bytes[i + 1] << 8);
        if (unit >= 0xDC00 && unit <= 0xDFFF && !code.empty() && code.back() >= 0xD800 && code.back() <= 0xDBFF)
            code.back() = 0x10000 + ((code.back() - 0xD800) << 10) + (unit - 0xDC00);
        else
            code += unit == U'\r' ? U'\n' : unit;
    }
    std::string text;
    for (char32_t c : code) {
        if (c < 0x80) {
            text += static_cast<char>(c);
        } else if (c < 0x800) {
            text += static_cast<char>(0xC0 | (c >> 6));
            text += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            text += static_cast<char>(0xE0 | (c >> 12));
            text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            text += static_cast<char>(0xF0 | (c >> 18));
            text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return text;
}

// The lines from the first that holds `from` to the first after it that
// holds `to`, both included.
std::string Between(const std::string& text, const std::string& from, const std::string& to)
{
    const size_t start = text.rfind('\n', text.find(from));
    const size_t first = start == std::string::npos ? 0 : start + 1;
    const size_t end = text.find('\n', text.find(to, first + 1));
    return text.substr(first, end == std::string::npos ? std::string::npos : end + 1 - first);
}

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

// A song of one staff under a recording hub, with the makers of what the
// export meets.
struct SongUnderTest {
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
    Song song;
    Staff* staff = new Staff(&song);

    SongUnderTest() { song.AppendStaff(staff); }
    ~SongUnderTest() { bridge.SetCurrentActivity(nullptr); }
    SongUnderTest(const SongUnderTest&) = delete;
    SongUnderTest& operator=(const SongUnderTest&) = delete;

    std::string Export() { return AsText(ExportMusicXMLFile(song)); }
    // The notes and rests the script wrote, in order.
    std::vector<StaffItem*> WriteTimed(const std::string& script)
    {
        staff->ClearItems();
        std::vector<StaffItem*> music;
        for (StaffItem* item : TestSupport::WriteScore(*staff, script))
            if (IsNoteOrRestKind(item->kind))
                music.push_back(item);
        staff->Reformat();
        return music;
    }
    Staff* AddStaffAt(int32_t y, const std::string& script) { return TestSupport::AppendScoredStaff(song, script, y); }

    StaffItem* Note(int code, int pitch = kMiddleC, Staff* on = nullptr)
    {
        Staff* target = on ? on : staff;
        StaffItem* note = target->CreateItem(kStaffItemNote, 32 + code, pitch);
        note->SetVoice(1);
        target->AppendItem(note);
        return note;
    }
    StaffItem* Item(int kind, int code, Staff* on = nullptr)
    {
        Staff* target = on ? on : staff;
        StaffItem* item = target->CreateItem(kind, code, 0);
        target->AppendItem(item);
        return item;
    }
    StaffItem* Meter(int numerator, int denominator, int beats, int beatValue, Staff* on = nullptr)
    {
        StaffItem* meter = Item(kStaffItemTimeSignature, 0, on);
        meter->SetMeter(MeterDefinition{static_cast<uint8_t>(numerator), static_cast<uint8_t>(denominator),
                                        static_cast<uint8_t>(beats), static_cast<uint8_t>(beatValue)});
        return meter;
    }
    StaffItem* MultiMeasureRest(int measures)
    {
        StaffItem* rest = Item(kStaffItemRest, 176 + kWhole);
        rest->itemCode = kRestCodeMultiMeasure;
        rest->SetMeasureCount(measures);
        return rest;
    }
    TextItem* Text(const std::wstring& words, int beat, int line = 0, Staff* on = nullptr)
    {
        Staff* target = on ? on : staff;
        auto* text = new TextItem(target);
        text->line = line;
        text->text = words;
        text->beatNumber = static_cast<int16_t>(beat);
        if (target->firstTextItem)
            TextItem::AppendToList(target->firstTextItem, text);
        else
            target->SetFirstTextItem(text);
        return text;
    }
    // C |: D |1,2 E :| (three passes) |3 F (discontinued) | G
    void Endings()
    {
        WriteTimed("clef key 4/4 w@180");
        Item(kStaffItemBar, 165);
        Note(kWhole, 188);
        Item(kStaffItemBar, 162);
        Item(kStaffItemPerformanceDirection, 157)->SetDirectionText(L"1, 2.");
        Note(kWhole, 196);
        Item(kStaffItemBar, 166)->SetEndingNumber(2);
        Item(kStaffItemPerformanceDirection, 156)->SetDirectionText(L"3.");
        Note(kWhole, 203);
        Item(kStaffItemBar, 162);
        Note(kWhole, 211);
        Item(kStaffItemBar, 164);
        staff->Reformat();
    }
    // A dynamic symbol, a direction or a tempo mark hung on the item (after
    // it in the chain), its top `offset` from the staff: below it from -43
    // on, above it from -91 up.
    StaffItem* HangOn(StaffItem* item, int kind, int code, int offset = -30)
    {
        StaffItem* mark = item->staff->CreateItem(kind, code, 0);
        mark->SetMark(&StaffItemMarks::verticalOffset, offset);
        item->staff->LinkItemAfter(item, mark);
        return mark;
    }
    // A hairpin drawn to `delta` from where the item stands (run after the layout).
    static void Reach(StaffItem* hairpin, StaffItem* item, int delta = 0)
    {
        const int32_t width = item->layoutX + delta - hairpin->layoutX;
        hairpin->SetDrawWidth(width);
        hairpin->EditMarks().frameRect.size.width = width;
    }
    // C | segno D | E (fine) | F (dal segno, da capo), as the segno tool and
    // the bar line panel make them; the bar lines in order.
    std::vector<StaffItem*> Jumps()
    {
        WriteTimed("clef key 4/4 w@180");
        std::vector<StaffItem*> bars{Item(kStaffItemBar, 162)};
        Item(kStaffItemPerformanceDirection, 154);
        Note(kWhole, 188);
        bars.push_back(Item(kStaffItemBar, 162));
        Note(kWhole, 196);
        bars.push_back(Item(kStaffItemBar, 162));
        bars.back()->flags |= kBarFine;
        Note(kWhole, 203);
        bars.push_back(Item(kStaffItemBar, 164));
        bars.back()->flags |= kBarDalSegno | kItemDaCapo;
        staff->Reformat();
        return bars;
    }
    ChordObject* Chord(int root, int type, int beat)
    {
        auto* chord = new ChordObject(type);
        chord->SetChord(root, type);
        chord->UpdateName();
        song.chords.currentBeat = static_cast<int16_t>(beat);
        song.AddChord(chord);
        // Naming turns a type without a suffix into a major triad; a symbol
        // read from a file keeps its own.
        chord->chordType = static_cast<int16_t>(type);
        return chord;
    }
};

// ---- validity ---------------------------------------------------------------------------------

struct SchemaCase {
    const char* name;
    std::function<void(SongUnderTest&)> build;
};

TEST(MusicXMLExportSchema, EveryExportOfTheTableIsValidMusicXML)
{
    SKIP_WITHOUT_TESTDATA(TestSupport::kMusicXMLSchemaFolder);
    if (!TestSupport::HasTool("xmllint"))
        GTEST_SKIP() << "xmllint is not installed (package libxml2-utils)";
    const std::vector<SchemaCase> cases = {
        {"one staff", [](SongUnderTest& t) { t.WriteTimed("clef key 4/4 q e e h | -q -e -s -s -h |"); }},
        {"two staves",
         [](SongUnderTest& t) {
             t.WriteTimed("clef key 4/4 w |");
             t.AddStaffAt(300, "clef key 4/4 -w |");
         }},
        {"three staves",
         [](SongUnderTest& t) {
             t.WriteTimed("clef key 4/4 w |");
             t.AddStaffAt(300, "clef key 4/4 -w |");
             t.AddStaffAt(450, "clef key 4/4 h h |");
         }},
        {"two staves at one height",
         [](SongUnderTest& t) {
             t.staff->yPosition = 200;
             t.WriteTimed("clef key 4/4 w |");
             t.AddStaffAt(200, "clef key 4/4 h h |");
             t.AddStaffAt(200, "clef key 4/4 -w |");
         }},
        {"lyrics with markup and a character past the basic plane",
         [](SongUnderTest& t) {
             t.WriteTimed("clef key 4/4 q q q q |");
             t.Text(L"R&B <1> \"x\"", 1, 1);
             t.Text(L"\U0001D11E clef-song", 2, 2);
             t.Text(L"free & <text> \U0001F3B5", 1);
         }},
        {"every chord type",
         [](SongUnderTest& t) {
             std::string script = "clef key 4/4";
             for (int measure = 0; measure < 19; ++measure)
                 script += " q q q q |";
             t.WriteTimed(script);
             for (int type = 0; type <= 72; ++type)
                 t.Chord(kCSharp + (type % 3), type, type + 1);
         }},
        {"multi-measure rests in 3/4",
         [](SongUnderTest& t) {
             t.WriteTimed("clef key 3/4");
             t.MultiMeasureRest(1);
             t.Item(kStaffItemBar, 162);
             t.MultiMeasureRest(4);
             t.Item(kStaffItemBar, 162);
             t.Note(kQuarter);
             t.Note(kHalf);
             t.Item(kStaffItemBar, 164);
             t.staff->Reformat();
         }},
        {"multi-measure rests in 6/8",
         [](SongUnderTest& t) {
             t.WriteTimed("clef key");
             t.Meter(6, 8, 2, 24);
             t.MultiMeasureRest(4);
             t.Item(kStaffItemBar, 162);
             t.MultiMeasureRest(1);
             t.Item(kStaffItemBar, 164);
             t.staff->Reformat();
         }},
        {"grace notes, double dots and breves",
         [](SongUnderTest& t) {
             t.WriteTimed("clef key 4/4");
             static_cast<StaffItemNote*>(t.Note(kEighth, 196))->MakeGrace();
             t.Note(kQuarter | kDurationDoubleDotted);
             t.Note(kSixteenth);
             t.Note(kHalf);
             t.Item(kStaffItemBar, 162);
             t.Meter(4, 2, 4, 32);
             t.Note(8);
             t.Item(kStaffItemBar, 162);
             t.Item(kStaffItemRest, 176 + kBreve);
             t.Item(kStaffItemBar, 164);
             t.staff->Reformat();
         }},
        {"every clef",
         [](SongUnderTest& t) {
             t.WriteTimed("clef key 4/4 w |");
             for (int clef = 2; clef <= 12; ++clef) {
                 t.Item(kStaffItemClef, clef);
                 t.Note(kWhole);
                 t.Item(kStaffItemBar, 162);
             }
             t.staff->Reformat();
         }},
        {"repeats and every bar line",
         [](SongUnderTest& t) {
             t.WriteTimed("clef key 4/4 w");
             for (int bar : {165, 163, 169, 167, 168, 170, 166, 164}) {
                 t.Item(kStaffItemBar, bar)->SetEndingNumber(bar == 168 ? 1 : 0);
                 t.Note(kWhole);
             }
             t.Item(kStaffItemBar, 165);
             t.staff->Reformat();
         }},
        {"common and cut time",
         [](SongUnderTest& t) {
             t.WriteTimed("clef key");
             t.Meter(kCommonTimeGlyph, 4, 4, 16);
             t.Note(kWhole);
             t.Item(kStaffItemBar, 162);
             t.Meter(kCutTimeGlyph, 2, 2, 32);
             t.Note(kWhole);
             t.Item(kStaffItemBar, 164);
             t.staff->Reformat();
         }},
        {"a custom key",
         [](SongUnderTest& t) {
             t.WriteTimed("clef");
             KeyDefinition key;
             key.keySignature = kCustomKeySignature;
             key.customKeySignature = 0b01'00'00'00'10'00'00; // D sharp, G flat
             StaffItem* signature = t.Item(kStaffItemKeySignature, 0);
             signature->SetKeyAndWidth(key);
             t.Meter(4, 4, 4, 16);
             t.Note(kWhole);
             t.Item(kStaffItemBar, 164);
             t.staff->Reformat();
         }},
        {"a percussion kit",
         [](SongUnderTest& t) {
             t.staff->instrument = Song::kPercussionInstrument;
             t.staff->midiChannel = 9;
             t.WriteTimed("clef key 4/4 q q h |");
         }},
        {"an empty text",
         [](SongUnderTest& t) {
             t.WriteTimed("clef key 4/4 w |");
             t.Text(L"", 1);
         }},
        {"a clef after the bar line that ends the staff",
         [](SongUnderTest& t) {
             t.WriteTimed("clef key 4/4 w");
             t.Item(kStaffItemBar, 164);
             t.Item(kStaffItemClef, 2);
             t.staff->Reformat();
         }},
        {"notes and rests of no length, a pitch past the octaves",
         [](SongUnderTest& t) {
             t.WriteTimed("clef key 4/4");
             t.Note(kQuarter)->flags |= kItemVisualOnly;
             StaffItem* filler = t.Item(kStaffItemRest, 176 + kQuarter);
             filler->flags |= kItemMeasureFiller;
             filler->SetFillerLength(0);
             t.Note(kHalf, 700);
             t.Note(kHalf, -40);
             t.Item(kStaffItemBar, 164);
             t.staff->Reformat();
         }},
        {"a second voice of its own lengths",
         [](SongUnderTest& t) { t.WriteTimed("clef key 4/4 h@234+v2:q@196 v2:q@188 h@226 | w |"); }},
        {"endings and a repeat of three passes", [](SongUnderTest& t) { t.Endings(); }},
        {"a segno, fines, a dal segno and a da capo, shown by words and by texts, in two staves",
         [](SongUnderTest& t) {
             t.Jumps();
             t.Text(L"D.S. al Fine", 13);
             Staff* lower = t.AddStaffAt(300, "clef key 4/4 w | w |");
             for (StaffItem* item = lower->firstItem; item; item = item->GetNext())
                 if (item->kind == kStaffItemBar)
                     item->flags |= kBarFine | kItemDaCapo;
             // A hidden segno only plays.
             t.Item(kStaffItemPerformanceDirection, 154, lower)->flags |= kItemHidden;
         }},
        {"a transposing staff",
         [](SongUnderTest& t) {
             t.staff->transposition = -93;
             t.WriteTimed("clef key 4/4 w |");
         }},
        {"a staff without items", [](SongUnderTest&) {}},
        {"tempo marks, dynamics and hairpins",
         [](SongUnderTest& t) {
             const std::vector<StaffItem*> n =
                 t.WriteTimed("clef key 4/4 q@180 q@188+196 h@203 | w@211 | h@219 h@227 |");
             t.HangOn(n[0], kStaffItemSymbol, 248);
             t.HangOn(n[1], kStaffItemPerformanceDirection, 250, -120);
             StaffItem* crescendo = t.HangOn(n[1], kStaffItemPerformanceDirection, 158);
             StaffItem* diminuendo = t.HangOn(n[3], kStaffItemPerformanceDirection, 159);
             t.HangOn(n[3], kStaffItemPerformanceDirection, 207)->SetTempoValue(80);
             t.HangOn(n[4], kStaffItemPerformanceDirection, 207)->flags |= kItemVisualOnly;
             t.song.RelayoutAll();
             SongUnderTest::Reach(crescendo, n[3]);
             SongUnderTest::Reach(diminuendo, n[5]->GetNext());
         }},
        {"marks at a multi-measure rest and in a second voice",
         [](SongUnderTest& t) {
             t.WriteTimed("clef key 4/4");
             StaffItem* rest = t.MultiMeasureRest(2);
             t.HangOn(rest, kStaffItemSymbol, 247);
             t.Item(kStaffItemBar, 162);
             StaffItem* bar = t.staff->lastItem;
             TestSupport::WriteScore(*t.staff, "h@234+v2:q@196 v2:q@188 h@226 |");
             t.staff->Reformat();
             for (StaffItem* item = bar; item; item = item->GetNext())
                 if (item->kind == kStaffItemNote && item->GetPitch() == 188)
                     t.HangOn(item, kStaffItemSymbol, 252);
             StaffItem* crescendo = t.HangOn(bar, kStaffItemPerformanceDirection, 158);
             t.song.RelayoutAll();
             SongUnderTest::Reach(crescendo, t.staff->lastItem);
         }},
    };
    for (const SchemaCase& c : cases) {
        SCOPED_TRACE(c.name);
        SongUnderTest fresh;
        c.build(fresh);
        EXPECT_EQ(TestSupport::MusicXMLSchemaComplaints(ExportMusicXMLFile(fresh.song)), "") << fresh.Export();
    }
}

// ---- bytes ---------------------------------------------------------------------------------------

TEST(MusicXMLExportBytes, UTF16LittleEndianBehindAByteOrderMarkWithCRLineEnds)
{
    SongUnderTest t;
    t.WriteTimed("clef key 4/4 w |");
    const std::vector<uint8_t> bytes = ExportMusicXMLFile(t.song);
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xFE);
    EXPECT_EQ(bytes.size() % 2, 0u);
    size_t carriageReturns = 0;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        EXPECT_FALSE(bytes[i] == 0x0A && bytes[i + 1] == 0) << "a line feed at byte " << i;
        carriageReturns += bytes[i] == 0x0D && bytes[i + 1] == 0;
    }
    EXPECT_GT(carriageReturns, 20u);
    EXPECT_EQ(AsText(bytes).rfind("<?xml version=\"1.0\" encoding=\"UTF-16\" standalone=\"no\"?>\n", 0), 0u);
}

// ---- text from the song -------------------------------------------------------------------------

TEST(MusicXMLExportText, SongTextIsEscapedCleanedAndCutBetweenCharacters)
{
    const std::u16string pair = u"\U0001F3B5";
    struct Case {
        const char* what;
        std::u16string text;
        bool attribute;
        std::u16string written;
    } cases[] = {
        {"markup in text", u"R&B <1> \"q\"", false, u"R&amp;B &lt;1&gt; \"q\""},
        {"markup in an attribute", u"R&B <1> \"q\"", true, u"R&amp;B &lt;1> &quot;q&quot;"},
        {"characters XML forbids", u"a\u0001b\u001Fc\uFFFEd\uFFFF", false, u"abcd"},
        {"line ends and tabs become blanks", u"a\nb\rc\td", false, u"a b c d"},
        {"lone surrogates", std::u16string(u"a") + char16_t(0xD800) + u"b" + char16_t(0xDC00) + pair, false,
         u"ab" + pair},
        {"a surrogate pair kept", pair + u"&", false, pair + u"&amp;"},
        {"cut at 511 units", std::u16string(600, u'a'), false, std::u16string(511, u'a')},
        {"cut before escaping", std::u16string(600, u'&'), false,
         [] {
             std::u16string out;
             for (int i = 0; i < 511; ++i)
                 out += u"&amp;";
             return out;
         }()},
        {"a pair that would cross the cut is left out", std::u16string(510, u'a') + pair, false,
         std::u16string(510, u'a')},
        {"a pair that ends at the cut stays", std::u16string(509, u'a') + pair + u"b", false,
         std::u16string(509, u'a') + pair},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(MusicXMLText(c.text, c.attribute) == c.written) << c.what;
}

TEST(MusicXMLExportText, LyricsAndFreeTextFromTheSongAreEscaped)
{
    SongUnderTest t;
    t.WriteTimed("clef key 4/4 q q h |");
    t.Text(L"R&B <1>", 1, 1);
    t.Text(L"A & B", 2);
    const std::string text = t.Export();
    EXPECT_NE(text.find("<text>R&amp;B</text>"), std::string::npos) << text;
    EXPECT_NE(text.find("<text>&lt;1&gt;</text>"), std::string::npos) << text;
    EXPECT_NE(text.find(">A &amp; B</words>"), std::string::npos) << text;
}

// ---- what the schema lets pass -------------------------------------------------------------------

TEST(MusicXMLExportMusic, EachMeasureOfAMultiMeasureRestIsARestAsLongAsItsMeasure)
{
    struct Case {
        const char* meter;
        int beats;
        int beatValue;
        int measures;
        int divisions;
    } cases[] = {{"3/4", 3, 16, 1, 144}, {"3/4", 3, 16, 4, 144}, {"6/8", 2, 24, 1, 144}, {"6/8", 2, 24, 4, 144},
                 {"4/4", 4, 16, 2, 192}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.meter) + " x " + std::to_string(c.measures));
        SongUnderTest t;
        t.WriteTimed("clef key");
        const int numerator = std::stoi(c.meter);
        t.Meter(numerator, std::stoi(std::string(c.meter).substr(2)), c.beats, c.beatValue);
        t.Note(kQuarter);
        t.Item(kStaffItemBar, 162);
        t.MultiMeasureRest(c.measures);
        t.Item(kStaffItemBar, 162);
        t.Note(kQuarter);
        t.Item(kStaffItemBar, 164);
        t.staff->Reformat();
        const std::string text = t.Export();
        EXPECT_EQ(Count(text, "<multiple-rest>" + std::to_string(c.measures) + "</multiple-rest>"), 1u);
        EXPECT_EQ(Count(text, "<duration>" + std::to_string(c.divisions) + "</duration>"),
                  static_cast<size_t>(c.measures));
        EXPECT_EQ(Count(text, "<rest measure=\"yes\"/>"), static_cast<size_t>(c.measures));
        EXPECT_EQ(Count(text, "<measure number="), static_cast<size_t>(c.measures + 2)) << text;
        EXPECT_EQ(Count(text, "</measure>"), static_cast<size_t>(c.measures + 2)) << text;
        EXPECT_EQ(Count(text, "<measure>"), 0u) << "every measure numbered";
    }
}

TEST(MusicXMLExportMusic, DotsTypesAndDurationsOfNotesAndRests)
{
    SongUnderTest t;
    t.WriteTimed("clef key 4/4");
    static_cast<StaffItemNote*>(t.Note(kEighth, 196))->MakeGrace();
    t.Note(kQuarter | kDurationDoubleDotted);
    t.Note(kSixteenth);
    t.Item(kStaffItemRest, (176 + kQuarter) | kDurationDotted);
    t.Item(kStaffItemRest, 176 + kEighth);
    t.Item(kStaffItemBar, 162);
    t.Note(8);
    t.Item(kStaffItemBar, 164);
    t.staff->Reformat();
    const std::string text = t.Export();
    const std::string grace = Between(text, "<grace/>", "</note>");
    EXPECT_EQ(Count(grace, "<duration>"), 0u) << grace;
    const std::string doubleDotted = Between(text, "<duration>84</duration>", "</note>");
    EXPECT_EQ(Count(doubleDotted, "<dot/>"), 2u) << text;
    EXPECT_EQ(Count(doubleDotted, "<type>quarter</type>"), 1u) << text;
    const std::string dottedRest = Between(text, "<duration>72</duration>", "</note>");
    EXPECT_EQ(Count(dottedRest, "<dot/>"), 1u) << text;
    EXPECT_NE(text.find("<type>breve</type>"), std::string::npos) << text;
    EXPECT_EQ(text.find("<type></type>"), std::string::npos) << text;
}

TEST(MusicXMLExportMusic, RestsOfTheMeasureAndOfTheBeat)
{
    SongUnderTest t;
    t.WriteTimed("clef key 3/4");
    StaffItem* whole = t.Item(kStaffItemRest, 176 + kWhole);
    whole->flags |= kItemRestState;
    t.Item(kStaffItemBar, 162);
    t.Item(kStaffItemRest, 191);
    t.Item(kStaffItemRest, 191);
    t.Item(kStaffItemRest, 191);
    t.Item(kStaffItemBar, 164);
    t.staff->Reformat();
    const std::string text = t.Export();
    const std::string measureRest = Between(text, "<rest measure=\"yes\"/>", "</note>");
    EXPECT_NE(measureRest.find("<duration>144</duration>"), std::string::npos) << text;
    EXPECT_EQ(Count(text, "<type>quarter</type>"), 3u) << "the beat rests take the beat's type";
}

// Each chord type as a kind and the degrees that add, alter or take out
// tones, written "value alter type" one after another.
TEST(MusicXMLExportMusic, ChordKindsAndTheirDegrees)
{
    struct Case {
        int type;
        const char* kind;
        const char* degrees;
    } cases[] = {
        {0, ">none</kind>", ""},
        {1, ">major</kind>", ""},
        {6, ">minor-seventh</kind>", ""},
        {13, ">dominant-ninth</kind>", ""},
        {14, ">minor-seventh</kind>", "9 -1 add"},
        {16, ">major-sixth</kind>", "9 0 add"},
        {17, ">dominant-ninth</kind>", "11 1 add"},
        {18, ">minor-11th</kind>", ""},
        {19, ">suspended-fourth</kind>", "7 0 add"},
        {21, ">dominant-13th</kind>", ""},
        {22, ">minor-13th</kind>", "13 -1 alter"},
        {24, ">other</kind>", ""},
        {25, ">Tristan</kind>", ""},
        {27, ">French</kind>", ""},
        {31, ">augmented-seventh</kind>", ""},
        {32, ">dominant</kind>", "5 -1 alter"},
        {33, ">dominant</kind>", "9 -1 add"},
        {35, ">major-ninth</kind>", ""},
        {38, ">dominant-ninth</kind>", ""},
        {39, ">dominant-11th</kind>", ""},
        {40, ">major-11th</kind>", ""},
        {42, ">minor-ninth</kind>", ""},
        {44, ">dominant</kind>", "5 0 subtract"},
        {53, ">dominant-13th</kind>", "9 -1 alter 5 -1 alter"},
        {54, ">dominant</kind>", "9 1 add 5 0 subtract"},
        {58, ">none</kind>", ""},
        {63, ">suspended-second</kind>", ""},
        {65, ">suspended-fourth</kind>", "7 0 add 9 0 add"},
        {72, ">augmented</kind>", "7 1 add"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        SongUnderTest t;
        t.WriteTimed("clef key 4/4 w |");
        t.Chord(kMiddleC, c.type, 1);
        const std::string text = t.Export();
        EXPECT_NE(text.find(c.kind), std::string::npos) << Between(text, "<harmony", "</harmony>");
        std::string degrees;
        const std::regex degree("<degree-value>(-?[0-9]+)</degree-value>\\s*<degree-alter>(-?[0-9]+)</degree-alter>"
                                "\\s*<degree-type>([a-z]+)</degree-type>");
        for (std::sregex_iterator it(text.begin(), text.end(), degree), end; it != end; ++it)
            degrees += (degrees.empty() ? "" : " ") + (*it)[1].str() + " " + (*it)[2].str() + " " + (*it)[3].str();
        EXPECT_EQ(degrees, c.degrees);
        EXPECT_EQ(Count(text, "<degree>"), Count(text, "<degree-type>"));
    }
}

// A chord over its third, fifth or seventh names that tone its bass, after
// the kind; a chord in root position has no bass.
TEST(MusicXMLExportMusic, AChordOverOneOfItsTonesWritesThatToneAsItsBass)
{
    struct Case {
        const char* what;
        int root;
        int type;
        int inversion;
        const char* bass; // the lines after the kind, empty for none
    } cases[] = {
        {"C over E", kMiddleC, 1, 1, "     <bass>\n       <bass-step>E</bass-step>\n     </bass>\n"},
        {"C minor over G", kMiddleC, 2, 2, "     <bass>\n       <bass-step>G</bass-step>\n     </bass>\n"},
        {"C7 over B flat", kMiddleC, 5, 3,
         "     <bass>\n       <bass-step>B</bass-step>\n       <bass-alter>-1</bass-alter>\n     </bass>\n"},
        {"C sharp minor over E", kCSharp, 2, 1, "     <bass>\n       <bass-step>E</bass-step>\n     </bass>\n"},
        {"C sharp over E sharp", kCSharp, 1, 1,
         "     <bass>\n       <bass-step>E</bass-step>\n       <bass-alter>1</bass-alter>\n     </bass>\n"},
        {"C in root position", kMiddleC, 1, 0, ""},
        {"a triad has no seventh to stand on", kMiddleC, 1, 3, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SongUnderTest t;
        t.WriteTimed("clef key 4/4 w |");
        ChordObject* chord = t.Chord(c.root, c.type, 1);
        chord->inversion = static_cast<uint8_t>(c.inversion);
        chord->RealizePitches(c.root);
        const std::string text = t.Export();
        const size_t kindEnd = text.find('\n', text.find("</kind>")) + 1;
        EXPECT_EQ(text.substr(kindEnd, text.find(" </harmony>") - kindEnd), c.bass) << text;
    }
}

// Staccato, tenuto and accent stand in the note's articulations, with the
// other notations; a chord's marks go with the member that holds them.
TEST(MusicXMLExportMusic, ArticulationsAreWrittenWithTheirNotes)
{
    SongUnderTest t;
    const std::vector<StaffItem*> notes = t.WriteTimed("clef key 4/4 q@180 q@188~ q@188 q@196+203 |");
    notes[0]->SetArticulationBits(kArticulationStaccato);
    notes[1]->SetArticulationBits(kArticulationTenuto | kArticulationAccent);
    notes[3]->SetArticulationBits(kArticulationAccent | kArticulationStaccato | kArticulationTenuto);
    const std::string text = t.Export();
    std::vector<std::string> written;
    for (size_t at = text.find("<note>"); at != std::string::npos; at = text.find("<note>", at + 1))
        written.push_back(Between(text.substr(at), "<notations>", "</notations>"));
    ASSERT_EQ(written.size(), 5u) << text;
    EXPECT_EQ(written[0], "       <notations>\n       <articulations>\n         <staccato/>\n"
                          "       </articulations>\n       </notations>\n");
    EXPECT_EQ(written[1], "       <notations>\n       <tied type=\"start\"/>\n       <articulations>\n"
                          "         <accent/>\n         <tenuto/>\n       </articulations>\n       </notations>\n");
    EXPECT_EQ(written[2], "       <notations>\n       <tied type=\"stop\"/>\n       </notations>\n");
    EXPECT_EQ(written[3], "       <notations>\n       <articulations>\n         <accent/>\n         <staccato/>\n"
                          "         <tenuto/>\n       </articulations>\n       </notations>\n");
    EXPECT_EQ(Count(Between(text, "<step>F</step>", "</note>"), "<notations>"), 0u) << "the chord's second note";
}

TEST(MusicXMLExportMusic, ClefsKeysAndInstrumentsWithoutAPlainMapping)
{
    SongUnderTest t;
    t.staff->instrument = Song::kPercussionInstrument;
    t.staff->midiChannel = 3;
    t.WriteTimed("clef");
    KeyDefinition custom;
    custom.keySignature = kCustomKeySignature;
    custom.customKeySignature = (1 << (2 * 3)) | (1 << (2 * 6 + 1)); // D sharp, G flat
    t.Item(kStaffItemKeySignature, 0)->SetKeyAndWidth(custom);
    t.Meter(4, 4, 4, 16);
    t.Note(kWhole);
    t.Item(kStaffItemBar, 162);
    t.Item(kStaffItemClef, 12);
    t.Note(kWhole);
    t.Item(kStaffItemBar, 164);
    t.staff->Reformat();
    const std::string text = t.Export();
    EXPECT_NE(text.find("<midi-channel>10</midi-channel>"), std::string::npos);
    EXPECT_NE(text.find("<midi-program>1</midi-program>"), std::string::npos);
    const std::string key = Between(text, "<key>", "</key>");
    EXPECT_EQ(key, "       <key>\n         <key-step>D</key-step>\n         <key-alter>1</key-alter>\n"
                   "         <key-step>G</key-step>\n         <key-alter>-1</key-alter>\n       </key>\n");
    EXPECT_EQ(Count(text, "<sign>none</sign>"), 1u) << text;
}

TEST(MusicXMLExportMusic, InstrumentsOutsideTheMidiRangesAreHeldToThem)
{
    struct Case {
        int instrument;
        int channel;
        const char* program;
        const char* midiChannel;
    } cases[] = {{1, 0, "<midi-program>1<", "<midi-channel>1<"},   {128, 15, "<midi-program>128<", "<midi-channel>16<"},
                 {0, 20, "<midi-program>1<", "<midi-channel>16<"}, {300, 2, "<midi-program>128<", "<midi-channel>3<"},
                 {129, 2, "<midi-program>1<", "<midi-channel>10<"}, {0x4000 + 26, 2, "<midi-program>26<", "<midi-channel>10<"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.instrument);
        SongUnderTest t;
        t.staff->instrument = c.instrument;
        t.staff->midiChannel = static_cast<uint8_t>(c.channel);
        const std::string text = t.Export();
        EXPECT_NE(text.find(c.program), std::string::npos) << Between(text, "<midi-instrument", "</midi-instrument>");
        EXPECT_NE(text.find(c.midiChannel), std::string::npos) << Between(text, "<midi-instrument", "</midi-instrument>");
    }
}

TEST(MusicXMLExportMusic, StavesAtOneHeightAreEachWrittenOnce)
{
    SongUnderTest t;
    t.staff->yPosition = 200;
    t.WriteTimed("clef key 4/4 w |");
    t.AddStaffAt(200, "clef key 4/4 h h |");
    t.AddStaffAt(100, "clef key 4/4 -w |");
    const std::string text = t.Export();
    EXPECT_EQ(Count(text, "<score-part id="), 3u);
    EXPECT_EQ(Count(text, "<part id="), 3u);
    const std::string top = Between(text, "<part id=\"P1\">", "</part>");
    EXPECT_NE(top.find("<rest/>"), std::string::npos) << "the staff at 100 comes first";
    const std::string second = Between(text, "<part id=\"P2\">", "</part>");
    EXPECT_NE(second.find("<type>whole</type>"), std::string::npos) << "then the list's order at one height";
    EXPECT_NE(Between(text, "<part id=\"P3\">", "</part>").find("<type>half</type>"), std::string::npos);
}

TEST(MusicXMLExportMusic, MusicAfterTheBarLineThatEndsTheStaffGetsAMeasure)
{
    SongUnderTest t;
    t.WriteTimed("clef key 4/4 w");
    t.Item(kStaffItemBar, 164);
    t.Item(kStaffItemClef, 2);
    t.staff->Reformat();
    const std::string text = t.Export();
    const std::string tail = text.substr(text.rfind("</barline>"));
    EXPECT_EQ(tail,
              "</barline></measure>\n<measure number=\"2\">\n<attributes>\n       <clef>\n         <sign>F</sign>\n"
              "         <line>4</line>\n       </clef>\n</attributes>\n</measure>\n</part>\n</score-partwise>\n");
}

TEST(MusicXMLExportMusic, ALyricGoesOnTheFirstWrittenMemberOfAChordOnly)
{
    SongUnderTest t;
    t.WriteTimed("clef key 4/4 h@180+188+196 h |");
    t.Text(L"la", 1, 1);
    const std::string text = t.Export();
    EXPECT_EQ(Count(text, "<lyric number=\"1\">"), 1u) << text;
    const std::string first = Between(text, "<note>", "</note>");
    EXPECT_NE(first.find("<text>la</text>"), std::string::npos) << first;
}

TEST(MusicXMLExportMusic, StemsAreWrittenOnlyWhenTheyAreNotAutomatic)
{
    SongUnderTest t;
    t.WriteTimed("clef key 4/4");
    t.Note(kQuarter)->SetStemDirection(1);
    t.Note(kQuarter)->SetStemDirection(-1);
    t.Note(kHalf)->SetStemDirection(0);
    t.Item(kStaffItemBar, 164);
    t.staff->Reformat();
    const std::string text = t.Export();
    EXPECT_EQ(Count(text, "<stem>down</stem>"), 1u);
    EXPECT_EQ(Count(text, "<stem>up</stem>"), 1u);
    EXPECT_EQ(Count(Between(text, "<type>half</type>", "</note>"), "<stem>"), 0u);
}

// A voice whose notes have lengths of their own is written after a backup
// to the measure's start, its gaps and its end passed over with forwards;
// members of one length stay one chord of the first voice.
TEST(MusicXMLExportMusic, AVoiceOfItsOwnLengthsFollowsABackup)
{
    SongUnderTest t;
    t.WriteTimed("clef key 4/4 h@234+v2:q@196 v2:q@188 h@226+211 |");
    const std::string measure = Between(t.Export(), "<measure number=\"1\">", "</measure>");
    std::vector<std::string> order;
    for (const char* what : {"<step>C</step>", "<step>B</step>", "<chord/>", "<backup>", "<step>E</step>",
                             "<step>D</step>", "<forward>"})
        order.push_back(std::to_string(measure.find(what)));
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end(), [](const std::string& a, const std::string& b) {
        return std::stoul(a) < std::stoul(b);
    })) << measure;
    EXPECT_EQ(Count(measure, "<backup>"), 1u);
    EXPECT_NE(measure.find("<backup>\n    <duration>192</duration>"), std::string::npos) << measure;
    EXPECT_NE(measure.find("<forward>\n    <duration>96</duration>\n    <voice>2</voice>"), std::string::npos) << measure;
    EXPECT_EQ(Count(measure, "<voice>2</voice>"), 3u) << "two notes and the forward";
}

// A note in the middle of a tie ends one tie and starts the next, in its
// tie elements and in its notations alike.
TEST(MusicXMLExportMusic, ANoteInsideATieStopsAndStartsIt)
{
    SongUnderTest t;
    t.WriteTimed("clef key 4/4 w@180~ | w@180~ | w@180 |");
    const std::string text = t.Export();
    const std::string middle = Between(text, "<measure number=\"2\">", "</measure>");
    EXPECT_EQ(Count(middle, "<tie type=\"stop\"/>"), 1u) << middle;
    EXPECT_EQ(Count(middle, "<tie type=\"start\"/>"), 1u) << middle;
    EXPECT_EQ(Count(middle, "<tied type=\"stop\"/>"), 1u) << middle;
    EXPECT_EQ(Count(middle, "<tied type=\"start\"/>"), 1u) << middle;
    EXPECT_LT(middle.find("<tied type=\"stop\"/>"), middle.find("<tied type=\"start\"/>")) << middle;
    EXPECT_EQ(Count(text, "<tied type=\"start\"/>"), 2u);
    EXPECT_EQ(Count(text, "<tied type=\"stop\"/>"), 2u);
}

// Slurs inside slurs, a slur that ends where the next begins and slurs
// across a bar line: each start takes the lowest number free, each stop the
// number of the slur it closes (the innermost), and the notes read back
// with the outer slurs.
TEST(MusicXMLExportMusic, SlursAreNumberedSoThatNestedOnesStayApart)
{
    SongUnderTest t;
    const std::vector<StaffItem*> n = t.WriteTimed("clef key 4/4 q@180 q@188 q@196 q@203 | q@211 q@219 h@227 |");
    ASSERT_EQ(n.size(), 7u);
    const uint32_t start = kItemSlurStart;
    const uint32_t end = kItemSlurEnd;
    const uint32_t slurs[7] = {start, start, end, end | start, start, end, end};
    for (size_t i = 0; i < n.size(); ++i)
        n[i]->flags |= slurs[i];
    const std::vector<uint8_t> exported = ExportMusicXMLFile(t.song);
    const std::string text = AsText(exported);
    std::string written;
    const std::regex slur("<step>([A-G])</step>|<slur type=\"([a-z]+)\" number=\"([0-9]+)\"/>");
    for (std::sregex_iterator it(text.begin(), text.end(), slur), last; it != last; ++it)
        written += (*it)[1].matched ? " " + (*it)[1].str() : " " + (*it)[2].str() + (*it)[3].str();
    EXPECT_EQ(written, " C start1 D start2 E stop2 F stop1 start1 G start2 A stop2 B stop1") << text;
    EXPECT_EQ(Count(text, "<slur type="), 8u) << "no slur without its number";
    if (!TestSupport::TestDataFolder(TestSupport::kMusicXMLSchemaFolder).empty() && TestSupport::HasTool("xmllint")) {
        EXPECT_EQ(TestSupport::MusicXMLSchemaComplaints(exported), "");
    }

    Song back;
    ASSERT_EQ(ImportMusicXMLFile(back, exported).result, SongReadResult::kRead);
    std::vector<uint32_t> read;
    for (StaffItem* item = back.staves.front()->firstItem; item; item = item->GetNext())
        if (item->kind == kStaffItemNote)
            read.push_back(item->flags & (start | end));
    // A voice's notes hold one slur at a time: the import keeps the outer
    // slurs, each with its own start and end, and drops the nested ones.
    EXPECT_EQ(read, (std::vector<uint32_t>{start, 0, 0, end | start, 0, 0, end}));
}

// A slur from one staff to another starts in one part and stops in the
// other: neither half is written, so every stop in a part closes a start
// of its number in that part and every start stops (a widely used reader
// crashed on the lone halves). The slurs inside each staff stay. Read back
// with pugixml, in document order.
TEST(MusicXMLExportMusic, ASlurBetweenTwoStavesIsWrittenInNeitherPart)
{
    SongUnderTest t;
    t.staff->yPosition = 100;
    const std::vector<StaffItem*> upper = t.WriteTimed("clef key 4/4 q@234 q@242 q@250 q@257 |");
    Staff* lowerStaff = t.AddStaffAt(200, "clef key 4/4 q@180 q@188 q@196 q@203 |");
    std::vector<StaffItem*> lower;
    for (StaffItem* item = lowerStaff->firstItem; item; item = item->GetNext())
        if (item->kind == kStaffItemNote)
            lower.push_back(item);
    ASSERT_EQ(upper.size(), 4u);
    ASSERT_EQ(lower.size(), 4u);
    // Each staff holds its own ends of a slur, as the import of a piano
    // part leaves them: E5 slurred down to the lower staff's F4 is a start
    // in the upper staff that no end there closes, and an end in the lower
    // one after its own slur has closed.
    upper[0]->flags |= kItemSlurStart;  // C5 to D5, in the upper staff
    upper[1]->flags |= kItemSlurEnd;
    upper[2]->flags |= kItemSlurStart;  // E5 down to the lower staff's F4
    lower[3]->flags |= kItemSlurEnd;
    lower[1]->flags |= kItemSlurStart;  // D4 to E4, in the lower staff
    lower[2]->flags |= kItemSlurEnd;
    const std::vector<uint8_t> exported = ExportMusicXMLFile(t.song);
    const std::string text = AsText(exported);
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string(text.c_str()));
    std::vector<std::string> parts;
    for (pugi::xml_node part : document.child("score-partwise").children("part")) {
        std::string written;
        std::map<std::string, int> open;
        for (pugi::xml_node measure : part.children("measure"))
            for (pugi::xml_node note : measure.children("note")) {
                written += std::string(" ") + note.child("pitch").child_value("step");
                for (pugi::xml_node slur : note.child("notations").children("slur")) {
                    const std::string type = slur.attribute("type").value();
                    const std::string number = slur.attribute("number").value();
                    written += " " + type + number;
                    if (type == "start") {
                        EXPECT_EQ(open[number]++, 0) << "slur " << number << " started twice";
                    } else {
                        EXPECT_EQ(open[number]--, 1) << "a stop of slur " << number << " with no start";
                    }
                }
            }
        for (const auto& [number, count] : open)
            EXPECT_EQ(count, 0) << "slur " << number << " never stops";
        parts.push_back(written);
    }
    EXPECT_EQ(parts, (std::vector<std::string>{" C start1 D stop1 E F", " C D start1 E stop1 F"}));
    if (!TestSupport::TestDataFolder(TestSupport::kMusicXMLSchemaFolder).empty() && TestSupport::HasTool("xmllint")) {
        EXPECT_EQ(TestSupport::MusicXMLSchemaComplaints(exported), "");
    }
}

// A key change between an end repeat and a start repeat holds the two bar
// lines and the key at one time: the end repeat closes its measure and the
// start repeat opens none (an empty measure plays as a measure of silence,
// here and in other programs). The key goes into the next measure's
// attributes, the repeat onto its left bar line; two measures, as written.
TEST(MusicXMLExportMusic, AKeyBetweenAnEndRepeatAndAStartRepeatOpensNoEmptyMeasure)
{
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
    Song song;
    const std::string tune = "X:1\nM:4/4\nL:1/4\nK:G\n|:GABc:|\nK:D\n|:defg:|\n";
    ASSERT_TRUE(ImportABCFile(song, std::vector<uint8_t>(tune.begin(), tune.end())).HasSong());
    song.RelayoutAll();
    const std::vector<uint8_t> exported = ExportMusicXMLFile(song);
    const std::string text = AsText(exported);
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string(text.c_str()));
    std::vector<std::string> measures;
    for (pugi::xml_node measure : document.child("score-partwise").child("part").children("measure")) {
        std::string written = std::string(measure.attribute("number").value()) + ":";
        for (pugi::xml_node child : measure.children()) {
            const std::string name = child.name();
            if (name == "note")
                written += std::string(" ") + child.child("pitch").child_value("step");
            else if (name == "attributes" && child.child("key"))
                written += std::string(" key") + child.child("key").child_value("fifths");
            else if (name == "barline" && child.child("repeat"))
                written += std::string(" ") + child.child("repeat").attribute("direction").value();
        }
        measures.push_back(written);
    }
    EXPECT_EQ(measures, (std::vector<std::string>{"1: key1 forward G A B C backward", "2: forward key2 D E F G backward"}))
        << text;
    if (!TestSupport::TestDataFolder(TestSupport::kMusicXMLSchemaFolder).empty() && TestSupport::HasTool("xmllint")) {
        EXPECT_EQ(TestSupport::MusicXMLSchemaComplaints(exported), "");
    }
    // Read back, each part plays twice with no silence between.
    Song back;
    ASSERT_EQ(ImportMusicXMLFile(back, exported).result, SongReadResult::kRead);
    EXPECT_EQ(NoteList::PlayedOf(back, bridge),
              NoteList::Canonical("G4@0 A4@1 B4@2 C5@3 G4@4 A4@5 B4@6 C5@7 D5@8 E5@9 F#5@10 G5@11 D5@12 E5@13 F#5@14 G5@15"));
}

TEST(MusicXMLExportMusic, EndingsStartAtTheirMeasureAndStopAtTheirRepeat)
{
    SongUnderTest t;
    t.Endings();
    const std::string text = t.Export();
    EXPECT_NE(Between(text, "<measure number=\"2\">", "</measure>").find("<repeat direction=\"forward\"/>"),
              std::string::npos);
    const std::string first = Between(text, "<measure number=\"3\">", "</measure>");
    EXPECT_NE(first.find("<barline location=\"left\">\n   <ending number=\"1, 2\" type=\"start\"/>"), std::string::npos)
        << first;
    EXPECT_NE(first.find("<ending number=\"1, 2\" type=\"stop\"/>\n   <repeat direction=\"backward\" times=\"3\"/>"),
              std::string::npos)
        << first;
    const std::string second = Between(text, "<measure number=\"4\">", "</measure>");
    EXPECT_NE(second.find("<ending number=\"3\" type=\"start\"/>"), std::string::npos) << second;
    EXPECT_NE(second.find("<ending number=\"3\" type=\"discontinue\"/>"), std::string::npos) << second;
    EXPECT_EQ(Count(text, "<ending "), 4u);
}

// The measures of a part's text, each from its "<measure" to its "</measure>".
std::vector<std::string> MeasuresOf(const std::string& text)
{
    std::vector<std::string> measures;
    for (size_t at = text.find("<measure"); at != std::string::npos; at = text.find("<measure", at + 1))
        measures.push_back(text.substr(at, text.find("</measure>", at) - at));
    return measures;
}

// A second ending of one measure before a forward repeat, read from a file
// and laid out again: it stops at its own bar line, and the measure after
// it, where the next section starts, has no ending.
TEST(MusicXMLExportMusic, ASecondEndingBeforeAForwardRepeatStopsAtItsOwnBarLine)
{
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
    auto measure = [](const char* step, const std::string& left, const std::string& right) {
        return "<measure>" + (left.empty() ? "" : "<barline location=\"left\">" + left + "</barline>")
               + "<note><pitch><step>" + step + "</step><octave>5</octave></pitch><duration>4</duration>"
                 "<type>whole</type></note>"
               + (right.empty() ? "" : "<barline location=\"right\">" + right + "</barline>") + "</measure>\n";
    };
    const std::string forward = "<repeat direction=\"forward\"/>";
    const std::string backward = "<bar-style>light-heavy</bar-style><repeat direction=\"backward\"/>";
    const std::string score =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<score-partwise version=\"4.0\"><part-list>"
        "<score-part id=\"P1\"><part-name>Tune</part-name></score-part></part-list><part id=\"P1\">"
        "<measure><attributes><divisions>1</divisions><key><fifths>0</fifths></key><time><beats>4</beats>"
        "<beat-type>4</beat-type></time><clef><sign>G</sign><line>2</line></clef></attributes>"
        "<barline location=\"left\">" + forward + "</barline><note><pitch><step>C</step><octave>5</octave></pitch>"
        "<duration>4</duration><type>whole</type></note></measure>\n"
        + measure("D", "<ending number=\"1\" type=\"start\"/>", "<bar-style>light-heavy</bar-style>"
                  "<ending number=\"1\" type=\"stop\"/><repeat direction=\"backward\"/>")
        + measure("E", "<ending number=\"2\" type=\"start\"/>", "<ending number=\"2\" type=\"stop\"/>")
        + measure("F", forward, "") + measure("G", "", backward) + measure("A", "", "<bar-style>light-heavy</bar-style>")
        + "</part></score-partwise>\n";
    // The bracket as drawn: to its bar line, as the import reaches it, and
    // as a layout of other widths leaves it, one or two measures on, or not
    // laid out at all.
    for (int measuresLate : {0, 1, 2, -1}) {
        SCOPED_TRACE(measuresLate);
        Song song;
        ASSERT_EQ(ImportMusicXMLFile(song, std::vector<uint8_t>(score.begin(), score.end())).result,
                  SongReadResult::kRead);
        std::vector<StaffItem*> bars;
        StaffItem* second = nullptr;
        for (StaffItem* item = song.staves.front()->firstItem; item; item = item->GetNext()) {
            if (item->kind == kStaffItemBar && !(item->flags & kItemSystemHeader))
                bars.push_back(item);
            else if (item->kind == kStaffItemPerformanceDirection && item->itemCode == 157 && bars.size() == 3)
                second = item;
        }
        ASSERT_EQ(bars.size(), 7u); // the start repeat before the first note, and one after each measure
        ASSERT_NE(second, nullptr);
        const int32_t width = measuresLate < 0 ? 0 : bars[static_cast<size_t>(3 + measuresLate)]->layoutX - second->layoutX;
        second->SetDrawWidth(width);
        second->EditMarks().frameRect.size.width = width;
        const std::vector<uint8_t> exported = ExportMusicXMLFile(song);
        const std::vector<std::string> measures = MeasuresOf(AsText(exported));
        ASSERT_EQ(measures.size(), 6u) << AsText(exported);
        const std::string ending = measures[2];
        ASSERT_NE(ending.find("<step>E</step>"), std::string::npos) << ending;
        EXPECT_NE(ending.find("<barline location=\"left\">\n   <ending number=\"2\" type=\"start\"/>\n</barline>"),
                  std::string::npos)
            << ending;
        EXPECT_NE(ending.find("<barline location=\"right\">\n   <ending number=\"2\" type=\"stop\"/>\n</barline>"),
                  std::string::npos)
            << ending;
        const std::string after = measures[3];
        ASSERT_NE(after.find("<step>F</step>"), std::string::npos) << after;
        EXPECT_EQ(after.find("<ending"), std::string::npos) << after;
        EXPECT_NE(after.find("<repeat direction=\"forward\"/>"), std::string::npos) << after;
        for (size_t i = 4; i < measures.size(); ++i)
            EXPECT_EQ(measures[i].find("<ending"), std::string::npos) << measures[i];
        if (!TestSupport::TestDataFolder(TestSupport::kMusicXMLSchemaFolder).empty() && TestSupport::HasTool("xmllint")) {
            EXPECT_EQ(TestSupport::MusicXMLSchemaComplaints(exported), "");
        }
    }
}

// Where endings of songs made in the editor stop, their brackets as the
// layout leaves them: a first ending at its repeat however long, a last
// ending as long as the one before it unless a double bar line, a start
// repeat or the staff's end comes first. Songs are written as whole notes
// (letters) and bar lines ("|", ":|" end repeat, "|:" start repeat, "||"
// double, "|]" final) with endings "1" and "2" (closed) or "2o" (open)
// before their measure's note; the endings are listed by the measure that
// writes them.
TEST(MusicXMLExportMusic, EndingsStopWhereTheMusicEndsThem)
{
    struct Case {
        const char* song;
        const char* endings;
    } cases[] = {
        {"C |: D | 1 E :| 2 F | G | A |]", "E:start1,stop1 F:start2,stop2"},
        {"C |: D | 1 E | F :| 2 G | A | B | C |]", "E:start1 F:stop1 G:start2 A:stop2"},
        {"C |: D | 1 E :| 2 F |: G | A :| B |]", "E:start1,stop1 F:start2,stop2"},
        {"C |: D | 1 E | F :| 2 G || A | B |]", "E:start1 F:stop1 G:start2,stop2"},
        {"C |: D | 1 E :| 2o F | G |]", "E:start1,stop1 F:start2,discontinue2"},
        {"C |: D | 1 E :| 2 F |]", "E:start1,stop1 F:start2,stop2"},
    };
    const std::map<char, int> pitches = {{'C', 180}, {'D', 188}, {'E', 196}, {'F', 203},
                                         {'G', 211}, {'A', 219}, {'B', 227}};
    const std::map<std::string, int> bars = {{"|", 162}, {":|", 166}, {"|:", 165}, {"||", 169}, {"|]", 164}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.song);
        SongUnderTest t;
        t.WriteTimed("clef key 4/4");
        std::istringstream words(c.song);
        for (std::string word; words >> word;) {
            if (pitches.count(word[0]))
                t.Note(kWhole, pitches.at(word[0]));
            else if (bars.count(word))
                t.Item(kStaffItemBar, bars.at(word));
            else
                t.Item(kStaffItemPerformanceDirection, word == "2o" ? 156 : 157)
                    ->SetDirectionText(std::wstring(1, static_cast<wchar_t>(word[0])) + L".");
        }
        t.staff->Reformat();
        const std::vector<uint8_t> exported = ExportMusicXMLFile(t.song);
        std::string endings;
        const std::regex ending("<ending number=\"([0-9]+)\" type=\"([a-z]+)\"/>");
        for (const std::string& measure : MeasuresOf(AsText(exported))) {
            std::string written;
            for (std::sregex_iterator it(measure.begin(), measure.end(), ending), last; it != last; ++it)
                written += (written.empty() ? "" : ",") + (*it)[2].str() + (*it)[1].str();
            const size_t step = measure.find("<step>");
            if (!written.empty() && step != std::string::npos)
                endings += (endings.empty() ? "" : " ") + measure.substr(step + 6, 1) + ":" + written;
        }
        EXPECT_EQ(endings, c.endings) << AsText(exported);
        if (!TestSupport::TestDataFolder(TestSupport::kMusicXMLSchemaFolder).empty() && TestSupport::HasTool("xmllint")) {
            EXPECT_EQ(TestSupport::MusicXMLSchemaComplaints(exported), "");
        }
    }
}

// The segno where it stands, before its note; each jump of a bar line at
// the end of the measure the bar line ends, before the bar line's own
// element, with the words that show it and the sound that plays it.
TEST(MusicXMLExportMusic, TheSegnoAndTheBarLinesJumpsAreWrittenWithTheirSounds)
{
    SongUnderTest t;
    const std::vector<StaffItem*> bars = t.Jumps();
    const std::string text = t.Export();
    EXPECT_EQ(Count(text, "<segno/>"), 1u);
    const std::string second = Between(text, "<measure number=\"2\">", "</measure>");
    EXPECT_LT(second.find("<direction placement=\"above\">\n  <direction-type>\n    <segno/>\n  </direction-type>\n"
                          "  <sound segno=\"s1\"/>\n</direction>"),
              second.find("<note>"))
        << second;
    const std::string third = Between(text, "<measure number=\"3\">", "</measure>");
    const size_t fine = third.find("<words>Fine</words>\n  </direction-type>\n  <sound fine=\"yes\"/>");
    EXPECT_NE(fine, std::string::npos) << third;
    EXPECT_GT(fine, third.rfind("</note>")) << "at the measure's end";
    const std::string fourth = Between(text, "<measure number=\"4\">", "</measure>");
    // The staff has a fine: the jumps back end there, and their words say so.
    const size_t dalSegno =
        fourth.find("<words>D.S. al Fine</words>\n  </direction-type>\n  <sound dalsegno=\"s1\"/>");
    const size_t daCapo = fourth.find("<words>D.C. al Fine</words>\n  </direction-type>\n  <sound dacapo=\"yes\"/>");
    EXPECT_NE(dalSegno, std::string::npos) << fourth;
    EXPECT_NE(daCapo, std::string::npos) << fourth;
    EXPECT_GT(dalSegno, fourth.rfind("</note>"));
    EXPECT_LT(daCapo, fourth.find("<barline location=\"right\">")) << "the bar line's element closes the measure";
    // The song's tempo opens the first measure; then the segno, fine, dal segno and da capo.
    EXPECT_EQ(Count(text, "<sound "), 5u);
    EXPECT_EQ(Count(text, "<sound tempo="), 1u);
    // Without a fine the jumps back play to the end.
    bars[2]->flags &= ~kBarFine;
    const std::string plain = t.Export();
    EXPECT_EQ(Count(plain, "<words>D.S.</words>"), 1u) << plain;
    EXPECT_EQ(Count(plain, "<words>D.C.</words>"), 1u) << plain;
    EXPECT_EQ(Count(plain, "Fine"), 0u) << plain;
}

// Words that a text of the measure shows already are not written twice: the
// sound alone plays the jump. Only the top staff's part shows words.
TEST(MusicXMLExportMusic, AJumpThatATextOrAnUpperStaffShowsWritesItsSoundAlone)
{
    SongUnderTest t;
    t.Jumps();
    t.Text(L"Fine", 9);
    t.Text(L"D.C. al Fine", 13);
    Staff* lower = t.AddStaffAt(300, "clef key 4/4 w |");
    for (StaffItem* item = lower->firstItem; item; item = item->GetNext())
        if (item->kind == kStaffItemBar)
            item->flags |= kItemDaCapo;
    const std::string text = t.Export();
    const std::string upper = Between(text, "<part id=\"P1\">", "</part>");
    EXPECT_EQ(Count(upper, ">Fine</words>"), 1u) << upper;
    EXPECT_EQ(Count(upper, "D.C. al Fine</words>"), 1u) << upper;
    EXPECT_EQ(Count(upper, "<words>D.C. al Fine</words>"), 0u) << upper;
    EXPECT_EQ(Count(upper, "<words>D.S. al Fine</words>"), 1u) << "no text shows the dal segno";
    EXPECT_EQ(Count(upper, "\n<sound fine=\"yes\"/>"), 1u) << upper;
    EXPECT_EQ(Count(upper, "\n<sound dacapo=\"yes\"/>"), 1u) << upper;
    const std::string lowerPart = Between(text, "<part id=\"P2\">", "</part>");
    EXPECT_EQ(Count(lowerPart, "<words>"), 0u) << lowerPart;
    EXPECT_EQ(Count(lowerPart, "\n<sound dacapo=\"yes\"/>"), 1u) << lowerPart;
}

TEST(MusicXMLExportMusic, ATransposingStaffWritesItsTransposition)
{
    struct Case {
        int codes;
        const char* written;
    } cases[] = {
        {-8, "<diatonic>-1</diatonic>\n         <chromatic>-2</chromatic>\n       </transpose>"},
        {-15, "<diatonic>-2</diatonic>\n         <chromatic>-3</chromatic>\n       </transpose>"},
        {-93, "<diatonic>-5</diatonic>\n         <chromatic>-9</chromatic>\n         <octave-change>-1</octave-change>"},
        {54, "<diatonic>0</diatonic>\n         <chromatic>0</chromatic>\n         <octave-change>1</octave-change>"},
        {31, "<diatonic>4</diatonic>\n         <chromatic>7</chromatic>\n       </transpose>"},
    };
    for (const Case& c : cases) {
        SongUnderTest t;
        t.staff->transposition = c.codes;
        t.WriteTimed("clef key 4/4 w |");
        const std::string text = t.Export();
        EXPECT_NE(text.find(c.written), std::string::npos) << c.codes << "\n" << Between(text, "<attributes>", "</attributes>");
    }
    SongUnderTest plain;
    plain.WriteTimed("clef key 4/4 w |");
    EXPECT_EQ(plain.Export().find("<transpose>"), std::string::npos);
}

// ---- tempo, dynamics and hairpins ------------------------------------------------------------------

// What the measures hold, in the document's order: each note by its step
// and octave ("C4"; "r" a rest), each tempo, dynamic or hairpin direction
// ("=72" a tempo that plays, "(=72)" one only shown, "p", "mf^" above the
// staff, "<1" a crescendo of number 1, ">1" a diminuendo, "/1" its stop),
// "<<" a backup and "|" a measure's end; words are left out.
std::string MarksAndNotes(const std::string& text)
{
    static const std::regex kPart(R"(<note>[\s\S]*?</note>|<direction[ >][\s\S]*?</direction>|<backup>|</measure>)");
    static const std::regex kStep(R"(<step>(\w)</step>[\s\S]*<octave>(\d)</octave>)");
    static const std::regex kPerMinute(R"(<per-minute>(\d+)</per-minute>)");
    static const std::regex kSound(R"re(<sound tempo="(\d+)"/>)re");
    static const std::regex kDynamic(R"(<dynamics>\s*<(\w+)/>\s*</dynamics>)");
    static const std::regex kWedge(R"re(<wedge type="(\w+)" number="(\d+)"/>)re");
    std::string out;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), kPart); it != std::sregex_iterator(); ++it) {
        const std::string part = it->str();
        std::smatch found;
        std::string word;
        if (part == "</measure>") {
            word = "|";
        } else if (part == "<backup>") {
            word = "<<";
        } else if (part.rfind("<note>", 0) == 0) {
            word = std::regex_search(part, found, kStep) ? found[1].str() + found[2].str() : "r";
        } else if (std::regex_search(part, found, kPerMinute)) {
            const std::string perMinute = found[1];
            word = std::regex_search(part, found, kSound) && found[1] == perMinute ? "=" + perMinute
                                                                                    : "(=" + perMinute + ")";
        } else if (std::regex_search(part, found, kDynamic)) {
            word = found[1].str() + (part.find("placement=\"above\"") != std::string::npos ? "^" : "");
        } else if (std::regex_search(part, found, kWedge)) {
            const std::string type = found[1];
            word = (type == "crescendo" ? "<" : type == "diminuendo" ? ">" : "/") + found[2].str();
        } else {
            continue;
        }
        out += (out.empty() ? "" : " ") + word;
    }
    return out;
}

// The editor's own marks: dynamics are symbols hung on their note, a
// hairpin reaches as far as it is drawn, a tempo mark is a percentage of
// the song's tempo at its beat. Each stands before the note it hangs on (a
// mark after a bar line or a sign before the next one); the song's tempo
// opens the first measure; a tempo mark only shown plays nothing; a hidden
// mark is not written. The export wrote none of them.
TEST(MusicXMLExportMarks, TempoDynamicsAndHairpinsStandBeforeTheirNotes)
{
    SongUnderTest t;
    t.song.SetTempoBPM(72);
    const std::vector<StaffItem*> n =
        t.WriteTimed("clef key 4/4 q@180 q@188 q@196 q@203 | q@211 q@219 h@227 | h@234 h@242 | w@250 |");
    t.HangOn(n[0], kStaffItemSymbol, 248);                          // p under C4
    StaffItem* crescendo = t.HangOn(n[1], kStaffItemPerformanceDirection, 158); // D4 to A4
    t.HangOn(n[4], kStaffItemPerformanceDirection, 207)->SetTempoValue(150); // 108 from G4
    t.HangOn(n[6], kStaffItemSymbol, 250, -120);                    // mf over B4
    StaffItem* diminuendo = t.HangOn(n[7], kStaffItemPerformanceDirection, 159); // C5 to the bar line
    StaffItem* shown = t.HangOn(n[8], kStaffItemPerformanceDirection, 207); // 36 at D5, not played
    shown->SetTempoValue(50);
    shown->flags |= kItemVisualOnly;
    t.HangOn(n[8], kStaffItemSymbol, 252)->flags |= kItemHidden;     // a hidden ff
    StaffItem* bar = n[8]->GetNext();
    while (bar->kind != kStaffItemBar)
        bar = bar->GetNext();
    t.HangOn(bar, kStaffItemSymbol, 251);                           // f after the bar line: under E5
    t.song.RelayoutAll();
    SongUnderTest::Reach(crescendo, n[5], -8);
    SongUnderTest::Reach(diminuendo, bar);
    EXPECT_EQ(MarksAndNotes(t.Export()),
              "=72 p C4 <1 D4 E4 F4 | =108 G4 /1 A4 mf^ B4 | >1 C5 (=36) D5 /1 | f E5 |");
}

// A hairpin stops at the note or bar line nearest where its drawing ends,
// of those after the note it hangs on.
TEST(MusicXMLExportMarks, AHairpinStopsAtTheNoteNearestItsEnd)
{
    struct Case {
        int reaches; // the note drawn to, by index; 4 the bar line
        int delta;   // how far past it the drawing ends
        const char* written;
    } cases[] = {
        {2, 0, "<1 C4 D4 /1 E4 F4 |"},   {2, -6, "<1 C4 D4 /1 E4 F4 |"}, {2, 6, "<1 C4 D4 /1 E4 F4 |"},
        {3, 0, "<1 C4 D4 E4 /1 F4 |"},   {4, 0, "<1 C4 D4 E4 F4 /1 |"},  {4, 40, "<1 C4 D4 E4 F4 /1 |"},
        {1, -30, "<1 C4 /1 D4 E4 F4 |"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.reaches) + " " + std::to_string(c.delta));
        SongUnderTest t;
        std::vector<StaffItem*> n = t.WriteTimed("clef key 4/4 q@180 q@188 q@196 q@203 |");
        n.push_back(n[3]->GetNext());
        ASSERT_EQ(n[4]->kind, kStaffItemBar);
        StaffItem* crescendo = t.HangOn(n[0], kStaffItemPerformanceDirection, 158);
        t.song.RelayoutAll();
        SongUnderTest::Reach(crescendo, n[c.reaches], c.delta);
        EXPECT_EQ(MarksAndNotes(t.Export()), std::string("=100 ") + c.written);
    }
}

// A tempo mark that plays stands at the first note from its beat on: one
// inside a note at the next note, one past the measure's notes at the next
// measure's first note.
TEST(MusicXMLExportMarks, ATempoMarkStandsAtTheFirstNoteFromItsBeatOn)
{
    struct Case {
        int beat;
        const char* written;
    } cases[] = {
        {1, "=100 =50 C4 D4 | E4 |"},
        {2, "=100 C4 =50 D4 | E4 |"},
        {4, "=100 C4 D4 | =50 E4 |"},
        {5, "=100 C4 D4 | =50 E4 |"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.beat);
        SongUnderTest t;
        const std::vector<StaffItem*> n = t.WriteTimed("clef key 4/4 h@180 h@188 | w@196 |");
        StaffItem* mark = t.HangOn(n[0], kStaffItemPerformanceDirection, 207);
        mark->SetTempoValue(50);
        t.song.RelayoutAll();
        mark->beatNumber = static_cast<int16_t>(c.beat);
        EXPECT_EQ(MarksAndNotes(t.Export()), c.written);
    }
}

// Hairpins open at once take numbers of their own, each freed at its stop
// (a stop before a start at one note); a chord's marks stand before its
// first note written, a second voice's after the backup to it; the song's
// tempo opens the first part only.
TEST(MusicXMLExportMarks, OverlappingHairpinsChordsAndASecondVoice)
{
    SongUnderTest t;
    t.staff->yPosition = 100;
    const std::vector<StaffItem*> n = t.WriteTimed("clef key 4/4 q@180 q@188+196 q@203 q@211 | w@219 |");
    StaffItem* first = t.HangOn(n[0], kStaffItemPerformanceDirection, 158);
    StaffItem* second = t.HangOn(n[1], kStaffItemPerformanceDirection, 159);
    StaffItem* third = t.HangOn(n[3], kStaffItemPerformanceDirection, 158);
    t.HangOn(n[1], kStaffItemSymbol, 249);
    Staff* below = t.AddStaffAt(300, "clef key 4/4 h@180+v2:q@126 v2:q@118 h@188 | w@196 |");
    for (StaffItem* item = below->firstItem; item; item = item->GetNext())
        if (item->kind == kStaffItemNote && item->GetPitch() == 118)
            t.HangOn(item, kStaffItemSymbol, 247);
    t.song.RelayoutAll();
    SongUnderTest::Reach(first, n[4]);
    SongUnderTest::Reach(second, n[3]);
    SongUnderTest::Reach(third, n[4]);
    const std::string text = t.Export();
    EXPECT_EQ(MarksAndNotes(Between(text, "<part id=\"P1\">", "</part>")),
              "=100 <1 C4 mp >2 D4 E4 F4 /2 <2 G4 | /1 /2 A4 |");
    EXPECT_EQ(MarksAndNotes(Between(text, "<part id=\"P2\">", "</part>")), "C4 D4 << C3 pp B2 | E4 |");
}

// ---- golden documents -------------------------------------------------------------------------------

// Compares the export with the golden document of that name (UTF-8, LF);
// with MELVANE_WRITE_GOLDEN set the export replaces it, to be read by eye.
void ExpectGolden(SongUnderTest& t, const std::string& name)
{
    const std::string path = TestSupport::SourceDir() + "/tests/files/export/golden/" + name + ".musicxml";
    const std::string exported = t.Export();
    if (std::getenv("MELVANE_WRITE_GOLDEN")) {
        std::ofstream(path, std::ios::binary) << exported;
        return;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << "no golden document " << path;
    std::stringstream golden;
    golden << in.rdbuf();
    EXPECT_EQ(exported, golden.str()) << name;
}

TEST(MusicXMLExportGolden, AStaffWithoutItems)
{
    SongUnderTest t;
    ExpectGolden(t, "empty-staff");
}

TEST(MusicXMLExportGolden, AThreeNoteChordBeforeTheFinalBarLine)
{
    SongUnderTest t;
    t.WriteTimed("clef key 4/4 q@180+188+196 q h");
    t.Item(kStaffItemBar, 164);
    t.staff->Reformat();
    ExpectGolden(t, "chord-final-bar");
}

// A quintuplet sixteenth lasts 3024 ticks, a fifth of a quarter: the part
// counts 240 divisions to the quarter, so that each is written exactly (48).
TEST(MusicXMLExportGolden, QuintupletSixteenthsAndADoubleDottedQuarter)
{
    SongUnderTest t;
    t.WriteTimed("clef key 4/4");
    std::vector<StaffItem*> group;
    for (int i = 0; i < 5; ++i) {
        group.push_back(t.Note(kSixteenth, kMiddleC + 8 * i));
        group.back()->SetTupletRatio(RhythmWord{5, 4});
        group.back()->flags |= kItemBeamStart;
    }
    group.front()->flags |= kItemTupletFirst;
    group.back()->flags |= kItemBeamEnd;
    t.Note(kQuarter | kDurationDoubleDotted);
    t.Note(kSixteenth);
    t.Item(kStaffItemBar, 164);
    t.staff->RestoreTuplets();
    group.back()->flags |= kItemTupletLast;
    t.staff->RestoreBeams();
    t.staff->Reformat();
    EXPECT_EQ(group[1]->GetDurationTicks(), 3024);
    ExpectGolden(t, "quintuplet-double-dot");
}

TEST(MusicXMLExportGolden, CommonAndCutTime)
{
    SongUnderTest t;
    t.WriteTimed("clef key");
    t.Meter(kCommonTimeGlyph, 4, 4, 16);
    t.Note(kWhole);
    t.Item(kStaffItemBar, 162);
    t.Meter(kCutTimeGlyph, 2, 2, 32);
    t.Note(kWhole);
    t.Item(kStaffItemBar, 164);
    t.staff->Reformat();
    ExpectGolden(t, "common-cut-time");
}

TEST(MusicXMLExportGolden, ChordSymbolsStandOnlyInTheTopStaffsPart)
{
    SongUnderTest t;
    t.staff->yPosition = 100;
    t.WriteTimed("clef key 4/4 q q h |");
    t.AddStaffAt(300, "clef key 4/4 h h |");
    ChordObject* sharpMinor = t.Chord(kCSharp, 6, 1);
    t.Chord(kMiddleC + 23, 1, 4);
    uint16_t name[32] = {};
    sharpMinor->CopyDisplayNameToUniStr(name);
    ASSERT_EQ(std::u16string(reinterpret_cast<char16_t*>(name)), u"C#m7");
    ExpectGolden(t, "harmony-two-staves");
}

TEST(MusicXMLExportGolden, AForwardRepeatOpensTheMeasureAfterIt)
{
    SongUnderTest t;
    t.WriteTimed("clef key 4/4 w");
    t.Item(kStaffItemBar, 165);
    t.Note(kWhole);
    t.Item(kStaffItemBar, 166);
    t.Note(kWhole);
    t.Item(kStaffItemBar, 164);
    t.staff->Reformat();
    ExpectGolden(t, "forward-repeat");
}

TEST(MusicXMLExportGolden, ALyricLineGivesItsWordsToSuccessiveNotes)
{
    SongUnderTest t;
    t.WriteTimed("clef key 4/4 q q q q |");
    t.Text(L"Hap-py  day", 1, 1);
    t.Text(L"two words", 3, 2);
    ExpectGolden(t, "lyrics");
}

TEST(MusicXMLExportGolden, ThreeStavesAreBracketed)
{
    SongUnderTest t;
    t.staff->yPosition = 100;
    t.WriteTimed("clef key 4/4 w |");
    t.AddStaffAt(250, "clef key 4/4 w |");
    t.AddStaffAt(400, "clef key 4/4 w |");
    ExpectGolden(t, "three-staves");
}

} // namespace

namespace {

TEST(MusicXMLExportInstalled, TheProgramsFormatsExportTheSongThroughTheWriter)
{
    SongUnderTest t;
    t.WriteTimed("clef key 4/4 q q h |");
    ScopedSongFileFormats installed(&ProgramSongFormats());
    const std::optional<std::vector<uint8_t>> data = t.song.ExportMusicXMLData();
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(*data, ExportMusicXMLFile(t.song));
}

} // namespace
