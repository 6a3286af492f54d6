#pragma once
// Teaching order of the interval and roman-numeral chord names shown as
// answer choices. The activity keeps the answer choice list; these fill it.

#include <string>
#include <vector>

namespace CantavoCore {

class Song;

// Orders interval names from unison up to the augmented thirteenth into
// `answerChoices`; when some name is not recognised the names are kept in
// their given order.
void SortIntervalNames(const std::vector<std::wstring>& names, std::vector<std::wstring>& answerChoices);
// The same for roman-numeral chord names, after the first "|" of each name
// has been replaced by "/" (in `names` itself).
void SortChordNames(std::vector<std::wstring>& names, std::vector<std::wstring>& answerChoices);
// Entry n (from 1) of the answer choice list; "invalid" outside the list or
// for an empty entry.
std::wstring GetAnswerChoiceText(const std::vector<std::wstring>& answerChoices, int n);

// The texts of the item labels of every staff of the song, sorted and
// without repeats; empty without a song.
void CollectSortedLabelTexts(Song* song, std::vector<std::wstring>& out);

} // namespace CantavoCore
