#include "files/import/MusicXMLImport.h"

#include "core/items/ChordMembers.h"
#include "core/items/ItemServices.h"
#include "core/items/StaffItem.h"
#include "core/items/chords/ChordObject.h"
#include "core/items/notes/StaffItemNote.h"
#include "core/items/rests/StaffItemRest.h"
#include "core/items/symbols/StaffItemPerformanceDirection.h"
#include "core/items/text/TextItem.h"
#include "core/music/Duration.h"
#include "core/music/Pitch.h"
#include "core/song/DirectionSpacing.h"
#include "core/song/RunningActivity.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "files/import/ImportEndings.h"
#include "files/import/ImportHarmony.h"
#include "files/import/MusicXMLText.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/bridge/NotationBridge.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace CantavoCore {

namespace {

constexpr int kBarRegular = 162;
constexpr int kBarHeavyLight = 163;
constexpr int kBarLightHeavy = 164;
constexpr int kBarRepeatStart = 165;
constexpr int kBarRepeatEnd = 166;
constexpr int kBarRepeatEndAgain = 168;
constexpr int kBarLightLight = 169;
constexpr int kBarDoubleRepeat = 170;
constexpr int kTrillCode = 134;
// A note's octave that could not be read: the note is a rest.
constexpr int kNoOctave = -100;
constexpr int kEndingOpenCode = 156;    // drawn open at its end
constexpr int kEndingClosedCode = 157;  // drawn closed at its end
constexpr int kTempoChangeCode = 207;
constexpr int16_t kKindChordHeadWithoutGlyph = 16;
constexpr int kEndingAboveStaff = -112;
constexpr int kSegnoCode = 154;
constexpr int kCodaCode = 155;
constexpr int kSegnoAboveStaff = -125;
// The first text over a staff (a part's name) clears the key signature's
// sharps and flats, which reach a space and a half over the top line.
constexpr int kTextDistanceStart = 128;
constexpr int kMaxLyricsPerNote = 32;
// The beat table holds 32767 beats: nothing may be placed past them.
constexpr int64_t kMostTicks = int64_t{32767} * kTicksPerQuarter;
constexpr uint32_t kLyricText = 0x1;
constexpr uint32_t kFreeText = 0x2;
constexpr uint32_t kTitleText = 0x4;
// Staff connection bits of a bracket or brace that starts or ends at the staff.
constexpr uint32_t kBracketStarts = 1u << 1;
constexpr uint32_t kBracketEnds = 1u << 2;
constexpr uint32_t kBraceStarts = 1u << 3;
constexpr uint32_t kBraceEnds = 1u << 4;

const wchar_t kNotMusicXML[] = L"This isn't a music xml file";
const wchar_t kTimewise[] = L"This is a timewise xml file, not partwise.";
const wchar_t kCompressed[] =
    L"This is a compressed MusicXML file (.mxl). Please save it uncompressed, as .musicxml or .xml, and open that.";

std::wstring Wide(const char* utf8)
{
    std::wstring out;
    const auto* s = reinterpret_cast<const unsigned char*>(utf8);
    while (*s) {
        char32_t c = *s;
        int more = 0;
        if (c >= 0xF0)
            c &= 0x07, more = 3;
        else if (c >= 0xE0)
            c &= 0x0F, more = 2;
        else if (c >= 0xC0)
            c &= 0x1F, more = 1;
        ++s;
        for (; more > 0 && (*s & 0xC0) == 0x80; --more, ++s)
            c = (c << 6) | (*s & 0x3F);
        out += static_cast<wchar_t>(c);
    }
    return out;
}

bool Is(pugi::xml_node node, const char* name) { return std::strcmp(node.name(), name) == 0; }

bool IsBlank(const char* text)
{
    for (; *text; ++text)
        if (*text != ' ' && *text != '\r' && *text != '\n' && *text != '\t')
            return false;
    return true;
}

// A syllable's own blanks, trimmed, each run inside it made one no-break
// space, and its own hyphens no-break hyphens: a blank or a hyphen in a
// lyric parts words that the layout spreads over the notes after it, and
// "b c" or "circle-x" sung on one note stays on it.
std::string SyllableWithoutBreaks(const char* text)
{
    std::string out;
    bool blank = false;
    for (; *text; ++text) {
        if (*text == ' ' || *text == '\r' || *text == '\n' || *text == '\t') {
            blank = true;
            continue;
        }
        if (blank && !out.empty())
            out += "\xC2\xA0";
        blank = false;
        if (*text == '-')
            out += "\xE2\x80\x91";
        else
            out += *text;
    }
    return out;
}

// The syllables of a <lyric>, each a line of its own. Texts joined by an
// <elision> are one syllable, sung on the one note, with the elision's
// mark between them (the undertie when it names none). A syllable that a
// word goes on from keeps its hyphen, which the lyric layout shows after it.
void ReadLyric(pugi::xml_node lyric, std::vector<std::string>& lyrics)
{
    bool goesOn = false;
    bool elided = false;
    std::string joiner;
    std::string syllable;
    bool syllableGoesOn = false;
    auto finish = [&] {
        if (!syllable.empty() && lyrics.size() < kMaxLyricsPerNote)
            lyrics.push_back(syllable + (syllableGoesOn ? "-" : ""));
        syllable.clear();
    };
    for (pugi::xml_node part = lyric.first_child(); part; part = part.next_sibling()) {
        if (Is(part, "syllabic")) {
            const char* syllabic = part.text().get();
            goesOn = std::strcmp(syllabic, "begin") == 0 || std::strcmp(syllabic, "middle") == 0;
        } else if (Is(part, "elision")) {
            elided = true;
            const std::string mark = SyllableWithoutBreaks(part.text().get());
            joiner = mark.empty() ? "\xE2\x80\xBF" : mark;
        } else if (Is(part, "text") && !IsBlank(part.text().get())) {
            if (!elided || syllable.empty())
                finish();
            else
                syllable += joiner;
            syllable += SyllableWithoutBreaks(part.text().get());
            syllableGoesOn = goesOn;
            elided = false;
        }
    }
    finish();
}

// A decimal integer as the file writes it: blanks, an optional "-", then the
// digits up to the first other character, at most nine of them.
int ReadInteger(const char* text)
{
    while (*text == ' ' || *text == '\n' || *text == '\r' || *text == '\t')
        ++text;
    const bool negative = *text == '-';
    if (negative)
        ++text;
    int value = 0;
    for (int digits = 0; digits < 9 && *text >= '0' && *text <= '9'; ++digits, ++text)
        value = value * 10 + (*text - '0');
    return negative ? -value : value;
}

int TextInteger(pugi::xml_node node) { return ReadInteger(node.text().get()); }

// A decimal number as the file writes it ("91.9998"): the integer as above,
// then the digits after a point, whatever the locale says a point is.
double ReadDecimal(const char* text)
{
    while (*text == ' ' || *text == '\n' || *text == '\r' || *text == '\t')
        ++text;
    const bool negative = *text == '-';
    double value = ReadInteger(negative ? text + 1 : text);
    while (*text == '-' || (*text >= '0' && *text <= '9'))
        ++text;
    if (*text == '.') {
        double place = 0.1;
        for (++text; *text >= '0' && *text <= '9' && place > 1e-9; ++text, place /= 10)
            value += (*text - '0') * place;
    }
    return negative ? -value : value;
}

// The staff a clef, key, time or transposition names by its "number"
// attribute; 0 when it names none (a key or time then holds for every staff).
int NumberAttribute(pugi::xml_node node)
{
    pugi::xml_attribute number = node.attribute("number");
    return number ? ReadInteger(number.value()) : 0;
}

// Takes the node and all inside it out of the document, freeing their room.
// Leaves go first, one by one: pugixml frees a subtree by recursion, which a
// file nested deep enough would take past the stack.
void RemoveSubtree(pugi::xml_node node)
{
    pugi::xml_node at = node;
    for (;;) {
        while (pugi::xml_node child = at.first_child())
            at = child;
        if (at == node)
            break;
        pugi::xml_node parent = at.parent();
        parent.remove_child(at);
        at = parent;
    }
    node.parent().remove_child(node);
}

// The elements of a subtree in document order, each as a start and an end
// token, without recursion: files of any depth are walked in constant stack.
class TokenWalk {
public:
    explicit TokenWalk(pugi::xml_node root) : m_root(root), m_node(FirstElement(root.first_child())) {}

    // The next token inside the root (the root's own tokens are not given).
    bool Next(pugi::xml_node& node, bool& isEnd)
    {
        if (!m_node)
            return false;
        node = m_node;
        m_given = m_node;
        isEnd = m_atEnd;
        if (!m_atEnd) {
            if (pugi::xml_node child = FirstElement(m_node.first_child()))
                m_node = child;
            else
                m_atEnd = true;
        } else {
            Leave();
        }
        return true;
    }

    // After a start token: the element's content is not walked, and its end token is skipped too.
    void SkipElement()
    {
        // Next has already stepped into the element's first child: the walk
        // leaves from the element itself, or its content would be walked after all.
        m_node = m_given;
        m_atEnd = true;
        Leave();
    }

private:
    static pugi::xml_node FirstElement(pugi::xml_node node)
    {
        while (node && node.type() != pugi::node_element)
            node = node.next_sibling();
        return node;
    }

    void Leave()
    {
        if (pugi::xml_node sibling = FirstElement(m_node.next_sibling())) {
            m_node = sibling;
            m_atEnd = false;
            return;
        }
        m_node = m_node.parent();
        m_atEnd = true;
        if (m_node == m_root)
            m_node = pugi::xml_node();
    }

    pugi::xml_node m_root;
    pugi::xml_node m_node;
    pugi::xml_node m_given; // the token Next gave last
    bool m_atEnd = false;
};

// The song's voices of a staff are lanes: each keeps a clock of its own in
// the timing pass, and a chord's members each take one. Voice 8 stays out
// of a measure's length and voice 0 is no voice a file names: the import
// uses 1 to 7.
constexpr int kLanes = 7;
// The most staves one part may ask for.
constexpr int kMostStavesOfAPart = 16;

class MusicXmlImporter {
public:
    explicit MusicXmlImporter(Song& song) : m_song(song) {}
    ~MusicXmlImporter() { DiscardMeasure(); }
    MusicXmlImporter(const MusicXmlImporter&) = delete;
    MusicXmlImporter& operator=(const MusicXmlImporter&) = delete;

    // Reads the document's music into the song, letting go of its measures
    // as they are read; false when it is no partwise MusicXML (Refusal says why).
    bool Scan(pugi::xml_document& document);
    const wchar_t* Refusal() const { return m_refusal; }
    // Lays out what the scan read and says how it went.
    SongReadOutcome Complete();

private:
    // One staff of a part, and what it carries from measure to measure.
    struct StaffState {
        Staff* staff = nullptr;
        MeterDefinition meter;            // in force, for the length of a measure rest
        bool transposed = false;          // the first transposition read holds
        std::map<int, int> laneOfVoice;   // a voice of the file -> the lane its notes took last
        int tiePitch[kLanes + 1] = {};    // the pitch a lane's last note ties on to; 0 for none
        StaffItem* lastBar = nullptr;     // the bar line that closed the previous measure
    };
    struct PartState {
        std::wstring id;
        std::vector<StaffState> staves;
    };
    // A note or rest of the measure being read; its item joins the chain
    // when the measure has been read whole.
    struct PendingNote {
        StaffItem* item = nullptr;  // owned until linked
        size_t staffIndex = 0;
        int voice = 1;              // as the file numbers it
        int order = 0;              // in the file
        int64_t onset = 0;          // ticks from the measure's start
        int64_t ticks = 0;          // what the item lasts in the song
        int pitch = 0;
        bool grace = false;
        bool slash = false;         // a grace note drawn with a slash, played before the beat
        bool cue = false;           // a cue note or rest: shown small, silent
        bool chord = false;         // a chord note of the note before it
        bool tiedBack = false;      // it continues a tie of its voice
        bool tieStart = false;
        std::vector<std::string> lyrics;
        int lane = 0;
    };
    // What else of the measure goes into a staff's chain, in this order at one onset.
    enum Rank { kRankEnding, kRankSign, kRankRepeat, kRankBefore, kRankNotes, kRankAfter };
    struct PendingItem {
        StaffItem* item = nullptr;  // owned until linked
        size_t staffIndex = 0;
        int64_t onset = 0;
        Rank rank = kRankBefore;
        int order = 0;
        bool onNote = false;        // stands over the first note or rest from its onset on
    };
    // An ending of the file: the item at its start, and the bar line its stop closes.
    struct EndingSpan {
        StaffItem* item = nullptr;
        StaffItem* stopBar = nullptr;
        bool stopsHere = false;     // its stop was read in the measure being read
    };

    // A wedge of the file: its item, and the time its stop stands at (-1
    // until read).
    struct WedgeSpan {
        StaffItem* item = nullptr;
        Staff* staff = nullptr;
        int64_t stop = -1;
    };

    // ---- element handlers
    void ReadPartList(pugi::xml_node list);
    void ReadScorePart(pugi::xml_node part);
    void ReadPartName(pugi::xml_node name);
    void StartPart(pugi::xml_node part);
    void FinishPart();
    void StartMeasure(pugi::xml_node measure);
    void FinishMeasure();
    void ReadAttributes(pugi::xml_node attributes);
    void ReadDivisions(pugi::xml_node node);
    void ReadKey(pugi::xml_node key);
    void ReadTime(pugi::xml_node time);
    void ReadClef(pugi::xml_node clef);
    void ReadTranspose(pugi::xml_node transpose);
    void ReadBarline(pugi::xml_node barline);
    void ReadEnding(pugi::xml_node ending);
    void ReadDirection(pugi::xml_node direction);
    void ReadSound(pugi::xml_node sound, size_t staffIndex, int64_t onset, bool segnoShown = false,
                   bool metronomeShown = false);
    void ReadJumps(pugi::xml_node sound, size_t staffIndex, int64_t onset, bool segnoShown);
    void AddSegno(size_t staffIndex, int64_t onset, int code = kSegnoCode);
    void SetJumpFlags();
    void AddWords(pugi::xml_node words, size_t staffIndex, int64_t onset);
    void ReadHarmony(pugi::xml_node harmony);
    void PlaceHarmonies();
    void ReadNote(pugi::xml_node note);
    void Finish();

    // ---- staves of the part
    PartState& CurrentPart();
    // The part's staff of a 1-based number from the file (made when missing).
    size_t StaffIndexOf(int number);
    void EnsureStaves(int count);
    Staff* AddStaffBelow(Staff* above);

    // ---- the measure
    void AddItem(StaffItem* item, size_t staffIndex, int64_t onset, Rank rank, bool onNote = false);
    // A note deleted unplaced is no voice's previous note or chord start.
    void ForgetVoiceNotes(const std::unordered_set<const StaffItem*>& notes);
    void DiscardMeasure();
    void FlushStaff(size_t staffIndex, int64_t length);
    struct Lanes;
    void EmitNotes(StaffState& state, Lanes& lanes, int64_t onset, std::vector<PendingNote*>& notes);
    int ChooseLane(StaffState& state, const Lanes& lanes, uint32_t taken, const PendingNote& note,
                   const std::vector<PendingNote*>& group);
    void AppendFiller(Staff* staff, int lane, int64_t onset, int64_t ticks);
    void AddHiddenRest(size_t staffIndex, int voice, int64_t onset, int64_t ticks);
    // A pending note or rest of the item, next in the file's order.
    PendingNote NewPending(StaffItem* item, size_t staffIndex, int voice, int64_t onset)
    {
        PendingNote pending;
        pending.item = item;
        pending.staffIndex = staffIndex;
        pending.voice = voice;
        pending.order = m_order++;
        pending.onset = onset;
        return pending;
    }
    StaffItem* HeadFor(Staff* staff, StaffItem* first, int lane);
    void Link(Staff* staff, StaffItem* item, int64_t onset);

    // ---- helpers
    int64_t ToTicks(double divisionsValue) const;
    bool DurationFits(double divisionsValue) const;
    TextItem* MakeText(Staff* staff, const char* utf8, int size, int distance);
    int NextTextDistance(const Staff* staff, int64_t time);
    int DefaultLane(int voice) const;
    // The texts of the parts, linked to their staves in this order once the
    // scan ends: the syllables are made then, one after another, so that
    // the walks over a staff's texts, and over its notes, read memory in
    // order instead of striding from note to syllable.
    struct PendingText {
        Staff* staff = nullptr;
        std::unique_ptr<TextItem> made; // a text made while reading; else a syllable
        std::string syllable;
        int line = 0;
        StaffItem* anchor = nullptr;
        int32_t anchorTime = 0;
    };
    std::vector<PendingText> m_pendingTexts;
    void LinkPendingTexts();

    Song& m_song;
    Staff* m_staff = nullptr;  // the staff of the score-part being read from the list
    std::vector<PartState> m_parts;
    size_t m_part = SIZE_MAX;  // the part being read
    double m_divisions = 8;
    int m_measureNumber = 0;
    int m_highestMeasure = 0;
    int m_volume = 100;
    bool m_keepStems = false;
    std::wstring m_title;
    std::wstring m_workTitle;  // the title where the file has no movement title
    std::wstring m_composer;
    std::wstring m_lyricist;
    // How far above its staff the next text made at a time stands: texts at
    // one time of a staff stand one above the other, never two in one place.
    std::map<std::pair<const Staff*, int64_t>, int> m_textDistances;
    KeyDefinition m_key;
    MeterDefinition m_meter;
    ClefDefinition m_clef;
    int m_clefCode = 144;
    // Part list state: the group symbol (0 none, 1 bracket, 2 brace) and the
    // group state (0 none, 1 start, 2 inside, 3 stop).
    int m_groupSymbol = 0;
    int m_groupState = 0;
    // What the document holds.
    bool m_recognised = false;
    const wchar_t* m_refusal = kNotMusicXML;
    // The first part of each id, the parts some part of the file has read,
    // and the first part none has read: a score of many parts finds its
    // parts without a walk of them all.
    std::unordered_map<std::wstring, size_t> m_partOfId;
    std::vector<bool> m_partRead;
    size_t m_firstUnread = 0;
    size_t AddPart(PartState part);
    // The staves of the part list, appended to the song once the list is
    // read, in one pass over its staves.
    std::vector<Staff*> m_listedStaves;
    // The song's lowest staff y with the listed staves, kept as staves are
    // placed below the others and found again after any other move.
    int32_t m_lowestStaffY = 0;
    bool m_lowestKnown = false;
    int32_t LowestY();
    void PlacedBelow(const Staff* staff);

    // ---- the part being read
    int64_t m_partTime = 0;        // ticks from the part's start to the measure's start
    // Per voice of the file, what its notes carry to the next.
    struct VoiceState {
        StaffItem* previousNote = nullptr;  // the first note of its previous chord
        StaffItem* chordFirst = nullptr;    // the first note of the chord being read
        int previousPitch = 0;
        bool tiePending = false;
    };
    std::map<int, VoiceState> m_voices;
    // The slurs of the part. Each voice of each staff keeps its notes in
    // order and the slurs the file both starts and stops in it; at the
    // part's end the voice keeps one slur at a time, each start with its
    // stop: the outer of nested slurs, the earlier of overlapping ones. A
    // slur stopped in another voice or on another staff, or never, is none.
    struct SlurVoice {
        std::vector<StaffItem*> notes;                    // null once deleted unplaced
        std::map<int, std::vector<size_t>> open;          // by number: the starts' places in notes
        std::vector<std::pair<size_t, size_t>> slurs;     // start and stop places
        size_t measureStart = 0; // the first place of the measure being read
    };
    std::map<std::pair<size_t, int>, SlurVoice> m_slurVoices;  // by staff and voice
    void NoteSlurs(StaffItem* item, size_t staffIndex, int voice, const std::vector<int>& stops,
                   const std::vector<int>& starts);
    // Sets the flags of the slurs the voices keep, once the part's notes
    // stand on their staves; those the staves' voices pair otherwise (the
    // lanes the notes took) are taken back.
    void FinishSlurs();
    int m_endingItems = 0;         // ending marks made on the part's first staff, for pairing
    std::vector<EndingSpan> m_endings;
    static constexpr size_t kNoEnding = SIZE_MAX;
    size_t m_openEnding = kNoEnding;  // the ending started and not yet stopped, in m_endings
    std::vector<WedgeSpan> m_wedges;
    size_t m_measureWedges = 0; // the first wedge of the measure being read, in m_wedges
    // The fermatas at each place (part, staff, time, code): the notes of a
    // chord, and of voices at one time, may each carry one; one over and one
    // under the staff stand.
    std::set<std::tuple<size_t, size_t, int64_t, int>> m_fermatas;
    // The chord symbols read, at their times from the song's start, in the
    // order of the file; they take their beats once the layout has made them.
    struct PendingHarmony {
        int64_t time = 0;
        std::unique_ptr<ChordObject> chord;
    };
    std::vector<PendingHarmony> m_harmonies;
    std::map<std::pair<size_t, int>, size_t> m_openWedges; // by part and number, in m_wedges

    // ---- the measure being read
    int64_t m_position = 0;        // ticks from the measure's start
    int64_t m_lastOnset = 0;       // of the last note that was no chord note
    int64_t m_measureEnd = 0;      // the furthest position reached
    int m_order = 0;
    std::vector<PendingNote> m_notes;
    std::vector<PendingItem> m_items;
    int m_pendingBar = kBarRegular;
    bool m_pendingBarHidden = false; // "none": the bar line is not drawn
    int m_repeatTimes = 0;         // from the backward repeat: how often the section is played
    uint32_t m_measureJumps = 0;   // da capo, dal segno and fine of the bar line that ends the measure
    int m_endingPasses = 0;        // the highest ending number open in the measure
    bool m_leftRepeat = false;
    bool m_endingStarts = false;
    bool m_endingStoppedBefore = false;  // no ending was open when the last measure ended

    // ---- the song
    bool m_tempoSet = false;
    // The bar lines that carry a da capo, dal segno or fine, with those
    // flags; they are set once the whole file is read, when it is known
    // whether it jumps to a coda.
    std::vector<std::pair<StaffItem*, uint32_t>> m_jumpBars;
    bool m_codaJump = false;
    std::set<int64_t> m_tempoTimes;  // where the tempo has been set, in ticks from the start

    // Notes left out, and why.
    int m_droppedPastEnd = 0;
};

struct MusicXmlImporter::Lanes {
    int64_t end[kLanes + 1] = {};  // where each lane's last note ends, ticks from the measure's start
    uint32_t previous = 0;         // the lanes of the last note or rest linked
    static uint32_t Bit(int lane) { return 1u << lane; }
};

int64_t MusicXmlImporter::ToTicks(double value) const
{
    return static_cast<int64_t>(std::llround(value * kTicksPerQuarter / m_divisions));
}

bool MusicXmlImporter::DurationFits(double value) const
{
    return value >= 0 && value * kTicksPerQuarter / m_divisions <= static_cast<double>(kMostTicks);
}

int MusicXmlImporter::NextTextDistance(const Staff* staff, int64_t time)
{
    int& next = m_textDistances.try_emplace({staff, time}, kTextDistanceStart).first->second;
    const int distance = next;
    next += 20;
    return distance;
}

TextItem* MusicXmlImporter::MakeText(Staff* staff, const char* utf8, int size, int distance)
{
    auto* text = new TextItem(staff);
    text->SetText(Wide(utf8));
    text->font = ItemServices::SystemFont(size);
    text->fontSize = size;
    text->yOffsetFromBaseline = distance;
    return text;
}

// Parts of several staves number their voices on from staff to staff, four
// a staff as notation programs write them: voice 5 is the lower staff's first.
int MusicXmlImporter::DefaultLane(int voice) const
{
    const bool severalStaves = m_part < m_parts.size() && m_parts[m_part].staves.size() > 1;
    if (severalStaves)
        return (voice - 1) % 4 + 1;
    return std::clamp(voice, 1, kLanes);
}

// ---- parts and their staves -----------------------------------------------------------------

MusicXmlImporter::PartState& MusicXmlImporter::CurrentPart()
{
    if (m_part >= m_parts.size()) {
        // Music before any part: a staff of its own.
        PartState part;
        StaffState state;
        state.staff = m_song.AddStaff(4);
        part.staves.push_back(state);
        m_lowestKnown = false;
        m_part = AddPart(part);
    }
    return m_parts[m_part];
}

size_t MusicXmlImporter::AddPart(PartState part)
{
    m_partOfId.emplace(part.id, m_parts.size());
    m_parts.push_back(std::move(part));
    m_partRead.push_back(false);
    return m_parts.size() - 1;
}

int32_t MusicXmlImporter::LowestY()
{
    if (!m_lowestKnown) {
        m_lowestStaffY = 0;
        for (const std::vector<Staff*>* list : {&m_song.staves, &m_listedStaves})
            for (const Staff* staff : *list)
                if (staff)
                    m_lowestStaffY = std::max(m_lowestStaffY, staff->yPosition);
        m_lowestKnown = true;
    }
    return std::max(m_lowestStaffY, m_song.chords.chordLineY);
}

void MusicXmlImporter::PlacedBelow(const Staff* staff)
{
    m_lowestStaffY = std::max(m_lowestStaffY, staff->yPosition);
}

Staff* MusicXmlImporter::AddStaffBelow(Staff* above)
{
    auto* staff = new Staff(&m_song);
    m_song.AppendStaff(staff);
    m_lowestKnown = false;
    // In the list and on the page right below the staff above; the staves
    // below it move down to make room.
    auto& staves = m_song.staves;
    staves.pop_back();
    auto at = std::find(staves.begin(), staves.end(), above);
    at = at == staves.end() ? staves.end() : at + 1;
    for (auto it = at; it != staves.end(); ++it)
        if (*it)
            (*it)->SetYPosition((*it)->yPosition + 100);
    staves.insert(at, staff);
    staff->SetYPosition(above->yPosition + 100);
    staff->SetMidiChannel(above->midiChannel);
    staff->SetInstrument(static_cast<uint32_t>(above->instrument));
    staff->SetPartName(above->partName);
    return staff;
}

void MusicXmlImporter::EnsureStaves(int count)
{
    PartState& part = CurrentPart();
    count = std::clamp(count, 1, kMostStavesOfAPart);
    while (static_cast<int>(part.staves.size()) < count) {
        Staff* last = part.staves.back().staff;
        Staff* staff = AddStaffBelow(last);
        // The end of a group the part closes moves to its new last staff.
        const uint32_t groupEnds = last->connections & (kBracketEnds | kBraceEnds);
        last->connections &= ~groupEnds;
        staff->connections |= groupEnds;
        StaffState state;
        state.staff = staff;
        state.meter = part.staves.back().meter;
        state.transposed = part.staves.back().transposed;
        staff->transposition = last->transposition;
        part.staves.push_back(state);
    }
    if (part.staves.size() > 1) {
        // The staves of one part are joined by a brace.
        part.staves.front().staff->connections |= kBraceStarts;
        for (size_t i = 0; i + 1 < part.staves.size(); ++i)
            part.staves[i].staff->connections &= ~kBraceEnds;
        part.staves.back().staff->connections |= kBraceEnds;
    }
}

size_t MusicXmlImporter::StaffIndexOf(int number)
{
    if (number < 1 || number > kMostStavesOfAPart)
        number = 1;
    EnsureStaves(std::max(number, static_cast<int>(CurrentPart().staves.size())));
    return static_cast<size_t>(number - 1);
}

bool MusicXmlImporter::Scan(pugi::xml_document& document)
{
    // A song being imported starts empty: the staves it had stay, without items.
    for (Staff* staff : m_song.staves)
        if (staff)
            staff->ClearItems();
    for (pugi::xml_node node = document.first_child(); node; node = node.next_sibling())
        if (node.type() == pugi::node_element && Is(node, "score-timewise")) {
            m_refusal = kTimewise;
            return false;
        }

    TokenWalk walk(document);
    pugi::xml_node node;
    bool isEnd = false;
    while (walk.Next(node, isEnd)) {
        if (isEnd) {
            if (Is(node, "measure"))
                FinishMeasure();
            else if (Is(node, "part"))
                FinishPart();
            else
                continue;
            // A measure or part read is let go (the walk has left it): the
            // document shrinks as the song grows, and the two together never
            // take the room of both whole.
            RemoveSubtree(node);
            continue;
        }
        if (Is(node, "score-partwise") || Is(node, "part") || Is(node, "measure") || Is(node, "note")
            || Is(node, "divisions") || Is(node, "attributes"))
            m_recognised = true;
        if (Is(node, "movement-title")) {
            m_title = Wide(node.text().get()).substr(0, 512);
        } else if (Is(node, "work-title")) {
            m_workTitle = Wide(node.text().get()).substr(0, 512);
        } else if (Is(node, "creator")) {
            // Notation programs write the title as the work's and name its
            // composer and lyricist.
            const char* type = node.attribute("type").value();
            std::wstring* name = std::strcmp(type, "composer") == 0                                   ? &m_composer
                                 : std::strcmp(type, "lyricist") == 0 || std::strcmp(type, "poet") == 0 ? &m_lyricist
                                                                                                      : nullptr;
            if (name && name->empty())
                *name = Wide(node.text().get()).substr(0, 512);
        } else if (Is(node, "part-list")) {
            ReadPartList(node);
            walk.SkipElement();
        } else if (Is(node, "part")) {
            StartPart(node);
        } else if (Is(node, "measure")) {
            StartMeasure(node);
        } else if (Is(node, "attributes")) {
            ReadAttributes(node);
            walk.SkipElement();
        } else if (Is(node, "divisions")) {
            ReadDivisions(node);
        } else if (Is(node, "note")) {
            ReadNote(node);
            walk.SkipElement();
        } else if (Is(node, "backup") || Is(node, "forward")) {
            const double value = TextInteger(node.child("duration"));
            const int64_t ticks = DurationFits(value) ? ToTicks(value) : 0;
            // A forward moves its voice on like a rest that is not shown,
            // and is one where it names its voice; any other gap it leaves
            // is filled when the voice goes on.
            if (Is(node, "forward") && node.child("voice") && m_part < m_parts.size()) {
                const int voice = std::clamp(ReadInteger(node.child("voice").text().get()), 1, 8);
                const int staffNumber = node.child("staff") ? ReadInteger(node.child("staff").text().get()) : 1;
                AddHiddenRest(StaffIndexOf(staffNumber), voice, m_position, ticks);
            }
            m_position = Is(node, "backup") ? std::max<int64_t>(0, m_position - ticks) : m_position + ticks;
            m_measureEnd = std::max(m_measureEnd, m_position);
            walk.SkipElement();
        } else if (Is(node, "barline")) {
            ReadBarline(node);
            walk.SkipElement();
        } else if (Is(node, "direction")) {
            ReadDirection(node);
            walk.SkipElement();
        } else if (Is(node, "harmony")) {
            ReadHarmony(node);
            walk.SkipElement();
        } else if (Is(node, "sound")) {
            ReadSound(node, 0, m_position);
        }
    }
    // A document cut off inside a measure or part still gives what it holds.
    if (!m_notes.empty() || !m_items.empty())
        FinishMeasure();
    if (!m_recognised) {
        m_refusal = kNotMusicXML;
        return false;
    }
    return true;
}

SongReadOutcome MusicXmlImporter::Complete()
{
    Finish();
    if (m_droppedPastEnd > 0)
        return SongReadOutcome::Damaged(std::to_wstring(m_droppedPastEnd)
                                        + (m_droppedPastEnd == 1 ? L" note" : L" notes")
                                        + L" past the longest song the program can hold were left out.");
    return SongReadOutcome::Read();
}

// ---- part list ---------------------------------------------------------------------------

void MusicXmlImporter::ReadPartList(pugi::xml_node list)
{
    TokenWalk walk(list);
    pugi::xml_node node;
    bool isEnd = false;
    while (walk.Next(node, isEnd)) {
        if (isEnd)
            continue;
        if (Is(node, "group-symbol")) {
            const char* symbol = node.text().get();
            m_groupSymbol = std::strcmp(symbol, "bracket") == 0 ? 1 : std::strcmp(symbol, "brace") == 0 ? 2 : 0;
        } else if (Is(node, "part-group")) {
            const char* type = node.attribute("type").value();
            if (std::strcmp(type, "start") == 0) {
                m_groupState = 1;
            } else if (std::strcmp(type, "stop") == 0) {
                m_groupState = 3;
                if (m_staff && m_groupSymbol)
                    m_staff->connections |= m_groupSymbol == 1 ? kBracketEnds : kBraceEnds;
            } else {
                m_groupState = 2;
            }
        } else if (Is(node, "score-part")) {
            ReadScorePart(node);
        } else if (Is(node, "part-name")) {
            ReadPartName(node);
        } else if (Is(node, "midi-channel")) {
            const int channel = TextInteger(node);
            if (m_staff && channel >= 1 && channel <= 16)
                m_staff->SetMidiChannel(channel - 1);
        } else if (Is(node, "midi-program")) {
            const int program = TextInteger(node);
            if (m_staff && program >= 1 && program <= 128)
                m_staff->SetInstrument(static_cast<uint32_t>(program));
        }
    }
    m_song.AppendStaves(m_listedStaves);
    m_listedStaves.clear();
}

void MusicXmlImporter::ReadScorePart(pugi::xml_node part)
{
    m_volume = 100;
    auto* staff = new Staff(&m_song);
    int32_t lowest = LowestY();
    if (lowest == 0) {
        m_song.chords.chordLineY = 10;
        lowest = 20;
    }
    staff->SetYPosition(lowest + 100);
    PlacedBelow(staff);
    if (m_groupSymbol && (m_groupState == 1 || m_groupState == 3)) {
        const bool starts = m_groupState == 1;
        if (m_groupSymbol == 1)
            staff->connections |= starts ? kBracketStarts : kBracketEnds;
        else
            staff->connections |= starts ? kBraceStarts : kBraceEnds;
    }
    m_listedStaves.push_back(staff);
    m_staff = staff;
    m_song.MarkChanged();
    m_song.unsaved = true;
    staff->SetPartName(Wide(part.attribute("id").value()));
    m_groupState = 2;
    PartState state;
    state.id = staff->partName;
    state.staves.push_back(StaffState{});
    state.staves.back().staff = staff;
    AddPart(std::move(state));
}

void MusicXmlImporter::ReadPartName(pugi::xml_node name)
{
    const char* text = name.text().get();
    if (!m_staff || IsBlank(text))
        return;
    TextItem* item = MakeText(m_staff, text, 14, NextTextDistance(m_staff, 0));
    item->SetPosition(static_cast<uint32_t>(-90), 1);
    item->anchorTime = 0;
    m_staff->AppendTextItem(item);
}

void MusicXmlImporter::StartPart(pugi::xml_node part)
{
    DiscardMeasure();
    const std::wstring id = Wide(part.attribute("id").value());
    size_t found = SIZE_MAX;
    if (const auto named = m_partOfId.find(id); named != m_partOfId.end())
        found = named->second;
    if (found == SIZE_MAX && id.empty()) {
        // A part without an id takes the first listed part that no part has read yet.
        while (m_firstUnread < m_parts.size() && m_partRead[m_firstUnread])
            ++m_firstUnread;
        if (m_firstUnread < m_parts.size())
            found = m_firstUnread;
    }
    if (found == SIZE_MAX) {
        // A part the list does not name gets a staff of its own rather than
        // running back over the first staff's music.
        auto* staff = new Staff(&m_song);
        staff->SetYPosition(LowestY() + 100);
        PlacedBelow(staff);
        m_song.AppendStaff(staff);
        staff->SetPartName(id);
        PartState state;
        state.id = id;
        state.staves.push_back(StaffState{});
        state.staves.back().staff = staff;
        found = AddPart(std::move(state));
    }
    m_part = found;
    m_partRead[found] = true;
    // Nothing of one part reaches into the next.
    m_partTime = 0;
    m_voices.clear();
    m_slurVoices.clear();
    m_endingItems = 0;
    m_openEnding = kNoEnding;
    m_endingStoppedBefore = false;
}

void MusicXmlImporter::FinishPart()
{
    if (m_part >= m_parts.size())
        return;
    if (!m_notes.empty() || !m_items.empty())
        FinishMeasure();
    FinishSlurs();
    // An ending the part leaves unpaired is closed after its last bar line,
    // so that the play takes the part's endings as pairs.
    if (m_endingItems % 2 != 0) {
        Staff* first = m_parts[m_part].staves.front().staff;
        if (StaffItem* item = MakeClosingEndingMark(*first)) {
            first->AppendItem(item);
            ++m_endingItems;
        }
    }
    m_part = SIZE_MAX;
}

// ---- measures ----------------------------------------------------------------------------

void MusicXmlImporter::StartMeasure(pugi::xml_node measure)
{
    DiscardMeasure();
    for (auto& [where, voice] : m_slurVoices)
        voice.measureStart = voice.notes.size();
    m_measureWedges = m_wedges.size();
    CurrentPart();
    if (pugi::xml_attribute number = measure.attribute("number"))
        m_measureNumber = ReadInteger(number.value());
    m_highestMeasure = std::max(m_highestMeasure, m_measureNumber);
    m_pendingBar = kBarRegular;
    m_pendingBarHidden = false;
    m_repeatTimes = 0;
    m_measureJumps = 0;
    m_endingPasses = m_openEnding != kNoEnding ? m_endingPasses : 0;
    m_leftRepeat = false;
    m_endingStarts = false;
    m_position = 0;
    m_lastOnset = 0;
    m_measureEnd = 0;
}

void MusicXmlImporter::NoteSlurs(StaffItem* item, size_t staffIndex, int voice, const std::vector<int>& stops,
                                  const std::vector<int>& starts)
{
    if (item->kind != kStaffItemNote)
        return;
    SlurVoice& slurs = m_slurVoices[{staffIndex, voice}];
    const size_t here = slurs.notes.size();
    slurs.notes.push_back(item);
    for (int number : stops) {
        auto open = slurs.open.find(number);
        if (open == slurs.open.end() || open->second.empty())
            continue;
        slurs.slurs.emplace_back(open->second.back(), here);
        open->second.pop_back();
    }
    for (int number : starts)
        slurs.open[number].push_back(here);
}

namespace {
// The chord member the voice's walk meets for a note of a chord, which is
// the one that holds the voice's slur flags.
StaffItem* VoiceHolderOf(StaffItem* note)
{
    StaffItem* head = note->GetChordHead() ? note->GetChordHead() : note;
    StaffItem* holder = ChordMembers::NoteOfVoice(head, note->GetVoice());
    return holder ? holder : note;
}
} // namespace

void MusicXmlImporter::FinishSlurs()
{
    for (auto& [where, voice] : m_slurVoices) {
        std::sort(voice.slurs.begin(), voice.slurs.end(), [](const auto& a, const auto& b) {
            return a.first != b.first ? a.first < b.first : a.second > b.second;
        });
        // One at a time: a slur may start where the one before ends.
        std::vector<std::pair<StaffItem*, StaffItem*>> kept;
        size_t free = 0;
        for (const auto& [start, stop] : voice.slurs) {
            if (start < free || stop <= start || !voice.notes[start] || !voice.notes[stop])
                continue;
            kept.emplace_back(VoiceHolderOf(voice.notes[start]), VoiceHolderOf(voice.notes[stop]));
            free = stop;
        }
        for (const auto& [start, end] : kept) {
            start->flags |= kItemSlurStart;
            end->flags |= kItemSlurEnd;
        }
        for (const auto& [start, end] : kept) {
            StaffItemNote* note = AsNote(start);
            if (!note || note->SlurEndNote() != end) {
                start->flags &= ~static_cast<uint32_t>(kItemSlurStart);
                end->flags &= ~static_cast<uint32_t>(kItemSlurEnd);
                continue;
            }
            // The slur runs on through the notes between its start and its stop.
            for (StaffItemNote* between = note; between; between = AsNote(between->NextNoteInVoice())) {
                between->flags |= kItemSlurContinue;
                if (between == end)
                    break;
            }
        }
    }
    m_slurVoices.clear();
}

void MusicXmlImporter::ForgetVoiceNotes(const std::unordered_set<const StaffItem*>& notes)
{
    // Only the measure being read has notes that are not on their staves,
    // and each place is looked at once: a search of the part's every note
    // for each note left out took minutes past the longest score.
    for (auto& [where, voice] : m_slurVoices)
        for (size_t k = std::min(voice.measureStart, voice.notes.size()); k < voice.notes.size(); ++k)
            if (notes.count(voice.notes[k]))
                voice.notes[k] = nullptr;
    for (auto& [number, voice] : m_voices) {
        if (notes.count(voice.previousNote))
            voice.previousNote = nullptr;
        if (notes.count(voice.chordFirst))
            voice.chordFirst = nullptr;
    }
}

void MusicXmlImporter::DiscardMeasure()
{
    std::unordered_set<const StaffItem*> gone;
    for (const PendingNote& note : m_notes)
        if (note.item)
            gone.insert(note.item);
    if (!gone.empty())
        ForgetVoiceNotes(gone);
    for (PendingNote& note : m_notes)
        delete note.item;
    gone.clear();
    for (const PendingItem& item : m_items)
        gone.insert(item.item);
    for (size_t w = std::min(m_measureWedges, m_wedges.size()); w < m_wedges.size(); ++w)
        if (gone.count(m_wedges[w].item))
            m_wedges[w].item = nullptr;
    for (PendingItem& item : m_items)
        delete item.item;
    m_notes.clear();
    m_items.clear();
}

void MusicXmlImporter::AddItem(StaffItem* item, size_t staffIndex, int64_t onset, Rank rank, bool onNote)
{
    if (!item)
        return;
    PendingItem pending;
    pending.item = item;
    pending.staffIndex = staffIndex;
    pending.onset = onset;
    pending.rank = rank;
    pending.order = m_order++;
    pending.onNote = onNote;
    m_items.push_back(pending);
}

void MusicXmlImporter::FinishMeasure()
{
    if (m_part >= m_parts.size()) {
        DiscardMeasure();
        return;
    }
    PartState& part = m_parts[m_part];
    if (m_partTime >= kMostTicks) {
        // The song is full: the measure is left out whole, its notes
        // counted. Its bar lines and signs, kept, would pile up at the end.
        for (const PendingNote& note : m_notes)
            if (note.item)
                ++m_droppedPastEnd;
        DiscardMeasure();
        return;
    }
    int64_t length = m_measureEnd;
    for (const PendingNote& note : m_notes)
        length = std::max(length, note.onset + (note.grace ? 0 : note.ticks));
    if (length == 0) {
        // A measure without music is a measure of silence, not none.
        length = ValidMeterOr44(part.staves.front().meter).MeasureTicks();
    }
    if (m_partTime == 0) {
        // A pickup lasts what its notes last: one that ends inside a beat
        // starts inside its first beat, so that the bar line after it
        // stands where its last note ends (the song's measures hold whole
        // beats). The signs it opens with stay in front.
        const int64_t beatTicks = ValidMeterOr44(part.staves.front().meter).BeatTicks();
        const int64_t lead = length % beatTicks == 0 ? 0 : beatTicks - length % beatTicks;
        if (lead > 0) {
            for (PendingNote& note : m_notes)
                note.onset += lead;
            for (PendingItem& item : m_items)
                if (item.onset > 0 || item.rank > kRankRepeat)
                    item.onset += lead;
            length += lead;
        }
    }
    length = std::min(length, kMostTicks - std::min(m_partTime, kMostTicks));

    // An ending mark left unpaired after its ending stopped is closed where
    // the next measure begins, unless another ending starts there: the play
    // skips a first ending up to the mark that follows it.
    if (m_endingItems % 2 != 0 && m_endingStoppedBefore && !m_endingStarts) {
        Staff* first = part.staves.front().staff;
        if (StaffItem* item = MakeClosingEndingMark(*first)) {
            AddItem(item, 0, 0, kRankEnding);
            ++m_endingItems;
        }
    }
    // A forward repeat at the measure's left turns the bar line before it
    // into a start repeat; the first measure gets one of its own.
    if (m_leftRepeat) {
        for (size_t i = 0; i < part.staves.size(); ++i) {
            StaffState& state = part.staves[i];
            if (StaffItem* bar = state.lastBar) {
                const bool endsRepeat = bar->itemCode == kBarRepeatEnd || bar->itemCode == kBarRepeatEndAgain
                                        || bar->itemCode == kBarDoubleRepeat;
                // A new bar type counts its passes afresh: the count read stays.
                const int passes = bar->GetEndingNumber();
                bar->SetItemType(endsRepeat ? kBarDoubleRepeat : kBarRepeatStart);
                if (endsRepeat)
                    bar->SetEndingNumber(passes);
            } else if (StaffItem* start = state.staff->CreateItem(kStaffItemBar, kBarRepeatStart, 0)) {
                AddItem(start, i, 0, kRankRepeat);
            }
        }
    }

    for (size_t i = 0; i < part.staves.size(); ++i)
        FlushStaff(i, length);
    DiscardMeasure();

    for (EndingSpan& ending : m_endings)
        if (ending.stopsHere) {
            ending.stopBar = part.staves.front().lastBar;
            ending.stopsHere = false;
        }
    m_endingStoppedBefore = m_openEnding == kNoEnding;
    m_partTime = std::min(m_partTime + length, kMostTicks);
}

void MusicXmlImporter::Link(Staff* staff, StaffItem* item, int64_t onset)
{
    staff->AppendItem(item);
    item->SetTime(static_cast<int32_t>(std::min(m_partTime + onset, kMostTicks)));
}

void MusicXmlImporter::AppendFiller(Staff* staff, int lane, int64_t onset, int64_t ticks)
{
    if (ticks <= 0)
        return;
    StaffItem* filler = staff->CreateItem(kStaffItemRest, kRestCodeBase + kWhole, 0);
    if (!filler)
        return;
    filler->flags |= kItemHidden;
    filler->SetFillerLength(static_cast<uint32_t>(ticks));
    filler->SetVoice(lane);
    Link(staff, filler, onset);
}

// The chain item that heads a chord whose first member is the item: the
// item itself in the first voice; in any other voice a head without a
// glyph that holds it, as the song keeps a note of another voice that
// stands on its own (a note heading the chain's chord is read back as
// the first voice's).
StaffItem* MusicXmlImporter::HeadFor(Staff* staff, StaffItem* first, int lane)
{
    first->SetVoice(lane);
    if (lane == 1 || first->kind != kStaffItemNote)
        return first;
    StaffItem* head = staff->CreateItem(kStaffItemNote, 32 + kQuarter, 0);
    if (!head)
        return first;
    head->kind = kKindChordHeadWithoutGlyph;
    head->SetVoice(lane);
    head->JoinChord(first);
    first->SetVoice(lane);
    return head;
}

void MusicXmlImporter::FlushStaff(size_t staffIndex, int64_t length)
{
    StaffState& state = m_parts[m_part].staves[staffIndex];
    Staff* staff = state.staff;

    // The notes by onset; the other items by onset, rank and order.
    std::map<int64_t, std::vector<PendingNote*>> notesAt;
    std::unordered_set<const StaffItem*> pastEnd;
    for (PendingNote& note : m_notes)
        if (note.staffIndex == staffIndex && note.item) {
            if (m_partTime + note.onset + note.ticks > kMostTicks) {
                pastEnd.insert(note.item);
                continue;
            }
            notesAt[note.onset].push_back(&note);
        }
    if (!pastEnd.empty()) {
        ForgetVoiceNotes(pastEnd);
        for (PendingNote& note : m_notes)
            if (pastEnd.count(note.item)) {
                delete note.item;
                note.item = nullptr;
                ++m_droppedPastEnd;
            }
    }
    struct Step {
        int64_t onset;
        int rank;
        int order;
        PendingItem* item;  // null for the notes at the onset
    };
    std::vector<Step> steps;
    for (auto& [onset, notes] : notesAt)
        steps.push_back({onset, kRankNotes, notes.front()->order, nullptr});
    for (PendingItem& pending : m_items) {
        if (pending.staffIndex != staffIndex || !pending.item)
            continue;
        int64_t onset = pending.onset;
        if (pending.onNote) {
            // It follows the first note or rest from its onset on.
            auto next = notesAt.lower_bound(onset);
            if (next != notesAt.end())
                onset = next->first;
        }
        steps.push_back({onset, pending.rank, pending.order, &pending});
    }
    std::stable_sort(steps.begin(), steps.end(), [](const Step& a, const Step& b) {
        if (a.onset != b.onset)
            return a.onset < b.onset;
        if (a.rank != b.rank)
            return a.rank < b.rank;
        return a.order < b.order;
    });

    Lanes lanes;
    for (const Step& step : steps) {
        if (step.item) {
            Link(staff, step.item->item, step.onset);
            step.item->item = nullptr;
        } else {
            EmitNotes(state, lanes, step.onset, notesAt[step.onset]);
        }
    }

    // The measure lasts as long on every staff: a staff whose music ends
    // earlier is filled up to its end by the lane that went furthest. The
    // bar line takes its time from the first lane, which is filled up to
    // the end too where another lane went further (a measure that only a
    // second voice holds).
    int furthest = 1;
    for (int lane = 1; lane <= kLanes; ++lane)
        if (lanes.end[lane] > lanes.end[furthest])
            furthest = lane;
    if (lanes.end[furthest] < length)
        AppendFiller(staff, furthest, lanes.end[furthest], length - lanes.end[furthest]);
    if (furthest != 1 && lanes.end[1] < length)
        AppendFiller(staff, 1, lanes.end[1], length - lanes.end[1]);

    if (StaffItem* bar = staff->CreateItem(kStaffItemBar, m_pendingBar, 0)) {
        bar->measureNumber = m_measureNumber;
        if (m_pendingBarHidden && m_pendingBar == kBarRegular)
            bar->flags |= kItemHidden;
        if (m_pendingBar == kBarRepeatEnd) {
            // How often the section plays: the repeat's own count, else as
            // many times as the highest ending before the repeat names.
            const int passes = m_repeatTimes > 0 ? m_repeatTimes - 1 : std::max(m_endingPasses, 1);
            bar->SetEndingNumber(std::clamp(passes, 0, 255));
        }
        Link(staff, bar, length);
        state.lastBar = bar;
        if (m_measureJumps)
            m_jumpBars.emplace_back(bar, m_measureJumps);
    }
}

int MusicXmlImporter::ChooseLane(StaffState& state, const Lanes& lanes, uint32_t taken, const PendingNote& note,
                                 const std::vector<PendingNote*>& group)
{
    const int64_t onset = note.onset;
    auto free = [&](int lane) { return !(taken & Lanes::Bit(lane)) && lanes.end[lane] <= onset; };
    // A lane of the note or rest before that ended earlier would give the
    // chord its beat from before its onset: it is taken last.
    auto clean = [&](int lane) {
        return free(lane) && !(lanes.end[lane] < onset && (lanes.previous & Lanes::Bit(lane)));
    };
    auto otherVoices = [&](int lane) {
        for (const auto& [voice, held] : state.laneOfVoice)
            if (held == lane && voice != note.voice)
                return true;
        for (const PendingNote* other : group)
            if (other->voice != note.voice && !other->chord && DefaultLane(other->voice) == lane)
                return true;
        return false;
    };
    if (note.tiedBack)
        for (int lane = 1; lane <= kLanes; ++lane)
            if (free(lane) && state.tiePitch[lane] == note.pitch && lanes.end[lane] == onset)
                return lane;
    if (!note.chord) {
        auto held = state.laneOfVoice.find(note.voice);
        // A voice keeps its lane, a gap in it filled. A staff's first voice
        // takes the first lane, whatever the file numbers it.
        int preferred = held != state.laneOfVoice.end() ? held->second : DefaultLane(note.voice);
        if (held == state.laneOfVoice.end()) {
            auto heldBy = [&](int lane) {
                for (const auto& [voice, taken] : state.laneOfVoice)
                    if (taken == lane)
                        return true;
                return false;
            };
            if (state.laneOfVoice.empty())
                preferred = 1;
            for (int lane = 1; heldBy(preferred) && lane <= kLanes; ++lane)
                preferred = lane;
        }
        if (free(preferred))
            return preferred;
    }
    for (int lane = 1; lane <= kLanes; ++lane)
        if (clean(lane) && lanes.end[lane] == onset && !otherVoices(lane))
            return lane;
    for (int lane = 1; lane <= kLanes; ++lane)
        if (clean(lane) && !otherVoices(lane))
            return lane;
    for (int lane = 1; lane <= kLanes; ++lane)
        if (clean(lane))
            return lane;
    for (int lane = 1; lane <= kLanes; ++lane)
        if (free(lane))
            return lane;
    // More notes at once than the staff has voices: the note shares the
    // lane of a note of its length, which keeps the lane's beats.
    for (const PendingNote* other : group)
        if (other->lane && other->ticks == note.ticks)
            return other->lane;
    int earliest = 1;
    for (int lane = 2; lane <= kLanes; ++lane)
        if (lanes.end[lane] < lanes.end[earliest])
            earliest = lane;
    return earliest;
}

void MusicXmlImporter::EmitNotes(StaffState& state, Lanes& lanes, int64_t onset, std::vector<PendingNote*>& notes)
{
    Staff* staff = state.staff;
    std::vector<PendingNote*> graces;
    std::vector<PendingNote*> group;
    for (PendingNote* note : notes)
        (note->grace ? graces : group).push_back(note);

    // Lanes: ties go on in their lane, then each voice's first note, then chord notes.
    std::vector<PendingNote*> byPreference = group;
    std::stable_sort(byPreference.begin(), byPreference.end(), [](const PendingNote* a, const PendingNote* b) {
        const int ra = a->tiedBack ? 0 : a->chord ? 2 : 1;
        const int rb = b->tiedBack ? 0 : b->chord ? 2 : 1;
        return ra < rb;
    });
    uint32_t taken = 0;
    for (PendingNote* note : byPreference) {
        note->lane = ChooseLane(state, lanes, taken, *note, group);
        taken |= Lanes::Bit(note->lane);
        if (!note->chord)
            state.laneOfVoice[note->voice] = note->lane;
    }

    int source = 0;
    if (!group.empty()) {
        // The head: a note whose lane's clock stands at the onset, lowest lane first.
        std::stable_sort(group.begin(), group.end(), [&](const PendingNote* a, const PendingNote* b) {
            const bool aOn = lanes.end[a->lane] == onset;
            const bool bOn = lanes.end[b->lane] == onset;
            if (aOn != bOn)
                return aOn;
            return a->lane < b->lane;
        });
        // The timing gives the chord the beat of its first member whose
        // lane was in the note or rest before, else the head's: that lane's
        // clock must stand at the onset. Members whose lanes lag come last;
        // when the chosen lane still lags, a filler brings it up to the onset.
        std::stable_sort(group.begin() + 1, group.end(), [&](const PendingNote* a, const PendingNote* b) {
            const bool aLags = lanes.end[a->lane] < onset && (lanes.previous & Lanes::Bit(a->lane));
            const bool bLags = lanes.end[b->lane] < onset && (lanes.previous & Lanes::Bit(b->lane));
            return !aLags && bLags;
        });
        source = group.front()->lane;
        for (const PendingNote* note : group)
            if (lanes.previous & Lanes::Bit(note->lane)) {
                source = note->lane;
                break;
            }
        if (lanes.end[source] < onset) {
            AppendFiller(staff, source, lanes.end[source], onset - lanes.end[source]);
            lanes.end[source] = onset;
            lanes.previous = Lanes::Bit(source);
        }
    }

    // Grace notes lead into the notes at their onset, in the lane that times them.
    for (size_t i = 0; i < graces.size(); ++i) {
        PendingNote* grace = graces[i];
        int lane = source;
        if (!lane) {
            auto held = state.laneOfVoice.find(grace->voice);
            lane = held != state.laneOfVoice.end() ? held->second : DefaultLane(grace->voice);
        }
        StaffItem* item = grace->item;
        grace->item = nullptr;
        if (grace->tieStart)
            item->SetTieForward();
        item->MakeGrace();
        // A slashed grace note is played before the beat, the others on it.
        if (StaffItemNote* note = grace->slash ? AsNote(item) : nullptr)
            note->graceMode |= kGraceSlash;
        if (grace->chord && i > 0) {
            // Joins the grace chord before it, whose head is linked.
            StaffItem* head = staff->LastItem();
            StaffItem* first = head && head->kind == kKindChordHeadWithoutGlyph ? head->GetNextInChord() : head;
            if (first && first->IsGrace() && IsNoteOrRestKind(first->kind)) {
                head->JoinChord(item);
                item->SetVoice(lane);
                continue;
            }
        }
        Link(staff, HeadFor(staff, item, lane), onset);
    }

    if (group.empty())
        return;
    StaffItem* head = HeadFor(staff, group.front()->item, group.front()->lane);
    Link(staff, head, onset);
    for (size_t i = 1; i < group.size(); ++i) {
        head->JoinChord(group[i]->item);
        group[i]->item->SetVoice(group[i]->lane);
    }
    if (head->HasNextInChord())
        head->ArrangeChord(staff);

    lanes.previous = 0;
    // Each member's lane goes on by the member's own length, as the timing
    // moves each voice on by its own note: a member of another voice that
    // outlasts the head ends where it ends, not with the head.
    // Lyrics hang on the chord's head, line by line in their order, the
    // lines going on from one member's lyrics to the next.
    int line = 1;
    for (PendingNote* note : group) {
        StaffItem* item = note->item;
        note->item = nullptr;
        const int lane = note->lane;
        lanes.previous |= Lanes::Bit(lane);
        lanes.end[lane] = std::max(lanes.end[lane], onset + item->GetDurationTicks());
        if (note->tiedBack && state.tiePitch[lane] == note->pitch)
            item->SetTiedBackward(true);
        state.tiePitch[lane] = 0;
        if (note->tieStart) {
            item->SetTieForward();
            state.tiePitch[lane] = note->pitch;
        }
        for (const std::string& lyric : note->lyrics) {
            PendingText pending;
            pending.staff = staff;
            pending.syllable = lyric;
            pending.line = line++;
            pending.anchor = head->kind == kKindChordHeadWithoutGlyph ? head->GetNextInChord() : head;
            pending.anchorTime = static_cast<int32_t>(std::min(m_partTime + onset, kMostTicks));
            m_pendingTexts.push_back(std::move(pending));
        }
    }
}

// ---- attributes --------------------------------------------------------------------------

void MusicXmlImporter::ReadDivisions(pugi::xml_node node)
{
    const int value = TextInteger(node);
    if (value > 0)
        m_divisions = value;
}

void MusicXmlImporter::ReadAttributes(pugi::xml_node attributes)
{
    struct Sign {
        int kind;
        int number;  // the staff it names; 0 for every staff
        int code;
        ClefDefinition clef;
        KeyDefinition key;
        MeterDefinition meter;
    };
    std::vector<Sign> signs;
    TokenWalk walk(attributes);
    pugi::xml_node node;
    bool isEnd = false;
    while (walk.Next(node, isEnd)) {
        if (isEnd)
            continue;
        if (Is(node, "divisions")) {
            ReadDivisions(node);
        } else if (Is(node, "staves")) {
            EnsureStaves(TextInteger(node));
        } else if (Is(node, "clef")) {
            ReadClef(node);
            signs.push_back({kStaffItemClef, std::max(NumberAttribute(node), 1), m_clefCode, m_clef, {}, {}});
            walk.SkipElement();
        } else if (Is(node, "key")) {
            ReadKey(node);
            // A key or time that could not be read makes no item.
            if (m_key.keySignature != 0xFF)
                signs.push_back({kStaffItemKeySignature, NumberAttribute(node), 251, {}, m_key, {}});
            walk.SkipElement();
        } else if (Is(node, "time")) {
            ReadTime(node);
            if (m_meter.IsValid())
                signs.push_back({kStaffItemTimeSignature, NumberAttribute(node), 5, {}, {}, m_meter});
            walk.SkipElement();
        } else if (Is(node, "transpose")) {
            ReadTranspose(node);
            walk.SkipElement();
        }
    }
    // Clefs first, then keys, then times, as a staff opens with them.
    PartState& part = CurrentPart();
    for (int kind : {kStaffItemClef, kStaffItemKeySignature, kStaffItemTimeSignature}) {
        for (const Sign& sign : signs) {
            if (sign.kind != kind)
                continue;
            const size_t first = sign.number > 0 ? StaffIndexOf(sign.number) : 0;
            const size_t last = sign.number > 0 ? first + 1 : part.staves.size();
            for (size_t i = first; i < last; ++i) {
                StaffState& state = part.staves[i];
                StaffItem* item = state.staff->CreateItem(kind, sign.code, 0);
                if (!item)
                    continue;
                if (kind == kStaffItemClef) {
                    item->SetClef(sign.clef);
                } else if (kind == kStaffItemKeySignature) {
                    item->SetKey(sign.key);
                } else {
                    item->SetMeter(sign.meter);
                    state.meter = sign.meter;
                }
                AddItem(item, i, m_position, kRankSign);
            }
        }
    }
}

void MusicXmlImporter::ReadKey(pugi::xml_node key)
{
    m_key = KeyDefinition{};
    pugi::xml_node fifthsNode = key.child("fifths");
    const int fifths = TextInteger(fifthsNode);
    if (!fifthsNode || fifths < -7 || fifths > 7) {
        // Beyond seven sharps or flats there is no key signature to give.
        m_key.keySignature = 0xFF;
        return;
    }
    m_key.keySignature = static_cast<uint8_t>(fifths >= 0 ? fifths : 8 - fifths);
    if (pugi::xml_node mode = key.child("mode"))
        m_key.scale = std::strcmp(mode.text().get(), "major") == 0 ? 1 : 2;
}

void MusicXmlImporter::ReadTime(pugi::xml_node time)
{
    m_meter = MeterDefinition{0, 0, 0, 0};
    if (pugi::xml_attribute beatValue = time.attribute("BeatValueInDivisions")) {
        const int value = ReadInteger(beatValue.value());
        const int inSixtyFourths = m_divisions == 8 ? value * 2 : m_divisions == 16 ? value : m_divisions == 32 ? value / 2 : 0;
        if (inSixtyFourths > 0 && inSixtyFourths <= 255)
            m_meter.beatValueIn64ths = static_cast<uint8_t>(inSixtyFourths);
    }
    // An additive meter ("3+2" over 8) counts its beats together, and a
    // meter of several fractions (1/8 + 2/4) is their sum over the smallest
    // beat type: the measure lasts what the figures add up to.
    int beats = -1;
    int type = 0;
    int pending = -1;
    for (pugi::xml_node node = time.first_child(); node; node = node.next_sibling()) {
        if (Is(node, "beats")) {
            pending = 0;
            for (const char* text = node.text().get(); *text;) {
                pending += std::max(ReadInteger(text), 0);
                text = std::strchr(text, '+');
                if (!text)
                    break;
                ++text;
            }
        } else if (Is(node, "beat-type") && pending >= 0) {
            const int value = TextInteger(node);
            if (value <= 0 || value > 64 || (value & (value - 1)) != 0) {
                beats = -1;
                type = value;
                break;
            }
            if (beats < 0) {
                beats = pending;
                type = value;
            } else if (value > type) {
                beats = beats * (value / type) + pending;
                type = value;
            } else {
                beats += pending * (type / value);
            }
            pending = -1;
        }
    }
    if (beats < 0 || beats > 255 || type <= 0 || type > 255)
        return;
    m_meter.beatsPerMeasure = static_cast<uint8_t>(beats);
    m_meter.numerator = static_cast<uint8_t>(beats);
    m_meter.denominator = static_cast<uint8_t>(type);
    if (m_meter.beatValueIn64ths == 0 && type <= 32)
        m_meter.beatValueIn64ths = static_cast<uint8_t>(64 / type);
    // The common and cut time signs stand for a measure of a whole note; on
    // another meter the sign is the figures' look only, and the figures hold.
    const char* symbol = time.attribute("symbol").value();
    const bool wholeNote = beats * (64 / type) == 64;
    if (wholeNote && std::strcmp(symbol, "common") == 0)
        m_meter.numerator = kCommonTimeGlyph;
    else if (wholeNote && (std::strcmp(symbol, "cut") == 0 || std::strcmp(symbol, "cut-time") == 0))
        m_meter.numerator = kCutTimeGlyph;
}

void MusicXmlImporter::ReadClef(pugi::xml_node clef)
{
    m_clefCode = 144;
    m_clef = ClefDefinition{14, 1};
    char sign = 'G';
    for (pugi::xml_node node = clef.first_child(); node; node = node.next_sibling()) {
        if (Is(node, "sign")) {
            sign = node.text().get()[0];
            if (sign == 'G')
                m_clefCode = 144, m_clef = {14, 1};
            else if (sign == 'F')
                m_clefCode = 145, m_clef = {2, 2};
            else if (sign == 'C')
                m_clefCode = 146, m_clef = {8, 3};
        } else if (Is(node, "line")) {
            struct Choice {
                char sign;
                char line;
                int code;
                ClefDefinition clef;
            };
            static constexpr Choice kChoices[] = {
                {'G', '1', 8, {16, 8}},  {'G', '2', 1, {14, 1}},  {'C', '1', 5, {12, 5}}, {'C', '2', 6, {10, 6}},
                {'C', '3', 3, {8, 3}},   {'C', '4', 4, {6, 4}},   {'C', '5', 11, {4, 11}}, {'F', '3', 9, {4, 9}},
                {'F', '4', 2, {2, 2}},   {'F', '5', 10, {0, 10}},
            };
            const char line = node.text().get()[0];
            for (const Choice& choice : kChoices)
                if (choice.sign == sign && choice.line == line) {
                    m_clefCode = choice.code;
                    m_clef = choice.clef;
                }
        }
    }
}

// The written pitch plus the transposition sounds. In pitch codes a
// diatonic step is 6 codes and each semitone 1 more (a whole tone 8, a
// semitone 7, a sharp 1), and an octave 54.
void MusicXmlImporter::ReadTranspose(pugi::xml_node transpose)
{
    const int chromatic = TextInteger(transpose.child("chromatic"));
    int diatonic = 0;
    if (pugi::xml_node given = transpose.child("diatonic")) {
        diatonic = TextInteger(given);
    } else {
        // Without its steps the interval is spelled as a major or perfect one.
        static constexpr int kSteps[12] = {0, 1, 1, 2, 2, 3, 3, 4, 5, 5, 6, 6};
        const int semitones = std::abs(chromatic) % 12;
        diatonic = (chromatic < 0 ? -1 : 1) * (kSteps[semitones] + 7 * (std::abs(chromatic) / 12));
    }
    const int octaves = TextInteger(transpose.child("octave-change"));
    if (std::abs(chromatic) > 48 || std::abs(diatonic) > 28 || std::abs(octaves) > 4)
        return;
    const int codes = chromatic + 6 * diatonic + kPitchCodesPerOctave * octaves;
    PartState& part = CurrentPart();
    const int number = NumberAttribute(transpose);
    const size_t first = number > 0 ? StaffIndexOf(number) : 0;
    const size_t last = number > 0 ? first + 1 : part.staves.size();
    for (size_t i = first; i < last; ++i) {
        // A staff has one transposition: the part's first one holds.
        StaffState& state = part.staves[i];
        if (state.transposed)
            continue;
        state.transposed = true;
        state.staff->transposition = codes;
    }
}

// ---- bar lines, endings and directions ---------------------------------------------------

void MusicXmlImporter::ReadBarline(pugi::xml_node barline)
{
    const char* location = barline.attribute("location").value();
    const bool left = std::strcmp(location, "left") == 0;
    const bool middle = std::strcmp(location, "middle") == 0;
    TokenWalk walk(barline);
    pugi::xml_node node;
    bool isEnd = false;
    while (walk.Next(node, isEnd)) {
        if (isEnd)
            continue;
        if (Is(node, "ending")) {
            ReadEnding(node);
            continue;
        }
        // A bar line's segno stands at the measure's start or end.
        if (Is(node, "segno")) {
            AddSegno(0, left ? 0 : middle ? m_position : m_measureEnd);
            continue;
        }
        if (Is(node, "coda")) {
            AddSegno(0, left ? 0 : middle ? m_position : m_measureEnd, kCodaCode);
            m_codaJump = true;
            continue;
        }
        if (middle)
            continue;
        if (Is(node, "bar-style") && !left) {
            if (m_pendingBar == kBarRepeatEnd || m_pendingBar == kBarRepeatStart)
                continue;
            const char* style = node.text().get();
            if (std::strcmp(style, "regular") == 0)
                m_pendingBar = kBarRegular;
            else if (std::strcmp(style, "light-heavy") == 0)
                m_pendingBar = kBarLightHeavy;
            else if (std::strcmp(style, "light-light") == 0)
                m_pendingBar = kBarLightLight;
            else if (std::strcmp(style, "heavy-light") == 0)
                m_pendingBar = kBarHeavyLight;
            m_pendingBarHidden = std::strcmp(style, "none") == 0;
        } else if (Is(node, "repeat")) {
            const bool backward = std::strcmp(node.attribute("direction").value(), "backward") == 0;
            if (backward) {
                m_pendingBar = kBarRepeatEnd;
                if (pugi::xml_attribute times = node.attribute("times"))
                    m_repeatTimes = std::max(ReadInteger(times.value()), 1);
            } else if (left) {
                // The repeat starts at the measure's left: at the bar line before it.
                m_leftRepeat = true;
            } else {
                m_pendingBar = kBarRepeatStart;
            }
        }
    }
}

void MusicXmlImporter::ReadEnding(pugi::xml_node ending)
{
    const char* type = ending.attribute("type").value();
    // The highest of its numbers ("1, 2" is played on two passes).
    int highest = 0;
    std::string numbers = ending.attribute("number").value();
    for (size_t at = 0; at < numbers.size();) {
        if (numbers[at] >= '0' && numbers[at] <= '9') {
            highest = std::max(highest, ReadInteger(numbers.c_str() + at));
            while (at < numbers.size() && numbers[at] >= '0' && numbers[at] <= '9')
                ++at;
        } else {
            ++at;
        }
    }
    if (std::strcmp(type, "start") == 0) {
        PartState& part = CurrentPart();
        Staff* staff = part.staves.front().staff;
        StaffItem* item = staff->CreateItem(kStaffItemPerformanceDirection, kEndingOpenCode, 0);
        if (!item)
            return;
        // The text the file prints, else its numbers.
        const char* printed = ending.text().get();
        std::wstring text = IsBlank(printed) ? Wide(numbers.c_str()) : Wide(printed);
        if (IsBlank(printed) && !numbers.empty())
            text += L".";
        item->SetDirectionText(text);
        // Above the staff, where the ABC import puts its endings too.
        item->SetMark(&StaffItemMarks::verticalOffset, kEndingAboveStaff);
        AddItem(item, 0, 0, kRankEnding);
        ++m_endingItems;
        m_endingStarts = true;
        m_endingPasses = std::max(highest, 1);
        m_endings.push_back(EndingSpan{item, nullptr, false});
        m_openEnding = m_endings.size() - 1;
    } else if ((std::strcmp(type, "stop") == 0 || std::strcmp(type, "discontinue") == 0) && m_openEnding != kNoEnding) {
        // A stop with no ending open has nothing to close. A stopped
        // ending is drawn closed at its end, a discontinued one open.
        EndingSpan& open = m_endings[m_openEnding];
        open.item->itemCode =
            static_cast<int16_t>(std::strcmp(type, "stop") == 0 ? kEndingClosedCode : kEndingOpenCode);
        open.stopsHere = true;
        m_openEnding = kNoEnding;
    }
}

void MusicXmlImporter::ReadSound(pugi::xml_node sound, size_t staffIndex, int64_t onset, bool segnoShown,
                                 bool metronomeShown)
{
    ReadJumps(sound, staffIndex, onset, segnoShown);
    if (pugi::xml_attribute dynamics = sound.attribute("dynamics"))
        m_volume = std::clamp(ReadInteger(dynamics.value()), 1, 127);
    pugi::xml_attribute tempo = sound.attribute("tempo");
    if (!tempo)
        return;
    // A tempo such as 91.9998 is the nearest whole tempo, not the one below.
    const double exact = ReadDecimal(tempo.value());
    if (!(exact > 0) || exact > INT32_MAX)
        return;
    const int bpm = static_cast<int>(std::lround(exact));
    if (bpm <= 0)
        return;
    const int64_t at = m_partTime + onset;
    // The first tempo is the song's; each later one at another place is a
    // tempo mark there (parts that repeat a mark make it once).
    if (!m_tempoSet) {
        m_tempoSet = m_song.SetTempoBPM(bpm);
        if (m_tempoSet)
            m_tempoTimes.insert(at);
        return;
    }
    if (!m_tempoTimes.insert(at).second)
        return;
    Staff* staff = CurrentPart().staves[staffIndex].staff;
    StaffItem* mark = staff->CreateItem(kStaffItemPerformanceDirection, kTempoChangeCode, 0);
    if (!mark)
        return;
    const int songBpm = std::max(m_song.GetTempoBPM(), 1);
    mark->SetTempoValue(static_cast<int>(std::lround(100.0 * exact / songBpm)));
    // A change the file shows as a metronome mark prints; one it only
    // plays (under words such as "rit.") shows on the screen alone.
    if (metronomeShown)
        mark->flags |= StaffItemPerformanceDirection::kPrinted;
    else
        mark->flags &= ~StaffItemPerformanceDirection::kPrinted;
    mark->SetMark(&StaffItemMarks::verticalOffset, kTempoMarkAboveStaff);
    AddItem(mark, staffIndex, onset, kRankAfter, true);
}

// The jumps of a <sound>: a segno is a sign where it stands (a direction
// before a note stands with that note); a da capo, dal segno or fine is a
// flag of the bar line that ends the measure, as the bar line panel sets
// it: the play can only jump at bar lines, so a fine inside a measure ends
// the piece where its measure ends.
void MusicXmlImporter::ReadJumps(pugi::xml_node sound, size_t staffIndex, int64_t onset, bool segnoShown)
{
    if (sound.attribute("segno") && !segnoShown)
        AddSegno(staffIndex, onset);
    if (std::strcmp(sound.attribute("dacapo").value(), "yes") == 0)
        m_measureJumps |= kItemDaCapo;
    if (sound.attribute("dalsegno"))
        m_measureJumps |= kBarDalSegno;
    if (pugi::xml_attribute fine = sound.attribute("fine"); fine && std::strcmp(fine.value(), "no") != 0)
        m_measureJumps |= kBarFine;
    if (sound.attribute("tocoda") || sound.attribute("coda"))
        m_codaJump = true;
}

void MusicXmlImporter::AddSegno(size_t staffIndex, int64_t onset, int code)
{
    Staff* staff = CurrentPart().staves[staffIndex].staff;
    StaffItem* segno = staff->CreateItem(kStaffItemPerformanceDirection, code, 0);
    if (!segno)
        return;
    segno->SetMark(&StaffItemMarks::verticalOffset, kSegnoAboveStaff);
    // Before its note, from whose beat the play obeys it. A coda sign is
    // only shown: the play has no jump to it.
    AddItem(segno, staffIndex, onset, kRankBefore, true);
}

// The play has no jump to a coda: a da capo or dal segno of a file that
// jumps to one would play everything after the sign again. Such a file
// plays straight through, as it did before the jumps were read; its fines
// are kept (they only end the piece after a jump).
void MusicXmlImporter::SetJumpFlags()
{
    const uint32_t kept = m_codaJump ? kBarFine : kItemDaCapo | kBarDalSegno | kBarFine;
    for (const auto& [bar, jumps] : m_jumpBars)
        bar->flags |= jumps & kept;
    m_jumpBars.clear();
}

void MusicXmlImporter::AddWords(pugi::xml_node words, size_t staffIndex, int64_t onset)
{
    const char* text = words.text().get();
    if (IsBlank(text))
        return;
    Staff* staff = CurrentPart().staves[staffIndex].staff;
    const int64_t at = std::min(m_partTime + onset, int64_t{kMostTicks});
    TextItem* item = MakeText(staff, text, 14, NextTextDistance(staff, at));
    item->flags |= kFreeText;
    item->SetPosition(static_cast<uint32_t>(-90), 1);
    item->anchorTime = static_cast<int32_t>(at);
    PendingText pending;
    pending.staff = staff;
    pending.made.reset(item);
    m_pendingTexts.push_back(std::move(pending));
}

void MusicXmlImporter::ReadDirection(pugi::xml_node direction)
{
    static constexpr struct {
        const char* name;
        int code;
    } kDynamics[] = {{"ppp", 246}, {"pp", 247}, {"p", 248},  {"mp", 249}, {"mf", 250},
                     {"f", 251},   {"ff", 252}, {"fff", 253}, {"fp", 240}, {"sfz", 254},
                     {"sf", 254},  {"fz", 255},
                     // Signs the song has none of come in as the nearest it
                     // has, so that the passage still plays soft or loud.
                     {"pppp", 246}, {"ppppp", 246}, {"pppppp", 246}, {"ffff", 253}, {"fffff", 253},
                     {"ffffff", 253}, {"sffz", 254}, {"sfp", 240}, {"sfpp", 240}, {"sfzp", 240},
                     {"rf", 255},   {"rfz", 255}};
    CurrentPart();
    const size_t staffIndex = direction.child("staff") ? StaffIndexOf(TextInteger(direction.child("staff"))) : 0;
    int64_t onset = m_position;
    if (pugi::xml_node offset = direction.child("offset")) {
        const int value = TextInteger(offset);
        if (DurationFits(std::abs(value)))
            onset = std::max<int64_t>(0, onset + (value < 0 ? -ToTicks(-value) : ToTicks(value)));
    }
    Staff* staff = CurrentPart().staves[staffIndex].staff;
    const bool above = std::strcmp(direction.attribute("placement").value(), "above") == 0;
    auto direct = [&](int code, float x, int offsetBelow, int offsetAbove) {
        StaffItem* item = staff->CreateItem(kStaffItemPerformanceDirection, code, 0);
        if (item) {
            // It hangs on its note, the first from its onset on.
            item->horizontalOffset = x;
            item->SetMark(&StaffItemMarks::verticalOffset, above ? offsetAbove : offsetBelow);
            AddItem(item, staffIndex, onset, kRankAfter, true);
        }
        return item;
    };
    // The words of a jump after the measure's last note belong to the bar
    // line that ends it: they stand with that note, not with the next
    // measure's first.
    int64_t wordsOnset = onset;
    const pugi::xml_node sound = direction.child("sound");
    if (sound && onset >= m_measureEnd
        && (sound.attribute("fine") || sound.attribute("dacapo") || sound.attribute("dalsegno")
            || sound.attribute("tocoda"))) {
        int64_t lastStart = -1;
        for (const PendingNote& note : m_notes)
            if (note.item && !note.grace && note.staffIndex == staffIndex)
                lastStart = std::max(lastStart, note.onset);
        if (lastStart >= 0)
            wordsOnset = lastStart;
    }
    bool metronome = false;
    for (pugi::xml_node type : direction.children("direction-type"))
        metronome = metronome || type.child("metronome");
    int dynamicsCode = 0;
    bool segno = false;
    bool coda = false;
    TokenWalk walk(direction);
    pugi::xml_node node;
    bool isEnd = false;
    while (walk.Next(node, isEnd)) {
        if (isEnd) {
            if (Is(node, "dynamics") && dynamicsCode) {
                direct(dynamicsCode, -6.0f, kDynamicBelowStaff, kDynamicAboveStaff);
                dynamicsCode = 0;
            }
            continue;
        }
        for (const auto& dynamic : kDynamics)
            if (Is(node, dynamic.name))
                dynamicsCode = dynamic.code;
        if (Is(node, "wedge")) {
            const char* type = node.attribute("type").value();
            const int number = node.attribute("number") ? ReadInteger(node.attribute("number").value()) : 1;
            const std::pair<size_t, int> key{m_part, number};
            StaffItem* wedge = nullptr;
            if (std::strcmp(type, "crescendo") == 0)
                wedge = direct(158, 8.0f, kWedgeBelowStaff, kWedgeAboveStaff);
            else if (std::strcmp(type, "diminuendo") == 0)
                wedge = direct(159, 8.0f, kWedgeBelowStaff, kWedgeAboveStaff);
            if (wedge) {
                m_wedges.push_back(WedgeSpan{wedge, staff, -1});
                m_openWedges[key] = m_wedges.size() - 1;
            } else if (std::strcmp(type, "stop") == 0) {
                if (auto open = m_openWedges.find(key); open != m_openWedges.end()) {
                    m_wedges[open->second].stop = m_partTime + onset;
                    m_openWedges.erase(open);
                }
            }
        } else if (Is(node, "sound")) {
            ReadSound(node, staffIndex, onset, segno, metronome);
        } else if (Is(node, "words")) {
            AddWords(node, staffIndex, wordsOnset);
        } else if (Is(node, "segno") && !segno) {
            AddSegno(staffIndex, onset);
            segno = true;
        } else if (Is(node, "coda") && !coda) {
            AddSegno(staffIndex, onset, kCodaCode);
            coda = true;
            m_codaJump = true;
        }
    }
}

// ---- chord symbols ---------------------------------------------------------------------

int LetterIndex(const char* step)
{
    static const char kLetters[] = "ABCDEFG";
    const char* at = step && step[0] && !step[1] ? std::strchr(kLetters, step[0]) : nullptr;
    return at ? static_cast<int>(at - kLetters) : -1;
}

void MusicXmlImporter::ReadHarmony(pugi::xml_node harmony)
{
    HarmonySpelling spelling;
    const pugi::xml_node root = harmony.child("root");
    spelling.rootLetter = LetterIndex(root.child_value("root-step"));
    spelling.rootAlter = TextInteger(root.child("root-alter"));
    const pugi::xml_node kind = harmony.child("kind");
    spelling.kind = kind.text().get();
    spelling.text = kind.attribute("text").value();
    for (pugi::xml_node degree : harmony.children("degree"))
        spelling.degrees.push_back({TextInteger(degree.child("degree-value")), TextInteger(degree.child("degree-alter")),
                                    degree.child_value("degree-type")});
    const pugi::xml_node bass = harmony.child("bass");
    spelling.bassLetter = LetterIndex(bass.child_value("bass-step"));
    spelling.bassAlter = TextInteger(bass.child("bass-alter"));
    spelling.inversion = TextInteger(harmony.child("inversion"));
    // Trimmed as the file may indent them.
    for (std::string* text : {&spelling.kind, &spelling.text}) {
        const size_t first = text->find_first_not_of(" \t\r\n");
        const size_t last = text->find_last_not_of(" \t\r\n");
        *text = first == std::string::npos ? std::string() : text->substr(first, last - first + 1);
    }
    int64_t onset = m_position;
    if (pugi::xml_node offset = harmony.child("offset")) {
        const int value = TextInteger(offset);
        if (DurationFits(std::abs(value)))
            onset = std::max<int64_t>(0, onset + (value < 0 ? -ToTicks(-value) : ToTicks(value)));
    }
    const int64_t time = m_partTime + onset;
    if (time >= kMostTicks)
        return;
    if (std::unique_ptr<ChordObject> chord = ChordOfHarmony(spelling, m_song))
        m_harmonies.push_back({time, std::move(chord)});
}

// How far the staves of a score with chord symbols stand lower than others,
// and its title and credits higher over them.
constexpr int32_t kRoomForChordRow = 32;
constexpr int kTitleOverChordRow = 30;

void MusicXmlImporter::PlaceHarmonies()
{
    if (m_harmonies.empty() || !m_song.beatTable)
        return;
    // The song holds one chord symbol a beat: the first part's, the first of
    // several names the file gives one place.
    std::stable_sort(m_harmonies.begin(), m_harmonies.end(),
                     [](const PendingHarmony& a, const PendingHarmony& b) { return a.time < b.time; });
    int lastBeat = 0;
    for (PendingHarmony& harmony : m_harmonies) {
        const int beat = m_song.beatTable->FindBeatAtTick(static_cast<int>(harmony.time));
        if (beat < 1 || beat <= lastBeat || beat > 32767)
            continue;
        lastBeat = beat;
        ChordObject* chord = harmony.chord.release();
        chord->SetBeat(static_cast<int16_t>(beat));
        m_song.AppendChord(chord);
    }
    m_harmonies.clear();
}

// ---- notes -------------------------------------------------------------------------------

struct NoteRow {
    double quarters;
    int type;
    uint16_t dots;
};

// Durations without a type element, longest first.
constexpr NoteRow kDurationRows[] = {
    {14, 0, kDurationDoubleDotted}, {12, 0, kDurationDotted}, {8, 0, 0},     {7, 1, kDurationDoubleDotted},
    {6, 1, kDurationDotted},        {4, 1, 0},                {3.5, 2, kDurationDoubleDotted},
    {3, 2, kDurationDotted},        {2, 2, 0},                {1.75, 3, kDurationDoubleDotted},
    {1.5, 3, kDurationDotted},      {1, 3, 0},                {0.875, 4, kDurationDoubleDotted},
    {0.75, 4, kDurationDotted},     {0.5, 4, 0},              {0.375, 5, kDurationDotted},
    {0.25, 5, 0},                   {0.1875, 6, kDurationDotted}, {0.125, 6, 0},
    {0.09375, 7, kDurationDotted},  {0.0625, 7, 0},
};

int TypeOfName(const char* name)
{
    static constexpr struct {
        const char* name;
        int type;
    } kTypes[] = {{"long", 0},  {"breve", 0}, {"whole", 1}, {"half", 2},   {"quarter", 3}, {"eighth", 4},
                  {"16th", 5},  {"32nd", 6},  {"64th", 7},  {"128th", 7},  {"256th", 7},   {"512th", 7},
                  {"1024th", 7}};
    for (const auto& entry : kTypes)
        if (std::strcmp(name, entry.name) == 0)
            return entry.type;
    return -1;
}

// A rest that is not shown over the time, in the voice: the longest values
// that fit, one after another, each standing where a shown rest would, so
// that the voice's next note keeps its place in its beat. What is left
// below a sixty-fourth is filled when the voice goes on.
void MusicXmlImporter::AddHiddenRest(size_t staffIndex, int voice, int64_t onset, int64_t ticks)
{
    Staff* staff = CurrentPart().staves[staffIndex].staff;
    // Nothing past the longest song: a huge gap makes no more rests than fit.
    const int64_t room = kMostTicks - std::min(m_partTime + onset, kMostTicks);
    for (int64_t at = onset, left = std::min(ticks, room); left >= kTicksPerSixtyFourth;) {
        const NoteRow* row = nullptr;
        for (const NoteRow& candidate : kDurationRows)
            if (candidate.quarters * kTicksPerQuarter <= static_cast<double>(left)) {
                row = &candidate;
                break;
            }
        StaffItem* rest = row ? staff->CreateItem(kStaffItemRest, kRestCodeBase + row->type + row->dots, 0) : nullptr;
        if (!rest)
            return;
        // It fills its voice as the importer's other fillers do: it is not
        // drawn, and an export writes it back as a forward of its voice.
        rest->flags |= kItemHidden;
        rest->SetFillerLength(static_cast<uint32_t>(row->quarters * kTicksPerQuarter));
        rest->SetVoice(DefaultLane(voice));
        PendingNote pending = NewPending(rest, staffIndex, voice, at);
        pending.ticks = rest->GetDurationTicks();
        if (pending.ticks <= 0) {
            delete rest;
            return;
        }
        m_notes.push_back(pending);
        at += pending.ticks;
        left -= pending.ticks;
    }
}

void MusicXmlImporter::ReadNote(pugi::xml_node note)
{
    int natural = -1;
    int octave = 1;
    int alter = 0;
    int type = -1;
    double duration = 0;
    bool chord = false;
    bool grace = false;
    bool slash = false;
    bool cue = false;
    bool rest = false;
    bool measureRest = false;
    bool stemDown = false;
    bool stemUp = false;
    int staffNumber = 1;
    int voice = 1;
    uint32_t flags = 0;
    uint8_t beamBits = 0;
    uint16_t articulation = 0;
    int actualNotes = 0;
    int normalNotes = 0;
    bool tieStart = false;
    bool tieStop = false;
    std::vector<int> slurStarts;  // the numbers of the slurs the note starts and stops
    std::vector<int> slurStops;
    bool trill = false;
    std::vector<int> fermatas;  // the directions' codes: over the note, or under it where the file inverts it
    std::vector<std::string> lyrics;
    std::vector<uint8_t> beams;  // per level 1-4: 1 begin, 2 end, 3 continue
    int dotsWritten = 0;

    TokenWalk walk(note);
    pugi::xml_node node;
    bool isEnd = false;
    while (walk.Next(node, isEnd)) {
        if (isEnd)
            continue;
        const char* name = node.name();
        const char* text = node.text().get();
        if (std::strcmp(name, "step") == 0) {
            static constexpr int kNaturals[] = {3, 11, 18, 26, 34, 41, 49};
            const char step = static_cast<char>(text[0] & ~0x20);
            natural = step >= 'A' && step <= 'G' ? kNaturals[step - 'A'] : -1;
        } else if (std::strcmp(name, "octave") == 0) {
            const int n = ReadInteger(text);
            octave = n >= 0 && n <= 9 ? n : kNoOctave;
        } else if (std::strcmp(name, "alter") == 0) {
            alter = std::clamp(ReadInteger(text), -2, 2);
        } else if (std::strcmp(name, "type") == 0) {
            type = TypeOfName(text);
        } else if (std::strcmp(name, "duration") == 0) {
            const double value = ReadInteger(text);
            duration = DurationFits(value) ? value : 0;
        } else if (std::strcmp(name, "voice") == 0) {
            voice = std::clamp(ReadInteger(text), 1, 8);
        } else if (std::strcmp(name, "chord") == 0) {
            chord = true;
        } else if (std::strcmp(name, "dot") == 0) {
            ++dotsWritten;
        } else if (std::strcmp(name, "grace") == 0) {
            grace = true;
            slash = std::strcmp(node.attribute("slash").value(), "yes") == 0;
        } else if (std::strcmp(name, "cue") == 0) {
            cue = true;
        } else if (std::strcmp(name, "rest") == 0) {
            rest = true;
            measureRest = std::strcmp(node.attribute("measure").value(), "yes") == 0;
        } else if (std::strcmp(name, "staff") == 0) {
            staffNumber = ReadInteger(text);
        } else if (std::strcmp(name, "stem") == 0) {
            m_keepStems = true;
            // A stem the file sets stays as it is when the chord is arranged:
            // two voices on one staff keep their own stems.
            if (std::strcmp(text, "down") == 0)
                stemDown = true;
            else if (std::strcmp(text, "none") == 0)
                flags |= kItemNoStem;
            stemUp = std::strcmp(text, "up") == 0;
            if (stemDown || stemUp)
                flags |= kItemKeepStemDirection;
        } else if (std::strcmp(name, "tie") == 0) {
            const char* tieType = node.attribute("type").value();
            if (std::strcmp(tieType, "start") == 0)
                tieStart = true;
            else if (std::strcmp(tieType, "stop") == 0)
                tieStop = true;
        } else if (std::strcmp(name, "tuplet") == 0) {
            const char* tupletType = node.attribute("type").value();
            if (std::strcmp(tupletType, "start") == 0)
                flags |= kItemTupletFirst;
            else if (std::strcmp(tupletType, "stop") == 0)
                flags |= kItemTupletLast;
        } else if (std::strcmp(name, "slur") == 0) {
            const char* slurType = node.attribute("type").value();
            const int number = node.attribute("number") ? ReadInteger(node.attribute("number").value()) : 1;
            if (std::strcmp(slurType, "start") == 0)
                slurStarts.push_back(number);
            else if (std::strcmp(slurType, "stop") == 0)
                slurStops.push_back(number);
        } else if (std::strcmp(name, "staccato") == 0) {
            articulation |= 0x100;
        } else if (std::strcmp(name, "tenuto") == 0) {
            articulation |= 0x200;
        } else if (std::strcmp(name, "accent") == 0) {
            articulation |= 0x400;
        } else if (std::strcmp(name, "trill-mark") == 0) {
            trill = true;
        } else if (std::strcmp(name, "fermata") == 0) {
            if (fermatas.size() < 2)
                fermatas.push_back(std::strcmp(node.attribute("type").value(), "inverted") == 0 ? kFermataUnder
                                                                                               : kFermataOver);
        } else if (std::strcmp(name, "actual-notes") == 0) {
            actualNotes = ReadInteger(text);
        } else if (std::strcmp(name, "normal-notes") == 0) {
            normalNotes = ReadInteger(text);
        } else if (std::strcmp(name, "beam") == 0) {
            const int level = node.attribute("number") ? ReadInteger(node.attribute("number").value()) : 1;
            if (level < 1 || level > 4)
                continue;
            const uint8_t value = std::strcmp(text, "begin") == 0 ? 1 : std::strcmp(text, "end") == 0 ? 2
                                  : std::strcmp(text, "continue") == 0                                 ? 3
                                                                                                       : 0;
            if (value) {
                beams.resize(std::max<size_t>(beams.size(), static_cast<size_t>(level)));
                beams[static_cast<size_t>(level - 1)] = value;
            }
        } else if (std::strcmp(name, "lyric") == 0) {
            ReadLyric(node, lyrics);
            walk.SkipElement();
        }
    }

    const size_t staffIndex = StaffIndexOf(staffNumber);
    StaffState& state = CurrentPart().staves[staffIndex];
    const int64_t onset = chord ? m_lastOnset : m_position;
    const int64_t fileTicks = grace ? 0 : ToTicks(duration);
    pugi::xml_attribute printed = note.attribute("print-object");
    if (printed && std::strcmp(printed.value(), "yes") != 0) {
        // An unprinted note holds its place in its voice as a rest that is
        // not shown: the voice's next note keeps its place in the beat, as
        // after a rest that is shown, and the time stays silent.
        if (!chord && !grace) {
            AddHiddenRest(staffIndex, voice, onset, fileTicks);
            m_lastOnset = onset;
            m_position = onset + fileTicks;
            m_measureEnd = std::max(m_measureEnd, m_position);
        }
        return;
    }
    for (int fermata : grace ? std::vector<int>{} : fermatas) {
        if (!m_fermatas.insert({m_part, staffIndex, m_partTime + onset, fermata}).second)
            continue;
        if (StaffItem* item = state.staff->CreateItem(kStaffItemPerformanceDirection, fermata, 0)) {
            // It hangs on its note, as a fermata the palette puts there.
            item->SetMark(&StaffItemMarks::verticalOffset, fermata == kFermataOver ? kFermataOverStaff : kFermataUnderStaff);
            AddItem(item, staffIndex, onset, kRankAfter, true);
        }
    }
    VoiceState& voiceState = m_voices[voice];

    // 3. Type and dots from the duration.
    const double q = m_divisions;
    uint16_t dots = 0;
    const MeterDefinition meter = ValidMeterOr44(state.meter);
    const double measure = meter.MeasureTicks() * q / kTicksPerQuarter;
    static constexpr double kTypeQuarters[] = {8, 4, 2, 1, 0.5, 0.25, 0.125, 0.0625};
    bool wholeMeasure = false;
    const bool typed = type >= 0;
    if (typed) {
        // A tuplet's note lasts its value times the tuplet's ratio: a dotted
        // quarter of a triplet lasts a quarter, an eighth of a duplet in 6/8
        // three sixteenths, and neither has its dots from the plain values.
        const bool tuplet = actualNotes >= 1 && actualNotes <= 127 && normalNotes >= 1 && normalNotes <= 127;
        const double length = kTypeQuarters[type] * q * (tuplet ? static_cast<double>(normalNotes) / actualNotes : 1.0);
        // Within a tick: a dotted sixty-fourth is a tick short of one and a
        // half sixty-fourths in the song, and a file may write it so.
        const double tick = q / kTicksPerQuarter;
        auto near = [&](double value) { return std::abs(duration - value) <= tick; };
        if (near(1.5 * length))
            dots = kDurationDotted;
        else if (type <= 4 && near(1.75 * length))
            dots = kDurationDoubleDotted;
        // A rest of the measure's length whose value says otherwise (a
        // whole rest in 3/4) is the measure's rest.
        const bool valueFits = duration == length || dots != 0 || actualNotes > 0;
        wholeMeasure = rest && (measureRest || (!valueFits && duration == measure));
    } else {
        wholeMeasure = rest && (measureRest || (duration > 0 && duration == measure));
        if (!wholeMeasure) {
            type = 7;
            for (const NoteRow& row : kDurationRows)
                if (row.quarters * q <= duration) {
                    type = row.type;
                    dots = row.dots;
                    break;
                }
        }
    }

    // 4. Kind and pitch.
    const bool isRest = rest || natural < 0 || octave == kNoOctave;
    int kind = kStaffItemRest;
    int code = 0;
    int pitch = 0;
    if (isRest) {
        code = wholeMeasure ? kRestCodeBase + kWhole : kRestCodeBase + type + dots;
    } else {
        kind = kStaffItemNote;
        code = 32 + type + dots + (stemDown ? 16 : 0);
        // The file's octaves change at C, the song's at A: A0 and B0 are
        // the song's lowest notes.
        pitch = CodeInScientificOctave(natural + alter, octave);
        // The song holds A0 to G sharp 7: a note past either end keeps its
        // letter an octave in, rather than sounding as no key at all.
        while (pitch < 1)
            pitch += kPitchCodesPerOctave;
        while (pitch > kHighestPitchCode)
            pitch -= kPitchCodesPerOctave;
    }
    StaffItem* item = state.staff->CreateItem(kind, code, pitch);
    if (!item)
        return;
    if (stemUp && kind == kStaffItemNote)
        item->SetStemDirection(-1);
    // A chord's later note without a stem of its own shares the first one's.
    if (chord && !stemUp && !stemDown && kind == kStaffItemNote && voiceState.chordFirst &&
        voiceState.chordFirst->kind == kStaffItemNote && (voiceState.chordFirst->flags & kItemKeepStemDirection)) {
        item->SetStemDirection(static_cast<int8_t>(voiceState.chordFirst->GetStemDirection()));
        flags |= kItemKeepStemDirection;
    }
    item->SetVoice(DefaultLane(voice));
    // A cue note is shown small and is not played (a cue grace note stays a grace note).
    if (cue && !grace)
        item->MakeCue();
    if (wholeMeasure) {
        // It lasts its measure in any meter.
        item->flags |= kItemRestState;
        item->meterInForce = meter;
    }

    // Ties: a note after a tie start of its voice, at the same pitch, or
    // with a tie stop, continues the tie.
    const bool samePitch = pitch != 0 && pitch == voiceState.previousPitch;
    const bool tiedBack = kind == kStaffItemNote && !grace && (tieStop || (voiceState.tiePending && samePitch));
    if (!grace && kind == kStaffItemNote && !chord)
        voiceState.tiePending = tieStart;

    // Beams, by level: a begin, an end, or a continue that goes on from a beamed note.
    StaffItem* previous = voiceState.previousNote;
    const bool previousBeamed = previous && previous->IsBeamed() && previous->HasFlag();
    for (size_t level = 0; level < beams.size(); ++level) {
        const int shift = 2 * static_cast<int>(level);
        if (beams[level] == 1) {
            flags |= kItemBeamStart;
            beamBits |= static_cast<uint8_t>(2 << shift);
        } else if (beams[level] == 2) {
            flags |= kItemBeamStart | kItemBeamEnd;
            beamBits |= static_cast<uint8_t>(1 << shift);
        } else if (beams[level] == 3) {
            flags |= kItemBeamStart;
            if (!previousBeamed)
                beamBits |= 170;
        }
    }
    // Only a file chord's first note closes and opens beams; a group begins
    // with its first beam (a second beam's begin is inside the group).
    if (!chord) {
        const bool beginsBeam = (flags & kItemBeamStart) && (beamBits & 2) && !(flags & kItemBeamEnd);
        const bool beamed = (flags & kItemBeamStart) != 0;
        if ((beginsBeam || !beamed) && previousBeamed) {
            previous->SetFlags(kItemBeamEnd);
            previous->SetBeamLevelBits(85);
        }
        if (beginsBeam && kind == kStaffItemNote)
            beamBits |= 170;
    }
    item->SetFlags(flags);
    // A beamed note's stem is drawn by its beam, to the beam's line: one of
    // its own would stand beside it at the note's natural length.
    if (flags & kItemBeamStart)
        item->ClearFlags(kItemOwnStem);
    NoteSlurs(item, staffIndex, voice, slurStops, slurStarts);
    if (kind == kStaffItemNote) {
        item->SetBeamLevelBits(beamBits);
        item->SetVelocity(m_volume);
    }

    // Articulations go to the chord's first note.
    if (!chord)
        voiceState.chordFirst = item;
    if (articulation)
        (voiceState.chordFirst ? voiceState.chordFirst : item)->SetArticulationBits(articulation);

    // Tuplets. The ratio's figures are signed bytes.
    if (actualNotes >= 1 && actualNotes <= 127 && normalNotes >= 1 && normalNotes <= 127) {
        item->SetTupletRatio(RhythmWord{static_cast<int8_t>(actualNotes), static_cast<int8_t>(normalNotes)});
        if (flags & kItemTupletFirst)
            item->AttachTuplet(actualNotes | (normalNotes << 8));
    }

    PendingNote pending = NewPending(item, staffIndex, voice, onset);
    pending.grace = grace;
    pending.slash = slash;
    pending.cue = cue;
    pending.chord = chord;
    pending.tiedBack = tiedBack;
    pending.tieStart = tieStart && kind == kStaffItemNote;
    pending.pitch = pitch;
    if (kind == kStaffItemNote)
        pending.lyrics = lyrics;
    // What the note takes of its measure: its duration, else its value.
    pending.ticks = grace ? 0 : fileTicks > 0 ? fileTicks : item->GetDurationTicks();
    const int64_t advance = pending.ticks;
    // A duration that no value holds, given without a type or with more
    // dots than a value takes, sounds whole: the longest value that fits,
    // then tied pieces for the rest.
    const int dotsHeld = dots == kDurationDoubleDotted ? 2 : dots == kDurationDotted ? 1 : 0;
    const bool pieces = (!typed || dotsWritten > dotsHeld) && !grace && !wholeMeasure && actualNotes == 0
                        && fileTicks > item->GetDurationTicks();
    if (pieces) {
        int64_t left = fileTicks - item->GetDurationTicks();
        pending.ticks = item->GetDurationTicks();
        const bool lastTies = pending.tieStart;
        std::vector<PendingNote> more;
        while (left >= kTicksPerSixtyFourth) {
            const NoteRow* row = nullptr;
            for (const NoteRow& candidate : kDurationRows)
                if (candidate.quarters * kTicksPerQuarter <= static_cast<double>(left)) {
                    row = &candidate;
                    break;
                }
            if (!row)
                break;
            const int pieceCode = (kind == kStaffItemNote ? 32 : kRestCodeBase) + row->type + row->dots
                                  + (kind == kStaffItemNote && stemDown ? 16 : 0);
            StaffItem* piece = state.staff->CreateItem(kind, pieceCode, pitch);
            if (!piece)
                break;
            if (stemUp && kind == kStaffItemNote)
                piece->SetStemDirection(-1);
            piece->SetVoice(DefaultLane(voice));
            if (cue)
                piece->MakeCue();
            if (kind == kStaffItemNote) {
                piece->SetVelocity(m_volume);
                (more.empty() ? pending : more.back()).tieStart = true;
            }
            PendingNote next = pending;
            next.item = piece;
            next.order = m_order++;
            next.onset = (more.empty() ? pending : more.back()).onset + (more.empty() ? pending : more.back()).ticks;
            next.ticks = piece->GetDurationTicks();
            next.tiedBack = kind == kStaffItemNote;
            next.tieStart = false;
            next.lyrics.clear();
            more.push_back(next);
            left -= next.ticks;
        }
        if (!more.empty())
            more.back().tieStart = lastTies;
        m_notes.push_back(pending);
        for (PendingNote& piece : more)
            m_notes.push_back(piece);
    } else {
        m_notes.push_back(pending);
    }
    if (trill) {
        if (StaffItem* mark = state.staff->CreateItem(kStaffItemPerformanceDirection, kTrillCode, 0))
            AddItem(mark, staffIndex, onset, kRankAfter);
    }

    if (!chord) {
        m_lastOnset = onset;
        if (!grace) {
            m_position = onset + advance;
            m_measureEnd = std::max(m_measureEnd, m_position);
        }
        if (!grace) {
            voiceState.previousNote = item;
            voiceState.previousPitch = pitch;
        }
    }
}

// ---- after the scan ----------------------------------------------------------------------

void MusicXmlImporter::LinkPendingTexts()
{
    for (PendingText& pending : m_pendingTexts) {
        TextItem* text = pending.made.release();
        if (!text) {
            text = MakeText(pending.staff, pending.syllable.c_str(), pending.staff->textFontSize, 0);
            text->flags |= kLyricText;
            text->line = pending.line;
            text->anchorNote = pending.anchor;
            text->anchorTime = pending.anchorTime;
        }
        pending.staff->AppendTextItem(text);
    }
    m_pendingTexts.clear();
}

namespace {

// A text past the staff's last start (words over its last note's sound, or
// over a staff whose voice went on in the other staff of its part) stays
// with that note: the anchoring leaves a text without a note at or after
// its time at the song's first beat.
void KeepTextsWithinTheMusic(Staff& staff)
{
    int32_t lastStart = -1;
    for (StaffItem* item = staff.firstItem; item; item = item->GetNext())
        if (IsNoteOrRestKind(item->kind))
            lastStart = std::max(lastStart, item->GetTime());
    if (lastStart < 0)
        return;
    for (StaffItem* item = staff.firstTextItem; item; item = item->GetNext())
        if (auto* text = static_cast<TextItem*>(item); text->line < 1 && text->anchorTime > lastStart)
            text->anchorTime = lastStart;
}


} // namespace

void MusicXmlImporter::Finish()
{
    SetJumpFlags();
    LinkPendingTexts();
    // A staff whose part gives no clef is read in the treble clef, as
    // MusicXML assumes, and shows it: without a clef item it showed none.
    for (Staff* staff : m_song.staves) {
        if (!staff)
            continue;
        StaffItem* item = staff->firstItem;
        while (item && (item->kind == kStaffItemKeySignature || item->kind == kStaffItemTimeSignature))
            item = item->GetNext();
        if (item && item->kind == kStaffItemClef)
            continue;
        if (StaffItem* clef = staff->CreateItem(kStaffItemClef, 144, 0)) {
            clef->SetClef(ClefDefinition{14, 1});
            staff->LinkItemAfter(nullptr, clef);
        }
    }
    m_song.RecalculateTimingAll();
    if (m_title.empty())
        m_title = m_workTitle;
    if (!m_song.staves.empty() && m_song.staves.front()) {
        // As the ABC import places them: at the right, over the music.
        // Over the chord row, where there is one.
        const int over = m_harmonies.empty() ? 0 : kTitleOverChordRow;
        const std::pair<const std::wstring*, int> credits[] = {{&m_lyricist, 190 + over}, {&m_composer, 170 + over}};
        for (const auto& [name, distance] : credits) {
            if (name->empty())
                continue;
            TextItem* text = MakeText(m_song.staves.front(), "", 12, distance);
            text->SetText(*name);
            text->flags |= TextItem::kTextForceFree | TextItem::kTextRightAligned;
            m_song.staves.front()->AppendTextItem(text);
        }
    }
    if (!m_title.empty() && !m_song.staves.empty()) {
        m_song.SetTitleFromString(m_title);
        Staff* first = m_song.staves.front();
        auto* text = new TextItem(first);
        text->SetText(m_title);
        text->font = ItemServices::SystemFont(24);
        text->fontSize = 24;
        text->yOffsetFromBaseline = 165 + (m_harmonies.empty() ? 0 : kTitleOverChordRow);
        text->flags |= kTitleText;
        text->SetPosition(0, 1);
        text->next = first->firstTextItem;
        if (first->firstTextItem)
            first->firstTextItem->previous = text;
        first->firstTextItem = text;
    }
    for (Staff* staff : m_song.staves)
        if (staff) {
            KeepTextsWithinTheMusic(*staff);
            staff->AnchorTextItemsToNotes();
        }
    PlaceMarkBeats(m_song, true);
    // The top staff leads: its bar lines give the play its repeats.
    if (!m_song.staves.empty() && m_song.staves.front())
        m_song.SetActiveStaff(m_song.staves.front());
    m_song.SetSystemHeight(0, 130);
    if (!m_harmonies.empty())
        // The chord row stands clear above the top staff's ending brackets
        // and its name.
        for (Staff* staff : m_song.staves)
            if (staff)
                staff->SetYPosition(staff->yPosition + kRoomForChordRow);
    m_lowestKnown = false;
    m_song.RelayoutAll();
    // The marks take their beats and widths from their own places.
    TakeBackDirectionSpacing(m_song);
    PlaceHarmonies();
    if (!m_keepStems)
        m_song.AutostemAll();
    PlaceMarkBeats(m_song, true);
    // An ending reaches to the bar line its stop closes, a wedge to the
    // note, rest or bar line at its stop (or the staff's last one).
    for (const EndingSpan& ending : m_endings)
        ReachMarkTo(ending.item, ending.stopBar);
    std::map<const StaffItem*, int32_t> wedgeEnds;
    for (const WedgeSpan& wedge : m_wedges) {
        if (!wedge.item || wedge.stop < 0 || wedge.item->staff != wedge.staff)
            continue;
        StaffItem* reached = nullptr;
        for (StaffItem* item = wedge.item->GetNext(); item; item = item->GetNext())
            if (IsNoteOrRestKind(item->kind) || item->kind == kStaffItemBar) {
                reached = item;
                if (item->GetTime() >= wedge.stop)
                    break;
            }
        ReachMarkTo(wedge.item, reached);
        if (reached)
            wedgeEnds[wedge.item] = reached->GetTime();
    }
    SpaceDirections(m_song, wedgeEnds);
    m_song.Refresh();
}

} // namespace

SongReadOutcome ImportMusicXMLFile(Song& song, const std::vector<uint8_t>& data)
{
    if (data.size() >= 4 && data[0] == 'P' && data[1] == 'K' && data[2] == 3 && data[3] == 4)
        return SongReadOutcome::Failed(kCompressed);
    std::string text = DecodeMusicXMLText(data.data(), data.size());
    pugi::xml_document document;
    // No DOCTYPE is loaded and no entity fetched: the text is parsed as it
    // stands, in place (the document's strings point into it). An element's
    // text is kept in the element itself: a node of its own for each
    // <step>, <octave> or <duration> made the document half again as large.
    const pugi::xml_parse_result parsed = document.load_buffer_inplace(
        text.data(), text.size(), pugi::parse_default | pugi::parse_embed_pcdata, pugi::encoding_utf8);
    if (!parsed) {
        // The parse rewrote line ends and references before the fault: lines are counted in a fresh copy.
        const std::string fresh = DecodeMusicXMLText(data.data(), data.size());
        const int line = LineAtOffset(fresh, static_cast<size_t>(std::max<ptrdiff_t>(parsed.offset, 0)));
        return SongReadOutcome::Failed(L"This file is not valid XML: " + Wide(parsed.description()) + L" (line "
                                       + std::to_wstring(line) + L").");
    }
    song.layout.viewMode = 2;
    song.layout.zoom = 0.6f;
    song.SetScaling(90);
    MusicXmlImporter importer(song);
    const bool scanned = importer.Scan(document);
    // The layout that completes the song needs neither what is left of the
    // document nor the text it points into: they go first.
    document.reset();
    std::string().swap(text);
    if (!scanned)
        return SongReadOutcome::Failed(importer.Refusal());
    SongReadOutcome outcome = importer.Complete();
    if (outcome.HasSong()) {
        if (Activity* activity = ::GetCurrentActivity()) {
            song.owningActivity = activity;
            ::SetNotationPendingTask(activity, ActivityTaskCodes::kTaskReformatStaff);
        }
        song.layout.slurLayoutPending = 1;
        ::SetNotationZoom(0.6f);
    }
    return outcome;
}

} // namespace CantavoCore
