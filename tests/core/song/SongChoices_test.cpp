// Chord names as answer choices: the sorted list of distinct names with
// slash chords shown, the trailing inversion figures dropped in mode 1, and
// the chord symbols numbered by an answer list.

#include "core/items/chords/ChordObject.h"
#include "core/song/Song.h"
#include "framework/bridge/BridgeHub.h"
#include "tests/support/RecordingHub.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace CantavoCore;

namespace {

struct SongChoices : ::testing::Test {
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
    Song song;

    // Chord symbols at beats 1, 2, ... with these displayed names; a name
    // after "hidden:" is kept and its display emptied, as for a question.
    std::vector<ChordObject*> AddNamed(const std::vector<std::wstring>& names)
    {
        std::vector<ChordObject*> made;
        int beat = 1;
        for (const std::wstring& name : names) {
            auto* chord = new ChordObject(1);
            const bool hidden = name.rfind(L"hidden:", 0) == 0;
            chord->displayName = hidden ? name.substr(7) : name;
            if (hidden)
                chord->HideNameForQuestion();
            song.chords.currentBeat = beat++;
            song.AddChord(chord);
            made.push_back(chord);
        }
        return made;
    }

    static std::vector<uint16_t> Numbers(const std::vector<ChordObject*>& chords)
    {
        std::vector<uint16_t> numbers;
        for (const ChordObject* c : chords)
            numbers.push_back(c->GetChoiceNumber());
        return numbers;
    }
};

} // namespace

TEST_F(SongChoices, SlashChordsAreShownAndNumberedBySortedName)
{
    const std::vector<ChordObject*> chords = AddNamed({L"C|E", L"G7", L"C|E"});
    std::vector<std::wstring> choices{L"left over"};
    song.CollectChordNameChoices(choices, 0);
    EXPECT_EQ(choices, (std::vector<std::wstring>{L"C/E", L"G7"}));
    EXPECT_EQ(chords[0]->displayName, L"C/E");
    EXPECT_EQ(chords[2]->displayName, L"C/E");
    EXPECT_EQ(Numbers(chords), (std::vector<uint16_t>{1, 2, 1}));
}

TEST_F(SongChoices, ModeOneDropsInversionFiguresButNotSevenths)
{
    const std::vector<ChordObject*> chords = AddNamed({L"V65", L"V43", L"V6/4", L"ii\u00B06", L"V7", L"ii\u00B07", L"|I"});
    std::vector<std::wstring> choices;
    song.CollectChordNameChoices(choices, 1);
    std::vector<std::wstring> expected{L"V", L"ii\u00B0", L"V7", L"ii\u00B07", L"|I"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(choices, expected);
    // A "|" that opens the name is no slash.
    EXPECT_EQ(chords[6]->displayName, L"|I");
    for (size_t i = 0; i < chords.size(); ++i)
        EXPECT_NE(chords[i]->GetChoiceNumber(), 0) << i;
    EXPECT_EQ(chords[0]->GetChoiceNumber(), chords[2]->GetChoiceNumber());
}

TEST_F(SongChoices, KeptNamesGiveTheListAndHiddenChordsKeepTheirNumber)
{
    // A hidden chord is listed by its kept name; its empty display matches
    // nothing, so its number stays as it was.
    const std::vector<ChordObject*> chords = AddNamed({L"hidden:Dm", L"A"});
    chords[0]->SetChoiceNumber(9);
    std::vector<std::wstring> choices;
    song.CollectChordNameChoices(choices, 0);
    EXPECT_EQ(choices, (std::vector<std::wstring>{L"A", L"Dm"}));
    EXPECT_EQ(Numbers(chords), (std::vector<uint16_t>{9, 1}));

    // Figures only: nothing is left to list.
    Song figures;
    auto* chord = new ChordObject(1);
    chord->displayName = L"64";
    figures.AddChord(chord);
    figures.CollectChordNameChoices(choices, 1);
    EXPECT_TRUE(choices.empty());
}

TEST_F(SongChoices, AnswerNumbersComeFromKeptNames)
{
    const std::vector<ChordObject*> chords =
        AddNamed({L"hidden:V7/IV", L"hidden:ii\u00B065", L"shown", L"hidden:IV", L"hidden:vi"});
    const std::vector<std::wstring> answers{L"IV", L"VIV", L"ii\u00B0", L"V7/IV"};
    song.AssignChordChoiceNumbers(answers, 1);
    // Mode 1 compares the numeral and quality marks: V7/IV reads VIV.
    EXPECT_EQ(Numbers(chords), (std::vector<uint16_t>{2, 3, 0, 1, 0}));

    for (ChordObject* c : chords)
        c->SetChoiceNumber(0);
    song.AssignChordChoiceNumbers(answers, 0);
    EXPECT_EQ(Numbers(chords), (std::vector<uint16_t>{4, 0, 0, 1, 0}));
}
