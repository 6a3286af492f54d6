// Melodic transforms of a staff: the hand-worked results, the selection,
// round trips that must give the music back, the range edges, and the
// transposition of key signatures over every key.

#include "core/items/StaffItem.h"
#include "core/items/signs/StaffItemKeySignature.h"
#include "core/music/KeyArithmetic.h"
#include "core/music/Pitch.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "tests/support/ChainChecker.h"
#include "tests/support/ScoreScript.h"
#include "tests/support/StaffFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace CantavoCore;
using TestSupport::ChainFault;
using TestSupport::Describe;

namespace {

// Around middle C (180): the codes of octave index 3 run A 165 ... G 211.
constexpr int kA3 = 165;
constexpr int kF3 = 149;
constexpr int kAFlat3 = 164;
constexpr int kC4 = 180;
constexpr int kD4 = 188;
constexpr int kE4 = 196;
constexpr int kF4 = 203;
constexpr int kG4 = 211;

struct StaffTransforms : TestSupport::StaffFixture {
    std::vector<StaffItem*> items;

    // Writes the script, times it and forgets that the song changed.
    void Score(const std::string& script)
    {
        staff->ClearItems();
        staff->hasSelection = 0;
        staff->key = KeyDefinition{}; // a "key" token takes the staff's key
        items = Write(script);
        staff->Reformat();
        song.changed = 0;
        song.unsaved = 0;
    }

    std::vector<int> Pitches() const { return TestSupport::NotePitches(*staff); }

    std::vector<int> Lengths() const
    {
        std::vector<int> out;
        for (StaffItem* item = staff->firstItem; item; item = item->GetNext())
            if (item->kind == kStaffItemNote)
                out.push_back(item->GetDurationTicks());
        return out;
    }

    // A note script of the pitches, in quarters.
    static std::string Melody(const std::vector<int>& pitches)
    {
        std::string script = "clef key 4/4";
        for (int pitch : pitches)
            script += " q@" + std::to_string(pitch);
        return script;
    }

    void Select(std::initializer_list<size_t> positions)
    {
        for (size_t position : positions)
            items.at(position)->SelectChord();
    }

    bool MarkedChanged() const { return song.changed == 1 && song.unsaved == 1; }
};

} // namespace

TEST_F(StaffTransforms, HandWorkedResults)
{
    // Folding: 404 comes down one octave, -98 goes up two.
    Score(Melody({350, 102}));
    staff->TransposeByPitchCodes(54);
    EXPECT_EQ(Pitches(), (std::vector<int>{350, 102 + 54}));
    staff->TransposeByPitchCodes(-200 - 54);
    EXPECT_EQ(Pitches()[1], 10); // 102 - 200 = -98, two octaves up: B flat of the lowest octave
    EXPECT_TRUE(MarkedChanged());
    EXPECT_EQ(ChainFault(*staff), "");

    // C E G, steps of a third up, turn into thirds down: C A F.
    Score(Melody({kC4, kE4, kG4}));
    staff->InvertMelody();
    EXPECT_EQ(Pitches(), (std::vector<int>{kC4, kA3, kF3}));
    EXPECT_TRUE(MarkedChanged());

    // The exact inversion keeps each size in codes: a major third down from C is A flat.
    Score(Melody({kC4, kE4, kG4}));
    staff->InvertMelodyExact();
    EXPECT_EQ(Pitches(), (std::vector<int>{kC4, kAFlat3, kF3}));

    // Quarter, eighth, eighth becomes eighth, eighth, quarter; the pitches stay.
    Score("clef key 4/4 q@180 e@188 e@196");
    staff->ReverseRhythms();
    EXPECT_EQ(Describe(*staff), "clef key 4/4 e e q");
    EXPECT_EQ(Pitches(), (std::vector<int>{kC4, kD4, kE4}));

    Score(Melody({kC4, kD4, kF4}));
    staff->ReversePitches();
    EXPECT_EQ(Pitches(), (std::vector<int>{kF4, kD4, kC4}));

    // Two steps up in C major: C D F become E F A.
    Score(Melody({kC4, kD4, kF4}));
    staff->TransposeNotes(2);
    EXPECT_EQ(Pitches(), (std::vector<int>{kE4, kF4, 219 /* A4 */}));
}

TEST_F(StaffTransforms, PitchRange)
{
    Score("clef key 4/4 -q");
    EXPECT_EQ(staff->GetHighestPitch(), 0);
    EXPECT_EQ(staff->GetLowestPitch(), 0);
    Score(Melody({kE4, kC4, kG4}));
    EXPECT_EQ(staff->GetHighestPitch(), kG4);
    EXPECT_EQ(staff->GetLowestPitch(), kC4);
    // Notes without a pitch: the lowest is 0.
    Score(Melody({0, 0}));
    EXPECT_EQ(staff->GetLowestPitch(), 0);
    EXPECT_EQ(staff->GetHighestPitch(), 0);
}

TEST_F(StaffTransforms, SelectedNotesOnlyExceptTransposition)
{
    const std::vector<int> melody{kC4, kD4, kE4, kF4, kG4};
    using Transform = void (Staff::*)();
    const struct {
        const char* name;
        Transform transform;
    } transforms[] = {
        {"InvertMelody", &Staff::InvertMelody},
        {"InvertMelodyExact", &Staff::InvertMelodyExact},
        {"ReversePitches", &Staff::ReversePitches},
    };
    for (const auto& t : transforms) {
        Score(Melody(melody));
        Select({4, 6}); // D and F
        (staff->*t.transform)();
        const std::vector<int> after = Pitches();
        EXPECT_EQ(after[0], kC4) << t.name;
        EXPECT_EQ(after[2], kE4) << t.name;
        EXPECT_EQ(after[4], kG4) << t.name;
        EXPECT_NE(after[3], kF4) << t.name;
    }

    Score(Melody(melody));
    Select({4, 6});
    staff->TransposeNotes(1);
    EXPECT_EQ(Pitches(), (std::vector<int>{kC4, kE4, kE4, kG4, kG4}));

    Score("clef key 4/4 q@180 e@188 q@196 s@203 q@211");
    Select({4, 6});
    staff->ReverseRhythms();
    EXPECT_EQ(Describe(*staff), "clef key 4/4 q s q e q");

    // The transposition by codes takes every note.
    Score(Melody(melody));
    Select({4, 6});
    staff->TransposeByPitchCodes(8);
    EXPECT_EQ(Pitches(), (std::vector<int>{kD4, kE4, 204 /* F sharp */, kG4, 219}));
}

TEST_F(StaffTransforms, RoundTripsGiveTheMusicBack)
{
    // Every spelled code that stays in range both ways.
    std::vector<int> all;
    for (int code = 1; code <= kHighestPitchCode; ++code)
        if (!IsUnusedPitchCode(code))
            all.push_back(code);
    for (int delta : {1, 6, 7, 8, 15, 31, 54, 100}) {
        std::vector<int> inRange;
        for (int code : all)
            if (code + delta <= kHighestPitchCode && !IsUnusedPitchCode(code + delta))
                inRange.push_back(code);
        Score(Melody(inRange));
        staff->TransposeByPitchCodes(delta);
        staff->TransposeByPitchCodes(-delta);
        EXPECT_EQ(Pitches(), inRange) << delta;
    }

    // The key's own notes invert diatonically and back.
    const std::vector<int> diatonic{kC4, kE4, kD4, kG4, kF4, 219, kC4, kD4};
    Score(Melody(diatonic));
    staff->InvertMelody();
    staff->Reformat();
    staff->InvertMelody();
    EXPECT_EQ(Pitches(), diatonic);

    const std::vector<int> chromatic{kC4, 204, 187, 210, 196, 172, 219};
    for (auto transform : {&Staff::InvertMelodyExact, &Staff::ReversePitches}) {
        Score(Melody(chromatic));
        (staff->*transform)();
        (staff->*transform)();
        EXPECT_EQ(Pitches(), chromatic);
    }
    Score("clef key 4/4 q@180 e@188 s@196 e.@203 h@211");
    const std::vector<int> lengths = Lengths();
    staff->ReverseRhythms();
    EXPECT_NE(Lengths(), lengths);
    staff->ReverseRhythms();
    EXPECT_EQ(Lengths(), lengths);
    EXPECT_EQ(ChainFault(*staff), "");
}

TEST_F(StaffTransforms, ResultsAlwaysNameANote)
{
    // B double sharp + 8 would land on an unused slot: it takes the
    // neighbouring letter (C sharp double sharp is D sharp).
    Score(Melody({175 /* B double sharp */, 5 /* A double sharp, lowest octave */}));
    staff->TransposeByPitchCodes(8);
    const std::vector<int> moved = Pitches();
    for (int pitch : moved) {
        EXPECT_GE(pitch, 1);
        EXPECT_LE(pitch, kHighestPitchCode);
        EXPECT_TRUE(IsSpelledSlot(pitch)) << pitch;
    }
    EXPECT_EQ(PitchToKeyNumber(static_cast<uint16_t>(moved[0])), PitchToKeyNumber(175) + 2);

    // Far down: folded up, never 0.
    Score(Melody({3, 11, 18}));
    staff->TransposeByPitchCodes(-7);
    for (int pitch : Pitches())
        EXPECT_TRUE(pitch >= 1 && IsSpelledSlot(pitch)) << pitch;

    // An exact inversion that would leave the range folds back in.
    Score(Melody({20 /* C double sharp */, 366 /* F sharp */, 28 /* D double sharp */}));
    staff->InvertMelodyExact();
    for (int pitch : Pitches())
        EXPECT_TRUE(pitch >= 1 && pitch <= kHighestPitchCode && IsSpelledSlot(pitch)) << pitch;

    // Steps past the clef's letters go an octave less far.
    Score(Melody({kC4, 3}));
    staff->TransposeNotes(-40);
    for (int pitch : Pitches())
        EXPECT_TRUE(pitch >= 1 && IsSpelledSlot(pitch)) << pitch;

    // A note without a pitch stays without one.
    Score(Melody({0, kC4}));
    staff->TransposeByPitchCodes(8);
    staff->TransposeNotes(3);
    EXPECT_EQ(Pitches()[0], 0);
}

TEST_F(StaffTransforms, ReversedPitchesDropTiesBetweenDifferentPitches)
{
    Score(Melody({kC4, kC4, kE4}));
    items[3]->SetTieForward();
    items[4]->SetTiedBackward(true);
    staff->ReversePitches(); // E C C: the tie now joins E to C
    EXPECT_EQ(Pitches(), (std::vector<int>{kE4, kC4, kC4}));
    EXPECT_FALSE(items[3]->IsTiedForward());
    EXPECT_FALSE(items[4]->IsTiedBackward());

    // Also a tie from a note outside the selected run into it.
    Score(Melody({kC4, kC4, kE4}));
    items[3]->SetTieForward();
    items[4]->SetTiedBackward(true);
    Select({4, 5});
    staff->ReversePitches(); // C E C
    EXPECT_EQ(Pitches(), (std::vector<int>{kC4, kE4, kC4}));
    EXPECT_FALSE(items[3]->IsTiedForward());
    EXPECT_FALSE(items[4]->IsTiedBackward());

    // A tie between equal pitches stays.
    Score(Melody({kC4, kC4, kC4, kE4}));
    items[4]->SetTieForward();
    items[5]->SetTiedBackward(true);
    staff->ReversePitches(); // E C C C: the tie still joins C to C
    EXPECT_TRUE(items[4]->IsTiedForward());
    EXPECT_TRUE(items[5]->IsTiedBackward());
}

TEST_F(StaffTransforms, KeySignatureMadeWhenMissing)
{
    // After the leading clef, C major moved a whole step: D major.
    Score("clef 4/4 q@180");
    staff->TransposeKeySignatures(8);
    StaffItem* key = staff->firstItem->GetNext();
    ASSERT_EQ(key->kind, kStaffItemKeySignature);
    KeyDefinition moved;
    key->GetKey(&moved);
    EXPECT_EQ(moved, (KeyDefinition{1, 2, 0, 0}));
    EXPECT_EQ(ChainFault(*staff), "");

    // Before a first item that is no clef.
    Score("4/4 q@180");
    staff->TransposeKeySignatures(7);
    ASSERT_EQ(staff->firstItem->kind, kStaffItemKeySignature);
    staff->firstItem->GetKey(&moved);
    EXPECT_EQ(GetKeyTonic(&moved) % 54, 25); // D flat
    EXPECT_EQ(staff->insertionIndex, 1u);

    // A timed staff that opens with a clef and a key keeps that one key.
    Score("clef key 4/4 q@180");
    staff->TransposeKeySignatures(8);
    int keys = 0;
    for (StaffItem* item = staff->firstItem; item; item = item->GetNext())
        keys += item->kind == kStaffItemKeySignature;
    EXPECT_EQ(keys, 1);
    items[1]->GetKey(&moved);
    EXPECT_EQ(moved, (KeyDefinition{1, 2, 0, 0}));

    Score("");
    staff->TransposeKeySignatures(8);
    ASSERT_NE(staff->firstItem, nullptr);
    EXPECT_EQ(staff->firstItem->kind, kStaffItemKeySignature);
    EXPECT_EQ(ChainFault(*staff), "");
}

TEST_F(StaffTransforms, KeySignaturesOfEveryKeyMoveTheirTonic)
{
    std::vector<KeyDefinition> keys;
    for (uint8_t scale : {1, 2, 3, 9, 12})
        for (uint8_t signature = 0; signature <= 15; ++signature)
            if (signature != 8)
                keys.push_back(KeyDefinition{scale, signature, 0, 0});
    // A custom key: B flat and F sharp.
    keys.push_back(KeyDefinition{1, kCustomKeySignature, static_cast<uint16_t>((2u << 2) | (1u << 10)), 26});
    for (const KeyDefinition& key : keys) {
        for (int delta : {-54, -15, -8, -7, -1, 1, 6, 7, 8, 16, 31, 54, 200}) {
            staff->ClearItems();
            staff->AppendItem(new StaffItemKeySignature(key, staff));
            staff->TransposeKeySignatures(delta);
            KeyDefinition moved;
            staff->firstItem->GetKey(&moved);
            const int before = GetKeyTonic(&key);
            const int after = GetKeyTonic(&moved);
            const int expected = PitchToKeyNumber(static_cast<uint16_t>(PitchSlot(TransposeSpelled(before, delta)) + 108));
            EXPECT_EQ(PitchToKeyNumber(static_cast<uint16_t>(PitchSlot(after) + 108)) % 12, expected % 12)
                << int(key.scale) << "/" << int(key.keySignature) << " by " << delta;
            EXPECT_TRUE(moved.keySignature <= 15 || moved.IsCustom());
            EXPECT_EQ(moved.scale, key.scale);
        }
    }
}

TEST_F(StaffTransforms, SongTransposesStavesAndChords)
{
    Score(Melody({kC4, kE4}));
    auto* second = new Staff(&song);
    song.AppendStaff(second);
    TestSupport::WriteScore(*second, "clef key 4/4 q@188");
    song.TransposeWithChords(8);
    EXPECT_EQ(Pitches(), (std::vector<int>{kD4, 204}));
    EXPECT_EQ(second->FirstNote()->GetPitch(), kE4);
    KeyDefinition key;
    second->FindKeyItemAt(1)->GetKey(&key);
    EXPECT_EQ(key.keySignature, 2);
    EXPECT_EQ(song.changed, 1);
    EXPECT_EQ(song.unsaved, 1);
}
