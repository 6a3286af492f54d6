// Chord arrangement: seconds, unisons, stem carriers and accidental columns
// as scenario tables; joining a chord and the voice it gives.

#include "core/items/notes/StaffItemNote.h"
#include "core/items/chords/ChordIdentifier.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace CantavoCore;

namespace {

// Checks how the notes of one chord are arranged, numbered into voices, joined, selected and
// respelled, all without drawing. A fixture builds a song with one staff, makes the first note the
// chord's head and chains the others behind it. The fixture itself never calls ArrangeChord, so a
// test first sets the flags, voices or offsets it cares about, then calls the operation and reads
// the result from the notes' own fields. Stem directions run -1 for up and 1 for down.
constexpr int kC4 = 180, kD4 = 188, kE4 = 196, kG4 = 211, kC5 = 234, kD5 = 242;
// One octave up adds 54 to a pitch code: 180 + 54 = 234, which is kC5. A sharp adds 1 and a flat
// takes away 1.
constexpr int kOctave = 54;

// Only the head is appended to the staff; the other notes hang from it through AddToChord. The
// vector keeps the order of the pitches given, wherever the arrangement puts a head, and must not
// be empty when head() is called.
struct Chord {
    Song song;
    Staff* staff = new Staff;
    std::vector<StaffItemNote*> notes;
    Chord(const std::vector<int>& pitches, int type = 3)
    {
        song.AppendStaff(staff);
        for (int pitch : pitches) {
            auto* note = new StaffItemNote(type, pitch, static_cast<uint16_t>(type), staff);
            if (notes.empty())
                staff->AppendItem(note);
            else
                notes.front()->AddToChord(note);
            notes.push_back(note);
        }
    }
    StaffItemNote* head() { return notes.front(); }
};

} // namespace

TEST(ChordArrangement, ASingleNoteOnlyGetsItsStem)
{
    Chord c({kC4});
    c.head()->flags &= ~static_cast<uint32_t>(kItemOwnStem);
    c.head()->ArrangeChord(c.staff);
    EXPECT_TRUE(c.head()->flags & kItemOwnStem);
    EXPECT_FALSE(c.head()->inChord);
    EXPECT_EQ(c.head()->horizontalOffset, 0);

    Chord beamed({kC4});
    // This overwrites the whole flags word, so the own-stem bit is off as well. The arrangement
    // must leave it off, since a beamed note gets its stem elsewhere.
    beamed.head()->flags = kItemBeamStart;
    beamed.head()->ArrangeChord(beamed.staff);
    EXPECT_FALSE(beamed.head()->flags & kItemOwnStem);
}

TEST(ChordArrangement, SecondsInTwoNoteChords)
{
    struct Case {
        const char* name;
        int low, high;
        int8_t lowStem, highStem; // 0: chosen by the chord rule
        bool lowDisplaced, highDisplaced;
        // Two ways of moving a head are told apart here. Stems on one side mark a head as
        // displaced and leave headOffset 0, while opposed stems leave the mark off and shift the
        // upper head by a head width of 12, left or right.
        int highOffset;
    } cases[] = {
        {"stems up: the upper head moves right", kC4, kD4, 0, 0, false, true, 0},
        {"stems down: the lower head moves left", kC5, kD5, 0, 0, true, false, 0},
        {"upper stem up, lower down", kC4, kD4, 1, -1, false, false, -12},
        {"upper stem down, lower up", kC4, kD4, -1, 1, false, false, 12},
    };
    for (const Case& c : cases) {
        Chord chord({c.low, c.high});
        // In each row the two stems are both 0 or both set, so testing the lower one is enough.
        if (c.lowStem != 0) {
            for (StaffItemNote* note : chord.notes)
                note->flags |= kItemKeepStemDirection;
            chord.notes[0]->SetStemDirection(c.lowStem);
            chord.notes[1]->SetStemDirection(c.highStem);
        }
        chord.head()->ArrangeChord(chord.staff);
        EXPECT_EQ((chord.notes[0]->flags & kItemHeadDisplaced) != 0, c.lowDisplaced) << c.name;
        EXPECT_EQ((chord.notes[1]->flags & kItemHeadDisplaced) != 0, c.highDisplaced) << c.name;
        EXPECT_EQ(chord.notes[1]->headOffset, c.highOffset) << c.name;
        EXPECT_TRUE(chord.notes[0]->inChord && chord.notes[1]->inChord) << c.name;
    }
}

TEST(ChordArrangement, StemsFollowTheChordRuleAndTheCarrierDrawsIt)
{
    Chord up({kC4, kE4, kG4});
    up.head()->ArrangeChord(up.staff);
    for (StaffItemNote* note : up.notes)
        EXPECT_EQ(note->stemDirection, -1);
    EXPECT_TRUE(up.notes[0]->flags & kItemOwnStem); // the lowest carries an up stem
    EXPECT_FALSE(up.notes[2]->flags & kItemOwnStem);
    EXPECT_TRUE(up.notes[0]->alternateBits & 0x80);
}

TEST(ChordArrangement, UnisonOfTwoSpellings)
{
    Chord c({kC4, kC4 + 1}); // C and C sharp on one line
    c.head()->ArrangeChord(c.staff);
    StaffItemNote* lower = c.notes[0];
    StaffItemNote* upper = c.notes[1];
    EXPECT_EQ(lower->headOffset, 0);
    EXPECT_EQ(upper->headOffset, 0);
    EXPECT_TRUE(lower->flags & kItemShowAccidental);
    EXPECT_TRUE(upper->flags & kItemShowAccidental);
    EXPECT_NE(upper->stemDirection, lower->stemDirection);
    // Both show their signs; the two lowest notes share a line, so both
    // accidentals take the first column; the room reserved is the unison's.
    EXPECT_EQ(lower->accidental, kSignNatural);
    EXPECT_EQ(upper->accidental, kSignSharp);
    EXPECT_EQ(lower->accidentalOffset, 11);
    EXPECT_EQ(upper->accidentalOffset, 11);
    EXPECT_EQ(c.head()->horizontalOffset, 21); // 2 x 0.9 x 12, truncated
}

TEST(ChordArrangement, EqualWholeNotesOnOneLineStaySideBySide)
{
    // Type 1 is a whole note, so there are no stems to tell two equal heads apart; the first moves
    // right by one head width instead.
    Chord c({kE4, kE4}, 1);
    c.head()->ArrangeChord(c.staff);
    EXPECT_EQ(c.notes[0]->headOffset, 12);
    EXPECT_EQ(c.notes[1]->headOffset, 0);
}

TEST(ChordArrangement, AccidentalColumns)
{
    struct Case {
        const char* name;
        std::vector<int> pitches;
        // Expected accidentalOffset of each member, in the order of pitches. The columns used here
        // are 12 apart: 11, 23 and 35.
        std::vector<int> columns;
        // Room reserved on the head, in each row equal to its largest column: 0, 35, 11, 11
        // reserve 35.
        float space;
    } cases[] = {
        {"one sharp, no second below", {kC4, kE4 + 1}, {0, 0}, 0},
        {"three at p, p + 2, p + 4", {kC4 + 1, kE4 - 1, kG4 + 1}, {11, 23, 0}, 23},
        {"three at p, p + 1, p + 7", {kC4 + 1, kD4 + 1, kC5 + 1}, {11, 11, 0}, 11},
        {"four at p, p + 3, p + 4, p + 5, stems down",
         {kC5 + 1, 203 + kOctave + 1, 211 + kOctave + 1, 219 + kOctave + 1},
         {0, 35, 11, 11},
         35},
    };
    for (const Case& c : cases) {
        Chord chord(c.pitches);
        chord.head()->ArrangeChord(chord.staff);
        for (size_t i = 0; i < chord.notes.size(); ++i)
            EXPECT_EQ(chord.notes[i]->accidentalOffset, c.columns[i]) << c.name << " note " << i;
        EXPECT_FLOAT_EQ(chord.head()->horizontalOffset, c.space) << c.name;
    }
}

TEST(ChordArrangement, AddToChordRenumbersClashingVoices)
{
    // Each addition walks the members once from the head's voice: a member
    // in that voice moves up one, and the walk goes on from there.
    Chord c({kC4, kE4, kG4});
    EXPECT_EQ(c.notes[0]->voice, 1);
    // New notes start in voice 1 and so clash with the head when they join. The second moves to 2;
    // when the third joins, the second no longer matches voice 1, so only the third moves and both
    // end in 2.
    EXPECT_EQ(c.notes[1]->voice, 2);
    EXPECT_EQ(c.notes[2]->voice, 2);
    auto* fourth = new StaffItemNote(3, kC5, 3, c.staff);
    fourth->voice = 2;
    c.notes[1]->voice = 1;
    c.head()->AddToChord(fourth); // 1, 1 -> 2, 2 -> 3; the new 2 no longer clashes
    EXPECT_EQ(c.notes[1]->voice, 2);
    EXPECT_EQ(c.notes[2]->voice, 3);
    EXPECT_EQ(fourth->voice, 2);
    for (StaffItemNote* note : c.notes)
        EXPECT_EQ(note->GetChordHead(), c.head());
}

TEST(ChordArrangement, JoiningTakesAFreeVoice)
{
    struct Case {
        int usedVoices; // the chord holds voices 1 .. usedVoices
        int8_t current;
        // The staff's current voice is taken if the chord does not hold it, as 5 against voices 1
        // to 3. If it is held, a free one is found, 2 after 1 or 8 after 1 to 7. With all eight in
        // use the current voice stays.
        int expected;
    } cases[] = {{1, 1, 2}, {7, 1, 8}, {3, 5, 5}, {8, 2, 2}, {2, 0, 0}};
    for (const Case& c : cases) {
        Chord chord({kC4});
        for (int v = 2; v <= c.usedVoices; ++v) {
            auto* member = new StaffItemNote(3, kC4 + kOctave, 3, chord.staff);
            member->voice = v;
            // Linking the member by hand at the end of the chain keeps this set-up apart from
            // AddToChord and its renumbering.
            StaffItem* last = chord.head();
            while (last->GetNextInChord())
                last = last->GetNextInChord();
            last->SetNextInChord(member);
        }
        chord.staff->currentVoice = c.current;
        auto* joining = new StaffItemNote(3, kG4, 3, nullptr);
        chord.head()->JoinChord(joining);
        EXPECT_EQ(joining->voice, c.expected) << c.usedVoices << " " << int(c.current);
        EXPECT_EQ(joining->GetChordHead(), chord.head());
        EXPECT_TRUE(joining->inChord);
    }
}

TEST(ChordArrangement, DeselectHandsTheVoiceToTheStaff)
{
    Chord c({kC4});
    c.head()->voice = 4;
    c.head()->Select();
    // A hit part is marked beforehand, so the last check shows that Deselect clears it.
    c.head()->RareForWrite().hitParts[kHitHead] = true;
    c.head()->Deselect();
    EXPECT_EQ(c.staff->currentVoice, 4);
    EXPECT_FALSE(c.head()->flags & kItemSelected);
    EXPECT_FALSE(c.head()->Rare().hitParts[kHitHead]);
}

TEST(ChordArrangement, IdentifyChordRespellsMembersAsTheIdentifierSpellsThem)
{
    // Pitch codes: C4 180, D sharp 4 189, E flat 4 195, F flat 4 202,
    // G4 211; octaves 54 apart. Two pitches are spelled as their interval
    // reads in the key; chords of three keep their spelling unless an
    // activity asks for respelling.
    struct Case {
        const char* name;
        std::vector<int> pitches;
        std::vector<int> expected;
    } cases[] = {
        {"C and D sharp: the augmented second becomes a minor third", {kC4, 189}, {kC4, 195}},
        {"the same an octave higher", {kC4 + kOctave, 189 + kOctave}, {kC4 + kOctave, 195 + kOctave}},
        {"already a minor third: left alone", {kC4, 195}, {kC4, 195}},
        {"a triad without an activity: left alone", {kC4, 202, kG4}, {kC4, 202, kG4}},
        {"a single note: left alone", {189}, {189}},
    };
    ChordIdentifier identifier;
    for (const Case& c : cases) {
        Chord chord(c.pitches);
        // A mark that only a new arrangement clears.
        for (StaffItemNote* note : chord.notes)
            note->headOffset = 5;
        chord.head()->IdentifyChord(&identifier);
        // A row whose spelling changes must be arranged again, which resets the mark 5 to 0;
        // elsewhere the 5 must survive. So 180 and 189 become 180 and 195, with both offsets 0.
        const bool changed = c.pitches != c.expected;
        for (size_t i = 0; i < chord.notes.size(); ++i) {
            EXPECT_EQ(chord.notes[i]->GetPitch(), c.expected[i]) << c.name << " member " << i;
            EXPECT_EQ(chord.notes[i]->headOffset, changed ? 0 : 5) << c.name << " arranged again only after a change";
        }
    }
}

TEST(ChordArrangement, SelectingFromAMemberSelectsItAndTheMembersAfterIt)
{
    Chord c({kC4, kE4, kG4});
    EXPECT_FALSE(c.notes[1]->SelectChord()) << "none was selected before";
    EXPECT_FALSE(c.notes[0]->flags & kItemSelected);
    EXPECT_TRUE(c.notes[1]->flags & kItemSelected);
    EXPECT_TRUE(c.notes[2]->flags & kItemSelected);
    // The head was not selected, only the two members after it, and that is enough for a true
    // result.
    EXPECT_TRUE(c.head()->SelectChord()) << "two were selected before";
    EXPECT_TRUE(c.notes[0]->flags & kItemSelected);
    // Called on the middle note, this clears that note, spares the one named and leaves the head
    // before it as it was.
    c.notes[1]->DeselectChordExcept(c.notes[2]);
    EXPECT_TRUE(c.notes[0]->flags & kItemSelected);
    EXPECT_FALSE(c.notes[1]->flags & kItemSelected);
    EXPECT_TRUE(c.notes[2]->flags & kItemSelected);
}

TEST(NoteChord, ChordVoiceOfAHeadWithoutVoice)
{
    // A half note head and a quarter note member in voice 2.
    Chord chord({kC4, kE4}, 2);
    StaffItemNote* member = chord.notes[1];
    // Both notes were built as type 2. Type 3 is shorter, which lets the member's voice count once
    // the head has none.
    member->durationType = 3;
    member->SetVoice(2);
    chord.head()->SetVoice(3);
    EXPECT_EQ(member->GetChordVoice(), 3); // the head's own voice first

    chord.head()->SetVoice(0);
    EXPECT_EQ(chord.head()->GetChordVoice(), 2); // the shorter member's voice
    EXPECT_EQ(member->GetChordVoice(), 2);

    // The next note of the measure goes on in voice 2: voice 1.
    auto* following = new StaffItemNote(3, kG4, 3, chord.staff);
    following->SetVoice(2);
    chord.staff->AppendItem(following);
    EXPECT_EQ(chord.head()->GetChordVoice(), 1);
    following->SetVoice(4);
    EXPECT_EQ(chord.head()->GetChordVoice(), 2);

    // No member shorter than the head: the head's voice, 0.
    member->durationType = 2;
    EXPECT_EQ(chord.head()->GetChordVoice(), 0);
}

// The room a chord asks before its heads, against the rule worked out here
// from each member's own accidental width and head place: the heads moved
// left of the stem, and the widest accidental carried along past them, at
// least the asked note's own accidental, from whichever member it is asked.
TEST(NoteChord, TheLeftRoomIsTheWidestAccidentalPastTheHeadsMovedLeft)
{
    struct Member {
        uint8_t sign;       // 0 for none
        int16_t signOffset; // the accidental's own offset
        int8_t headOffset;
        // A displaced head moves 11 beyond its headOffset, right for stems up and left for stems
        // down. With headOffset 3 and stems down that is 3 - 11 = -8, so the heads need 8.
        bool displaced;
    };
    struct Case {
        const char* name;
        std::vector<Member> members;
        int8_t stem;
    } cases[] = {
        {"one note, no accidental", {{0, 0, 0, false}}, 1},
        {"one note with a sharp", {{kSignSharp, 0, 0, false}}, 1},
        {"one note moved left with its flat", {{kSignFlat, 2, -7, false}}, 1},
        {"one note moved right", {{kSignNatural, 0, 5, false}}, -1},
        {"one displaced note, stems up", {{kSignDoubleSharp, 0, 0, true}}, -1},
        {"one displaced note, stems down", {{0, 0, 3, true}}, 1},
        {"the upper note's flat is the wider", {{kSignNatural, 0, 0, false}, {kSignFlat, 4, 0, false}}, 1},
        {"the head's own sign is the wider", {{kSignSharp, 9, 0, false}, {kSignNatural, 0, 0, false}}, 1},
        {"a head moved left carries its sign", {{0, 0, 0, false}, {kSignSharp, 0, -12, false}}, 1},
        {"a displaced head, stems up", {{kSignFlat, 0, 0, true}, {0, 0, 0, false}}, -1},
        {"a displaced head, stems down", {{kSignFlat, 0, 0, true}, {kSignSharp, 2, 0, false}}, 1},
        {"three members, the middle one left", {{0, 0, 0, false}, {kSignNatural, 3, -8, false}, {kSignSharp, 0, 0, false}}, -1},
    };
    for (const Case& c : cases) {
        std::vector<int> pitches;
        // Steps of 8 from 180 give C4, D4 and E4. The chord is never arranged here, so the fields
        // set below stand.
        for (size_t k = 0; k < c.members.size(); ++k)
            pitches.push_back(kC4 + 8 * static_cast<int>(k));
        Chord chord(pitches);
        for (size_t k = 0; k < c.members.size(); ++k) {
            StaffItemNote* note = chord.notes[k];
            note->accidental = c.members[k].sign;
            note->accidentalOffset = c.members[k].signOffset;
            note->headOffset = c.members[k].headOffset;
            note->stemDirection = c.stem;
            if (c.members[k].displaced)
                note->flags |= kItemHeadDisplaced;
            else
                note->flags &= ~static_cast<uint32_t>(kItemHeadDisplaced);
        }
        for (size_t asked = 0; asked < chord.notes.size(); ++asked) {
            StaffItemNote* note = chord.notes[asked];
            int wantSigns = note->GetAccidentalWidth();
            int wantHeads = 0;
            for (StaffItemNote* member : chord.notes) {
                int left = member->headOffset;
                if (member->flags & kItemHeadDisplaced)
                    left += note->stemDirection == -1 ? 11 : -11;
                wantHeads = std::max(wantHeads, -left);
                // A member without a sign adds nothing, even with its head moved. With one, an
                // offset of -12 asks 12 plus the sign's width, while a head moved right asks the
                // width alone.
                if (const int sign = member->GetAccidentalWidth(); sign > 0)
                    wantSigns = std::max(wantSigns, std::max(0, -left) + sign);
            }
            // wantHeads starts at 0 and only grows, so it can never equal -1, and a heads value
            // left unwritten fails the comparison.
            int signs = -1, heads = -1;
            note->ChordLeftRoom(&signs, &heads);
            EXPECT_EQ(signs, wantSigns) << c.name << ", asked of member " << asked;
            EXPECT_EQ(heads, wantHeads) << c.name << ", asked of member " << asked;
        }
        // The expected room is itself built from GetAccidentalWidth, so this keeps the comparison
        // from holding merely because all widths are 0.
        if (c.members.size() == 1 && c.members[0].sign != 0) {
            EXPECT_GT(chord.head()->GetAccidentalWidth(), 0) << c.name << ": a sign takes room";
        }
    }
}
