/*
 * Builds the list of names that an activity offers in its choice boxes, puts it in musical order
 * and shows it. ShowAnswerChoices takes the names from the practice intervals, else the practice
 * chords, else the chord names of two source songs. If those songs are still to be built, it hands
 * over to LoadChoiceSongs, which builds them and calls it again. The result stays in
 * answerBoxes.choiceTexts, where GetAnswerChoiceText looks names up by box number.
 */
#include "activity/definitions/ListEntries.h"
#include "activity/engine/Activity.h"
#include "core/song/Song.h"
#include "core/song/SongFileFormats.h"
#include "core/song/Staff.h"
#include "framework/resources/ResourceManager.h"
#include "framework/resources/SongResource.h"
#include "framework/bridge/InterfaceBridge.h"
#include "framework/bridge/MainViewBridge.h"
#include "framework/strings/LocalizedLists.h"
#include "framework/text/UniString.h"

#include <initializer_list>
#include <memory>
#include <string>

namespace CantavoCore {

namespace {

using Groups = std::initializer_list<std::initializer_list<const wchar_t*>>;

// The order of the rows is the order of the boxes. Spellings within a row share one rank, so their
// order inside the braces has no effect.
const Groups kIntervalOrder = {
    {L"unison", L"U"},
    {L"AugU"},
    {L"Dim2", L"diminished 2nd", L"dim. 2nd"},
    {L"Min2", L"minor 2nd"},
    {L"2nd", L"Maj2", L"major 2nd"},
    {L"Aug2", L"augmented 2nd", L"aug. 2nd"},
    {L"Dim3", L"diminished 3rd", L"dim. 3rd"},
    {L"Min3", L"minor 3rd"},
    {L"3rd", L"Maj3", L"major 3rd"},
    {L"Aug3", L"augmented 3rd", L"aug. 3rd"},
    {L"Dim4", L"diminished 4th", L"dim. 4th"},
    {L"4th", L"P4", L"perfect 4th"},
    {L"Aug4", L"augmented 4th", L"aug. 4th"},
    {L"Dim5", L"diminished 5th", L"dim. 5th"},
    {L"5th", L"P5", L"perfect 5th"},
    {L"Aug5", L"augmented 5th", L"aug. 5th"},
    {L"Dim6", L"diminished 6th", L"dim. 6th"},
    {L"Min6", L"minor 6th"},
    {L"6th", L"Maj6", L"major 6th"},
    {L"Aug6", L"augmented 6th", L"aug. 6th"},
    {L"Dim7", L"diminished 7th", L"dim. 7th"},
    {L"Min7", L"minor 7th"},
    {L"7th", L"Maj7", L"major 7th"},
    {L"8va", L"P8", L"octave", L"perfect octave"},
    {L"Min9", L"minor 9th"},
    {L"9th", L"Maj9", L"major 9th"},
    {L"Aug9", L"augmented 9th", L"aug. 9th"},
    {L"Dim10", L"diminished 10th", L"dim. 10th"},
    {L"Min10", L"minor 10th"},
    {L"10th", L"Maj10", L"major 10th"},
    {L"Aug10", L"augmented 10th", L"aug. 10th"},
    {L"11th", L"P11", L"augmented 11th", L"aug. 11th"},
    {L"Dim12", L"diminished 12th", L"dim. 12th"},
    {L"12th", L"P12", L"perfect 12th"},
    {L"Aug12", L"augmented 12th", L"aug. 12th"},
    {L"Dim13", L"diminished 13th", L"dim. 13th"},
    {L"Min13", L"minor 13th"},
    {L"13th", L"Maj13", L"major 13th"},
    {L"Aug13", L"augmented 13th", L"aug. 13th"},
};

// Rows follow the scale degrees, each plain chord before the row of its inversions, sevenths and
// altered forms. A chord name that can occur in a song but is in no row leaves the whole list
// unsorted, so new names must be added here.
const Groups kChordOrder = {
    {L"i", L"I"},
    {L"i6", L"I6", L"i7", L"I7", L"iM7", L"IM7", L"i 6/4", L"i 6/5", L"i 4/2", L"I 6/4", L"I 6/5", L"I 4/2",
     L"I 4/3"},
    {L"ii", L"II"},
    {L"ii\u00b0", L"ii\u00b06", L"ii6", L"II6", L"ii7", L"ii\u00b07", L"ii\u00f87", L"II7", L"iiM7", L"IIM7",
     L"ii 6/4", L"ii 6/5", L"ii 4/2", L"ii 4/3", L"II 6/4", L"II 6/5", L"II 4/2", L"II 4/3", L"ii\u00b0 6/4",
     L"ii\u00b0 6/5", L"ii\u00b0 4/2", L"ii\u00b0 4/3", L"ii\u00f8 6/4", L"ii\u00f8 6/5", L"ii\u00f8 4/2",
     L"ii\u00f8 4/3"},
    {L"iii", L"III"},
    {L"iii\u00b0", L"iii6", L"III6", L"iii7", L"III7", L"iiiM7", L"IIIM7", L"iii 6/4", L"iii 6/5", L"iii 4/2",
     L"iii 4/3", L"III 6/4", L"III 6/5", L"III 4/2", L"III 4/3", L"III M6/5", L"III M4/2", L"III M4/3"},
    {L"iv", L"IV"},
    {L"iv\u00b0", L"iv6", L"IV6", L"iv7", L"IV7", L"ivM7", L"IVM7", L"iv 6/4", L"iv 6/5", L"iv 4/2", L"iv 4/3",
     L"IV 6/4", L"IV 6/5", L"IV 4/2", L"IV 4/3", L"IV M6/5", L"IV M4/2", L"IV M4/3"},
    {L"v", L"V"},
    {L"v\u00b0", L"v6", L"V6", L"v7", L"V7", L"vM7", L"VM7", L"v 6/4", L"v 6/5", L"v 4/2", L"v 4/3", L"V 6/4",
     L"V 6/5", L"V 4/2", L"V 4/3"},
    {L"V7 of ii", L"V7 of iii", L"V7 of IV", L"V7 of V", L"V7 of vi", L"V7 of III", L"V7 of iv", L"V7 of VI",
     L"V7 of VII"},
    {L"vi", L"VI"},
    {L"vi\u00b0", L"#vi\u00b0", L"vi6", L"VI6", L"vi7", L"VI7", L"viM7", L"VIM7", L"VI M6/5", L"vi 6/4",
     L"vi 6/5", L"vi 4/2", L"vi 4/3", L"VI 6/4", L"VI 6/5", L"VI 4/2", L"VI 4/3"},
    {L"vii", L"VII"},
    {L"vii\u00b0", L"#vii\u00b0", L"vii\u00b06", L"vii6", L"VII6", L"vii\u00b07", L"vii\u00f87", L"vii7",
     L"VII7", L"viiM7", L"VIIM7", L"vii 6/4", L"vii 6/5", L"vii 4/2", L"vii 4/3", L"vii\u00b0 6/4",
     L"vii\u00b0 6/5", L"vii\u00b0 4/2", L"vii\u00b0 4/3", L"VII 6/4", L"VII 4/2", L"VII 4/3"},
    {L"It 6+", L"Ger 6+", L"Fr 6+", L"6++", L"N6", L"N"},
};

// Compares the characters exactly, so case and spaces count: "Min2" matches its row, "min2" does
// not.
bool InGroup(const std::wstring& name, const std::initializer_list<const wchar_t*>& group)
{
    for (const wchar_t* g : group) {
        if (name == g)
            return true;
    }
    return false;
}

// Takes the groups in order and picks out the names each one holds, so "5th", "U", "5th" becomes
// "U", "5th", "5th"; repeated names are all kept, as places are marked by position. If even one
// name is in no group, the sorted list comes out shorter, and the names are then stored in the
// order given, so that none is lost.
void SortByGroups(const Groups& order, const std::vector<std::wstring>& names,
                  std::vector<std::wstring>& answerChoices)
{
    std::vector<std::wstring> ordered;
    std::vector<bool> placed(names.size(), false);
    for (const auto& group : order) {
        for (size_t i = 0; i < names.size(); ++i) {
            if (!placed[i] && InGroup(names[i], group)) {
                ordered.push_back(names[i]);
                placed[i] = true; // a name two groups hold stands at the first
            }
        }
    }
    answerChoices = ordered.size() == names.size() ? ordered : names;
}

// Only these activity types name their answers in choice boxes.
bool HasAnswerChoiceBoxes(uint16_t activityType)
{
    return activityType == 2 || activityType == 20 || activityType == 28 || activityType == 37;
}

constexpr int32_t kChordQualityList = 800;
constexpr uint32_t kChordNameModeBit = 1u << 16;

void ShowBoxes(const std::vector<std::wstring>& names)
{
    CreateChoiceBoxes(names);
    ShowChoiceBoxes();
}

} // namespace

void Activity::SortIntervalNames(const std::vector<std::wstring>& names)
{
    SortByGroups(kIntervalOrder, names, answerBoxes.choiceTexts);
}

// The table writes figures with a slash, so "I 6|4" must become "I 6/4" to be found. Only the
// first bar of a name is replaced, and the caller's own list is changed.
void Activity::SortChordNames(std::vector<std::wstring>& names)
{
    for (std::wstring& name : names) {
        const size_t bar = name.find(L'|');
        if (bar != std::wstring::npos)
            name[bar] = L'/';
    }
    SortByGroups(kChordOrder, names, answerBoxes.choiceTexts);
}

// Numbers start at 1. Zero, a number past the end and a box with an empty text all give "invalid",
// so callers need not check the range first.
std::wstring Activity::GetAnswerChoiceText(int n) const
{
    if (n < 1 || n > static_cast<int>(answerBoxes.choiceTexts.size()) || answerBoxes.choiceTexts[n - 1].empty())
        return L"invalid";
    return answerBoxes.choiceTexts[n - 1];
}

void Activity::CollectSortedLabelTexts(std::vector<std::wstring>& out)
{
    out.clear();
    Song* song = GetCurrentSong();
    if (!song)
        return;
    // The collected list is owned here and freed on return; it may be null, which leaves `out`
    // empty.
    const std::unique_ptr<std::vector<std::wstring>> texts(song->CollectLabelTexts());
    if (texts)
        out = *texts;
    SortUniqueStrings(out);
}

void Activity::ShowAnswerChoices()
{
    if (!HasAnswerChoiceBoxes(identity.activityType))
        return;
    // Building the practice source songs ends by building the boxes.
    if (practice.practiceIntervalList.empty() && practice.practiceChordList.empty() &&
        !practice.practiceSongNumbers.empty() && !practice.practiceSourceSongs[0]) {
        // This cannot go round for ever: LoadChoiceSongs fills the first source song before it
        // calls back, so the test above fails the second time.
        LoadChoiceSongs();
        return;
    }
    RemoveChoiceBoxes();
    // The box texts are kept as the answer choice list as well, so that a
    // label or chord symbol given box n shows the name that box n shows.
    if (!practice.practiceIntervalList.empty()) {
        answerBoxes.choiceTexts.clear();
        // A null entry still adds an empty text, so the entries after it keep their box numbers.
        for (const IntervalListEntry* entry : practice.practiceIntervalList)
            answerBoxes.choiceTexts.push_back(entry ? entry->name : std::wstring());
        ShowBoxes(answerBoxes.choiceTexts);
        return;
    }
    if (!practice.practiceChordList.empty()) {
        answerBoxes.choiceTexts.clear();
        for (const ChordEntry* entry : practice.practiceChordList)
            answerBoxes.choiceTexts.push_back(GetLocalizedListString(kChordQualityList, entry ? entry->chordType : 0));
        ShowBoxes(answerBoxes.choiceTexts);
        return;
    }
    if (practice.practiceSongNumbers.empty())
        return;
    answerBoxes.choiceTexts.clear();
    practice.sourceSongOption = (practice.practiceSongOptions & kChordNameModeBit) ? 1 : 0;
    // Major keys take their progressions from the first source song.
    Song* source = practice.practiceSourceSongs[practice.requestedKey.scale == 1 ? 0 : 1];
    if (source)
        source->CollectChordNameChoices(answerBoxes.choiceTexts, practice.sourceSongOption);
    // SortChordNames changes the list it is given and writes its result to choiceTexts, so it
    // works from a copy.
    std::vector<std::wstring> names = answerBoxes.choiceTexts;
    SortChordNames(names);
    // The current song must get the list after sorting, since a choice number is a place in the
    // final order.
    if (Song* song = GetCurrentSong())
        song->AssignChordChoiceNumbers(answerBoxes.choiceTexts, practice.sourceSongOption);
    ShowBoxes(answerBoxes.choiceTexts);
}

void Activity::LoadChoiceSongs()
{
    // The loop variable refers to the slot itself, so each slot is null after its song is deleted
    // and a failed or ended load leaves no dangling pointer.
    for (Song*& song : practice.practiceSourceSongs) {
        if (song)
            song->unsaved = 0; // deleting it must ask nothing
        delete song;
        song = nullptr;
    }
    if (practice.practiceSongNumbers.empty()) {
        EndPracticeMode();
        return;
    }
    // Major keys take their progressions from the first song, in C major;
    // the others from the second, in A harmonic minor.
    KeyDefinition keys[2];
    keys[1].scale = 3;
    for (int which = 0; which < 2; ++which) {
        Song* song = new Song;
        practice.practiceSourceSongs[which] = song;
        // The embedded song, if there is one, supplies the staves, which take the key before any
        // music is appended. Without it the song has no staves yet, and the key loop does nothing.
        if (!songs.embeddedSong.empty())
            song->ReadFromData(songs.embeddedSong, this);
        for (Staff* staff : song->staves)
            staff->ChangeKey(keys[which]);
    }
    AppEngine::ResourceManager* resources = AppEngine::ResourceManager::Instance();
    const auto append = [resources](Song* target, int number) {
        const std::string digits = std::to_string(static_cast<int16_t>(number)).substr(0, 4);
        auto* resource = resources ? dynamic_cast<AppEngine::SongResource*>(resources->LookUpResource("SonG" + digits + ".mv4"))
                                   : nullptr;
        // A number without a song resource is passed over, and the rest are still appended.
        if (!resource)
            return;
        if (Song* found = resource->GetSong()) {
            // A song without staves takes them from the first music appended.
            if (target->staves.empty())
                target->CopyFrom(*found);
            else
                target->AppendMusicFrom(found);
            // The resource lets go of its song only after the music has been taken over, as
            // `found` is not used past this point.
            resource->DeleteSong();
        }
    };
    // Each number stands for four songs: 12 appends 512 and 612 to the first source song, 712 and
    // 812 to the second.
    for (const uint16_t n : practice.practiceSongNumbers) {
        append(practice.practiceSourceSongs[0], n + 500);
        append(practice.practiceSourceSongs[0], n + 600);
        append(practice.practiceSourceSongs[1], n + 700);
        append(practice.practiceSourceSongs[1], n + 800);
    }
    ShowAnswerChoices();
}

} // namespace CantavoCore
