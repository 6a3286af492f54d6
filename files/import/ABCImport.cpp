#include "files/import/ABCImport.h"

#include "core/items/ItemServices.h"
#include "core/items/StaffItem.h"
#include "core/items/chords/ChordObject.h"
#include "core/items/rests/StaffItemRest.h"
#include "core/items/symbols/StaffItemPerformanceDirection.h"
#include "core/items/text/TextItem.h"
#include "core/music/Duration.h"
#include "core/music/KeyArithmetic.h"
#include "core/music/Pitch.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "files/import/ImportEndings.h"
#include "core/song/DirectionSpacing.h"
#include "files/import/ImportText.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace CantavoCore {

namespace {

constexpr int kVoices = 32;          // voices 1 to 31
constexpr int32_t kTicksPer64th = 945;
constexpr int kMaxTempoPeriod = 32767;
constexpr uint32_t kLyricSyllable = 0x1; // a text that is a lyric syllable
constexpr int kBarSingle = 162;
constexpr int kBarFinal = 164;
constexpr int kBarStartRepeat = 165;
constexpr int kBarEndRepeat = 166;
constexpr int kBarEndRepeatAlternate = 168;
constexpr int kBarThinDouble = 169;
constexpr int kBarDoubleRepeat = 170;
constexpr int kFirstEnding = 156;
constexpr int kSecondEnding = 157;
constexpr int kKeySignatureCode = 251;
constexpr int kTimeSignatureCode = 5;
constexpr uint16_t kStaccatoBits = 256;
constexpr uint16_t kDotted = kDurationDotted;

const wchar_t kNoNotesMessage[] = L"This ABC text holds no notes.";
const wchar_t kTooLongMessage[] = L"This tune runs past the longest score: the notes past it were left out.";
const wchar_t kSharedBeatChordsMessage[] = L"Chord symbols that share a beat with an earlier one were left out.";
constexpr int64_t kLastBeat = 32767;

const ClefDefinition kTreble{14, 1};

// Everything that belongs to one voice, so that a tie, a slur, a beam or a
// chord never reaches across to another staff, and each voice keeps its own
// running time.
struct Voice {
    Staff* staff = nullptr;
    int64_t elapsed = 0;
    StaffItem* lastNote = nullptr;
    StaffItem* lastItem = nullptr;
    StaffItem* beamFirst = nullptr;
    bool inChord = false;
    StaffItem* chordHead = nullptr;
    int joined = 0;
    // Notes that a "-" ties on, each with the step it belongs to: they tie
    // to the notes of their pitch in the next step (a note or a chord).
    std::vector<std::pair<StaffItem*, int>> tieSources;
    int step = 0; // the notes and chords of the voice so far
    size_t chordStart = 0; // where the open chord's "[" stands
    bool slurPending = false;
    StaffItem* slurStart = nullptr;
    int tuplet = 0;               // notes and rests the tuplet still takes
    RhythmWord tupletRatio{};     // its notes in the time of so many
    bool tupletStarts = false;    // the next note or rest is its first
    // The first note of the music since the last field, comment or voice
    // field; those clear it, so that the note after them takes it.
    StaffItem* lyricAnchor = nullptr;
    // Where the lyric lines under that music begin: the anchor, kept over a
    // field line that stands between the music and its words.
    StaffItem* lyricStart = nullptr;
    bool lyricsRead = false; // a lyric line went under that music: the next note begins new music
    int lyricLine = 1;
    bool musicStarted = false;
    bool fermataPending = false; // a fermata waits for the note or rest it hangs on
    StaffItem* tempoPending = nullptr; // a tempo mark waits for the note or rest it acts from
    // The first note or rest: a field before the first bar line may replace
    // the signs before it, so the place before it is found when needed.
    StaffItem* firstMusic = nullptr;
    bool barSeen = false;
    int64_t measureStart = 0; // the elapsed time at the last bar line
    // Where an end repeat with no start repeat of its own goes back to: the
    // last double bar or plain end repeat since a start repeat, null for
    // the start of the tune.
    StaffItem* sectionStart = nullptr;
    bool repeatOpen = false; // a start repeat waits for its end repeat
    // The opening time signature the last meter field before the voice's
    // first note gave its staff, set once the tune is read: each field
    // setting it then would time and reindex the whole staff again.
    std::optional<MeterDefinition> openingMeter;
    // The meter a field after the first note gave, waiting for the note or
    // rest it acts from; none follows a field after the last note.
    std::optional<MeterDefinition> meterPending;
};

// The time a tuplet of so many notes takes, in notes of their written
// value, when the tune does not say: three for 2, 4 and 8, two for 3 and
// 6, and for 5, 7 and 9 three in a compound meter (6/8, 9/8, 12/8), else two.
int TupletTimeOf(int notes, const MeterDefinition& meter)
{
    switch (notes) {
    case 2:
    case 4:
    case 8:
        return 3;
    case 3:
    case 6:
        return 2;
    default:
        break;
    }
    const MeterFigures figures = FiguresOf(meter);
    return figures.numerator > 3 && figures.numerator % 3 == 0 ? 3 : 2;
}

bool IsNoteLetter(char c) { return (c >= 'A' && c <= 'G') || (c >= 'a' && c <= 'g'); }
bool IsDigit19(char c) { return c >= '1' && c <= '9'; }
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

int LetterPitch(char c)
{
    static constexpr int kLower[7] = {273, 281, 234, 242, 250, 257, 265}; // a b c d e f g
    if (c >= 'a' && c <= 'g')
        return kLower[c - 'a'];
    return kLower[c - 'A'] - 54;
}

// The step adjustment of accidental codes 0 to 6.
constexpr int kAccidentalAdjust[7] = {0, 0, 1, -1, 2, -2, 0};

class AbcImporter {
public:
    AbcImporter(Song& song, const std::vector<uint8_t>& data) : m_song(song)
    {
        // The text ends at its length or its first NUL.
        const auto nul = std::find(data.begin(), data.end(), uint8_t(0));
        m_text.assign(data.begin(), nul);
    }
    SongReadOutcome Import();

private:
    char At(size_t i) const { return i < m_text.size() ? m_text[i] : '\0'; }
    // A capital and a colon, unless a bar line follows ("A:|", "G::").
    bool IsFieldAt(size_t i) const
    {
        return At(i) >= 'A' && At(i) <= 'Z' && At(i + 1) == ':' && At(i + 2) != '|' && At(i + 2) != ':';
    }
    bool AtEnd() const { return m_pos >= m_text.size(); }
    Voice& Current() { return m_voices[static_cast<size_t>(m_voice)]; }
    bool IsNoteStart(size_t i) const
    {
        const char c = At(i);
        return c == '(' || c == '-' || c == '=' || c == '^' || c == '_' || c == '{' || c == '~' || IsNoteLetter(c);
    }

    void SkipLine();
    void SkipSpaces(size_t& p) const
    {
        while (At(p) == ' ' || At(p) == '\t')
            ++p;
    }
    std::string FieldText(size_t from, bool skipSpaces) const;
    void Field();
    void KeyField(size_t p, bool inlineField);
    void MeterField(size_t p, bool inlineField);
    void LengthField(size_t p);
    bool ReadDefaultLength(size_t p);
    void TempoField(size_t p);
    int64_t TempoPeriodAt(size_t p) const;
    void Tempo(size_t p);
    void VoiceField(size_t p, bool inlineField);
    // A staff's key and time signature in force at its start are looked up
    // by beat, and items not timed yet all stand at beat 1. The tune is laid
    // out only when it is read whole, so the staff is timed before its key
    // or opening meter is changed.
    void TimeForSigns(Staff* staff);
    // The voices' places on a run of bar lines of the staff move to its
    // first bar line, the one the timing keeps.
    void KeepFirstOfBarRuns(Staff* staff);
    void SetOpeningMeters();
    void TitleField(const std::string& text);
    void LeftText(const wchar_t* label, const std::string& text);
    void Lyrics();
    int ParseKeyFieldClef(size_t p, ClefDefinition& clef) const;
    uint16_t ParseNoteLength(uint16_t defaultCode, size_t letter, size_t after) const;
    int64_t WrittenTicks(uint16_t defaultCode, size_t letter, size_t after) const;
    // The broken-rhythm sign in front of a note (before its accidental), '\0'
    // when none, and whether it is doubled (">>" and "<<" part 7:1).
    std::pair<char, bool> BrokenRhythmBefore(size_t letter) const;
    std::vector<uint16_t> LengthValues(uint16_t code, uint16_t base, size_t letter, size_t after,
                                       int64_t intoMeasure) const;
    void Decoration();
    void TuneText();
    void Note();
    void Rest();
    void MultiRest();
    void Bar();
    void OpenSectionRepeat(Voice& v);
    void ReadEndingMark(size_t p, bool atBarLine);
    // Whether q lies in an ending's numbers: a digit, or a "," or "-" before one.
    bool InEndingNumbers(size_t q) const
    {
        return IsDigit19(At(q)) || ((At(q) == ',' || At(q) == '-') && IsDigit19(At(q + 1)));
    }
    void EndingInsideMeasure();
    void ChordSymbol();
    void PlacePendingChord();
    void AppendTimed(StaffItem* item, int64_t ticks);
    void TakeTupletPlace(Voice& v, StaffItem* item);
    void StartPickupInsideItsBeat(Voice& v);
    bool PastLastBeat();
    void EndLastBeam();
    TextItem* MakeText(Staff* staff, const std::wstring& text, int32_t size, int32_t offset, uint32_t placement);
    Staff* VoiceStaff(int voice);
    int VoiceNumberOf(const std::string& id);
    void Finish();

    Song& m_song;
    std::string m_text;
    size_t m_pos = 0;
    std::array<Voice, kVoices> m_voices{};
    int m_voice = 1;
    std::array<bool, kVoices> m_voiceTaken{};       // numbers a V: field has given a voice
    std::map<std::string, int> m_voiceNames;        // named voices and their numbers
    bool m_inBody = false;
    bool m_keySeen = false;
    bool m_titleSeen = false;
    bool m_tuneSeen = false;
    bool m_ended = false;
    bool m_lengthSet = false;
    uint16_t m_defaultLength = 0; // 0 not set
    int32_t m_beatLength = 15120;
    int m_endingMarks = 0; // on voice 1's staff
    int m_firstEndingPasses = 0; // the passes of the open first ending
    int m_octaveShift = 0;
    KeyDefinition m_key{};
    MeterDefinition m_meter{};
    // The meter a voice named later opens with: a field inside a voice's
    // line ("[M:3/4]") is that voice's own.
    MeterDefinition m_voicesMeter{};
    uint8_t m_accidental = 0; // explicit accidental of the next note
    bool m_staccato = false;
    std::unique_ptr<ChordObject> m_pendingChord;
    std::vector<ChordObject*> m_chords;
    bool m_chordsLeftOut = false; // symbols that found their beat taken
    int32_t m_leftOffset = 180;
    std::string m_author;
    std::string m_composer;
    std::wstring m_firstTitle;
    // Each syllable and its note, anchored by time once the tune is timed.
    std::vector<std::pair<TextItem*, StaffItem*>> m_syllables;
    int m_notesAndRests = 0;
    bool m_cut = false;
};

void AbcImporter::SkipLine()
{
    while (!AtEnd() && !IsLineEnd(At(m_pos)))
        ++m_pos;
    while (!AtEnd() && IsLineEnd(At(m_pos)))
        ++m_pos;
}

// A field's text to the end of its line; a backslash drops itself and the
// line break after it, and the next line is taken as well (once).
std::string AbcImporter::FieldText(size_t p, bool skipSpaces) const
{
    if (skipSpaces)
        SkipSpaces(p);
    std::string text;
    bool continued = false;
    while (p < m_text.size() && !IsLineEnd(At(p))) {
        if (At(p) == '\\' && !continued) {
            continued = true;
            ++p;
            while (IsLineEnd(At(p)))
                ++p;
            continue;
        }
        text.push_back(At(p++));
    }
    return text;
}

TextItem* AbcImporter::MakeText(Staff* staff, const std::wstring& text, int32_t size, int32_t offset,
                                uint32_t placement)
{
    auto* item = new TextItem(staff);
    item->SetText(text);
    item->font = ItemServices::SystemFont(size);
    item->fontSize = size;
    item->yOffsetFromBaseline = offset;
    item->flags |= placement;
    staff->AppendTextItem(item);
    return item;
}

void AbcImporter::LeftText(const wchar_t* label, const std::string& text)
{
    TextItem* item = MakeText(m_voices[1].staff, label + DecodeImportedText(text), 12, m_leftOffset,
                              TextItem::kTextForceFree | TextItem::kTextLeftAligned);
    item->SetLocation(20, 0);
    m_leftOffset -= 12;
}

void AbcImporter::TitleField(const std::string& raw)
{
    std::wstring text = DecodeImportedText(raw);
    if (m_titleSeen && !text.empty())
        text = L"Alternate title:" + text;
    if (!text.empty()) {
        if (m_firstTitle.empty()) {
            m_firstTitle = text;
            m_song.SetTitleFromString(text);
        }
        MakeText(Current().staff, text, 24, 205, TextItem::kTextForceFree | TextItem::kTextCentred);
    }
    m_inBody = true;
    m_titleSeen = true;
}

// A voice's number: its own (up to four digits), or for a name ("V:S",
// "V:Tenor") the lowest number that no other voice uses, given in the
// order the names come, so each named voice gets a staff of its own.
int AbcImporter::VoiceNumberOf(const std::string& id)
{
    if (id.empty())
        return 0;
    if (std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        int number = 0;
        for (size_t i = 0; i < id.size() && i < 4; ++i)
            number = number * 10 + (id[i] - '0');
        if (number >= 1 && number < kVoices)
            m_voiceTaken[static_cast<size_t>(number)] = true;
        return number;
    }
    if (auto found = m_voiceNames.find(id); found != m_voiceNames.end())
        return found->second;
    int number = 1;
    while (number < kVoices && (m_voiceTaken[static_cast<size_t>(number)] || m_voices[static_cast<size_t>(number)].musicStarted))
        ++number;
    if (number >= kVoices)
        return 0;
    m_voiceTaken[static_cast<size_t>(number)] = true;
    m_voiceNames.emplace(id, number);
    return number;
}

// The staff of a voice, made the first time the voice is named.
Staff* AbcImporter::VoiceStaff(int voice)
{
    Voice& v = m_voices[static_cast<size_t>(voice)];
    if (!v.staff) {
        Staff* staff = m_song.AddStaff(0);
        staff->ChangeClef(kTreble);
        staff->ChangeKey(m_key);
        staff->ChangeMeter(m_voicesMeter);
        staff->SetKeyDefinition(m_key);
        staff->ResetAccidentalState();
        v.staff = staff;
    }
    return v.staff;
}

int AbcImporter::ParseKeyFieldClef(size_t p, ClefDefinition& clef) const
{
    clef = kTreble;
    SkipSpaces(p);
    std::string word;
    while (word.size() < 63 && At(p) != '=' && At(p) != '\n' && At(p) != '\0')
        word.push_back(At(p++));
    if (word != "clef" || At(p) != '=')
        return 0;
    ++p;
    std::string value;
    while (value.size() < 63 && At(p) != ' ' && !IsLineEnd(At(p)) && At(p) != '\0' && At(p) != ']')
        value.push_back(At(p++));
    if (value == "bass")
        clef = {2, 2};
    else if (value == "alto")
        clef = {8, 3};
    else if (value == "tenor")
        clef = {6, 4};
    SkipSpaces(p);
    if (At(p) != 'm' && At(p) != 'M')
        return 0;
    std::string mode;
    while (mode.size() < 63 && At(p) != ' ' && At(p) != '\n' && At(p) != '\\' && At(p) != '\0')
        mode.push_back(At(p++));
    if (mode.size() < 8 || mode.compare(0, 7, "middle=") != 0)
        return 0;
    const char c = mode[7];
    if (c == 'C' || c == 'a' || c == 'c')
        return 54;
    if (c == 'd')
        return -108;
    return 0;
}

void AbcImporter::VoiceField(size_t p, bool inlineField)
{
    SkipSpaces(p);
    std::string id;
    while (id.size() < 32 && At(p) != ' ' && At(p) != '\t' && !IsLineEnd(At(p)) && At(p) != ']' && At(p) != '\0')
        id.push_back(At(p++));
    const int voice = VoiceNumberOf(id);
    if (voice >= 1 && voice < kVoices) {
        const bool made = m_voices[static_cast<size_t>(voice)].staff != nullptr;
        Staff* staff = VoiceStaff(voice);
        if (!inlineField) {
            ClefDefinition clef;
            m_octaveShift = ParseKeyFieldClef(p, clef);
            if (!made || !(clef == kTreble))
                staff->ChangeClef(clef);
        }
        m_voice = voice;
        m_song.SetActiveStaff(staff);
        Current().lyricAnchor = nullptr;
    }
    if (inlineField) {
        while (!AtEnd() && At(m_pos) != ']' && At(m_pos) != '\n')
            ++m_pos;
        while (At(m_pos) == ']')
            ++m_pos;
    } else {
        SkipLine();
    }
}

void AbcImporter::KeyField(size_t p, bool inlineField)
{
    SkipSpaces(p);
    const char tonic = At(p);
    int slot = -1;
    if ((tonic >= 'A' && tonic <= 'G') || (tonic >= 'a' && tonic <= 'g')) {
        static constexpr int kSlots[7] = {3, 11, 18, 26, 34, 41, 49}; // A to G
        slot = kSlots[(tonic | 0x20) - 'a'];
        ++p;
        if (At(p) == 'b') {
            --slot;
            ++p;
        } else if (At(p) == '#') {
            ++slot;
            ++p;
        }
        SkipSpaces(p);
    }
    std::string mode;
    while (mode.size() < 16 && At(p) != ' ' && !IsLineEnd(At(p)) && At(p) != ']' && At(p) != '\0')
        mode.push_back(At(p++));
    // A mode is named by its first three letters in any case ("min",
    // "Minor", "MIXOLYDIAN"); "m" alone is minor.
    struct Mode {
        const char* prefix;
        uint8_t scale;
    };
    static const Mode kModes[] = {{"maj", 1}, {"ion", 1}, {"min", 2}, {"aeo", 2}, {"dor", 9},
                                  {"phr", 10}, {"lyd", 11}, {"mix", 12}};
    uint8_t scale = 1;
    if (mode == "m") {
        scale = 2;
    } else if (mode.size() >= 3) {
        std::string prefix = mode.substr(0, 3);
        for (char& c : prefix)
            c = static_cast<char>(c | 0x20);
        for (const Mode& m : kModes)
            if (prefix == m.prefix)
                scale = m.scale;
    }
    m_key.scale = scale;
    if (slot >= 0)
        SetKeyTonic(slot, &m_key);

    Staff* staff = Current().staff;
    if (!m_keySeen && !inlineField) {
        for (int v = 1; v < kVoices && m_voices[static_cast<size_t>(v)].staff; ++v) {
            TimeForSigns(m_voices[static_cast<size_t>(v)].staff);
            m_voices[static_cast<size_t>(v)].staff->ChangeKey(m_key);
            m_voices[static_cast<size_t>(v)].staff->ResetAccidentalState();
        }
    } else {
        StaffItem* item = staff->CreateItem(kStaffItemKeySignature, kKeySignatureCode, 0);
        item->SetKey(m_key);
        staff->AppendItem(item);
    }
    staff->SetKeyDefinition(m_key);
    staff->ResetAccidentalState();
    m_inBody = true;
    m_keySeen = true;
    if (inlineField) {
        while (!AtEnd() && At(m_pos) != ']' && At(m_pos) != '\n')
            ++m_pos;
        if (At(m_pos) == ']')
            ++m_pos;
    } else {
        SkipLine();
        Current().lyricAnchor = nullptr;
    }
}

void AbcImporter::MeterField(size_t p, bool inlineField)
{
    SkipSpaces(p);
    auto stops = [&](char c) { return c == '\0' || IsLineEnd(c) || (inlineField && c == ']'); };
    MeterDefinition meter = m_meter;
    bool known = false;
    if (At(p) == 'C') {
        meter = At(p + 1) == '|' ? MeterDefinition{2, 2, 2, 32} : MeterDefinition{4, 4, 4, 16};
        known = true;
    } else {
        std::string top;
        while (top.size() < 4 && At(p) != '/' && !stops(At(p)))
            top.push_back(At(p++));
        while (At(p) == '/')
            ++p;
        std::string bottom;
        while (bottom.size() < 4 && !stops(At(p)))
            bottom.push_back(At(p++));
        // Each number is the digits 1-9 it begins with.
        auto number = [](const std::string& s) {
            int n = 0;
            for (char c : s) {
                if (!IsDigit19(c))
                    break;
                n = n * 10 + (c - '0');
            }
            return n;
        };
        const int numerator = number(top);
        const int denominator = number(bottom);
        struct Row {
            int numerator;
            MeterDefinition meters[4]; // /2 /4 /8 /16
        };
        static const Row kTable[] = {
            {2, {{2, 2, 2, 32}, {2, 4, 2, 16}, {2, 8, 2, 8}, {2, 16, 1, 8}}},
            {3, {{3, 2, 3, 32}, {3, 4, 3, 16}, {3, 8, 1, 24}, {3, 16, 1, 12}}},
            {4, {{4, 2, 4, 32}, {4, 4, 4, 16}, {4, 8, 4, 8}, {4, 16, 2, 8}}},
            {5, {{5, 2, 5, 32}, {5, 4, 5, 16}, {5, 8, 5, 8}, {5, 16, 5, 4}}},
            {6, {{6, 2, 6, 32}, {6, 4, 6, 16}, {6, 8, 2, 24}, {6, 16, 2, 12}}},
            {7, {{7, 2, 7, 32}, {7, 4, 7, 16}, {7, 8, 7, 8}, {7, 16, 7, 4}}},
            {9, {{9, 2, 9, 32}, {9, 4, 9, 16}, {9, 8, 3, 24}, {9, 16, 3, 12}}},
            {12, {{12, 2, 12, 32}, {12, 4, 4, 48}, {12, 8, 4, 24}, {12, 16, 4, 12}}},
        };
        for (const Row& row : kTable) {
            if (row.numerator != numerator)
                continue;
            const int column = denominator == 2 ? 0 : denominator == 4 ? 1 : denominator == 8 ? 2 : denominator == 16 ? 3 : -1;
            if (column >= 0)
                meter = row.meters[column];
            else
                meter.numerator = static_cast<uint8_t>(numerator);
            known = true;
        }
    }
    // Past the last beat the notes are left out, and so is the meter they
    // would have been counted in.
    const bool pastLastBeat = Current().elapsed / m_beatLength >= kLastBeat;
    if (known && meter.IsValid() && !pastLastBeat) {
        m_meter = meter;
        if (!inlineField)
            m_voicesMeter = meter;
        m_beatLength = meter.beatValueIn64ths * kTicksPer64th;
        // Before a voice's first note the field gives its staff's opening
        // time signature; after it, a time signature where it stands, as a
        // later key field puts a key signature: before the next note or
        // rest, past the bar lines that follow the field, which then join
        // as the bar lines before it do.
        auto give = [&](Voice& v) {
            KeepFirstOfBarRuns(v.staff);
            if (v.musicStarted)
                v.meterPending = meter;
            else
                v.openingMeter = meter;
        };
        if (inlineField) {
            give(Current());
        } else {
            for (int v = 1; v < kVoices && m_voices[static_cast<size_t>(v)].staff; ++v)
                give(m_voices[static_cast<size_t>(v)]);
        }
    }
    if (inlineField) {
        while (!AtEnd() && At(m_pos) != ']' && At(m_pos) != '\n')
            ++m_pos;
        if (At(m_pos) == ']')
            ++m_pos;
    } else {
        SkipLine();
        Current().lyricAnchor = nullptr;
    }
}

void AbcImporter::LengthField(size_t p)
{
    if (!ReadDefaultLength(p)) {
        // Not a length: its characters are read on as any other text.
        SkipSpaces(p);
        m_pos = p;
        return;
    }
    SkipLine();
    Current().lyricAnchor = nullptr;
}

// L:1/d: false when the text is no length.
bool AbcImporter::ReadDefaultLength(size_t p)
{
    SkipSpaces(p);
    if (At(p) != '1' || At(p + 1) != '/')
        return false;
    int denominator = At(p + 2) - '0';
    if (IsDigit19(At(p + 3)) || At(p + 3) == '0')
        denominator = denominator * 10 + (At(p + 3) - '0');
    static constexpr int kDenominators[7] = {1, 2, 4, 8, 16, 32, 64};
    for (int type = 1; type <= 7; ++type)
        if (kDenominators[type - 1] == denominator) {
            m_defaultLength = static_cast<uint16_t>(type);
            m_lengthSet = true;
        }
    return true;
}

void AbcImporter::TempoField(size_t p)
{
    Tempo(p);
    SkipLine();
    Current().lyricAnchor = nullptr;
}

// Q:c/d=n, n beats of a c/d note a minute, after a text in quotes if any:
// milliseconds a quarter, or 0 when the field gives no tempo.
int64_t AbcImporter::TempoPeriodAt(size_t p) const
{
    SkipSpaces(p);
    if (At(p) == '"') {
        ++p;
        while (At(p) != '"' && !IsLineEnd(At(p)) && At(p) != '\0')
            ++p;
        if (At(p) == '"')
            ++p;
        SkipSpaces(p);
    }
    // The beat's note: 1/4, or a dotted one (3/8, 3/4) as compound meters beat.
    int64_t count = 0;
    while (At(p) >= '0' && At(p) <= '9' && count < 1000)
        count = count * 10 + (At(p++) - '0');
    if (count < 1 || At(p) != '/')
        return 0;
    ++p;
    int64_t unit = 0;
    while (At(p) >= '0' && At(p) <= '9' && unit < 1000)
        unit = unit * 10 + (At(p++) - '0');
    while (At(p) != '=' && At(p) != ']' && !IsLineEnd(At(p)) && At(p) != '\0')
        ++p;
    int64_t number = 0;
    if (At(p) == '=') {
        ++p;
        SkipSpaces(p);
        if (IsDigit19(At(p)))
            for (int i = 0; i < 4 && At(p) >= '0' && At(p) <= '9'; ++i)
                number = number * 10 + (At(p++) - '0');
    }
    return unit > 0 && number > 0 ? 60000 * unit / (4 * count * number) : 0;
}

// A tempo before the first note is the tune's; a later one is a tempo mark
// where it stands, as fast against the tune's tempo as it asks.
void AbcImporter::Tempo(size_t p)
{
    const int64_t period = std::clamp<int64_t>(TempoPeriodAt(p), 0, kMaxTempoPeriod);
    if (period <= 0)
        return;
    Voice& v = Current();
    if (!v.musicStarted) {
        m_song.SetTempoPeriod(static_cast<int32_t>(period));
        return;
    }
    // The mark stands with the note after it, as a mark placed on a note
    // does: it acts from that note's beat, not the beat of the note before.
    // A second tempo before that note replaces the first.
    StaffItem* mark = v.tempoPending ? v.tempoPending
                                     : v.staff->CreateItem(kStaffItemPerformanceDirection,
                                                           StaffItemPerformanceDirection::kTempoChange, 0);
    if (!mark)
        return;
    const int64_t songPeriod = std::max<int64_t>(m_song.playback.tempoPeriod, 1);
    mark->SetTempoValue(static_cast<int>(std::clamp<int64_t>((100 * songPeriod + period / 2) / period, 1, 32767)));
    v.tempoPending = mark;
}

void AbcImporter::Field()
{
    const char letter = At(m_pos);
    const bool inlineField = m_pos > 0 && At(m_pos - 1) == '[';
    const size_t value = m_pos + 2;
    if (inlineField && (letter == 'K' || letter == 'M' || letter == 'V')) {
        m_pos = value;
        if (letter == 'K')
            KeyField(value, true);
        else if (letter == 'M')
            MeterField(value, true);
        else
            VoiceField(value, true);
        return;
    }
    if (inlineField) {
        // Any other field in brackets ends at its "]": the rest of the line
        // is music. A length or tempo holds from there on.
        size_t end = value;
        while (At(end) != ']' && !IsLineEnd(At(end)) && At(end) != '\0')
            ++end;
        if (letter == 'L')
            ReadDefaultLength(value);
        else if (letter == 'Q')
            Tempo(value);
        m_pos = At(end) == ']' ? end + 1 : end;
        return;
    }
    switch (letter) {
    case 'A':
        m_author += "Author:" + FieldText(value, false);
        break;
    case 'C':
        m_composer += "Composer:" + FieldText(value, false);
        break;
    case 'H':
        LeftText(L"History:", FieldText(value, true));
        break;
    case 'N':
        LeftText(L"Notes:", FieldText(value, true));
        break;
    case 'S':
        LeftText(L"Source:", FieldText(value, true));
        break;
    case 'Z':
        LeftText(L"Transcriber:", FieldText(value, true));
        break;
    case 'T':
        TitleField(FieldText(value, true));
        break;
    case 'K':
        KeyField(value, false);
        return;
    case 'M':
        MeterField(value, false);
        return;
    case 'L':
        LengthField(value);
        return;
    case 'Q':
        TempoField(value);
        return;
    case 'V':
        VoiceField(value, false);
        return;
    case 'X':
        if (m_tuneSeen) {
            m_ended = true;
            return;
        }
        m_tuneSeen = true;
        m_inBody = true;
        break;
    default:
        break;
    }
    SkipLine();
    // A field written with a backslash goes on over the next line too.
    size_t back = m_pos;
    while (back > 0 && IsLineEnd(At(back - 1)))
        --back;
    if (back > 0 && At(back - 1) == '\\')
        SkipLine();
    Current().lyricAnchor = nullptr;
}

namespace {

// A lyric line's syllables as ABC writes them: a blank or "-" ends one
// (the hyphen stays with it), "_" holds the syllable before for a note and
// "*" skips a note (each an empty syllable, as is a "-" after a blank or
// another hyphen), "~" joins words on one note, and "|" goes on at the next
// bar; each bar is a single "|" entry.
std::vector<std::wstring> LyricSyllables(const std::wstring& line)
{
    std::vector<std::wstring> syllables;
    std::wstring current;
    bool open = false; // a syllable has begun and not ended
    auto end = [&] {
        if (open)
            syllables.push_back(current);
        current.clear();
        open = false;
    };
    for (const wchar_t c : line) {
        if (c == L' ' || c == L'\t') {
            end();
        } else if (c == L'-') {
            if (open) {
                current += L'-';
                end();
            } else {
                syllables.emplace_back();
            }
        } else if (c == L'_' || c == L'*') {
            end();
            syllables.emplace_back();
        } else if (c == L'|') {
            end();
            syllables.emplace_back(L"|");
        } else {
            current += c == L'~' ? L'\u00A0' : c;
            open = true;
        }
    }
    end();
    return syllables;
}

// The note after the given one that takes a syllable: a chord's first note.
// As ABC counts them, slurred notes take theirs and so does a tied note (a
// "_" holds the syllable over it).
StaffItem* NextLyricPlace(StaffItem* note, bool* barCrossed)
{
    for (StaffItem* item = note->GetNext(); item; item = item->GetNext()) {
        if (item->kind == kStaffItemBar && barCrossed)
            *barCrossed = true;
        if (item->kind == kStaffItemNote && item->GetChordHead() == item)
            return item;
    }
    return nullptr;
}

} // namespace

// A lyric line puts each syllable under its note, from the line's first
// note on, as a syllable of its own.
void AbcImporter::Lyrics()
{
    size_t p = m_pos + 2;
    SkipSpaces(p);
    std::string text;
    while (p < m_text.size() && !IsLineEnd(At(p)) && At(p) != '%' && At(p) != '\\')
        text.push_back(At(p++));
    Voice& v = Current();
    if (!text.empty() && v.lyricStart) {
        StaffItem* note = v.lyricStart;
        StaffItem* previous = nullptr;
        bool barCrossed = false; // between the syllable before and the note
        for (const std::wstring& syllable : LyricSyllables(DecodeImportedText(text))) {
            if (!note)
                break;
            if (syllable == L"|") {
                // The rest of the measure's notes take none.
                while (previous && note && !barCrossed) {
                    previous = note;
                    note = NextLyricPlace(note, &barCrossed);
                }
                continue;
            }
            if (!syllable.empty()) {
                TextItem* item = MakeText(v.staff, syllable, 12, 0, 0);
                item->flags |= kLyricSyllable;
                item->line = v.lyricLine;
                item->anchorNote = note;
                item->SetLocation(note->layoutX, v.staff->GetLyricLineOffset(1));
                m_syllables.emplace_back(item, note);
            }
            previous = note;
            barCrossed = false;
            note = NextLyricPlace(note, &barCrossed);
        }
        ++v.lyricLine;
        v.lyricsRead = true;
    }
    if (At(p) == '\\') {
        v.lyricAnchor = nullptr;
        v.lyricStart = nullptr;
    }
    m_pos = p;
    SkipLine();
}

void AbcImporter::Decoration()
{
    size_t p = m_pos + 1;
    std::string word;
    while (word.size() < 63 && p < m_text.size()) {
        const char c = At(p);
        if (c == '\n' || c == ' ' || c == '!' || c == '+' || c == ':' || c == '[' || c == ']' || c == '|')
            break;
        word.push_back(c);
        ++p;
    }
    if (word == "fermata")
        Current().fermataPending = true;
    // The character that ended the word goes with it.
    m_pos = p < m_text.size() ? p + 1 : p;
}

std::pair<char, bool> AbcImporter::BrokenRhythmBefore(size_t letter) const
{
    // Between the sign and the note may stand the note's accidental and its
    // decorations: "F>uG", "A>.B", "A>!trill!B", "c>\"Am\"A".
    size_t at = letter;
    while (at > 0) {
        const char before = At(at - 1);
        if (before != '\0' && std::strchr("^_=~.HLMOPSTuv", before)) {
            --at;
            continue;
        }
        const char* closers = "!!++\"\"}{";
        const char* pair = before != '\0' ? std::strchr(closers, before) : nullptr;
        if (!pair || (pair - closers) % 2 != 0 || at < 2)
            break;
        // A decoration, chord symbol or grace group: back to its opening.
        const char opening = pair[1];
        size_t open = at - 2;
        while (open > 0 && At(open) != opening && !IsLineEnd(At(open)))
            --open;
        if (At(open) != opening)
            break;
        at = open;
    }
    if (at == 0)
        return {'\0', false};
    const char sign = At(at - 1);
    return {sign, (sign == '>' || sign == '<') && at > 1 && At(at - 2) == sign};
}

// The duration code of a note or rest: the default length changed by the
// length suffix and the broken rhythm around it; types from the breve (0)
// to the sixty-fourth (7).
uint16_t AbcImporter::ParseNoteLength(uint16_t defaultCode, size_t letter, size_t after) const
{
    const int t = defaultCode & 7;
    const bool defaultDotted = (defaultCode & kDotted) != 0;
    int type = t;
    bool dotted = defaultDotted;
    bool shorten = false;
    int divisor = 0;
    const auto [broken, brokenTwice] = BrokenRhythmBefore(letter);
    bool doubleDotted = false;
    // After ">" the note is halved, after ">>" quartered, whatever its own length.
    const int brokenHalvings = broken == '>' ? (brokenTwice ? 2 : 1) : 0;
    const char c = At(after);
    const char next = At(after + 1);
    if (c == '/' && next == '/') {
        if (t < 6)
            type = t + 2;
        divisor = 4;
    } else if (c == '/' && next >= '0' && next <= '9') {
        const int d = next - '0';
        if (d == 2 && t < 7)
            type = t + 1;
        else if (d == 3 && defaultDotted) {
            dotted = false;
            type = std::min(7, t + 1);
        } else if (d == 4 && t < 6)
            type = t + 2;
        else if (d == 8 && t < 4)
            type = t + 3;
        divisor = d;
    } else if (c == '/') {
        if (t < 7)
            type = t + 1;
        divisor = 2;
    } else if (IsDigit19(c)) {
        const int d = c - '0';
        if (d == 2 && t >= 2)
            type = t - 1;
        else if (d == 3 && !defaultDotted && t >= 2) {
            type = t - 1;
            dotted = true;
        } else if (d == 4 && t >= 3)
            type = t - 2;
        else if (d == 6 && !defaultDotted && t >= 3) {
            type = t - 2;
            dotted = true;
        } else if (d == 8)
            type = t >= 4 ? t - 3 : 1;
        divisor = d;
        const char a = At(after + 1);
        const char b = At(after + 2);
        if (a == '/' && b == '2') {
            shorten = true;
            divisor = 2;
        } else if (a == '/' && b == '4') {
            shorten = true;
            divisor = 4;
        } else if (a == '/' && !(b >= '0' && b <= '9')) {
            // "A3/" is "A3/2".
            shorten = true;
            divisor = 2;
        }
    }
    // The broken-rhythm sign after the note and its length: "a>b" dots the
    // first note, "a<b" halves it ("a>>b" and "a<<b" twice over).
    size_t follow = after;
    while (At(follow) == '/' || (At(follow) >= '0' && At(follow) <= '9'))
        ++follow;
    if (At(follow) == '>') {
        dotted = At(follow + 1) != '>';
        doubleDotted = At(follow + 1) == '>';
    } else if (At(follow) == '<') {
        type = std::min(7, type + (At(follow + 1) == '<' ? 2 : 1));
    }
    if (broken == '<') {
        dotted = !brokenTwice;
        doubleDotted = brokenTwice;
    }
    if (shorten && divisor >= 2) {
        if (t < 7)
            type = std::min(7, type + 1);
        if (divisor == 4 && t < 6)
            type = std::min(7, type + 1);
    }
    for (int k = 0; k < brokenHalvings; ++k)
        type = std::min(7, type + 1);
    type = std::clamp(type, 0, 7);
    if (doubleDotted)
        return static_cast<uint16_t>(type | kDurationDoubleDotted);
    return static_cast<uint16_t>(type | (dotted ? kDotted : 0));
}

// The length a note's suffix writes, in ticks: the default length times the
// number after the letter, divided by the number after "/" (a lone "/"
// halves, and each further one halves again), and changed by the broken
// rhythm on either side. 0 when it is no whole number of sixty-fourths.
int64_t AbcImporter::WrittenTicks(uint16_t defaultCode, size_t letter, size_t after) const
{
    int64_t numerator = DurationCodeTicks(defaultCode);
    int64_t denominator = 1;
    size_t p = after;
    int64_t multiplier = 0;
    for (int digits = 0; digits < 4 && At(p) >= '0' && At(p) <= '9'; ++digits)
        multiplier = multiplier * 10 + (At(p++) - '0');
    if (multiplier == 0 && p > after)
        return 0;
    numerator *= std::max<int64_t>(multiplier, 1);
    if (At(p) == '/' && At(p + 1) >= '1' && At(p + 1) <= '9') {
        ++p;
        int64_t divisor = 0;
        for (int digits = 0; digits < 4 && At(p) >= '0' && At(p) <= '9'; ++digits)
            divisor = divisor * 10 + (At(p++) - '0');
        denominator *= divisor;
    } else {
        for (int slashes = 0; At(p) == '/' && slashes < 6; ++slashes, ++p)
            denominator *= 2;
    }
    // Before the note: "a>b" halves b, "a<b" dots it; doubled, by 7:1.
    const auto [broken, brokenTwice] = BrokenRhythmBefore(letter);
    if (broken == '>')
        denominator *= brokenTwice ? 4 : 2;
    else if (broken == '<') {
        numerator *= brokenTwice ? 7 : 3;
        denominator *= brokenTwice ? 4 : 2;
    }
    // After it: "a>b" dots a, "a<b" halves it.
    while (At(p) == '/' || (At(p) >= '0' && At(p) <= '9'))
        ++p;
    if (At(p) == '>') {
        numerator *= At(p + 1) == '>' ? 7 : 3;
        denominator *= At(p + 1) == '>' ? 4 : 2;
    } else if (At(p) == '<') {
        denominator *= At(p + 1) == '<' ? 4 : 2;
    }
    if (denominator <= 0 || numerator % denominator != 0 || (numerator / denominator) % kTicksPerSixtyFourth != 0)
        return 0;
    return numerator / denominator;
}

// The values a note or rest is written in: its one value, or, where its
// length is none ("A5", "A7", "A12" and "A/8" from an eighth), the tied
// values that last it, as a player reads it: from where it starts in its
// beat, each the longest that ends on a beat, else the longest that fits
// (five eighths from a beat are a half and an eighth in 4/4, a dotted
// quarter and a quarter in 6/8). A length past a few measures keeps the
// one value.
std::vector<uint16_t> AbcImporter::LengthValues(uint16_t code, uint16_t base, size_t letter, size_t after,
                                                int64_t intoMeasure) const
{
    const int64_t kLongest = 4 * int64_t{DurationCodeTicks(kBreve)};
    int64_t left = WrittenTicks(base, letter, after);
    if (left <= 0 || left > kLongest || left == DurationCodeTicks(code))
        return {code};
    const int64_t beatTicks = std::max<int64_t>(ValidMeterOr44(m_meter).BeatTicks(), 1);
    int64_t at = std::max<int64_t>(intoMeasure, 0) % beatTicks;
    const WrittenValueRow* rows = WrittenValueTable();
    std::vector<uint16_t> values;
    while (left > 0) {
        const WrittenValueRow* chosen = nullptr;
        for (int k = 0; k < kWrittenValueRows; ++k) {
            const WrittenValueRow& row = rows[k];
            if (row.ticks > left)
                continue;
            if (!chosen)
                chosen = &row;
            if ((at + row.ticks) % beatTicks == 0) {
                chosen = &row;
                break;
            }
        }
        if (!chosen)
            return {code};
        values.push_back(chosen->durationCode);
        left -= chosen->ticks;
        at = (at + chosen->ticks) % beatTicks;
    }
    return values;
}

void AbcImporter::PlacePendingChord()
{
    if (!m_pendingChord)
        return;
    const int64_t beat = Current().elapsed / m_beatLength + 1;
    m_pendingChord->SetBeat(static_cast<int16_t>(std::min<int64_t>(beat, 32767)));
    m_chords.push_back(m_pendingChord.release());
}

// A note or rest inside a tuplet lasts its share of the tuplet's time; the
// first and the last of it carry the bracket's ends.
void AbcImporter::TakeTupletPlace(Voice& v, StaffItem* item)
{
    if (v.tuplet <= 0)
        return;
    item->SetTupletRatio(v.tupletRatio);
    if (v.tupletStarts) {
        item->flags |= kItemTupletFirst;
        item->AttachTuplet(v.tupletRatio.numerator | (v.tupletRatio.denominator << 8));
        v.tupletStarts = false;
    }
    if (--v.tuplet == 0)
        item->flags |= kItemTupletLast;
}

void AbcImporter::AppendTimed(StaffItem* item, int64_t ticks)
{
    Voice& v = Current();
    if (!v.musicStarted) {
        v.musicStarted = true;
        v.firstMusic = item;
    }
    if (v.meterPending) {
        if (StaffItem* sign = v.staff->CreateItem(kStaffItemTimeSignature, kTimeSignatureCode, 0)) {
            sign->SetMeter(*v.meterPending);
            sign->meterInForce = *v.meterPending;
            v.staff->AppendItem(sign);
        }
        v.meterPending.reset();
    }
    v.staff->AppendItem(item);
    item->meterInForce = m_meter;
    v.elapsed += ticks;
    if (v.tempoPending && IsNoteOrRestKind(item->kind)) {
        v.staff->AppendItem(v.tempoPending);
        v.tempoPending = nullptr;
    }
    // A symbol hangs on the item before it: the fermata follows its note,
    // over the staff.
    if (v.fermataPending && IsNoteOrRestKind(item->kind)) {
        v.fermataPending = false;
        if (StaffItem* fermata = v.staff->CreateItem(kStaffItemPerformanceDirection, kFermataOver, 0)) {
            fermata->SetMark(&StaffItemMarks::verticalOffset, kFermataOverStaff);
            v.staff->AppendItem(fermata);
        }
    }
}

// A pickup lasts what its notes last. The song's measures hold whole
// beats, so one that ends inside a beat starts inside its first beat: a
// hidden rest before it takes up the rest of that beat, and the bar line
// after it stands where its last note ends.
void AbcImporter::StartPickupInsideItsBeat(Voice& v)
{
    const MeterDefinition meter = ValidMeterOr44(m_meter);
    const int64_t beatTicks = meter.BeatTicks();
    if (v.elapsed <= 0 || v.elapsed >= meter.MeasureTicks() || beatTicks <= 0 || v.elapsed % beatTicks == 0)
        return;
    StaffItem* lead = v.staff->CreateItem(kStaffItemRest, kRestCodeBase + kWhole, 0);
    if (!lead)
        return;
    const int64_t ticks = beatTicks - v.elapsed % beatTicks;
    lead->flags |= kItemHidden;
    lead->SetFillerLength(static_cast<uint32_t>(ticks));
    lead->meterInForce = m_meter;
    v.staff->LinkItemAfter(v.firstMusic ? v.firstMusic->previous : v.staff->LastItem(), lead);
    v.staff->ReindexItems();
    v.elapsed += ticks;
}

// Beats are counted in 16 bits: what comes after the last one is left out.
bool AbcImporter::PastLastBeat()
{
    Voice& v = Current();
    if (v.elapsed / m_beatLength < kLastBeat)
        return false;
    m_cut = true;
    // Music left out begins as kept music would: the lyric lines under it
    // are left out with it, never put under the last music that was kept.
    if (!v.lyricAnchor || v.lyricsRead) {
        v.lyricAnchor = nullptr;
        v.lyricStart = nullptr;
        v.lyricsRead = false;
    }
    ++m_pos;
    return true;
}

void AbcImporter::Note()
{
    if (PastLastBeat())
        return;
    Voice& v = Current();
    Staff* staff = v.staff;
    const size_t letter = m_pos;
    const bool ownAccidental = m_accidental != 0;
    int pitch = LetterPitch(At(letter)) + m_octaveShift;
    size_t p = letter + 1;
    while (At(p) == '\'' && pitch <= 320) {
        pitch += 54;
        ++p;
    }
    while (At(p) == ',' && pitch >= 55) {
        pitch -= 54;
        ++p;
    }
    if (m_accidental)
        staff->SetAccidentalState(pitch, m_accidental);
    const int step = PitchLetterIndex(pitch);
    const uint8_t inForce =
        step >= 1 && static_cast<size_t>(step) < staff->accidentalState.size() ? staff->accidentalState[static_cast<size_t>(step)] : 0;
    const int adjusted = pitch + kAccidentalAdjust[inForce <= 6 ? inForce : 0];
    // A chord's or a tuplet's note keeps its one value.
    const uint16_t parsed = ParseNoteLength(m_defaultLength, letter, p);
    const std::vector<uint16_t> values =
        v.inChord || v.tuplet > 0 ? std::vector<uint16_t>{parsed} : LengthValues(parsed, m_defaultLength, letter, p, v.elapsed - v.measureStart);
    StaffItem* note = staff->CreateItem(kStaffItemNote, 32 + values.front(), adjusted);
    staff->SetAccidentalState(adjusted, inForce);
    if (m_staccato)
        note->SetArticulationBits(kStaccatoBits);
    const bool member = v.inChord && v.chordHead && v.joined < 7;
    if (member) {
        // A chord is one note of its tuplet: each member takes its head's ratio.
        RhythmWord ratio{};
        v.chordHead->GetTupletRatio(&ratio);
        note->SetTupletRatio(ratio);
        v.chordHead->JoinChord(note);
        ++v.joined;
    } else {
        TakeTupletPlace(v, note);
        PlacePendingChord();
        AppendTimed(note, note->GetDurationTicks());
    }
    if (v.inChord && !v.chordHead)
        v.chordHead = note;
    note->flags |= kItemBeamStart;
    if (!v.beamFirst)
        v.beamFirst = note;
    if (!member)
        ++v.step;
    for (auto source = v.tieSources.begin(); source != v.tieSources.end(); ++source) {
        if (source->second != v.step - 1)
            continue;
        // A tie over a bar line keeps the note's accidental: the note it
        // reaches sounds the same whatever its new measure gives the letter.
        const int32_t from = source->first->GetPitch();
        const bool carried = from != note->GetPitch() && !ownAccidental &&
                             PitchLetterIndex(from) == PitchLetterIndex(note->GetPitch());
        if (carried)
            note->SetPitch(from);
        if (from == note->GetPitch()) {
            source->first->SetTieForwardValue(1);
            note->SetTiedBackward(true);
            note->flags |= kItemTiedBackward;
            v.tieSources.erase(source);
            break;
        }
    }
    // A tie reaches the next step only.
    std::erase_if(v.tieSources, [&](const auto& source) { return source.second < v.step - 1; });
    if (v.slurPending) {
        v.slurStart = note;
        v.slurPending = false;
    }
    m_staccato = false;
    m_accidental = 0;
    // Music after a lyric line's words takes lyric lines of its own, from 1.
    if (!v.lyricAnchor || v.lyricsRead) {
        v.lyricAnchor = note;
        v.lyricStart = note;
        v.lyricsRead = false;
        v.lyricLine = 1;
    }
    // The rest of a length no one value holds, tied on; a tie or slur
    // written after the note starts from its last piece.
    for (size_t k = 1; k < values.size(); ++k) {
        StaffItem* piece = staff->CreateItem(kStaffItemNote, 32 + values[k], note->GetPitch());
        if (!piece)
            break;
        piece->flags |= kItemBeamStart;
        note->SetTieForwardValue(1);
        piece->SetTiedBackward(true);
        piece->flags |= kItemTiedBackward;
        AppendTimed(piece, piece->GetDurationTicks());
        note = piece;
    }
    v.lastNote = note;
    v.lastItem = note;
    ++m_notesAndRests;
    m_pos = p;
}

void AbcImporter::Rest()
{
    if (PastLastBeat())
        return;
    Voice& v = Current();
    PlacePendingChord();
    const uint16_t parsed = ParseNoteLength(m_defaultLength, m_pos, m_pos + 1);
    const std::vector<uint16_t> values =
        v.tuplet > 0 ? std::vector<uint16_t>{parsed} : LengthValues(parsed, m_defaultLength, m_pos, m_pos + 1, v.elapsed - v.measureStart);
    StaffItem* rest = v.staff->CreateItem(kStaffItemRest, 176 + values.front(), 0);
    TakeTupletPlace(v, rest);
    AppendTimed(rest, rest->GetDurationTicks());
    for (size_t k = 1; k < values.size(); ++k)
        if (StaffItem* more = v.staff->CreateItem(kStaffItemRest, 176 + values[k], 0))
            AppendTimed(more, more->GetDurationTicks());
    v.tieSources.clear();
    v.lastNote = nullptr;
    m_accidental = 0;
    ++m_notesAndRests;
    ++m_pos;
}

void AbcImporter::MultiRest()
{
    if (PastLastBeat())
        return;
    Voice& v = Current();
    PlacePendingChord();
    size_t p = m_pos + 1;
    int count = 0;
    if (IsDigit19(At(p)))
        for (int i = 0; i < 4 && At(p) >= '0' && At(p) <= '9'; ++i)
            count = count * 10 + (At(p++) - '0');
    // "Z4" is four measures of rest, each a rest that lasts its measure in
    // any meter, with bar lines between them, as a file of rest measures
    // reads: a rest of one measure that showed the count would leave the
    // tune three measures short, in its play and in every later file.
    const int measures = std::max(count, 1);
    for (int m = 0; m < measures; ++m) {
        if (m > 0) {
            if (v.elapsed / m_beatLength >= kLastBeat) {
                m_cut = true;
                break;
            }
            if (v.musicStarted && !v.barSeen) {
                v.barSeen = true;
                StartPickupInsideItsBeat(v);
            }
            StaffItem* bar = v.staff->CreateItem(kStaffItemBar, kBarSingle, 0);
            v.staff->AppendItem(bar);
            v.lastItem = bar;
        }
        StaffItem* rest = v.staff->CreateItem(kStaffItemRest, 177, 0);
        rest->meterInForce = m_meter;
        rest->flags |= kItemRestState;
        AppendTimed(rest, m_meter.MeasureTicks());
    }
    v.tieSources.clear();
    if (v.tuplet > 0)
        --v.tuplet;
    v.lastNote = nullptr;
    ++m_notesAndRests;
    m_pos = p;
}

void AbcImporter::Bar()
{
    Voice& v = Current();
    Staff* staff = v.staff;
    if (v.lastNote && v.lastItem) {
        v.lastNote->flags |= kItemBeamEnd;
        if (v.lastItem->kind != kStaffItemNote)
            v.lastNote->flags &= ~kItemBeamStart;
    }
    v.beamFirst = nullptr;
    const char c = At(m_pos);
    const char next = At(m_pos + 1);
    int code = 0;
    bool merged = false;
    size_t used = 1;
    if (c == '|') {
        if (next == ':') {
            used = 2;
            // A bar line right before it (ending marks aside) is the one the
            // section starts at: the timing pass drops a second bar line in
            // a row, and with it the repeat ("|]" or "||" ending a line,
            // "|:" opening the next). A rest is no last item, so one between
            // them leaves the new repeat its own bar line; the rest of a
            // run of bar lines after it, which the timing drops too, does not.
            StaffItem* before = v.lastItem && v.lastItem->kind == kStaffItemBar ? v.lastItem : nullptr;
            for (StaffItem* after = before ? before->next : nullptr; after && before; after = after->next)
                if (after->kind != kStaffItemPerformanceDirection && after->kind != kStaffItemBar)
                    before = nullptr;
            if (before && (before->itemCode == kBarEndRepeat || before->itemCode == kBarEndRepeatAlternate)) {
                before->SetItemType(kBarDoubleRepeat);
                merged = true;
            } else if (!before) {
                code = kBarStartRepeat;
            } else if (before->itemCode != kBarStartRepeat && before->itemCode != kBarDoubleRepeat) {
                before->SetItemType(kBarStartRepeat);
            }
            v.repeatOpen = true;
        } else if (next == ']') {
            code = kBarFinal;
            used = 2;
        } else if (next == '|') {
            code = kBarThinDouble;
            used = 2;
        } else {
            code = kBarSingle;
        }
    } else if (next == ':') {
        code = kBarDoubleRepeat;
        used = 2;
    } else if (next == '|' && At(m_pos + 2) == ':') {
        code = kBarDoubleRepeat;
        used = 3;
    } else if (next == '|' || next == ']') {
        code = kBarEndRepeat;
        used = 2;
    }
    if (code && v.musicStarted && !v.barSeen) {
        v.barSeen = true;
        StartPickupInsideItsBeat(v);
    }
    StaffItem* repeatEnd = merged ? v.lastItem : nullptr;
    StaffItem* plainEndRepeat = nullptr;
    if (code) {
        if ((code == kBarEndRepeat || code == kBarDoubleRepeat) && !v.repeatOpen)
            OpenSectionRepeat(v);
        StaffItem* bar = staff->CreateItem(kStaffItemBar, code, 0);
        staff->AppendItem(bar);
        v.lastItem = bar;
        v.measureStart = v.elapsed;
        if (code == kBarEndRepeat || code == kBarDoubleRepeat)
            repeatEnd = bar;
        if (code == kBarStartRepeat || code == kBarDoubleRepeat) {
            v.repeatOpen = true;
        } else if (code == kBarEndRepeat) {
            v.repeatOpen = false;
            v.sectionStart = plainEndRepeat = bar;
        } else if ((code == kBarThinDouble || code == kBarFinal) && !v.repeatOpen) {
            v.sectionStart = bar;
        }
    }
    // The repeat that ends a first ending of several passes plays its
    // section once more for each.
    if (repeatEnd && m_voice == 1) {
        if (m_firstEndingPasses > 1)
            repeatEnd->SetEndingNumber(m_firstEndingPasses);
        m_firstEndingPasses = 0;
    }
    staff->ResetAccidentalState();
    m_pos += used;
    size_t p = m_pos;
    // "[1" may stand apart from its bar line ("| [1", or at the start of
    // the next line: tunes break their lines at a repeat); a bare digit may not.
    size_t bracket = p;
    while (At(bracket) == ' ' || At(bracket) == '\t' || IsLineEnd(At(bracket)))
        ++bracket;
    if (At(bracket) == '[' && IsDigit19(At(bracket + 1)))
        p = bracket + 1;
    // The section after an end repeat that an ending follows is that
    // ending, not a section of its own.
    if (plainEndRepeat && IsDigit19(At(p)))
        v.sectionStart = nullptr;
    if (m_voice != 1)
        return;
    if (IsDigit19(At(p))) {
        ReadEndingMark(p, c == '|');
    } else if (m_endingMarks % 2 != 0 && (code == kBarEndRepeat || code == kBarDoubleRepeat || merged)) {
        // The play takes endings as pairs of marks: a first ending that no
        // second one follows closes at the repeat that ends it.
        if (StaffItem* close = MakeClosingEndingMark(*staff)) {
            staff->AppendItem(close);
            ++m_endingMarks;
        }
    }
}

// The ending mark whose numbers start at p, right after a bar line or
// after the hidden one that parts a measure at it.
void AbcImporter::ReadEndingMark(size_t p, bool atBarLine)
{
    Voice& v = Current();
    Staff* staff = v.staff;
    // The ending's numbers: "1", "3", or a list ("1,2", "1-3"). An ending
    // that starts with 1 is the first; one whose list runs from 1 on
    // (1, 2, ...) is played on as many passes, and the repeat after it
    // plays its section that many times more.
    std::string numbers;
    std::vector<bool> given(10, false);
    int low = 0;
    int highest = 0;
    for (size_t q = p; InEndingNumbers(q);) {
        if (At(q) == ',' || At(q) == '-') {
            numbers.push_back(At(q++) == ',' ? ',' : '-');
            continue;
        }
        const int number = At(q) - '0';
        if (!numbers.empty() && numbers.back() == '-')
            for (int k = low + 1; k < number; ++k)
                given[static_cast<size_t>(k)] = true;
        given[static_cast<size_t>(number)] = true;
        low = number;
        highest = std::max(highest, number);
        numbers.push_back(At(q++));
        p = q - 1;
    }
    const bool first = numbers[0] == '1';
    bool fromOne = true;
    for (int k = 1; k <= highest; ++k)
        fromOne = fromOne && given[static_cast<size_t>(k)];
    if (first)
        m_firstEndingPasses = fromOne ? highest : 1;
    StaffItem* ending =
        staff->CreateItem(kStaffItemPerformanceDirection, first ? kFirstEnding : kSecondEnding, 0);
    ending->SetMark(&StaffItemMarks::verticalOffset, -112);
    // The mark's code gives how it is drawn; its numbers are the tune's.
    ending->SetDirectionText(std::wstring(numbers.begin(), numbers.end()) + L".");
    if (atBarLine)
        ending->SetBeatNumber(static_cast<int16_t>(std::clamp<int64_t>(v.elapsed / m_beatLength, 1, 32767)));
    staff->AppendItem(ending);
    ++m_endingMarks;
    m_pos = p + 1;
}

// "DG2B [1 AG:| [2 Ad": an ending that starts inside a measure. The song,
// like MusicXML, hangs endings on bar lines, and the play finds an ending
// at the first beat of its measure: a hidden bar line parts the measure at
// the mark, so the passes that skip the ending keep the notes before it.
// The accidentals of the measure still hold after it.
void AbcImporter::EndingInsideMeasure()
{
    Voice& v = Current();
    const size_t digits = m_pos + 1;
    if (v.musicStarted && v.elapsed > v.measureStart) {
        if (!v.barSeen) {
            v.barSeen = true;
            StartPickupInsideItsBeat(v);
        }
        EndLastBeam();
        StaffItem* bar = v.staff->CreateItem(kStaffItemBar, kBarSingle, 0);
        bar->flags |= kItemHidden;
        v.staff->AppendItem(bar);
        v.lastItem = bar;
        v.measureStart = v.elapsed;
    }
    if (m_voice == 1) {
        ReadEndingMark(digits, true);
        return;
    }
    // Other voices take their endings from the first voice's staff.
    m_pos = digits;
    while (InEndingNumbers(m_pos))
        ++m_pos;
}

void AbcImporter::KeepFirstOfBarRuns(Staff* staff)
{
    // The timing drops a bar line that follows a bar line ("||" then "|:"
    // at a field between them), so a field's staff reads as the timing
    // leaves it: the voices' places that name a later one name the first.
    auto firstOfRun = [](StaffItem*& item) {
        while (item && item->kind == kStaffItemBar && item->previous && item->previous->kind == kStaffItemBar)
            item = item->previous;
    };
    for (Voice& v : m_voices)
        if (v.staff == staff) {
            firstOfRun(v.lastItem);
            firstOfRun(v.sectionStart);
        }
}

void AbcImporter::TimeForSigns(Staff* staff)
{
    KeepFirstOfBarRuns(staff);
    staff->Reformat();
}

// Each staff takes the opening meter the last field before its first note
// gave it once the tune is read, with one timing pass: set at each field, it timed and reindexed
// the whole staff read so far each time.
void AbcImporter::SetOpeningMeters()
{
    for (Voice& v : m_voices) {
        if (!v.staff || !v.openingMeter)
            continue;
        TimeForSigns(v.staff);
        v.staff->ChangeMeter(*v.openingMeter);
        v.openingMeter.reset();
    }
}

// An end repeat with no start repeat of its own goes back to the last
// double bar or end repeat before it, and only without one to the start of
// the tune: a tune's second part often leaves out its "|:", and played from
// the start it would bring the whole first part back.
void AbcImporter::OpenSectionRepeat(Voice& v)
{
    StaffItem* at = v.sectionStart;
    if (!at)
        return;
    const bool endRepeat = at->itemCode == kBarEndRepeat || at->itemCode == kBarEndRepeatAlternate;
    at->SetItemType(endRepeat ? kBarDoubleRepeat : kBarStartRepeat);
    v.repeatOpen = true;
}

void AbcImporter::ChordSymbol()
{
    size_t p = m_pos + 1;
    std::string name;
    while (p < m_text.size() && At(p) != '"')
        name.push_back(At(p++));
    m_pos = p < m_text.size() ? p + 1 : p;
    if (name.empty())
        return;
    auto chord = std::make_unique<ChordObject>();
    chord->SetSong(&m_song);
    chord->SetNameText(name.c_str());
    chord->ParseName();
    m_pendingChord = std::move(chord);
}

void AbcImporter::EndLastBeam()
{
    Voice& v = Current();
    if (!v.lastNote)
        return;
    if (v.lastNote == v.beamFirst)
        v.lastNote->flags &= ~kItemBeamStart;
    else
        v.lastNote->flags |= kItemBeamEnd;
    v.beamFirst = nullptr;
}

void AbcImporter::TuneText()
{
    // The marks that stand before a note, in any number and order.
    for (;;) {
        Voice& v = Current();
        const char c = At(m_pos);
        if (c == ' ' || c == '\t') {
            EndLastBeam();
            ++m_pos;
        } else if (c == '[' && IsDigit19(At(m_pos + 1)) && !v.inChord) {
            EndingInsideMeasure();
        } else if (c == '[' && IsNoteStart(m_pos + 1)) {
            v.inChord = true;
            v.chordHead = nullptr;
            v.joined = 0;
            v.chordStart = m_pos;
            ++m_pos;
        } else if (c == ']') {
            // A length after the brackets, and a broken rhythm on either
            // side of them, change the whole chord's length.
            if (v.inChord && v.chordHead) {
                const uint16_t own = v.chordHead->GetDurationCode() & (7 | kDotted);
                const uint16_t code = ParseNoteLength(own, v.chordStart, m_pos + 1);
                RhythmWord ratio{};
                v.chordHead->GetTupletRatio(&ratio);
                const int32_t before = v.chordHead->GetDurationTicks();
                const std::vector<uint16_t> values =
                    ratio.numerator != 0 ? std::vector<uint16_t>{code}
                                         : LengthValues(code, own, v.chordStart, m_pos + 1,
                                                        v.elapsed - before - v.measureStart);
                if (values.front() != own) {
                    v.chordHead->SetDurationCodeForChord(static_cast<uint16_t>(32 + values.front()));
                    v.elapsed += v.chordHead->GetDurationTicks() - before;
                }
                // A length no one value holds: the chord again, tied, for the rest.
                StaffItem* chord = v.chordHead;
                for (size_t k = 1; k < values.size(); ++k) {
                    StaffItem* head = nullptr;
                    for (StaffItem* member = chord; member; member = member->GetNextInChord()) {
                        if (member->kind != kStaffItemNote)
                            continue;
                        StaffItem* piece = v.staff->CreateItem(kStaffItemNote, 32 + values[k], member->GetPitch());
                        if (!piece)
                            break;
                        member->SetTieForwardValue(1);
                        piece->SetTiedBackward(true);
                        piece->flags |= kItemTiedBackward | kItemBeamStart;
                        if (!head) {
                            head = piece;
                            AppendTimed(piece, piece->GetDurationTicks());
                        } else {
                            head->JoinChord(piece);
                        }
                    }
                    if (!head)
                        break;
                    chord = head;
                    v.lastNote = head;
                    v.lastItem = head;
                }
            }
            v.inChord = false;
            v.chordHead = nullptr;
            ++m_pos;
        } else if (c == '^' || c == '_' || c == '=') {
            const bool doubled = c != '=' && At(m_pos + 1) == c;
            m_accidental = c == '=' ? 1 : c == '^' ? (doubled ? 4 : 2) : (doubled ? 5 : 3);
            m_pos += doubled ? 2 : 1;
        } else if (c == '~') {
            ++m_pos;
        } else if (c == '{') {
            while (!AtEnd() && At(m_pos) != '}' && !IsLineEnd(At(m_pos)))
                ++m_pos;
            if (At(m_pos) == '}')
                ++m_pos;
        } else if (c == '(' && IsDigit19(At(m_pos + 1))) {
            // "(p", "(p:q" or "(p:q:r": p notes in the time of q, for the
            // next r notes or rests (p of them when r is not written).
            const int notes = At(m_pos + 1) - '0';
            int time = 0;
            int count = notes;
            m_pos += 2;
            if (At(m_pos) == ':') {
                ++m_pos;
                if (IsDigit19(At(m_pos)))
                    time = At(m_pos++) - '0';
                if (At(m_pos) == ':') {
                    ++m_pos;
                    count = IsDigit19(At(m_pos)) ? At(m_pos++) - '0' : notes;
                }
            }
            if (notes >= 2) {
                v.tuplet = count;
                v.tupletRatio = {static_cast<int8_t>(notes),
                                 static_cast<int8_t>(time > 0 ? time : TupletTimeOf(notes, m_meter))};
                v.tupletStarts = true;
                if (v.lastNote)
                    v.lastNote->flags |= kItemBeamEnd;
            }
        } else if (c == '(') {
            v.slurPending = true;
            ++m_pos;
        } else if (c == ')') {
            if (v.slurStart) {
                v.slurStart->flags |= kItemSlurStart;
                if (v.lastNote)
                    v.lastNote->flags |= kItemSlurEnd;
            }
            v.slurStart = nullptr;
            ++m_pos;
        } else if (c == '*') {
            while (At(m_pos) == '*')
                ++m_pos;
        } else if (c == '-') {
            // Inside a chord the note before ties; after one, all its notes.
            if (v.lastNote && v.inChord) {
                v.tieSources.emplace_back(v.lastNote, v.step);
            } else if (v.lastNote) {
                for (StaffItem* tied = v.lastNote->GetChordHead(); tied; tied = tied->GetNextInChord())
                    if (tied->kind == kStaffItemNote)
                        v.tieSources.emplace_back(tied, v.step);
            }
            ++m_pos;
        } else if (c == '.') {
            m_staccato = true;
            ++m_pos;
        } else if (c == '+' || c == '!') {
            Decoration();
        } else {
            break;
        }
    }
    const char c = At(m_pos);
    if (AtEnd())
        return;
    if (IsFieldAt(m_pos))
        return; // a field: the main loop reads it
    if (IsNoteLetter(c))
        Note();
    else if (c == 'z' || c == 'x')
        Rest(); // "x" too: an unseen rest still takes its time
    else if (c == 'Z')
        MultiRest();
    else if (c == '|' || c == ':')
        Bar();
    else if (c == '"')
        ChordSymbol();
    else if (c != '%' && c != '\\' && !IsLineEnd(c))
        ++m_pos;
}

void AbcImporter::Finish()
{
    // A tempo after a voice's last note stands at its end.
    for (Voice& v : m_voices)
        if (v.tempoPending) {
            v.staff->AppendItem(v.tempoPending);
            v.tempoPending = nullptr;
        }
    SetOpeningMeters();
    Staff* first = m_voices[1].staff;
    if (!m_author.empty())
        MakeText(first, DecodeImportedText(m_author), 12, 190, TextItem::kTextForceFree | TextItem::kTextRightAligned);
    if (!m_composer.empty())
        MakeText(first, DecodeImportedText(m_composer), 12, 170,
                 TextItem::kTextForceFree | TextItem::kTextRightAligned);
    // Voices keep their own times, so the symbols are put in beat order.
    // The song holds one chord symbol a beat: the first a tune names there
    // (two at one beat drew one over the other).
    std::stable_sort(m_chords.begin(), m_chords.end(),
                     [](const ChordObject* a, const ChordObject* b) { return a->GetBeat() < b->GetBeat(); });
    int lastBeat = 0;
    for (ChordObject* chord : m_chords) {
        if (chord->GetBeat() <= lastBeat) {
            delete chord;
            m_chordsLeftOut = true;
            continue;
        }
        lastBeat = chord->GetBeat();
        m_song.AppendChord(chord);
    }
    m_chords.clear();
    if (m_endingMarks % 2 != 0)
        if (StaffItem* close = MakeClosingEndingMark(*first))
            first->AppendItem(close);
    // The play takes its repeats from the active staff, and the endings
    // stand on the first voice's: a later V: field left another voice's
    // staff active, whose repeat sorted after the first voice's ending and
    // its notes, so that they sounded at the repeat.
    if (first)
        m_song.SetActiveStaff(first);
    // A syllable finds its note by the note's time, in the layout and in a
    // saved song: the staves are timed for it first.
    if (!m_syllables.empty()) {
        m_song.RecalculateTimingAll();
        for (auto& [syllable, note] : m_syllables) {
            syllable->anchorNote = note;
            syllable->anchorTime = note->GetTime();
        }
        m_syllables.clear();
    }
    m_song.RelayoutAll();
    {
        // Beaming and stems read the timing, which they compute themselves:
        // the song is laid out again once, after them.
        const Song::LayoutHold hold(m_song);
        m_song.AutobeamAll();
        m_song.AutostemAll();
    }
    m_song.RelayoutAll();
    TakeBackDirectionSpacing(m_song);
    // The play finds each ending at the first beat of its measure.
    PlaceMarkBeats(m_song);
    ReachEndingsToTheirBars(*first);
    // Fermatas stand clear of their notes.
    SpaceDirections(m_song);
    m_song.layout.slurLayoutPending = 1;
    m_song.MarkChanged();
    m_song.unsaved = 1;
}

SongReadOutcome AbcImporter::Import()
{
    m_song.layout.viewMode = 2;
    m_song.layout.zoom = 0.75f;
    m_song.chords.chordFontSize = 14;
    m_song.chords.chordLineY = 8;
    Staff* first = m_song.AddStaff(0);
    first->ChangeClef(kTreble);
    m_voices[1].staff = first;

    // The tune is laid out once, when it is read whole (Finish): a voice
    // field's clef change would lay out everything read so far.
    std::optional<Song::LayoutHold> hold(std::in_place, m_song);
    while (!AtEnd() && !m_ended) {
        const char c = At(m_pos);
        const bool lineStart = m_pos == 0 || IsLineEnd(At(m_pos - 1));
        if (IsLineEnd(c)) {
            ++m_pos;
        } else if (c == '[' && IsDigit19(At(m_pos + 1)) && m_inBody) {
            TuneText();
        } else if (c == '[' && !IsNoteStart(m_pos + 1)) {
            ++m_pos;
        } else if (c == '\\') {
            SkipLine();
        } else if (c == '%') {
            SkipLine();
            if (lineStart)
                Current().lyricAnchor = nullptr;
        } else if (m_inBody && (c == '+' || c == '!')) {
            Decoration();
        } else if (IsFieldAt(m_pos)) {
            Field();
        } else if (c == 'w' && At(m_pos + 1) == ':') {
            Lyrics();
        } else if (!m_inBody) {
            ++m_pos;
        } else {
            if (m_defaultLength == 0) {
                // Without L: a meter below 3/4 counts in sixteenths.
                const MeterFigures figures = FiguresOf(m_meter);
                m_defaultLength = !m_lengthSet && figures.numerator * 4 < figures.denominator * 3 ? 5 : 4;
            }
            TuneText();
        }
    }
    hold.reset();
    Finish();
    if (m_notesAndRests == 0)
        return SongReadOutcome::Failed(kNoNotesMessage);
    std::wstring message = m_cut ? kTooLongMessage : L"";
    if (m_chordsLeftOut)
        message += (message.empty() ? L"" : L" ") + std::wstring(kSharedBeatChordsMessage);
    return SongReadOutcome::Read(message);
}

} // namespace

SongReadOutcome ImportABCFile(Song& song, const std::vector<uint8_t>& data)
{
    AbcImporter importer(song, data);
    return importer.Import();
}

} // namespace CantavoCore
