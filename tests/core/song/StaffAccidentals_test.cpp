// Accidental interpretation: hand-worked spellings in context, the reach of
// bar lines, key changes and ties, and the property that every sound stays
// and no spelling that is never shown comes out, over every key.

#include "core/items/StaffItem.h"
#include "core/items/notes/StaffItemNote.h"
#include "core/items/signs/StaffItemKeySignature.h"
#include "core/music/Pitch.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "tests/support/ChainChecker.h"
#include "tests/support/ScoreScript.h"
#include "tests/support/StaffFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace CantavoCore;

namespace {

constexpr int kC4 = 180;
constexpr int kCSharp4 = 181;
constexpr int kDFlat4 = 187;
constexpr int kD4 = 188;
constexpr int kEDoubleFlat4 = 194;
constexpr int kCDoubleSharp4 = 182;

struct AccidentalInterpretation : TestSupport::StaffFixture {
    std::vector<StaffItem*> items;

    void Score(const std::string& script)
    {
        staff->ClearItems();
        items = Write(script);
    }

    void AddKey(const KeyDefinition& key) { staff->AppendItem(new StaffItemKeySignature(key, staff)); }

    std::vector<int> Pitches() const { return TestSupport::NotePitches(*staff); }

    static std::vector<int> KeyNumbers(const std::vector<int>& pitches)
    {
        std::vector<int> out;
        for (int pitch : pitches)
            out.push_back(PitchToKeyNumber(static_cast<uint16_t>(pitch)));
        return out;
    }
};

} // namespace

TEST_F(AccidentalInterpretation, NotesOfTheKeyTakeItsSpelling)
{
    // The sound D in C major, however it came, is the key's D and needs no accidental.
    for (int input : {kD4, kEDoubleFlat4, kCDoubleSharp4}) {
        Score("clef key 4/4 q@" + std::to_string(input) + " -q");
        staff->InterpretAccidentals();
        EXPECT_EQ(Pitches(), std::vector<int>{kD4}) << input;
        uint8_t fresh[kAccidentalTableSize] = {};
        Staff::ResetAccidentalTable(KeyDefinition{}, fresh);
        EXPECT_TRUE(std::equal(staff->accidentalState.begin(), staff->accidentalState.end(), fresh)) << input;
        EXPECT_EQ(staff->key, KeyDefinition{});
    }
}

TEST_F(AccidentalInterpretation, RepeatedNotesKeepTheFirstSpelling)
{
    // C sharp, repeated, then falling to C: the line is D flat, D flat, D
    // flat, C, the first judged against the C after the repetitions.
    Score("clef key 4/4 q@181 q@181 q@181 q@180");
    staff->InterpretAccidentals();
    EXPECT_EQ(Pitches(), (std::vector<int>{kDFlat4, kDFlat4, kDFlat4, kC4}));
}

TEST_F(AccidentalInterpretation, TiedNotesTakeTheSpellingTheyAreTiedFrom)
{
    Score("clef key 4/4 q@181 q@181 q@180");
    items[3]->SetTieForward();
    items[4]->SetTiedBackward(true);
    staff->InterpretAccidentals();
    EXPECT_EQ(Pitches(), (std::vector<int>{kDFlat4, kDFlat4, kC4}));
}

TEST_F(AccidentalInterpretation, BarLinesEndTheMeasuresAccidentals)
{
    // D flat sets the D step's accidental; the D after it must show a
    // natural. After a bar line the D is plain again.
    const int dStep = PitchLetterIndex(kD4);
    Score("clef key 4/4 q@181 q@180 q@188 -q");
    staff->InterpretAccidentals();
    EXPECT_EQ(Pitches()[0], kDFlat4);
    EXPECT_NE(staff->accidentalState[static_cast<size_t>(dStep)], 0);

    Score("clef key 4/4 q@181 q@180 | q@188 -q");
    staff->InterpretAccidentals();
    EXPECT_EQ(Pitches(), (std::vector<int>{kDFlat4, kC4, kD4}));
    EXPECT_EQ(staff->accidentalState[static_cast<size_t>(dStep)], 0);
}

TEST_F(AccidentalInterpretation, KeyChangeSwitchesTheSpelling)
{
    // Alone in C major the sound G sharp is written A flat; in E major it
    // is the key's G sharp. (Right after the A flat the same sound would
    // keep the A flat's spelling: the E between starts the line afresh.)
    Score("clef key 4/4 q@212 -q |");
    AddKey(KeyDefinition{1, 4, 0, 0});
    TestSupport::WriteScore(*staff, "q@196 q@218 -q");
    staff->InterpretAccidentals();
    EXPECT_EQ(Pitches(), (std::vector<int>{218, 196, 212}));
    EXPECT_EQ(staff->key, (KeyDefinition{1, 4, 0, 0}));
}

TEST_F(AccidentalInterpretation, TheReindexingShowsEachMeasuresSignsAgainstItsKey)
{
    // Signs shown (0 none, 1 natural, 2 sharp), worked out by hand: a sign
    // holds to the bar line, a bar line or key signature starts again from
    // the key in force, and every note of a chord is read against the
    // signs before the chord. Key 2 is D major (C sharp in the key).
    staff->ClearItems();
    TestSupport::WriteScore(*staff, "clef key 4/4 q@181 q@181 q@180 q@181 | q@181");
    AddKey(KeyDefinition{1, 2, 0, 0});
    TestSupport::WriteScore(*staff, "q@181 q@180 q@181 | q@181 q@180+188+181");
    AddKey(KeyDefinition{});
    TestSupport::WriteScore(*staff, "q@181 | q@180 q@181 |");
    const auto reindexedSigns = [this] {
        staff->ReindexItems();
        std::vector<int> shown;
        for (StaffItem* item = staff->firstItem; item; item = item->next)
            for (StaffItem* member = item; member && member->kind == kStaffItemNote; member = member->GetNextInChord())
                shown.push_back(static_cast<StaffItemNote*>(member)->accidental);
        return shown;
    };
    const std::vector<int> byHand = {2, 0, 1, 2, /* | */ 2, /* D major */ 0, 1, 2, /* | */ 0, 1, 0, 0,
                                     /* C major */ 2, /* | */ 0, 2};
    EXPECT_EQ(reindexedSigns(), byHand);
    // A second reindexing, as the relayout makes, shows the same.
    EXPECT_EQ(reindexedSigns(), byHand);
}

TEST_F(AccidentalInterpretation, EverySoundStaysInEveryKey)
{
    std::vector<KeyDefinition> keys;
    for (uint8_t scale : {1, 2, 3})
        for (uint8_t signature = 0; signature <= 15; ++signature)
            if (signature != 8)
                keys.push_back(KeyDefinition{scale, signature, 0, 0});
    keys.push_back(KeyDefinition{1, kCustomKeySignature, static_cast<uint16_t>((2u << 2) | (1u << 10)), 26});

    // Every spelled code, B sharp and C flat at the octave edges included,
    // in rising, falling and scattered lines of four to a measure.
    std::vector<int> codes;
    for (int code = 1; code <= kHighestPitchCode; ++code)
        if (!IsUnusedPitchCode(code))
            codes.push_back(code);
    std::vector<std::vector<int>> lines{codes, std::vector<int>(codes.rbegin(), codes.rend())};
    std::vector<int> scattered;
    uint32_t state = 12345;
    for (size_t i = 0; i < 400; ++i) {
        state = state * 1103515245u + 12345u;
        const int base = 150 + static_cast<int>((state >> 16) % 60);
        if (!IsUnusedPitchCode(base))
            scattered.push_back(base);
    }
    lines.push_back(scattered);

    for (const KeyDefinition& key : keys) {
        for (const std::vector<int>& line : lines) {
            staff->ClearItems();
            TestSupport::WriteScore(*staff, "clef");
            AddKey(key);
            std::string script = "4/4";
            for (size_t i = 0; i < line.size(); ++i) {
                script += " q@" + std::to_string(line[i]);
                if (i % 4 == 3)
                    script += " |";
            }
            TestSupport::WriteScore(*staff, script);
            staff->InterpretAccidentals();
            const std::vector<int> after = Pitches();
            ASSERT_EQ(after.size(), line.size());
            EXPECT_EQ(KeyNumbers(after), KeyNumbers(line)) << int(key.scale) << "/" << int(key.keySignature);
            for (int pitch : after) {
                const int slot = PitchSlot(pitch);
                EXPECT_TRUE(pitch >= 1 && pitch <= kHighestPitchCode && IsSpelledSlot(pitch)) << pitch;
                EXPECT_TRUE(slot != 13 && slot != 36 && slot != 16 && slot != 39) << pitch;
            }
        }
    }
}

TEST_F(AccidentalInterpretation, CodesThatSpellNothingArePassedOver)
{
    // An unused slot and a pitchless note stay as they are.
    Score("clef key 4/4 q@183 q@0 q@181 -q");
    staff->InterpretAccidentals();
    const std::vector<int> after = Pitches();
    EXPECT_EQ(after[0], 183);
    EXPECT_EQ(after[1], 0);
    EXPECT_EQ(PitchToKeyNumber(static_cast<uint16_t>(after[2])), PitchToKeyNumber(kCSharp4));
    EXPECT_EQ(TestSupport::ChainFault(*staff), "");
}

TEST_F(AccidentalInterpretation, EveryStaffOfTheSong)
{
    Score("clef key 4/4 q@181 q@180");
    auto* second = new Staff(&song);
    song.AppendStaff(second);
    TestSupport::WriteScore(*second, "clef key 4/4 q@181 q@180");
    song.InterpretAccidentalsAll();
    EXPECT_EQ(Pitches(), (std::vector<int>{kDFlat4, kC4}));
    EXPECT_EQ(second->FirstNote()->GetPitch(), kDFlat4);
}
