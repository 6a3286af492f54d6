// The answer boxes of a choice question: which texts they carry by activity
// type and in which order, the answer numbers of the list entries by box,
// and the number of the correct box.

#include "activity/engine/Activity.h"
#include "core/music/KeyArithmetic.h"
#include "core/music/Pitch.h"
#include "core/song/Song.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/strings/LocalizedLists.h"
#include "framework/text/UniString.h"
#include "generation/description/MelodyDescription.h"

#include <algorithm>
#include <iterator>

namespace CantavoCore {

namespace {

// The first five constants select a list for GetLocalizedListString, whose second argument picks
// the entry within it. They must agree with the numbering of the localized string lists.
constexpr int32_t kShortIntervalNames = 3700;
constexpr int32_t kDegreeNames = 3950;
constexpr int32_t kSolfegeKeys = 3970;
constexpr int32_t kDegreeKeys = 3980;
constexpr int32_t kPitchNames = 256;
// The table order is the box order for type 37 in mode 9. Entries without a name are left out
// there, so a box number counts the names that exist and is not an index into this table.
constexpr int32_t kShortNameEntries[] = {14, 15, 24, 25, 34, 35, 42, 43, 52, 53, 62, 63};
constexpr uint32_t kChordNameModeBit = 1u << 16;
constexpr uint16_t kSameKeyAsQuestion = 0x0001; // melody description flag bit 0

const std::vector<std::wstring> kLetters = {L"A", L"B", L"C", L"D"};

void ShowStickyBoxes(const std::vector<std::wstring>& texts)
{
    ::CreateChoiceBoxes(texts);
    ::SetChoiceBoxesStickyState(true);
    ::ShowChoiceBoxes();
}

// Box n names every entry whose name is its text: those entries take n, and
// the entry that held the old answer number makes n the correct box.
template <class Entries, class NameOf, class NumberOf>
void RenumberByBox(const std::vector<std::wstring>& texts, Entries& entries, int32_t oldAnswer, int32_t* correctBox,
                   NameOf nameOf, NumberOf numberOf)
{
    // The old numbers are kept apart because entries are rewritten during the search. If a text
    // occurred twice, an entry numbered 2 would become 1 at the first box, and at the second box
    // it would pass for an old answer of 1.
    std::vector<int16_t> numbers;
    for (auto& entry : entries)
        numbers.push_back(numberOf(*entry));
    for (size_t n = 0; n < texts.size(); ++n) {
        size_t i = 0;
        for (auto& entry : entries) {
            // Entries b, a, b numbered 1, 2, 3 with texts a, b and old answer 3 end as 2, 1, 2,
            // and the correct box becomes 2. An entry whose name is in no text keeps its number,
            // and if it held the old answer the correct box stays as it was.
            if (nameOf(*entry) == texts[n]) {
                if (numbers[i] == oldAnswer)
                    *correctBox = static_cast<int32_t>(n + 1);
                numberOf(*entry) = static_cast<int16_t>(n + 1);
            }
            ++i;
        }
    }
}

} // namespace

void Activity::SetCorrectBox(int32_t box)
{
    draws.correctBox = box;
    EnableChoiceBoxesHook();
}

// The first source that applies decides: practice mode, then a filled interval list, then filled
// chord choices, and only then the activity type with its modes. Changing this order changes which
// boxes appear, since type 2 for instance has a case in several of them. The return value is a
// default TaskOutcome on every path, so it does not tell whether boxes were created.
TaskOutcome Activity::PrepareAnswerChoices()
{
    // 1.
    if (exercise.practiceMode) {
        ShowAnswerChoices();
        return {};
    }
    // 2.
    const int32_t oldAnswer = draws.correctBox;
    const uint16_t type = identity.activityType;
    const uint16_t mode = exercise.questionMode;
    Song* song = songs.song;
    // This is a reference, so clearing or filling it below changes the texts the activity stores
    // for its boxes.
    std::vector<std::wstring>& texts = answerBoxes.choiceTexts;
    const auto centreLetteredStaves = [song] {
        if (!song)
            return;
        song->CompleteFinalBars();
        song->options.fetch_or(kSongCentredExample);
    };
    // 3.
    if (!question.intervalList.empty()) {
        if (type == 33) {
            ShowStickyBoxes(kLetters);
            centreLetteredStaves();
            if (song)
                song->CenterMusicInPanorama();
        } else if (type == 42) {
            ShowStickyBoxes({L"Up", L"Down"});
        } else if (type == 2 || type == 28 || type == 34) {
            std::vector<std::wstring> names;
            for (const auto& entry : question.intervalList)
                names.push_back(entry->name);
            SortUniqueStrings(names);
            SortIntervalNames(names);
            RenumberByBox(texts, question.intervalList, oldAnswer, &draws.correctBox,
                          [](const IntervalListEntry& e) -> const std::wstring& { return e.name; },
                          [](IntervalListEntry& e) -> int16_t& { return e.answerNumber; });
            ShowStickyBoxes(texts);
        }
        // A filled interval list ends the work here even when the type matched none of the cases
        // above.
        return {};
    }
    // 4.
    std::vector<std::unique_ptr<ChordEntry>>& chords = playBar.chordChoices;
    if (!chords.empty()) {
        if (type == 2 || type == 34) {
            // One conversion, with one limit of 32, makes both the box texts and the names
            // RenumberByBox compares with them. With different limits a long name could miss its
            // own box.
            const auto nameOf = [](const ChordEntry& e) { return UniStrToWString(e.displayName, 32); };
            std::vector<std::wstring> names;
            for (const auto& entry : chords)
                names.push_back(nameOf(*entry));
            SortUniqueStrings(names);
            RenumberByBox(names, chords, oldAnswer, &draws.correctBox, nameOf,
                          [](ChordEntry& e) -> int16_t& { return e.answerId; });
            ShowStickyBoxes(names);
        } else if (type == 33) {
            // Each chord is a choice of its own here, even if names repeat, so the numbers run 1,
            // 2, 3 in list order to go with the letters A, B, C.
            int16_t position = 0;
            for (auto& entry : chords)
                entry->answerId = ++position;
            ShowStickyBoxes(kLetters);
            centreLetteredStaves();
            if (song)
                song->RelayoutAll();
        }
        return {};
    }
    // 5.
    const auto showScaleNames = [&](int32_t askedScale) {
        texts.clear();
        int16_t n = 0;
        // Boxes follow the candidates in list order: codes 1, 4, 3 with 4 asked make box 2
        // correct. If no code matches, the earlier correct box stays; if several match, the last
        // one wins. A nameless scale still gets a text, because skipping it would shift later
        // boxes away from their answer numbers.
        for (ScaleListEntry& entry : playBar.scaleCandidates) {
            entry.answerNumber = ++n;
            if (entry.scaleCode == askedScale)
                draws.correctBox = n;
            texts.push_back(entry.name.empty() ? std::wstring(L"untitled") : entry.name);
        }
        ::CreateChoiceBoxes(texts);
        ::ShowChoiceBoxes();
        ::SetChoiceBoxesStickyState(true);
    };
    if (type == 37 && mode == 9) {
        texts.clear();
        for (const int32_t entry : kShortNameEntries) {
            std::wstring name = GetLocalizedListString(kShortIntervalNames, entry);
            if (!name.empty())
                texts.push_back(std::move(name));
        }
        ::CreateChoiceBoxes(texts);
        ::ShowChoiceBoxes();
        ::SetChoiceBoxesStickyState(true);
    } else if (type == 28) {
        CollectSortedLabelTexts(texts);
        if (song)
            song->AssignLabelKindsFromList(texts);
        ::CreateChoiceBoxes(texts);
        if (song)
            song->RefreshItemLabelsAll();
        ::ShowChoiceBoxes();
        ::SetChoiceBoxesStickyState(true);
    } else if (type == 33) {
        ShowStickyBoxes(kLetters);
        if (song)
            song->CompleteFinalBars();
    } else if (type == 2 && mode == 3 && !playBar.scaleCandidates.empty()) {
        showScaleNames(draws.questionScale);
    } else if (type == 47) {
        texts.clear();
        for (const int32_t degree : {3, 6, 9, 12, 15, 18})
            texts.push_back(GetLocalizedListString(kDegreeNames, degree));
        const uint8_t scale = music.questionKey.scale;
        // The six fixed entries are followed by a seventh that depends on the question's scale:
        // scales 1, 3 and 11 take entry 24, any other takes 21.
        texts.push_back(GetLocalizedListString(kDegreeNames, scale == 1 || scale == 3 || scale == 11 ? 24 : 21));
        ::CreateChoiceBoxes(texts);
        ::ShowChoiceBoxes();
    } else if (type == 20 && mode == 5 && !texts.empty()) {
        // The texts must already be there for this case; it only sorts them. Sorting comes before
        // the numbering so that chord numbers and boxes follow the same order. The numbering gets
        // a copy, which leaves the stored texts untouched.
        SortChordNames(texts);
        practice.sourceSongOption = (songs.songListValue & kChordNameModeBit) ? 1 : 0;
        if (song)
            song->AssignChordChoiceNumbers(std::vector<std::wstring>(texts), practice.sourceSongOption);
        ::CreateChoiceBoxes(texts);
        ::ShowChoiceBoxes();
        ::SetChoiceBoxesStickyState(true);
    } else if ((type == 2 || type == 35) && songs.exampleListMode == 2) {
        if (song)
            song->RefreshItemLabelsAll();
        CollectSortedLabelTexts(texts);
        // The index is looked up in the collected list, so this has to follow the collection.
        // Without a song the earlier correct box stays.
        if (song)
            draws.correctBox = song->FindLabelChoiceIndex(texts);
        ShowStickyBoxes(texts);
    } else if (type == 36 || type == 40 || type == 48) {
        texts = ScaleDegreeChoiceTexts(type);
        ShowStickyBoxes(texts);
        if (song) {
            // Only types 36, 40 and 48 get here, so the final 3 belongs to type 40.
            song->AddNoteLabelsToExampleStaves(type == 36 ? 4 : type == 48 ? 1 : 3);
            song->RefreshItemLabelsAll();
            song->MarkQuestionStaves();
        }
    } else if (type == 39 && mode == 9 && !playBar.scaleCandidates.empty()) {
        showScaleNames(question.expectedScaleType);
    } else if (type == 20 && songs.exampleListMode == 2) {
        texts.clear();
        if (song) {
            song->CollectChordNameChoices(texts, 0);
            song->AssignChordChoiceNumbers(std::vector<std::wstring>(texts), 0);
        }
        ShowStickyBoxes(texts);
    }
    return {};
}

// Besides returning texts, this rewrites the drawn example pitches and the requested tonic, and
// may replace the requested key. Callers that still need the old values must read them first.
std::vector<std::wstring> Activity::ScaleDegreeChoiceTexts(uint16_t type)
{
    // The scale of the requested key, tonic first, as pitch classes.
    std::fill(std::begin(draws.examplePitches), std::end(draws.examplePitches), int16_t{0});
    const MelodyDescription defaultDescription;
    const MelodyDescription& description = music.melodyDescription ? *music.melodyDescription : defaultDescription;
    if (description.flags & kSameKeyAsQuestion)
        practice.requestedKey = music.questionKey;
    draws.requestedTonic = GetKeyTonic(&practice.requestedKey);
    // The elements after the tonic start at 0, and the copy loop below takes the first 0 as the
    // end of the scale. A scale may therefore fill fewer than twelve places.
    uint16_t scale[12] = {static_cast<uint16_t>(draws.requestedTonic)};
    FillScaleForKey(&practice.requestedKey, scale);
    for (int i = 0; i < 12 && scale[i] != 0; ++i)
        draws.examplePitches[i] = static_cast<int16_t>(PitchSlot(scale[i]));
    // The pitches come from the requested key, but their degrees are read in the question's key.
    // The two agree when the description flag has copied one to the other.
    const KeyDefinition& key = music.questionKey;
    const bool minorWithAlterations = key.scale == 3 || key.scale == 4;
    const auto textOf = [&](int degree) {
        if (type == 36)
            return GetLocalizedListString(kDegreeKeys, degree);
        return GetLocalizedListString(kSolfegeKeys, AdjustSlotForKind(key.scale, degree));
    };
    std::vector<std::wstring> texts;
    const auto add = [&texts](std::wstring text) {
        if (!text.empty())
            texts.push_back(std::move(text));
    };
    for (int i = 0; i < 12; ++i) {
        const int16_t pitch = draws.examplePitches[i];
        // Unused places are 0, and a scale that closes on its tonic would name it twice. Pitches
        // 1, 3, 5, 6, 8, 10, 12, 1, 0 leave seven to name.
        if (pitch == 0 || (i > 0 && pitch == draws.examplePitches[0]))
            continue;
        if (type == 40) {
            add(GetLocalizedListString(kPitchNames, pitch));
            continue;
        }
        const int d = GetDegreeCodeInKey(&key, pitch);
        // The raised sixth and seventh of the minor scales come with their
        // natural forms.
        if (minorWithAlterations && d == 19)
            add(textOf(18));
        if (minorWithAlterations && d == 22)
            add(textOf(21));
        // In scale 3 a degree of 19 thus adds the texts for 18 and 19 in that order, while in
        // other scales it adds only its own.
        add(textOf(d));
    }
    return texts;
}

} // namespace CantavoCore
