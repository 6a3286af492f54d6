// Writes an activity file from its text manifest: the manifest's values are
// put into an activity through the program's own operations, and the
// program's definition writer gives the bytes, which are read back before
// they are kept.
//
//   melvane_activity_files <manifest> <activity file> <strings table>
//
// The strings table is the one that names the intervals (list 3100): an
// interval line must call its interval by that name.
//
// Manifest lines are "key = value"; blank lines and lines starting with '#'
// are skipped. Keys:
//   id       the activity id (decimal or 0x hex); the edition's exercises
//            are numbered 0x4D56nnnn, which keeps their question mode
//   type     the activity type
//   title    the title
//   tempo    the default tempo, quarters a minute
//   tools    tool ids and tool-group codes, as the tool list chunk holds
//            them; the key may repeat, its entries add up
//   button   a play-bar button: its task code, then its label (up to six)
//   keyboard the keyboard kind (0 piano, 1 enharmonic, 2 and 3 fretboards)
//   latch    1: keys stay down until released
//   song     the embedded song: "grand staff" (treble and bass staves,
//            4/4, C major, four measure rests), "example staff" (one
//            treble staff, locked: the question is written into it),
//            "four example staves" (four such staves, lettered by the
//            questions that choose among staves) or "example and student
//            staves" (an example staff with the student's staff below it,
//            where the answer is written)
//   questionMode, performanceMode, answerKind
//            how the exercise asks, is answered and is graded, as the
//            settings chunk holds them
//   questionVariant 1 the example is hidden, 2 shown, 3 hidden but for its
//            first note
//   revealMode when a hidden example is shown after an answer is checked,
//            as the settings chunk holds it (1 to 6; 3 after every check,
//            unless the answer left notes out)
//   pitchComparisonMode how written pitches match the example's: 1 the same
//            pitch code, 2 the same pitch class, 3 the same key, 4 the same
//            key in any octave
//   melody   the melodies the questions compose: "measures N", then
//            optionally "rhythm R" (the composer's rhythm table: 1 whole
//            notes, 6 halves and quarters, 12 quarters and eighths ...)
//            and "keys" with the key signatures they may be written in (0
//            to 7 sharps, 9 to 15 for one to seven flats)
//   penalty  the points an error costs
//   exampleListMode 1 (the default): the stored examples are asked in
//            order; 2: a free list the student picks from, whose saved
//            music is known again as its example
//   scoringMode how points are given (1 or 2; 0 keeps the scoring chunk
//            unread)
//   exam     an exam of that many questions (0: practice without an end);
//            an exam is scored, in mode 1 unless scoringMode says otherwise
//   points   the points a right answer earns
//   milestone in practice, the points from one milestone to the next: a
//            level is passed at each, and the header shows the points
//            still to earn (an exam counts its questions instead)
//   afterCorrect, afterWrong
//            what follows a right answer, and any other: 1 the next
//            question at once, 5 a click on the message brings it (the
//            settings chunk's follow-up values; 0 nothing)
//   timeLimit seconds to answer, then the points lost a second beyond
//            them; the exercise shows its countdown
//   interval an interval a question may ask: its code (list 3100: 14
//            minor 2nd, 15 major 2nd ... 72 perfect octave), its flag word,
//            then its name, which must be the code's name in the strings
//            table; the key repeats
//   chord    a chord a question may ask: its type (1 to 72), its pitch
//            codes lowest first in root position, then its name; the key
//            repeats
//   scale    a scale a question may ask: its code (1 to 15), then its name;
//            the key repeats
//   example  a stored example: its name, a colon, then the pitch codes of
//            its quarter notes (treble clef, 4/4, C major); the key repeats
//            and the exercise's "Examples" button lists them
//   keys     the key signatures a level's questions are asked in, written
//            as a melody's keys are (0 to 7 sharps, 9 to 15 for one to seven
//            flats), each a major key; the level's key list
//   level    starts a level with that name: the lines after it, up to the
//            next "level", are the level's own (interval, chord, scale, keys
//            and advance); its definition is laid over the exercise's when
//            the level is chosen, and an exercise with levels starts in its
//            first
//   advance  when a level is passed: "points N", "problems N" or
//            "percent P of N". Outside an exam the student is then told
//            "Level passed!" (the message for kC3LevelPassed) and the click
//            on it opens the next level
//   message  a feedback message: the circumstances it needs, by their
//            names ("kC3PresentingExample", "kNotC4AnswerHasNoError" ...;
//            none: it fits every moment), a colon, then up to four texts
//            apart by " | ", one of which is shown; the key repeats and the
//            first message that fits is the one shown
//
// The edition's activity is written from Melvane.manifest into MVRes/; every
// other manifest beside it is an exercise, written into MVRes/Exercises/
// under its own name (resources/cmake/activities.cmake).

#include "activity/engine/Activity.h"
#include "activity/engine/Circumstances.h"
#include "activity/engine/EditionActivity.h"
#include "activity/engine/SubactivityList.h"
#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/music/ClefDefinition.h"
#include "core/music/KeyDefinition.h"
#include "core/music/MeterDefinition.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "files/song/SongFileWriter.h"
#include "framework/bytes/ByteOrder.h"
#include "framework/strings/LocalizedLists.h"
#include "generation/description/MelodyDescription.h"
#include "hub/HeadlessSetUp.h"
#include "platform/strings/StringsTable.h"
#include "platform/strings/Utf8.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using CantavoCore::Activity;

int Fail(const std::string& what)
{
    std::fprintf(stderr, "melvane_activity_files: %s\n", what.c_str());
    return 1;
}

std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

uint32_t Number(const std::string& text, uint32_t highest)
{
    size_t used = 0;
    const unsigned long value = std::stoul(text, &used, 0);
    if (used != text.size() || value > highest)
        throw std::invalid_argument("\"" + text + "\" is not a number from 0 to " + std::to_string(highest));
    return static_cast<uint32_t>(value);
}

std::wstring Wide(const std::string& text)
{
    // Manifest texts are ASCII.
    for (const char c : text)
        if (static_cast<unsigned char>(c) > 0x7E || static_cast<unsigned char>(c) < 0x20)
            throw std::invalid_argument("\"" + text + "\" is not plain ASCII text");
    return std::wstring(text.begin(), text.end());
}

void PutBig16(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value & 0xFF));
}

// An interval, chord or scale a question may ask, as its manifest line gives it.
struct IntervalLine {
    int16_t code = 0;
    int16_t flags = 0;
    std::wstring name;
};
struct ChordLine {
    int16_t type = 0;
    std::vector<int16_t> pitches;
    std::wstring name;
};
struct ScaleLine {
    int16_t code = 0;
    std::wstring name;
};

// The lines of the exercise, or of one of its levels.
struct Section {
    std::map<std::string, std::string> values;
    std::vector<IntervalLine> intervals;
    std::vector<ChordLine> chords;
    std::vector<ScaleLine> scales;
    std::vector<KeyDefinition> keys;
    std::wstring levelName;
};

struct ExampleLine {
    std::wstring name;
    std::vector<int16_t> pitches;
};

struct Manifest {
    Section exercise;
    std::vector<ExampleLine> examples;
    std::vector<std::unique_ptr<CantavoCore::CircumstanceMessage>> messages;
    std::vector<uint32_t> tools;
    std::vector<std::pair<uint16_t, std::wstring>> buttons;
    std::vector<Section> levels;
};

std::vector<std::string> Words(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> words;
    std::string word;
    while (in >> word)
        words.push_back(word);
    return words;
}

bool IsNumber(const std::string& word)
{
    return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The words from `first` on, as one name; a line must end with one.
std::wstring NameFrom(const std::vector<std::string>& words, size_t first)
{
    std::string name;
    for (size_t i = first; i < words.size(); ++i)
        name += (name.empty() ? "" : " ") + words[i];
    if (name.empty())
        throw std::invalid_argument("the line ends without a name");
    return Wide(name);
}

int16_t NumberBetween(const std::string& word, uint32_t lowest, uint32_t highest)
{
    const uint32_t value = Number(word, highest);
    if (value < lowest)
        throw std::invalid_argument("\"" + word + "\" is not a number from " + std::to_string(lowest) + " to " +
                                    std::to_string(highest));
    return static_cast<int16_t>(value);
}

// The name of an interval code in the strings table (list 3100).
std::wstring IntervalName(const Platform::StringsTable& strings, int code)
{
    std::string key;
    if (!GetLocalizedListKey(3100, code, true, key))
        return {};
    return Platform::WideFromUtf8(strings.Lookup(key));
}

IntervalLine ReadInterval(const std::string& value, const Platform::StringsTable& strings)
{
    const std::vector<std::string> words = Words(value);
    if (words.size() < 3)
        throw std::invalid_argument("an interval needs its code, its flag word and its name");
    IntervalLine line{NumberBetween(words[0], 3, 122), static_cast<int16_t>(Number(words[1], 0x7FFF)), NameFrom(words, 2)};
    // The name is what the student hears asked: it must be the code's own.
    const std::wstring name = IntervalName(strings, line.code);
    if (name != line.name)
        throw std::invalid_argument("interval " + words[0] + " is the " + Platform::Utf8FromWide(name) + ", not the " +
                                    Platform::Utf8FromWide(line.name));
    return line;
}

// Key signature codes as a melody's keys are written: 0 to 7 sharps, 9 to 15
// one to seven flats.
int16_t KeySignatureCode(const std::string& word)
{
    const int16_t code = NumberBetween(word, 0, 15);
    if (code == 8)
        throw std::invalid_argument("8 is no key signature: 9 to 15 are one to seven flats");
    return code;
}

std::vector<KeyDefinition> ReadKeys(const std::string& value)
{
    std::vector<KeyDefinition> keys;
    for (const std::string& word : Words(value)) {
        KeyDefinition key;
        key.keySignature = static_cast<uint8_t>(KeySignatureCode(word));
        if (std::find(keys.begin(), keys.end(), key) != keys.end())
            throw std::invalid_argument("key signature " + word + " given twice");
        keys.push_back(key);
    }
    if (keys.empty())
        throw std::invalid_argument("\"keys\" needs its key signatures");
    return keys;
}

ChordLine ReadChord(const std::string& value)
{
    const std::vector<std::string> words = Words(value);
    if (words.empty())
        throw std::invalid_argument("a chord needs its type, its pitches and its name");
    ChordLine chord;
    chord.type = NumberBetween(words[0], 1, 72);
    size_t at = 1;
    for (; at < words.size() && IsNumber(words[at]); ++at) {
        if (chord.pitches.size() == 6)
            throw std::invalid_argument("a chord has at most six pitches");
        chord.pitches.push_back(NumberBetween(words[at], 1, 400));
    }
    if (chord.pitches.empty())
        throw std::invalid_argument("a chord needs its pitch codes");
    chord.name = NameFrom(words, at);
    return chord;
}

ScaleLine ReadScale(const std::string& value)
{
    const std::vector<std::string> words = Words(value);
    if (words.size() < 2)
        throw std::invalid_argument("a scale needs its code and its name");
    return {NumberBetween(words[0], 1, 15), NameFrom(words, 1)};
}

ExampleLine ReadExample(const std::string& value)
{
    const size_t colon = value.find(':');
    if (colon == std::string::npos)
        throw std::invalid_argument("an example needs its name, a colon and its pitch codes");
    ExampleLine example;
    example.name = NameFrom(Words(value.substr(0, colon)), 0);
    for (const std::string& word : Words(value.substr(colon + 1)))
        example.pitches.push_back(NumberBetween(word, 1, 400));
    if (example.pitches.empty())
        throw std::invalid_argument("an example needs its pitch codes");
    return example;
}

std::unique_ptr<CantavoCore::CircumstanceMessage> ReadMessage(const std::string& value)
{
    const size_t colon = value.find(':');
    if (colon == std::string::npos)
        throw std::invalid_argument("a message needs its circumstances, a colon and its texts");
    uint32_t masks[4] = {};
    for (const std::string& name : Words(value.substr(0, colon))) {
        const int code = CantavoCore::CircumstanceCodeFromName(name);
        if (code <= CantavoCore::kNoCircumstance)
            throw std::invalid_argument("\"" + name + "\" is no circumstance");
        CantavoCore::AddCircumstanceCode(masks, code);
    }
    auto message = std::make_unique<CantavoCore::CircumstanceMessage>();
    message->requiredStateMask = masks[CantavoCore::kRequiredStateMask];
    message->excludedStateMask = masks[CantavoCore::kExcludedStateMask];
    message->requiredAnswerMask = masks[CantavoCore::kRequiredAnswerMask];
    message->excludedAnswerMask = masks[CantavoCore::kExcludedAnswerMask];
    const std::string texts = value.substr(colon + 1);
    int slot = 0;
    for (size_t from = 0; from <= texts.size();) {
        const size_t bar = std::min(texts.find('|', from), texts.size());
        const std::string text = Trim(texts.substr(from, bar - from));
        if (text.empty())
            throw std::invalid_argument("a message text is empty");
        if (slot == CantavoCore::CircumstanceMessage::kShownTexts)
            throw std::invalid_argument("a message has at most four texts");
        message->SetText(Wide(text), slot++);
        from = bar + 1;
    }
    return message;
}

CantavoCore::AdvanceCondition ReadAdvance(const std::string& value)
{
    const std::vector<std::string> words = Words(value);
    CantavoCore::AdvanceCondition condition;
    if (words.size() == 2 && words[0] == "points") {
        condition.conditionKind = 1;
        condition.targetPoints = Number(words[1], 0x7FFFFFFF);
    } else if (words.size() == 2 && words[0] == "problems") {
        condition.conditionKind = 3;
        condition.problemCount = static_cast<uint16_t>(NumberBetween(words[1], 1, 9999));
    } else if (words.size() == 4 && words[0] == "percent" && words[2] == "of") {
        condition.conditionKind = 2;
        condition.targetPercent = NumberBetween(words[1], 1, 100);
        condition.problemCount = static_cast<uint16_t>(NumberBetween(words[3], 1, 9999));
    } else {
        throw std::invalid_argument("\"" + value + "\" is not \"points N\", \"problems N\" or \"percent P of N\"");
    }
    condition.problemCountCopy = condition.problemCount;
    // A met condition opens the next level.
    condition.conditionKind |= CantavoCore::kAdvanceAutomatically;
    return condition;
}

Manifest ReadManifest(std::istream& in, const Platform::StringsTable& strings)
{
    static const char* const kSingleKeys[] = {"id",         "type",      "title",      "tempo",          "keyboard",
                                              "latch",      "song",      "questionMode", "performanceMode", "answerKind",
                                              "exam",       "scoringMode", "points",   "timeLimit",      "advance",      "milestone",
                                              "questionVariant", "pitchComparisonMode", "melody", "penalty",
                                              "revealMode", "afterCorrect", "afterWrong", "exampleListMode"};
    // What a level may give of its own; the rest is the exercise's.
    static const char* const kLevelKeys[] = {"interval", "chord", "scale", "keys", "advance"};
    Manifest manifest;
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        const std::string text = Trim(line);
        if (text.empty() || text[0] == '#')
            continue;
        const size_t equals = text.find('=');
        const std::string where = "line " + std::to_string(lineNumber) + ": ";
        if (equals == std::string::npos)
            throw std::invalid_argument(where + "expected \"key = value\"");
        const std::string key = Trim(text.substr(0, equals));
        const std::string value = Trim(text.substr(equals + 1));
        Section& section = manifest.levels.empty() ? manifest.exercise : manifest.levels.back();
        try {
            if (!manifest.levels.empty() && key != "level" &&
                std::find(std::begin(kLevelKeys), std::end(kLevelKeys), key) == std::end(kLevelKeys))
                throw std::invalid_argument("\"" + key + "\" belongs before the first level");
            if (key == "level") {
                Section level;
                level.levelName = NameFrom(Words(value), 0);
                manifest.levels.push_back(std::move(level));
            } else if (key == "tools") {
                std::istringstream words(value);
                std::string word;
                while (words >> word)
                    manifest.tools.push_back(Number(word, 0x7FFF));
            } else if (key == "button") {
                std::istringstream words(value);
                std::string task;
                words >> task;
                std::string label;
                std::getline(words >> std::ws, label);
                if (manifest.buttons.size() == 6)
                    throw std::invalid_argument("more than six buttons");
                manifest.buttons.emplace_back(static_cast<uint16_t>(Number(task, 0xFFFF)), Wide(label));
            } else if (key == "example") {
                manifest.examples.push_back(ReadExample(value));
            } else if (key == "message") {
                manifest.messages.push_back(ReadMessage(value));
            } else if (key == "interval") {
                section.intervals.push_back(ReadInterval(value, strings));
            } else if (key == "keys") {
                if (manifest.levels.empty())
                    throw std::invalid_argument("\"keys\" belongs to a level");
                if (!section.keys.empty())
                    throw std::invalid_argument("\"keys\" given twice");
                section.keys = ReadKeys(value);
            } else if (key == "chord") {
                section.chords.push_back(ReadChord(value));
            } else if (key == "scale") {
                section.scales.push_back(ReadScale(value));
            } else if (std::find(std::begin(kSingleKeys), std::end(kSingleKeys), key) != std::end(kSingleKeys)) {
                if (!section.values.emplace(key, value).second)
                    throw std::invalid_argument("\"" + key + "\" given twice");
            } else {
                throw std::invalid_argument("unknown key \"" + key + "\"");
            }
        } catch (const std::logic_error& error) {
            throw std::invalid_argument(where + error.what());
        }
    }
    return manifest;
}

const std::string* ValueOf(const Section& section, const std::string& key)
{
    const auto found = section.values.find(key);
    return found == section.values.end() ? nullptr : &found->second;
}

// The tool lists through the chunk's own reader, so that the group codes
// and the type's rules apply as they will when the file is read.
void PutTools(Activity& activity, const std::vector<uint32_t>& tools)
{
    if (tools.empty())
        return;
    std::vector<uint8_t> body;
    PutBig16(body, 1);
    PutBig16(body, 1);
    PutBig16(body, static_cast<uint32_t>(tools.size()));
    for (const uint32_t tool : tools)
        PutBig16(body, tool);
    PutBig16(body, 0);
    activity.ReadToolLists(body.data(), static_cast<int32_t>(body.size()));
}

// The melody description the questions compose from: its length in
// measures, its rhythm and the key signatures allowed.
void PutMelody(Activity& activity, const std::string& value)
{
    const std::vector<std::string> words = Words(value);
    if (words.size() < 2 || words[0] != "measures")
        throw std::invalid_argument("a melody starts with \"measures N\"");
    auto description = std::make_unique<MelodyDescription>();
    description->length = static_cast<uint16_t>(NumberBetween(words[1], 1, 64));
    description->flags = static_cast<uint16_t>((description->flags | MelodyDescription::kLengthInMeasures) &
                                               ~MelodyDescription::kLengthInNotes);
    size_t at = 2;
    if (at < words.size() && words[at] == "rhythm") {
        if (at + 1 == words.size())
            throw std::invalid_argument("\"rhythm\" needs its code");
        description->rhythm = static_cast<uint16_t>(NumberBetween(words[at + 1], 1, 0x7FFF));
        at += 2;
    }
    if (at < words.size()) {
        if (words[at] != "keys" || at + 1 == words.size())
            throw std::invalid_argument("after the measures and the rhythm come \"keys\" and key signatures");
        for (++at; at < words.size(); ++at) {
            // Bits 0 to 7 hold 0 to 7 sharps, bits 8 to 14 one to seven flats (codes 9 to 15).
            const int16_t code = KeySignatureCode(words[at]);
            description->allowedKeys |= 1u << (code <= 7 ? code : code - 1);
        }
    }
    delete activity.music.melodyDescription;
    activity.music.melodyDescription = description.release();
    activity.identity.melodyDescriptionGiven = 1;
}

// The section's intervals, chords and scales, each numbered by its line.
void PutMaterial(Activity& activity, const Section& section)
{
    for (size_t i = 0; i < section.intervals.size(); ++i) {
        auto entry = std::make_unique<CantavoCore::IntervalListEntry>();
        entry->intervalCode = section.intervals[i].code;
        entry->flags = section.intervals[i].flags;
        entry->answerNumber = static_cast<int16_t>(i + 1);
        entry->noteCode = 33;
        entry->name = section.intervals[i].name;
        activity.question.intervalList.push_back(std::move(entry));
    }
    for (size_t i = 0; i < section.chords.size(); ++i) {
        const ChordLine& line = section.chords[i];
        auto entry = std::make_unique<CantavoCore::ChordEntry>(Activity::NewChordChoice());
        entry->chordType = line.type;
        std::fill(std::begin(entry->pitches), std::end(entry->pitches), int16_t{0});
        std::copy(line.pitches.begin(), line.pitches.end(), entry->pitches);
        entry->root = line.pitches.front();
        std::fill(std::begin(entry->displayName), std::end(entry->displayName), uint16_t{0});
        for (size_t u = 0; u < line.name.size() && u < 31; ++u)
            entry->displayName[u] = static_cast<uint16_t>(line.name[u]);
        entry->answerId = static_cast<int16_t>(i + 1);
        activity.playBar.chordChoices.push_back(std::move(entry));
    }
    for (size_t i = 0; i < section.scales.size(); ++i)
        activity.playBar.scaleCandidates.push_back(
            {section.scales[i].code, 1, static_cast<int16_t>(i + 1), section.scales[i].name});
    activity.playBar.allowedKeys = section.keys;
}

// Treble staves of four measure rests: locked ones, the staves a question
// writes its example into, and then, with `student`, one below them that
// the student writes the answer into.
void BuildExampleStaves(CantavoCore::Song& song, int count, bool student = false)
{
    constexpr int kMeasureRestCode = 177;
    constexpr int kPlainBarCode = 162;
    for (int i = 0; i < count + (student ? 1 : 0); ++i) {
        CantavoCore::Staff* staff = song.AddStaff(0);
        if (i < count)
            staff->flags |= CantavoCore::kStaffEditLocked;
        else
            staff->MarkAsStudentStaff();
        staff->ChangeClef(ClefDefinitionForNumber(kClefTreble));
        staff->ChangeKey(KeyDefinition{});
        staff->ChangeMeter(MeterDefinition{});
        for (int measure = 0; measure < 4; ++measure) {
            staff->AppendItem(staff->CreateItem(CantavoCore::kStaffItemRest, kMeasureRestCode, 0));
            staff->AppendItem(staff->CreateItem(CantavoCore::kStaffItemBar, kPlainBarCode, 0));
        }
        staff->Reformat();
    }
    song.SetActiveStaff(song.staves.front());
    song.RelayoutAll();
}

// An example's song: its pitches as quarter notes on a treble staff in 4/4,
// a bar line after every fourth. It carries the example's id as its stored
// id, so its music saved and opened again is known as that example.
std::vector<uint8_t> ExampleSong(const ExampleLine& example, uint32_t id)
{
    constexpr int kQuarterNoteCode = 35;
    constexpr int kPlainBarCode = 162;
    CantavoCore::Song song;
    CantavoCore::Staff* staff = song.AddStaff(0);
    staff->ChangeClef(ClefDefinitionForNumber(kClefTreble));
    staff->ChangeKey(KeyDefinition{});
    staff->ChangeMeter(MeterDefinition{});
    for (size_t i = 0; i < example.pitches.size(); ++i) {
        staff->AppendItem(staff->CreateItem(CantavoCore::kStaffItemNote, kQuarterNoteCode, example.pitches[i]));
        if (i % 4 == 3 || i + 1 == example.pitches.size())
            staff->AppendItem(staff->CreateItem(CantavoCore::kStaffItemBar, kPlainBarCode, 0));
    }
    staff->Reformat();
    song.SetActiveStaff(staff);
    song.RelayoutAll();
    song.document.saveTime = id;
    std::vector<uint8_t> bytes = CantavoCore::WriteSongFile(song);
    if (bytes.empty())
        throw std::runtime_error("the song writer wrote nothing");
    return bytes;
}

// The level's own definition, as the subactivity list keeps it: made by the
// writer from an activity holding what the level gives.
std::vector<uint8_t> LevelDefinition(uint32_t id, const Manifest& manifest, const Section& level)
{
    Activity made;
    made.identity.activityId = id;
    made.exercise.levelName = level.levelName;
    PutTools(made, manifest.tools);
    PutMaterial(made, level);
    uint32_t length = 0;
    std::unique_ptr<uint8_t[]> bytes(made.SerializeDefinition(&length));
    if (!bytes || length == 0)
        throw std::runtime_error("the definition writer wrote nothing for level \"" +
                                 std::string(level.levelName.begin(), level.levelName.end()) + "\"");
    return std::vector<uint8_t>(bytes.get(), bytes.get() + length);
}

// The activity the manifest describes.
std::unique_ptr<Activity> MakeActivity(const Manifest& manifest)
{
    const Section& own = manifest.exercise;
    const auto value = [&own](const std::string& key) { return ValueOf(own, key); };
    auto activity = std::make_unique<Activity>();
    const std::string* id = value("id");
    if (!id)
        throw std::invalid_argument("the manifest gives no id");
    activity->identity.activityId = Number(*id, 0xFFFFFFFF);
    if (const std::string* type = value("type"))
        activity->identity.activityType = static_cast<uint16_t>(Number(*type, 0xFFFF));
    if (const std::string* title = value("title"))
        activity->identity.activityTitle = Wide(*title);
    if (const std::string* tempo = value("tempo"))
        activity->music.defaultTempo = Number(*tempo, 0xFFFF);
    PutTools(*activity, manifest.tools);
    for (size_t i = 0; i < manifest.buttons.size(); ++i) {
        const auto& [task, label] = manifest.buttons[i];
        activity->playBar.playBarTasks[i] = task;
        for (size_t u = 0; u < label.size() && u < 31; ++u)
            activity->playBar.playBarLabels[i][u] = static_cast<uint16_t>(label[u]);
    }
    if (const std::string* mode = value("questionMode"))
        activity->exercise.questionMode = static_cast<uint16_t>(Number(*mode, 0xFFFF));
    if (const std::string* mode = value("performanceMode"))
        activity->exercise.performanceMode = static_cast<uint16_t>(Number(*mode, 0xFFFF));
    if (const std::string* kind = value("answerKind"))
        activity->exercise.answerKind = static_cast<uint16_t>(Number(*kind, 0xFFFF));
    if (const std::string* variant = value("questionVariant"))
        activity->settings.questionVariant = static_cast<uint16_t>(NumberBetween(*variant, 1, 3));
    if (const std::string* reveal = value("revealMode"))
        activity->settings.revealMode = static_cast<uint16_t>(NumberBetween(*reveal, 1, 6));
    if (const std::string* compare = value("pitchComparisonMode"))
        activity->exercise.pitchComparisonMode = static_cast<uint16_t>(NumberBetween(*compare, 1, 4));
    if (const std::string* melody = value("melody"))
        PutMelody(*activity, *melody);
    if (const std::string* mode = value("exampleListMode"))
        activity->songs.exampleListMode = static_cast<uint16_t>(Number(*mode, 0xFFFF));
    if (const std::string* exam = value("exam")) {
        // An exam's question count is kept where a practice keeps its milestone.
        const uint32_t questions = Number(*exam, 0x7FFF);
        activity->results.timedRun = questions ? 1 : 0;
        activity->scoring.passThreshold = static_cast<int16_t>(questions);
        if (questions)
            activity->scoring.scoringMode = 1;
    }
    if (const std::string* milestone = value("milestone")) {
        if (activity->results.timedRun)
            throw std::invalid_argument("an exam counts its questions, not milestones");
        activity->scoring.passThreshold = static_cast<int16_t>(NumberBetween(*milestone, 1, 0x7FFF));
    }
    if (const std::string* mode = value("scoringMode"))
        activity->scoring.scoringMode = static_cast<uint16_t>(Number(*mode, 2));
    if (const std::string* points = value("points"))
        activity->exercise.pointsPerItem = static_cast<uint16_t>(Number(*points, 0x7FFF));
    if (const std::string* penalty = value("penalty"))
        activity->scoring.errorPenalty = static_cast<uint16_t>(Number(*penalty, 0x0FFF));
    if (const std::string* action = value("afterCorrect"))
        activity->settings.afterCorrectAction = static_cast<uint16_t>(Number(*action, 9));
    if (const std::string* action = value("afterWrong"))
        activity->settings.afterEvaluationAction = static_cast<uint16_t>(Number(*action, 9));
    if (const std::string* limit = value("timeLimit")) {
        const std::vector<std::string> words = Words(*limit);
        if (words.size() != 2)
            throw std::invalid_argument("a time limit needs its seconds and the points lost a second beyond them");
        activity->scoring.timeLimitSeconds = static_cast<uint16_t>(NumberBetween(words[0], 1, 3600));
        activity->scoring.timePenaltyPerSecond = static_cast<int16_t>(Number(words[1], 0x7FFF));
        activity->scoring.timeCircumstances = 1;
        // The time is charged only in a scored exercise.
        if (activity->scoring.scoringMode == 0)
            activity->scoring.scoringMode = 1;
    }
    if (const std::string* keyboard = value("keyboard"))
        activity->timers.keyboardStyle = static_cast<uint16_t>(Number(*keyboard, 3));
    if (const std::string* latch = value("latch"))
        activity->timers.keyboardLatch = static_cast<uint16_t>(Number(*latch, 1));
    activity->identity.keyboardSettingsGiven = 1;
    if (const std::string* song = value("song")) {
        CantavoCore::Song built;
        if (*song == "grand staff")
            CantavoCore::BuildBlankGrandStaffSong(built);
        else if (*song == "example staff")
            BuildExampleStaves(built, 1);
        else if (*song == "example and student staves")
            BuildExampleStaves(built, 1, true);
        else if (*song == "four example staves")
            BuildExampleStaves(built, 4);
        else
            throw std::invalid_argument("unknown song \"" + *song + "\"");
        activity->songs.embeddedSong = CantavoCore::WriteSongFile(built);
        activity->songs.embeddedSongSize = static_cast<uint32_t>(activity->songs.embeddedSong.size());
        if (activity->songs.embeddedSong.empty())
            throw std::runtime_error("the song writer wrote nothing");
    }
    PutMaterial(*activity, own);
    // Stored examples are numbered within the exercise's id.
    for (size_t i = 0; i < manifest.examples.size(); ++i) {
        auto entry = std::make_unique<CantavoCore::ExampleEntry>();
        entry->id = ((activity->identity.activityId & 0xFFFF) << 8) + static_cast<uint32_t>(i + 1);
        entry->name = manifest.examples[i].name;
        entry->songBytes = ExampleSong(manifest.examples[i], entry->id);
        activity->songs.exampleList.push_back(std::move(entry));
    }
    if (const std::string* advance = value("advance"))
        activity->exercise.advanceCondition = ReadAdvance(*advance);
    for (const auto& message : manifest.messages)
        activity->feedback.definitionMessages.push_back(message->Clone());
    // The levels: subactivities 1, 2 ... each starting a level of its own.
    for (size_t i = 0; i < manifest.levels.size(); ++i) {
        const Section& level = manifest.levels[i];
        CantavoCore::SubactivityRecord record;
        if (const std::string* advance = ValueOf(level, "advance"))
            record.advanceCondition = ReadAdvance(*advance);
        record.advanceCondition.levelStart = 1;
        record.levelNumber = static_cast<uint32_t>(i + 1);
        record.definition = LevelDefinition(activity->identity.activityId, manifest, level);
        if (!activity->exercise.subactivityList)
            activity->exercise.subactivityList = new CantavoCore::SubactivityList(activity.get());
        activity->exercise.subactivityList->AddRecord(record, static_cast<int32_t>(i + 1));
    }
    return activity;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
        return Fail("usage: melvane_activity_files <manifest> <activity file> <strings table>");
    std::ifstream in(argv[1]);
    if (!in)
        return Fail(std::string("cannot read ") + argv[1]);
    Platform::StringsTable strings;
    if (!strings.LoadFile(argv[3]))
        return Fail(std::string("cannot read the strings table ") + argv[3]);
    HeadlessSetUp headless;
    std::vector<uint8_t> bytes;
    try {
        std::unique_ptr<Activity> activity = MakeActivity(ReadManifest(in, strings));
        uint32_t length = 0;
        const uint8_t* written = activity->RebuildDefinition(&length);
        if (!written)
            return Fail("the definition writer wrote nothing");
        bytes.assign(written, written + length);
        std::unique_ptr<Activity> back(Activity::CreateFromDefinition(bytes.data(), static_cast<int32_t>(bytes.size())));
        if (!back || back->identity.activityId != activity->identity.activityId ||
            back->GetSubactivityCount() != activity->GetSubactivityCount() ||
            back->songs.exampleList.size() != activity->songs.exampleList.size() ||
            back->feedback.definitionMessages.size() != activity->feedback.definitionMessages.size())
            return Fail("the written definition does not read back");
    } catch (const std::exception& error) {
        return Fail(std::string(argv[1]) + ": " + error.what());
    }
    const std::string path = argv[2];
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out)
            return Fail("cannot write " + temporary);
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0)
        return Fail("cannot write " + path);
    return 0;
}
