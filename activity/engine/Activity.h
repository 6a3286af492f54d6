#pragma once
// The running activity: one exercise, drill or composition task. What is
// here is what the score items, the chord identifier, the chord symbols and
// the answer boxes read of it; the definition reader, the task queue and the
// question code complete it.

#include <cstdint>
#include <string>
#include <vector>

class RandomGenerator;

namespace CantavoCore {

class Song;
struct ChordEntry;
struct IntervalListEntry;

class Activity {
public:
    Activity();
    ~Activity();
    Activity(const Activity&) = delete;
    Activity& operator=(const Activity&) = delete;

    // Chord symbols may be dragged except in activity type 20.
    bool IsNotType20() const;
    // A number 0..n from the activity's own generator (made on first use);
    // the generator advances even when n < 1, which gives 0.
    int RandomUpTo(int n);

    // ---- answer boxes (AnswerNames.cpp) -------------------------------------
    // Builds and shows the choice boxes of activity types 2, 20, 28 and 37
    // from the practice interval names, else the practice chord types' names,
    // else the chord names of the selected practice source song.
    void ShowAnswerChoices();
    // Builds the two practice source songs from the practice song numbers.
    void LoadChoiceSongs();
    // Orders interval names from unison up to the augmented thirteenth into
    // `choiceTexts`; when some name is not recognised the names are kept in
    // their given order.
    void SortIntervalNames(const std::vector<std::wstring>& names);
    // The same for roman-numeral chord names, after the first "|" of each name
    // has been replaced by "/" (in `names` itself).
    void SortChordNames(std::vector<std::wstring>& names);
    // The texts of the item labels of every staff of the current song, sorted
    // and without repeats; empty without a song.
    void CollectSortedLabelTexts(std::vector<std::wstring>& out);
    // Entry n (from 1) of `choiceTexts`; "invalid" outside the list or for an
    // empty entry.
    std::wstring GetAnswerChoiceText(int n) const;

    uint16_t activityType = 0; // 1 is the document-like songwriting activity
    // Pitches are compared by key number (pitch-matching modes 3 and 4): the
    // chord identifier then respells a chord of notes to the chord it names.
    uint8_t compareByKey = 0;
    uint32_t chosenBox = 0;    // answer box chosen last, from 1; 0 none
    std::vector<std::wstring> choiceTexts; // the box texts in box order

    // Practice material. The entries belong to the definition's lists; these
    // lists do not own them.
    std::vector<IntervalListEntry*> practiceIntervalList;
    std::vector<ChordEntry*> practiceChordList;
    std::vector<uint16_t> practiceSongNumbers;
    Song* practiceFirstSourceSong = nullptr;  // owned; progressions in major keys
    Song* practiceSecondSourceSong = nullptr; // owned; progressions in other keys
    uint8_t practiceSourceSongSelector = 0;   // 0 the first source song, else the second
    // Bit 16 is the chord-name mode that the answer boxes hand to the song.
    uint32_t practiceSongOptions = 0;
    uint8_t sourceSongOption = 0; // chord-name mode handed to the song's choice collectors

    RandomGenerator* randomGenerator = nullptr; // owned, made on first use
};

} // namespace CantavoCore
