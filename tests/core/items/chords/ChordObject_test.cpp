/*
 * Checks chord symbols in both directions: a type and root become six pitch slots and a printed
 * name, and names, stored records or bare pitches become a type and root again. Pitches count 54
 * units to the octave with C at 18, so 126 is a C two octaves above root 18. A newly built chord
 * has a type but no tones, so tests that look at tones call RealizePitches first. Record tests
 * compare the writer's bytes with a separately assembled layout, then feed such bytes to
 * ReadRecord. Song, staff and hub objects are set up where defaults or keys depend on them.
 */
#include "core/items/chords/ChordObject.h"
#include "core/items/signs/StaffItemKeySignature.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "core/items/chords/ChordTypes.h"
#include "framework/bytes/ChunkedBuffer.h"
#include "framework/strings/LocalizedLists.h"
#include "platform/strings/Utf8.h"
#include "tests/support/RecordingHub.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using CantavoCore::ChordObject;
using CantavoCore::ChunkedBuffer;

namespace {

// Copies the six raw slots, unused zeros included, so one vector comparison also checks that
// nothing is left behind a shorter chord.
std::vector<uint16_t> Pitches(const ChordObject& c)
{
    return std::vector<uint16_t>(c.pitches, c.pitches + 6);
}

// Serialises the chord and joins the buffer's chunks into one vector. The flattened array belongs
// to the caller and is released here once copied.
std::vector<uint8_t> Written(ChordObject& c)
{
    ChunkedBuffer buffer(16, nullptr);
    c.Write(buffer);
    uint32_t length = 0;
    uint8_t* flat = buffer.Flatten(&length);
    std::vector<uint8_t> bytes(flat, flat + length);
    delete[] flat;
    // The first chunk lives on the stack while later ones hang off next. The two are unlinked in
    // both directions before the rest is deleted, so the chain deletion cannot reach the stack
    // object and its destructor has no dangling pointer to follow.
    ChunkedBuffer* next = buffer.next;
    buffer.next = nullptr;
    if (next) {
        next->previous = nullptr;
        ChunkedBuffer::DeleteChain(next);
    }
    return bytes;
}

// The record laid out field by field, independently of the writer.
std::vector<uint8_t> ExpectedRecord(uint16_t version, uint16_t flags, int16_t beat, int16_t instrument,
                                    const uint16_t pitches[6], uint16_t pattern, int16_t type, int16_t root,
                                    uint8_t inversion, uint16_t choice, const std::wstring& name, int16_t percent)
{
    // Tag and total length take 8 bytes, the length being 106 and counting the whole record. The
    // fields after them put the pitches at 18, type at 32, root at 34, inversion at 36, name at 40
    // and percent at 104.
    std::vector<uint8_t> r{'C', 'h', 'r', 'd', 0, 0, 0, 106};
    // Multi-byte values are stored high byte first. Signed fields are cast to uint16_t by the
    // callers, which keeps their bit pattern.
    auto u16 = [&r](uint32_t v) {
        r.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
        r.push_back(static_cast<uint8_t>(v & 0xFF));
    };
    u16(version);
    u16(0);
    u16(flags);
    u16(static_cast<uint16_t>(beat));
    u16(static_cast<uint16_t>(instrument));
    for (int i = 0; i < 6; ++i)
        u16(pitches[i]);
    u16(pattern);
    u16(static_cast<uint16_t>(type));
    u16(static_cast<uint16_t>(root));
    r.push_back(inversion);
    // A zero byte after the one-byte inversion keeps the following 16-bit fields on even offsets.
    r.push_back(0);
    u16(choice);
    // The name fills a fixed 32 units. Unit 31 is written as zero even for a longer name, so a
    // terminator is present.
    for (int i = 0; i < 32; ++i)
        u16(i < static_cast<int>(name.size()) && i < 31 ? name[i] : 0);
    u16(static_cast<uint16_t>(percent));
    return r;
}

} // namespace

TEST(ChordObject, RealisesAndNamesTheChordType)
{
    ChordObject c(5);
    c.RealizePitches(18);
    // Above 126 the offsets are 16 for the third, 31 for the fifth and 46 for the minor seventh.
    EXPECT_EQ(Pitches(c), (std::vector<uint16_t>{126, 142, 157, 172, 0, 0}));
    c.UpdateName();
    EXPECT_EQ(c.displayName, L"C7");
    EXPECT_EQ(c.nameLength, 2);

    c.inversion = 1;
    c.RealizePitches(18);
    // First inversion drops the third an octave, 142 - 54 = 88, and the slots stay in ascending
    // order, so the lowered tone comes first.
    EXPECT_EQ(Pitches(c), (std::vector<uint16_t>{88, 126, 157, 172, 0, 0}));
    c.inversion = 3;
    c.RealizePitches(18);
    EXPECT_EQ(c.pitches[0], 172 - 54);

    ChordObject triad(1);
    triad.inversion = 3; // no seventh: stays in root position
    triad.RealizePitches(18);
    EXPECT_EQ(Pitches(triad), (std::vector<uint16_t>{126, 142, 157, 0, 0, 0}));
    // A root above 54 is reduced by octaves, 72 - 54 = 18, but 54 itself is kept. The stored range
    // is therefore 1 to 54, not 0 to 53.
    triad.RealizePitches(72);
    EXPECT_EQ(triad.root, 18);
    triad.RealizePitches(54);
    EXPECT_EQ(triad.root, 54);

    // Type 15 fills a fourth slot with the root doubled an octave up, 126 + 54 = 180.
    ChordObject sus(15);
    sus.RealizePitches(18);
    EXPECT_EQ(sus.pitches[3], 126 + 54);

    ChordObject unknownRoot(2);
    unknownRoot.root = 7; // an unused slot has no name: falls back to C
    unknownRoot.UpdateName();
    EXPECT_EQ(unknownRoot.root, 18);
    EXPECT_EQ(unknownRoot.displayName, L"Cm");
    // A type outside the table falls back to type 1 while the valid root 49 is kept, giving G
    // major.
    ChordObject badType(80);
    badType.root = 49;
    badType.UpdateName();
    EXPECT_EQ(badType.chordType, 1);
    EXPECT_EQ(badType.displayName, L"GM");
}

TEST(ChordObject, Transposition)
{
    ChordObject c(1);
    c.RealizePitches(18);
    c.UpdateName();
    // The sum 339 + 41 reaches 380, where a tone is folded down an octave to 326. The root wraps
    // separately: 18 + 41 = 59 becomes 5.
    c.pitches[3] = 380 - 41; // rises to 380
    c.Transpose(41);
    EXPECT_EQ(c.pitches[3], 326);
    EXPECT_EQ(c.pitches[0], 126 + 41);
    EXPECT_EQ(c.root, (18 + 41) % 54);

    ChordObject low(1);
    low.pitches[0] = 4;
    low.Transpose(-14);
    // A sharp down a diminished third is F triple sharp, written G sharp
    // (50), raised by an octave from below 0.
    EXPECT_EQ(low.pitches[0], 50);

    // A letter name is rewritten for the new root, 42 - 7 = 35, which is spelled E#, and its
    // suffix survives.
    ChordObject named(2);
    named.root = 42;
    named.SetDisplayNameText(L"F#m");
    named.Transpose(-7);
    EXPECT_EQ(named.displayName, L"E#m");
    EXPECT_EQ(named.root, 35);

    // A numeral names a degree relative to the key, so transposing leaves its text alone.
    ChordObject roman(1);
    roman.SetDisplayNameText(L"ii7");
    roman.Transpose(8);
    EXPECT_EQ(roman.displayName, L"ii7");

    ChordObject flat(5);
    flat.root = 10;
    flat.SetDisplayNameText(L"Bb7");
    flat.Transpose(8);
    EXPECT_EQ(flat.displayName, L"C7");
}

TEST(ChordObject, ToolsQuestionsAndChains)
{
    ChordObject c(1);
    c.RealizePitches(18);
    const auto before = Pitches(c);
    c.ApplyChordTool(2, 1000); // asks for the chord tools only
    EXPECT_EQ(c.chordType, 1);
    EXPECT_EQ(Pitches(c), before);
    // The first argument selects what the tool changes: 1 the root, 2 the type, 3 the play
    // pattern, 5 the instrument. Root and type edits also refresh the name, so no UpdateName call
    // is needed here.
    c.ApplyChordTool(1, 49);
    EXPECT_EQ(c.displayName, L"GM");
    c.ApplyChordTool(2, 6);
    EXPECT_EQ(c.displayName, L"Gm7");
    c.ApplyChordTool(3, 14);
    EXPECT_EQ(c.playPattern, 14);
    c.ApplyChordTool(5, 40);
    EXPECT_EQ(c.instrument, 40);

    // Hiding empties the text and sets a width of 40 for the blank. Revealing rebuilds the name
    // from type and root and clears both hiding flags.
    c.HideNameForQuestion();
    EXPECT_TRUE(c.displayName.empty());
    EXPECT_EQ(c.nameWidth, 40);
    c.RevealName();
    EXPECT_EQ(c.displayName, L"Gm7");
    EXPECT_FALSE(c.HasFlags(CantavoCore::kChordNameHidden | CantavoCore::kChordHiddenForQuestion));

    // The answer replaces the name itself: text of the form "V7 of V" counts as a secondary
    // dominant, while a plain V7 or an empty name gives No.
    for (auto [name, answer] : {std::pair{L"V7 of V", L"Yes"}, {L"V7", L"No"}, {L"", L"No"}}) {
        ChordObject q(1);
        q.SetDisplayNameText(name);
        q.MarkSecondaryDominantAnswer();
        EXPECT_EQ(q.displayName, answer);
    }

    auto* head = new ChordObject(1);
    head->beat = 4;
    head->Select();
    auto* second = new ChordObject(2);
    second->beat = 9;
    ChordObject::AppendToList(head, second);
    // The copy is rebased on the head's beat, so 4 and 9 become 0 and 5, and the head's selection
    // is not carried over.
    ChordObject* copy = head->CloneChainRelative();
    EXPECT_EQ(copy->beat, 0);
    ASSERT_NE(copy->next, nullptr);
    EXPECT_EQ(copy->next->beat, 5);
    EXPECT_FALSE(copy->IsSelected());
    // DeleteChain frees the followers and leaves the head, which has to be deleted separately
    // afterwards.
    copy->DeleteChain();
    delete copy;
    head->DeleteChain();
    EXPECT_EQ(head->next, nullptr);
    delete head;
}

TEST(ChordObject, ChordScaleAndTones)
{
    ChordObject c(13); // C9
    c.RealizePitches(18);
    uint16_t scale[8];
    // Scale entries are indexed by degree minus one, and a degree the chord lacks reads 0, as the
    // fourth does here. The seventh stays above the root at 18 + 46 = 64 instead of wrapping to
    // 10.
    c.GetChordScale(scale);
    EXPECT_EQ(scale[0], 18);
    EXPECT_EQ(scale[1], 26);  // the ninth as a second
    EXPECT_EQ(scale[2], 34);
    EXPECT_EQ(scale[3], 0);
    EXPECT_EQ(scale[4], 49);
    EXPECT_EQ(scale[6], 64);  // B flat above the root
    EXPECT_EQ(c.GetScaleThird(), 34);
    EXPECT_EQ(c.GetScaleSeventh(), 64);
    // Octaves are ignored in the comparison: 142 - 108 = 34, the third.
    EXPECT_TRUE(c.HasPitchClassAmongFirstFive(34 + 108));
    EXPECT_FALSE(c.HasPitchClassAmongFirstFive(35));
    EXPECT_TRUE(c.IsRootPitchClass(72));
    // 33 lies one unit below the third at 34.
    EXPECT_TRUE(c.IsChromaticNeighbour(33));
    ChordObject major(1);
    major.RealizePitches(18);
    EXPECT_TRUE(major.IsConsonantWithAllTones(18));
    EXPECT_FALSE(major.IsConsonantWithAllTones(26));
    const KeyDefinition cMajor;
    // Around 184 the chord tones are 180 and 196, at distances 4 and 12, so the nearest search
    // goes down while the upward search gives 196.
    EXPECT_EQ(major.NearestToneInKey(184, &cMajor), 180);
    EXPECT_EQ(major.NearestToneAboveInKey(184, &cMajor), 196);
    EXPECT_EQ(major.NearestToneBelowInKey(200, &cMajor), 196);
    // With no tones to choose from, the pitch asked about is returned unchanged.
    ChordObject empty(1);
    EXPECT_EQ(empty.NearestToneInKey(184, &cMajor), 184);
}

TEST(ChordObject, RecordGoldenBytesAndRoundTrip)
{
    ChordObject c(5);
    c.RealizePitches(18);
    c.UpdateName();
    c.beat = 3;
    c.choiceNumber = 2;
    c.percent = 80;
    c.Select();
    c.SetFlags(CantavoCore::kChordNameHidden | CantavoCore::kChordHiddenForQuestion);
    const std::vector<uint8_t> bytes = Written(c);
    const uint16_t pitches[6] = {126, 142, 157, 172, 0, 0};
    // The expected flags come from the chord after writing, so this comparison covers where they
    // are stored. The flag checks on the reread chord cover their meaning.
    EXPECT_EQ(bytes, ExpectedRecord(257, static_cast<uint16_t>(c.flags), 3, 12, pitches, 212, 5, 18, 0, 2, L"C7", 80));
    EXPECT_EQ(bytes[32 + 1], 5);
    EXPECT_EQ(bytes[34 + 1], 18);
    // The low bytes of the first two name units, 'C' and '7'.
    EXPECT_EQ(bytes[41], 67);
    EXPECT_EQ(bytes[43], 55);

    ChordObject back;
    ASSERT_TRUE(back.ReadRecord(bytes.data(), bytes.size()));
    EXPECT_EQ(back.chordType, 5);
    EXPECT_EQ(back.root, 18);
    EXPECT_EQ(back.beat, 3);
    EXPECT_EQ(back.percent, 80);
    EXPECT_EQ(back.choiceNumber, 2);
    EXPECT_EQ(back.displayName, L"C7");
    EXPECT_EQ(Pitches(back), Pitches(c));
    EXPECT_TRUE(back.IsSelected());
    EXPECT_TRUE(back.HasFlags(CantavoCore::kChordNameHidden));
    EXPECT_TRUE(back.HasFlags(CantavoCore::kChordHiddenForQuestion));
    // Writing the reread chord again also catches fields without a check of their own, such as
    // instrument and pattern.
    EXPECT_EQ(Written(back), bytes);
}

TEST(ChordObject, RecordRepairsAndOlderForms)
{
    // A stored type of 16 or more is read again from the pitches; 1-15 stays.
    const uint16_t cMajor7[6] = {180, 196, 211, 227, 0, 0};
    // Stored type 40 is replaced by 9, because the pitches lie 16, 31 and 47 above 180, a major
    // seventh chord.
    std::vector<uint8_t> r = ExpectedRecord(257, 2, 0, 12, cMajor7, 212, 40, 18, 0, 0, L"X", 100);
    ChordObject a;
    ASSERT_TRUE(a.ReadRecord(r.data(), r.size()));
    EXPECT_EQ(a.chordType, 9);
    r = ExpectedRecord(257, 2, 0, 12, cMajor7, 212, 3, 60, 0, 0, L"X", 100);
    ChordObject b;
    ASSERT_TRUE(b.ReadRecord(r.data(), r.size()));
    EXPECT_EQ(b.chordType, 3);
    EXPECT_EQ(b.root, 18); // a root of 55 or more is identified
    const uint16_t noise[6] = {180, 181, 182, 0, 0, 0};
    r = ExpectedRecord(257, 2, 0, 12, noise, 212, 70, 18, 0, 0, L"X", 100);
    ChordObject c;
    ASSERT_TRUE(c.ReadRecord(r.data(), r.size()));
    EXPECT_EQ(c.chordType, kUnknownChordType);

    // Version 256 holds an 8-bit name.
    r = ExpectedRecord(256, 0, 0, 12, cMajor7, 212, 9, 18, 0, 0, L"", 100);
    const char* old = "CM7";
    // One byte per character from offset 40, where version 257 uses two.
    for (int i = 0; i < 3; ++i)
        r[40 + i] = static_cast<uint8_t>(old[i]);
    ChordObject d;
    ASSERT_TRUE(d.ReadRecord(r.data(), r.size()));
    EXPECT_EQ(d.displayName, L"CM7");
    EXPECT_STREQ(d.typedName, "CM7");

    // A 32-unit name is read as its first 31 units.
    std::vector<uint8_t> longName = ExpectedRecord(257, 0, 0, 12, cMajor7, 212, 9, 18, 0, 0, L"", 100);
    // Sets the low byte of all 32 units, overwriting the terminator at unit 31 as well, so the
    // reader has to supply its own limit.
    for (int i = 0; i < 32; ++i)
        longName[41 + 2 * i] = 'a';
    ChordObject e;
    ASSERT_TRUE(e.ReadRecord(longName.data(), longName.size()));
    EXPECT_EQ(e.displayName.size(), 31u);

    // A short record keeps what it does not hold; a cut head is refused.
    r = ExpectedRecord(257, 0, 7, 12, cMajor7, 212, 9, 18, 0, 0, L"CM7", 55);
    ChordObject f;
    f.percent = 90;
    // 60 bytes reach the beat at offset 14 but end inside the name, before the percent at 104, so
    // the preset 90 remains.
    ASSERT_TRUE(f.ReadRecord(r.data(), 60));
    EXPECT_EQ(f.beat, 7);
    EXPECT_EQ(f.percent, 90);
    ChordObject g;
    // Eight bytes hold just the tag and length, without a version to read by.
    EXPECT_FALSE(g.ReadRecord(r.data(), 8));
    EXPECT_FALSE(g.ReadRecord(nullptr, 106));
    EXPECT_EQ(g.chordType, 0);
}

TEST(ChordObject, ParsesLetterNamesAndNumerals)
{
    struct Row {
        const char* name;
        int type;
        int root;
        int inversion;
    };
    // Without a song the numerals are read in C, so V is 18 + 31 = 49. The literals are split
    // after \xB0 and \xF8 because a hex escape would otherwise take in the digit that follows.
    const Row rows[] = {
        {"V7", 5, 49, 0},    {"V6/5", 5, 49, 1},   {"I6/4", 1, 18, 2},   {"F#m7", 6, 42, 0},
        {"Bbm", 2, 10, 0},   {"BM7", 9, 11, 0},    {"CM7", 9, 18, 0},    {"E#", 1, 35, 0},
        {"VI7", 5, 3, 0},    {"ii", 2, 26, 0},     {"IV6", 1, 41, 1},    {"V4/2", 5, 49, 3},
        {"V6x4", 1, 49, 2},  {"IM", 9, 18, 0},     {"Csus", 15, 18, 0},  {"Dd", 3, 26, 0},
        {"Gma7", 1, 49, 0},  {"Am6", 12, 3, 0},    {"c7", 5, 18, 0},     {"vii\xB0" "7", 7, 11, 0},
        {"ii\xF8" "6", 11, 26, 1}, {"vii6", 6, 11, 1}, {"VII", 1, 11, 0},
    };
    for (const Row& r : rows) {
        // Starts from type 58, which no row expects, so a parse that changes nothing fails the
        // check.
        ChordObject c(58);
        c.SetTypedNameFromMacRoman(r.name);
        // The degree and half-diminished signs arrive as their Latin-1 units.
        c.ParseName();
        EXPECT_EQ(c.chordType, r.type) << r.name;
        EXPECT_EQ(c.root, r.root) << r.name;
        EXPECT_EQ(c.inversion, r.inversion) << r.name;
    }
    for (const char* rejected : {"I64", "X7", "iii\xB0", "vii7", "V6", "I6x5"}) {
        ChordObject c(9);
        // A realised chord gives the parser something to damage: a refused name has to leave both
        // the type and the pitches as they were.
        c.RealizePitches(26);
        const auto before = Pitches(c);
        c.SetTypedNameFromMacRoman(rejected);
        c.ParseName();
        if (std::string(rejected) == "V6") {
            EXPECT_EQ(c.inversion, 1); // a plain 6 is a first inversion
            continue;
        }
        EXPECT_EQ(c.chordType, 9) << rejected;
        EXPECT_EQ(Pitches(c), before) << rejected;
    }
}

TEST(ChordObject, EveryPrintedNameParsesBack)
{
    // The name the program prints for every chord type on every root with a
    // name reads back as that chord. Two types share a suffix ("9" for both
    // 9th rows, "#11" for both sharp 11ths): the name then reads as the
    // first of them, which prints the same name on the same root.
    for (int type = 1; type <= 72; ++type) {
        // The lowest type with the same suffix text in list 675 is the one a parser can recover
        // from the name.
        int firstWithSuffix = type;
        for (int t = 1; t < type; ++t) {
            if (GetLocalizedListString(675, t) == GetLocalizedListString(675, type)) {
                firstWithSuffix = t;
                break;
            }
        }
        for (int root = 1; root < 54; ++root) {
            // Unnamed root slots are skipped, since UpdateName would replace such a root with C.
            if (GetLocalizedListString(256, root).empty())
                continue;
            ChordObject printed(type);
            printed.RealizePitches(root);
            printed.UpdateName();
            ChordObject parsed(58);
            parsed.SetNameText(printed.GetDisplayName().c_str());
            parsed.ParseName();
            const std::string name = Platform::Utf8FromWide(printed.displayName);
            EXPECT_EQ(parsed.chordType, firstWithSuffix) << name;
            EXPECT_EQ(parsed.root, printed.root) << name;
            // Pitches are compared only when the type owns its suffix; otherwise the parsed chord
            // is a different type, which may be voiced differently.
            if (firstWithSuffix == type) {
                EXPECT_EQ(Pitches(parsed), Pitches(printed)) << name;
            }
            parsed.UpdateName();
            EXPECT_EQ(parsed.displayName, printed.displayName);
        }
    }
    // A suffix that starts with an accidental sign stands in parentheses, so
    // C with a sharp 11th and C sharp with an 11th differ.
    struct Named {
        const char* name;
        int type;
        int root;
    } named[] = {
        {"C(#11)", 17, 18}, {"C#11", 39, 19}, {"C(#-7)", 24, 18}, {"C#-7", 7, 19}, {"C-7", 7, 18},
        {"Cbb7", 5, 16},    {"Cx", 1, 20},    {"BM7", 9, 11},     {"AM7", 9, 3},   {"Bbm7-5", 11, 10},
    };
    for (const Named& n : named) {
        ChordObject c(58);
        c.SetNameText(n.name);
        c.ParseName();
        EXPECT_EQ(c.chordType, n.type) << n.name;
        EXPECT_EQ(c.root, n.root) << n.name;
    }
    // Type 41 prints the same text that the table above reads as type 17, an example of a shared
    // suffix.
    ChordObject sharpEleventh(41);
    sharpEleventh.RealizePitches(18);
    sharpEleventh.UpdateName();
    EXPECT_EQ(sharpEleventh.displayName, L"C(#11)");
}

TEST(ChordObject, ToolsMarkTheOwningSongChanged)
{
    // The song is declared before the chord that points to it, so it is destroyed after it.
    CantavoCore::Song song;
    ChordObject c(1);
    c.SetSong(&song);
    song.changed = 0;
    // The song is marked even though type 1000 is refused and the chord stays as it was.
    c.ApplyChordTool(2, 1000);
    EXPECT_EQ(song.changed, 1);
    song.changed = 0;
    c.ApplyChordTool(9, 0); // an unknown kind still marks the song
    EXPECT_EQ(song.changed, 1);
}

TEST(ChordObject, NewSymbolsTakeTheSongsDefaultPattern)
{
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed(&bridge);
    CantavoCore::Song song;
    song.chords.defaultPlayPattern = 221;
    // Both constructors ask the installed hub for the current song. With a null song the pattern
    // falls back to 212.
    bridge.Script("GetCurrentSong", &song);
    EXPECT_EQ(ChordObject(1).playPattern, 221);
    EXPECT_EQ(ChordObject().playPattern, 221);
    bridge.Script("GetCurrentSong", static_cast<CantavoCore::Song*>(nullptr));
    EXPECT_EQ(ChordObject(1).playPattern, 212);
}

TEST(ChordObject, RecordsOfTooFewPitchesReadAsTheUnknownChord)
{
    // One pitch identifies nothing (0), two an interval (500 + its code):
    // neither is a chord type, so the symbol holds the unknown chord.
    const uint16_t one[6] = {180, 0, 0, 0, 0, 0};
    const uint16_t two[6] = {180, 211, 0, 0, 0, 0};
    const uint16_t none[6] = {};
    for (const uint16_t* pitches : {one, two, none}) {
        // Stored type 40 is in the range that is identified again from the pitches, which brings
        // these short chords to the identifier.
        std::vector<uint8_t> r = ExpectedRecord(257, 2, 0, 12, pitches, 212, 40, 18, 0, 0, L"X", 100);
        ChordObject c;
        ASSERT_TRUE(c.ReadRecord(r.data(), r.size()));
        EXPECT_EQ(c.chordType, kUnknownChordType) << pitches[1];
        c.UpdateName();
        EXPECT_EQ(c.displayName, L"C?");
    }
    // The same interval, 211 - 180 = 31, reaches the identifier from a live chord instead of a
    // record, and its code must not be stored as a type there either.
    ChordObject model;
    model.pitches[0] = 180;
    model.pitches[1] = 211;
    ChordObject altered(1);
    altered.AlterToMatch(model);
    EXPECT_EQ(altered.chordType, kUnknownChordType);
}

TEST(ChordObject, NumeralsAreReadInTheKeyAtTheirBeat)
{
    // Key signature items on the active staff: C major at beat 1, E-flat
    // major at beat 4 and A minor at beat 8.
    CantavoCore::Song song;
    auto* staff = new CantavoCore::Staff;
    song.AppendStaff(staff);
    auto addKey = [&](int beat, KeyDefinition key) {
        auto* item = new CantavoCore::StaffItemKeySignature(key, staff);
        item->beatNumber = static_cast<int16_t>(beat);
        staff->AppendItem(item);
    };
    addKey(1, KeyDefinition{1, 0, 0, 0});
    addKey(4, KeyDefinition{1, 11, 0, 0});
    addKey(8, KeyDefinition{3, 0, 0, 0});
    // The key in force is the latest one at or before the chord's beat, so beat 9 still uses the
    // key from beat 8. In E-flat (33), V is 33 + 31 - 54 = 10 and IV is 33 + 23 - 54 = 2. In A
    // minor (3), VII is 3 + 46 = 49, while the diminished seventh stands on 3 + 47 = 50.
    struct Case {
        int beat;
        const char* name;
        int type, root;
    } cases[] = {
        {1, "V7", 5, 49},          // G in C major
        {4, "V7", 5, 10},          // B-flat in E-flat major
        {4, "IV", 1, 2},           // A-flat
        {8, "vii\xB0" "7", 7, 50}, // G-sharp, the raised seventh of A minor
        {9, "VII", 1, 49},         // G
    };
    for (const Case& c : cases) {
        ChordObject chord(58);
        // Song and beat are set before parsing because ParseName looks the key up through them.
        chord.SetSong(&song);
        chord.beat = static_cast<int16_t>(c.beat);
        chord.SetTypedNameFromMacRoman(c.name);
        chord.ParseName();
        EXPECT_EQ(chord.chordType, c.type) << c.name << " at " << c.beat;
        EXPECT_EQ(chord.root, c.root % 54) << c.name << " at " << c.beat;
    }
}
