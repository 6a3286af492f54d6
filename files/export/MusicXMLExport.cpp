#include "files/export/MusicXMLExport.h"

#include "core/items/StaffItem.h"
#include "core/items/chords/ChordObject.h"
#include "core/items/chords/ChordTypes.h"
#include "core/items/notes/StaffItemNote.h"
#include "core/items/rests/StaffItemRest.h"
#include "core/items/signs/StaffItemBar.h"
#include "core/items/symbols/StaffItemPerformanceDirection.h"
#include "core/items/text/TextItem.h"
#include "core/music/ClefDefinition.h"
#include "core/music/Duration.h"
#include "core/music/KeyDefinition.h"
#include "core/music/MeterDefinition.h"
#include "core/music/Pitch.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bytes/ChunkedBuffer.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <numeric>
#include <set>
#include <string>
#include <utility>
#include <unordered_map>
#include <vector>

namespace CantavoCore {

namespace {

// 48 divisions to the quarter hold every value down to the sixty-fourth
// and triplets; a part with finer lengths (a dotted sixty-fourth, a
// septuplet) takes as many more as its lengths need.
constexpr int32_t kTicksPerDivision = kTicksPerQuarter / 48;
constexpr size_t kTextUnits = 511;
constexpr int32_t kDrumKitBit = 0x4000;
constexpr int32_t kDrumKitInstrument = 129;
constexpr int kDrumChannel = 10;

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// What XML 1.0 allows below the surrogates: tab, line ends and from the blank on;
// U+FFFE and U+FFFF never.
bool IsXmlCharacter(char16_t unit)
{
    if (unit < 0x20)
        return unit == 0x09 || unit == 0x0A || unit == 0x0D;
    return unit != 0xFFFE && unit != 0xFFFF;
}

std::u16string FromWide(const std::wstring& text)
{
    std::u16string units;
    for (wchar_t c : text) {
        const auto code = static_cast<uint32_t>(c);
        if (code >= 0x10000 && code <= 0x10FFFF) {
            units += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
            units += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else if (code < 0x10000) {
            // Lone surrogates pass here and are dropped with the others.
            units += static_cast<char16_t>(code);
        }
    }
    return units;
}

std::u16string FromUnits(const uint16_t* units, size_t most)
{
    std::u16string text;
    for (size_t i = 0; i < most && units[i] != 0; ++i)
        text += static_cast<char16_t>(units[i]);
    return text;
}

std::u16string Widened(const char* text)
{
    std::u16string units;
    for (; *text; ++text)
        units += static_cast<char16_t>(static_cast<unsigned char>(*text));
    return units;
}

// ---- the document text ------------------------------------------------------------------------

// The document as it grows: UTF-16 units in little-endian order in the
// chunked buffer, one element assembled in a line at a time.
class Document {
public:
    Document() : m_first(new ChunkedBuffer(ChunkedBuffer::kChunkSize, nullptr)), m_last(m_first)
    {
        // XML requires the byte order mark of UTF-16.
        Put(u"\uFEFF");
    }
    ~Document() { ChunkedBuffer::DeleteChain(m_first); }
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    Document& operator<<(const char* text)
    {
        m_line += Widened(text);
        return *this;
    }
    Document& operator<<(int number)
    {
        m_line += Widened(std::to_string(number).c_str());
        return *this;
    }
    // Text from the song, escaped for element content.
    Document& Text(const std::u16string& units)
    {
        m_line += MusicXMLText(units, false);
        return *this;
    }
    Document& Attribute(const std::u16string& units)
    {
        m_line += MusicXMLText(units, true);
        return *this;
    }
    // Ends the line with a CR and moves it into the buffer.
    void End()
    {
        m_line += u'\r';
        Flush();
    }
    // A whole line of fixed text.
    void Line(const char* text)
    {
        *this << text;
        End();
    }
    // Moves the line into the buffer without a line end.
    void Flush()
    {
        Put(m_line);
        m_line.clear();
    }

    std::vector<uint8_t> Bytes()
    {
        Flush();
        uint32_t length = 0;
        std::unique_ptr<uint8_t[]> flat(m_first->Flatten(&length));
        if (!flat)
            return {};
        return std::vector<uint8_t>(flat.get(), flat.get() + length);
    }

private:
    void Put(const std::u16string& units)
    {
        std::vector<uint8_t> bytes;
        bytes.reserve(units.size() * 2);
        for (char16_t unit : units) {
            bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
            bytes.push_back(static_cast<uint8_t>(unit >> 8));
        }
        m_last = m_last->Append(bytes.data(), static_cast<int32_t>(bytes.size()));
    }

    ChunkedBuffer* m_first;
    ChunkedBuffer* m_last;
    std::u16string m_line;
};

bool IsSymbolCode(int code) { return code == kCommonTimeGlyph || code == kCutTimeGlyph; }

// ---- signatures -------------------------------------------------------------------------------

void WriteKey(Document& out, const KeyDefinition& key)
{
    out.Line("       <key>");
    if (key.IsCustom()) {
        // A key of the user's own letters: each altered letter as a step and
        // its alteration; none at all reads as no accidentals.
        static const char* const kLetters[7] = {"A", "B", "C", "D", "E", "F", "G"};
        bool any = false;
        for (int letter = 0; letter < 7; ++letter) {
            const bool sharp = (key.customKeySignature >> (2 * letter)) & 1;
            const bool flat = (key.customKeySignature >> (2 * letter + 1)) & 1;
            if (!sharp && !flat)
                continue;
            any = true;
            out << "         <key-step>" << kLetters[letter] << "</key-step>";
            out.End();
            out << "         <key-alter>" << (sharp ? 1 : -1) << "</key-alter>";
            out.End();
        }
        if (!any)
            out.Line("         <fifths>0</fifths>");
    } else {
        const int fifths = (key.keySignature & kKeySignatureFlats) ? -(key.keySignature & ~kKeySignatureFlats)
                                                                   : key.keySignature;
        out << "         <fifths>" << fifths << "</fifths>";
        out.End();
    }
    out.Line("       </key>");
}

// Common and cut time are 4/4 and 2/2 with their symbol; the time signature
// item keeps the symbol in its code.
void WriteTime(Document& out, const MeterDefinition& meter, const StaffItem* signature)
{
    const MeterFigures figures = FiguresOf(meter);
    const int symbol = signature && IsSymbolCode(signature->itemCode) ? signature->itemCode : meter.numerator;
    if (symbol == kCommonTimeGlyph)
        out.Line("       <time symbol=\"common\">");
    else if (symbol == kCutTimeGlyph)
        out.Line("       <time symbol=\"cut\">");
    else
        out.Line("       <time>");
    out << "         <beats>" << figures.numerator << "</beats>";
    out.End();
    out << "         <beat-type>" << figures.denominator << "</beat-type>";
    out.End();
    out.Line("       </time>");
}

void WriteClef(Document& out, const ClefDefinition& clef)
{
    struct ClefSign {
        const char* sign;
        int line;
    };
    static const ClefSign kSigns[kClefCount + 1] = {
        {"none", 0}, {"G", 2}, {"F", 4}, {"C", 3}, {"C", 4}, {"C", 1}, {"C", 2},
        {"G", 2},    {"G", 1}, {"F", 3}, {"F", 5}, {"C", 5},
    };
    const ClefSign& sign = clef.number <= kClefCount ? kSigns[clef.number] : kSigns[0];
    out.Line("       <clef>");
    out << "         <sign>" << sign.sign << "</sign>";
    out.End();
    out << "         <line>" << sign.line << "</line>";
    out.End();
    if (clef.number == kClefOctaveTreble)
        out.Line("         <clef-octave-change>-1</clef-octave-change>");
    out.Line("       </clef>");
}

// ---- chord symbols --------------------------------------------------------------------------------

// A degree added to, altered in or taken from the kind's tones.
struct HarmonyDegree {
    int value = 0;
    int alter = 0;
    const char* type = "add";
};

struct HarmonyKind {
    const char* kind;
    std::vector<HarmonyDegree> degrees;
};

// The kind and degrees that spell each chord type's tones, so that a reader
// who builds the chord from them plays the type's own tones. The types
// without a kind of their own (a root raised under its chord, the doubly
// augmented sixth) are "other", their name in the kind's text.
HarmonyKind KindOfChordType(int type)
{
    const HarmonyDegree flatFive{5, -1, "alter"};
    const HarmonyDegree sharpFive{5, 1, "alter"};
    const HarmonyDegree noFive{5, 0, "subtract"};
    const HarmonyDegree flatNine{9, -1, "add"};
    const HarmonyDegree nine{9, 0, "add"};
    const HarmonyDegree sharpNine{9, 1, "add"};
    const HarmonyDegree eleven{11, 0, "add"};
    const HarmonyDegree sharpEleven{11, 1, "add"};
    const HarmonyDegree thirteen{13, 0, "add"};
    const HarmonyDegree seven{7, 0, "add"};
    const HarmonyDegree majorSeven{7, 1, "add"};
    switch (type) {
    case 1: return {"major", {}};
    case 2: return {"minor", {}};
    case 3: return {"diminished", {}};
    case 4: return {"augmented", {}};
    case 5: return {"dominant", {}};
    case 6: return {"minor-seventh", {}};
    case 7: return {"diminished-seventh", {}};
    case 8: return {"major-sixth", {}};
    case 9: return {"major-seventh", {}};
    case 10: return {"major-minor", {}};
    case 11: return {"half-diminished", {}};
    case 12: return {"minor-sixth", {}};
    case 13: return {"dominant-ninth", {}};
    case 14: return {"minor-seventh", {flatNine}};
    case 15: return {"suspended-fourth", {}};
    case 16: return {"major-sixth", {nine}};
    case 17: return {"dominant-ninth", {sharpEleven}};
    case 18: return {"minor-11th", {}};
    case 19: return {"suspended-fourth", {seven}};
    case 20: return {"minor-sixth", {nine}};
    case 21: return {"dominant-13th", {}};
    case 22: return {"minor-13th", {{13, -1, "alter"}}};
    case 23: return {"suspended-fourth", {majorSeven}};
    case 25: return {"Tristan", {}};
    case 26: return {"German", {}};
    case 27: return {"French", {}};
    case 28: return {"Italian", {}};
    case 30: return {"major", {flatFive}};
    case 31: return {"augmented-seventh", {}};
    case 32: return {"dominant", {flatFive}};
    case 33: return {"dominant", {flatNine}};
    case 34: return {"dominant", {sharpNine}};
    case 35: return {"major-ninth", {}};
    case 36: return {"major-minor", {nine}};
    case 37: return {"dominant-13th", {{9, -1, "alter"}}};
    case 38: return {"dominant-ninth", {}};
    case 39: return {"dominant-11th", {}};
    case 40: return {"major-11th", {}};
    case 41: return {"dominant", {sharpEleven}};
    case 42: return {"minor-ninth", {}};
    case 43: return {"minor", {flatNine}};
    case 44: return {"dominant", {noFive}};
    case 45: return {"major-seventh", {noFive}};
    case 46: return {"dominant-ninth", {noFive}};
    case 47:
    case 48: return {"major-ninth", {sharpEleven}};
    case 49: return {"augmented-seventh", {flatNine}};
    case 50: return {"augmented-seventh", {nine}};
    case 51: return {"dominant-ninth", {flatFive}};
    case 52: return {"major-minor", {nine}};
    case 53: return {"dominant-13th", {{9, -1, "alter"}, flatFive}};
    case 54: return {"dominant", {sharpNine, noFive}};
    case 55: return {"minor", {nine}};
    case 56: return {"dominant-13th", {{13, -1, "alter"}}};
    case 57: return {"minor-ninth", {sharpEleven}};
    case 59: return {"dominant", {eleven}};
    case 60: return {"dominant", {thirteen}};
    case 61: return {"major-seventh", {eleven}};
    case 62: return {"major-seventh", {thirteen}};
    case 63: return {"suspended-second", {}};
    case 64: return {"suspended-fourth", {{6, 0, "add"}}};
    case 65: return {"suspended-fourth", {seven, nine}};
    case 66: return {"suspended-fourth", {majorSeven, nine}};
    case 67: return {"minor-ninth", {sharpFive}};
    case 68: return {"minor-seventh", {eleven}};
    case 69: return {"major-minor", {eleven}};
    case 70: return {"minor-seventh", {thirteen}};
    case 71: return {"major-minor", {thirteen}};
    case 72: return {"augmented", {majorSeven}};
    case 0:
    case kUnknownChordType: return {"none", {}};
    default: return {"other", {}};
    }
}

// The letter (A 0 ... G 6) and alteration of a pitch code; C natural for a
// code that spells no pitch.
std::pair<int, int> LetterAndAlter(int code)
{
    const int slot = PitchSlot(code);
    const int letter = LetterOfSlot(slot);
    if (letter < 0)
        return {2, 0};
    return {letter, AccidentalOffsetOfSlot(slot)};
}

const char* LetterName(int letter)
{
    static const char* const kLetters[7] = {"A", "B", "C", "D", "E", "F", "G"};
    return kLetters[letter >= 0 && letter < 7 ? letter : 2];
}

// `offset`: the divisions from the note the symbol stands before to its
// beat, for the beats a longer note holds.
void WriteHarmony(Document& out, ChordObject& chord, int64_t offset = 0)
{
    const auto [letter, alter] = LetterAndAlter(chord.GetRoot());
    out.Line(" <harmony print-frame=\"yes\">");
    out.Line("     <root>");
    out << "       <root-step>" << LetterName(letter) << "</root-step>";
    out.End();
    if (alter != 0) {
        out << "       <root-alter>" << alter << "</root-alter>";
        out.End();
    }
    out.Line("     </root>");
    uint16_t name[32] = {};
    chord.CopyDisplayNameToUniStr(name);
    std::u16string suffix = FromUnits(name, 32);
    suffix.erase(0, std::min<size_t>(suffix.size(), alter != 0 ? 2 : 1));
    out << "     <kind halign=\"center\"";
    if (!suffix.empty()) {
        out << " text=\"";
        out.Attribute(suffix) << "\"";
    }
    const HarmonyKind kind = KindOfChordType(chord.GetType());
    out << ">" << kind.kind << "</kind>";
    out.End();
    // A chord over its third, fifth or seventh: that tone is the bass.
    uint16_t pitches[6] = {};
    chord.GetPitches(pitches);
    const int inversion = chord.GetInversion();
    if (inversion >= 1 && inversion <= 3 && pitches[0] != 0 && PitchSlot(pitches[0]) != PitchSlot(chord.GetRoot())) {
        const auto [bassLetter, bassAlter] = LetterAndAlter(pitches[0]);
        out.Line("     <bass>");
        out << "       <bass-step>" << LetterName(bassLetter) << "</bass-step>";
        out.End();
        if (bassAlter != 0) {
            out << "       <bass-alter>" << bassAlter << "</bass-alter>";
            out.End();
        }
        out.Line("     </bass>");
    }
    for (const HarmonyDegree& degree : kind.degrees) {
        out.Line(" <degree>");
        out << "   <degree-value>" << degree.value << "</degree-value>";
        out.End();
        out << "   <degree-alter>" << degree.alter << "</degree-alter>";
        out.End();
        out << "   <degree-type>" << degree.type << "</degree-type>";
        out.End();
        out.Line("</degree>");
    }
    if (offset > 0) {
        out << " <offset>" << static_cast<int>(std::min<int64_t>(offset, INT32_MAX)) << "</offset>";
        out.End();
    }
    out.Line(" </harmony>");
}

// ---- free text ------------------------------------------------------------------------------------

// The score's title: the top staff's first free text centred on the page,
// as the import makes a file's title. Null without one.
TextItem* TitleText(const Staff& top)
{
    for (StaffItem* item = top.firstTextItem; item; item = item->GetNext()) {
        auto* text = static_cast<TextItem*>(item);
        if (text->line == 0 && (text->flags & TextItem::kTextCentred) && !text->text.empty())
            return text;
    }
    return nullptr;
}

void WriteDirection(Document& out, Staff& staff, TextItem& text)
{
    const int x = static_cast<int>(std::trunc((text.layoutX - staff.GetBeatPosition(text.beatNumber)) / 0.6));
    out.Line("   <direction>");
    out.Line("     <direction-type>");
    out << "         <words default-x=\"" << x << "\" default-y=\"16\" font-family=\"Helvetica\" font-size=\""
        << text.fontSize << "\">";
    out.Text(FromWide(text.text)) << "</words>";
    out.End();
    out.Line("     </direction-type>");
    out.Line("   </direction>");
}

// ---- tempo, dynamics and hairpins -----------------------------------------------------------------

// A direction that stands before the note it belongs to (or at its
// measure's end): a metronome mark with the tempo it sets, a dynamic, or a
// hairpin's start or stop.
struct Mark {
    // Written in this order at one note: a hairpin that ends there stops
    // before one that starts there, which a reader could take for its stop.
    enum Kind { kWedgeStop, kTempo, kDynamic, kWedgeStart };
    Kind kind = kDynamic;
    const char* name = nullptr; // the dynamic's element or the wedge's type
    int number = 1;             // the wedge's number
    int perMinute = 0;          // quarters a minute
    bool sounds = true;         // the tempo is played, not only shown
    bool printed = true;        // the tempo mark is printed, not only played
    bool above = false;
};

// The dynamics of the symbols' codes (and of the directions an import
// makes with those codes); null for a code that is none. The sf sign is
// written as sfz, its other spelling, which the import reads back as it.
const char* DynamicName(int code)
{
    switch (code) {
    case 240: return "fp";
    case 246: return "ppp";
    case 247: return "pp";
    case 248: return "p";
    case 249: return "mp";
    case 250: return "mf";
    case 251: return "f";
    case 252: return "ff";
    case 253: return "fff";
    case 254: return "sfz";
    case 255: return "fz";
    default: return nullptr;
    }
}

bool IsHairpin(const StaffItem* item)
{
    return item->kind == kStaffItemPerformanceDirection
           && (item->itemCode == StaffItemPerformanceDirection::kCrescendo
               || item->itemCode == StaffItemPerformanceDirection::kDecrescendo);
}

bool IsTempoMark(const StaffItem* item)
{
    return item->kind == kStaffItemPerformanceDirection
           && item->itemCode == StaffItemPerformanceDirection::kTempoChange;
}

constexpr int kFermataOverBit = 1;
constexpr int kFermataUnderBit = 2;

bool IsFermata(const StaffItem* item)
{
    return item->kind == kStaffItemPerformanceDirection
           && (item->itemCode == StaffItemPerformanceDirection::kFermata
               || item->itemCode == StaffItemPerformanceDirection::kFermataBelow);
}

const char* DynamicOf(const StaffItem* item)
{
    if (item->kind != kStaffItemSymbol && item->kind != kStaffItemPerformanceDirection)
        return nullptr;
    return DynamicName(item->itemCode);
}

// A mark whose top stands above the staff's middle line is written above
// the staff. Offsets count up (negative) from a point 43 under the bottom
// line; the lines are 12 apart.
bool StandsAbove(const StaffItem* item)
{
    constexpr int kMiddleLineOffset = -67;
    return item->Marks().verticalOffset < kMiddleLineOffset;
}

// The note, rest or bar line a hairpin reaches: of those after it, the one
// nearest where its drawing ends (the import reaches a hairpin exactly to
// the item at its stop); null when none follows it.
StaffItem* HairpinEnd(StaffItem* hairpin)
{
    const int64_t end = static_cast<StaffItemPerformanceDirection*>(hairpin)->CarriedEnd();
    StaffItem* nearest = nullptr;
    int64_t distance = std::numeric_limits<int64_t>::max();
    for (StaffItem* item = hairpin->GetNext(); item; item = item->GetNext()) {
        if (item->flags & kItemSystemHeader)
            continue;
        const bool music = IsNoteOrRestKind(item->kind) || (item->kind == 16 && item->GetNextInChord());
        if (!music && item->kind != kStaffItemBar)
            continue;
        const int64_t from = std::abs(int64_t{item->layoutX} - end);
        if (from < distance) {
            nearest = item;
            distance = from;
        }
        if (item->layoutX >= end)
            break;
    }
    return nearest;
}

void WriteMark(Document& out, const Mark& mark)
{
    // A tempo change that plays and is not printed (one a file gave under
    // words such as "rit.") is its sound alone.
    if (mark.kind == Mark::kTempo && !mark.printed) {
        if (mark.sounds) {
            out << "   <sound tempo=\"" << mark.perMinute << "\"/>";
            out.End();
        }
        return;
    }
    if (mark.kind == Mark::kWedgeStop)
        out.Line("   <direction>");
    else
        out.Line(mark.above || mark.kind == Mark::kTempo ? "   <direction placement=\"above\">"
                                                         : "   <direction placement=\"below\">");
    out.Line("     <direction-type>");
    switch (mark.kind) {
    case Mark::kTempo:
        out.Line("       <metronome>");
        out.Line("         <beat-unit>quarter</beat-unit>");
        out << "         <per-minute>" << mark.perMinute << "</per-minute>";
        out.End();
        out.Line("       </metronome>");
        break;
    case Mark::kDynamic:
        out.Line("       <dynamics>");
        out << "         <" << mark.name << "/>";
        out.End();
        out.Line("       </dynamics>");
        break;
    case Mark::kWedgeStart:
    case Mark::kWedgeStop:
        out << "       <wedge type=\"" << (mark.kind == Mark::kWedgeStop ? "stop" : mark.name) << "\" number=\""
            << mark.number << "\"/>";
        out.End();
        break;
    }
    out.Line("     </direction-type>");
    if (mark.kind == Mark::kTempo && mark.sounds) {
        out << "     <sound tempo=\"" << mark.perMinute << "\"/>";
        out.End();
    }
    out.Line("   </direction>");
}

void WriteMarks(Document& out, std::vector<Mark> marks)
{
    std::stable_sort(marks.begin(), marks.end(), [](const Mark& a, const Mark& b) {
        return a.kind != b.kind ? a.kind < b.kind : a.number < b.number;
    });
    for (const Mark& mark : marks)
        WriteMark(out, mark);
}

// ---- lyrics -----------------------------------------------------------------------------------------

// The mark between elided syllables.
constexpr char16_t kUndertie = u'\u203F';

struct Syllable {
    std::u16string text;
    const char* syllabic = "single";
};

// The words of a lyric line in the order its notes take them: line ends are
// blanks, a hyphen ends a syllable, runs of blanks part words. A syllable
// that ends with a hyphen begins or continues a word; the one after it
// continues or ends it. The hyphen itself is left to the syllabic value.
std::vector<Syllable> LyricSyllables(const std::wstring& line)
{
    std::vector<std::wstring> words;
    std::wstring word;
    for (wchar_t c : line) {
        if (c == L' ' || c == L'\n' || c == L'\r' || c == L'\t') {
            if (!word.empty())
                words.push_back(std::exchange(word, {}));
            continue;
        }
        word += c;
        if (c == L'-')
            words.push_back(std::exchange(word, {}));
    }
    if (!word.empty())
        words.push_back(word);
    std::vector<Syllable> syllables;
    bool follows = false;
    for (std::wstring& each : words) {
        const bool hyphen = each.back() == L'-';
        if (hyphen)
            each.pop_back();
        Syllable syllable;
        syllable.text = FromWide(each);
        syllable.syllabic = hyphen ? (follows ? "middle" : "begin") : (follows ? "end" : "single");
        syllables.push_back(std::move(syllable));
        follows = hyphen;
    }
    return syllables;
}

// ---- one part ---------------------------------------------------------------------------------------

const char* TypeName(int durationType)
{
    static const char* const kNames[9] = {"breve", "whole", "half", "quarter", "eighth",
                                          "16th",  "32nd",  "64th", "128th"};
    return durationType >= 0 && durationType <= 8 ? kNames[durationType] : nullptr;
}

// The type of a beat rest: the meter's beat when it is a plain value.
const char* BeatTypeName(const MeterDefinition& meter)
{
    for (int type = kWhole; type <= kSixtyFourth; ++type)
        if (meter.beatValueIn64ths == (64 >> (type - 1)))
            return TypeName(type);
    return nullptr;
}

int DotCount(uint16_t durationCode)
{
    if (durationCode & kDurationDoubleDotted)
        return 2;
    return (durationCode & kDurationDotted) ? 1 : 0;
}

// The written interval of a transposition in pitch codes: diatonic steps
// and semitones within an octave, and whole octaves (a step is 6 codes
// and each semitone 1 more, an octave 54).
struct WrittenTransposition {
    int diatonic = 0;
    int chromatic = 0;
    int octaves = 0;
};

WrittenTransposition TranspositionOf(int codes)
{
    WrittenTransposition written;
    written.octaves = codes / kPitchCodesPerOctave;
    const int within = codes - written.octaves * kPitchCodesPerOctave;
    written.diatonic = static_cast<int>(std::lround(within * 7.0 / kPitchCodesPerOctave));
    written.chromatic = within - 6 * written.diatonic;
    return written;
}

bool IsEndingMark(const StaffItem* item)
{
    return item->kind == kStaffItemPerformanceDirection && (item->itemCode == 156 || item->itemCode == 157);
}

bool IsFillerRest(const StaffItem* item)
{
    return item->kind == kStaffItemRest && (item->flags & kItemMeasureFiller) && (item->flags & kItemHidden);
}

bool EndsRepeat(const StaffItem* bar) { return bar->itemCode == 166 || bar->itemCode == 168 || bar->itemCode == 170; }

// Double and final bar lines and start repeats end the last ending of a group.
bool ClosesEndings(const StaffItem* bar)
{
    return bar->itemCode == 163 || bar->itemCode == 164 || bar->itemCode == 165 || bar->itemCode == 167
           || bar->itemCode == 169;
}

// ---- segno, da capo, dal segno and fine ----------------------------------------------------------

// A sign of the code as its tool makes it, or as a song file reads it back.
bool IsSignOfCode(const StaffItem* item, int code)
{
    return (item->kind == kStaffItemPerformanceDirection || item->kind == kStaffItemSymbol) && item->itemCode == code;
}

bool IsSegnoSign(const StaffItem* item) { return IsSignOfCode(item, 154); }

// A coda sign: only shown, as the play has no jump to it.
bool IsCodaSign(const StaffItem* item) { return IsSignOfCode(item, 155); }

// The jumps whose words a text already shows: "D.C. al Fine" shows a da
// capo (its fine stands at another bar line), "Fine" a fine.
uint32_t JumpsShownBy(const std::wstring& text)
{
    std::wstring lower;
    for (wchar_t c : text)
        lower += c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
    const size_t start = lower.find_first_not_of(L" \t\r\n");
    uint32_t shown = 0;
    if (lower.find(L"d.c.") != std::wstring::npos || lower.find(L"da capo") != std::wstring::npos)
        shown |= kItemDaCapo;
    if (lower.find(L"d.s.") != std::wstring::npos || lower.find(L"dal segno") != std::wstring::npos)
        shown |= kBarDalSegno;
    if (start != std::wstring::npos && lower.compare(start, 4, L"fine") == 0)
        shown |= kBarFine;
    return shown;
}

// The numbers an ending mark shows ("1, 2." gives "1, 2"); empty for none.
std::string EndingNumbers(StaffItem* mark)
{
    std::wstring text;
    mark->GetDirectionText(&text);
    std::string numbers;
    for (wchar_t c : text) {
        if (c >= L'0' && c <= L'9')
            numbers += static_cast<char>(c);
        else if (c == L',' && !numbers.empty())
            numbers += ", ";
    }
    while (!numbers.empty() && (numbers.back() == ' ' || numbers.back() == ','))
        numbers.pop_back();
    return numbers;
}

// Where the song's first written note or rest starts, in ticks from beat 1:
// a pickup of one staff is the pickup of every staff, so each part's first
// measure starts there and the parts keep their notes together.
int64_t SongOrigin(const Song& song)
{
    int64_t origin = std::numeric_limits<int64_t>::max();
    for (Staff* staff : song.staves) {
        bool music = false;
        for (StaffItem* item = staff->firstItem; item; item = item->GetNext()) {
            if (item->kind == kStaffItemBar && !(item->flags & kItemSystemHeader)) {
                if (music)
                    break;
                continue;
            }
            for (StaffItem* member = item; member; member = member->GetNextInChord()) {
                if (!IsNoteOrRestKind(member->kind) || IsFillerRest(member) || member->IsGrace())
                    continue;
                music = true;
                const int64_t beatTicks = std::max(member->GetBeatTicks(), 1);
                origin = std::min(origin, (static_cast<int64_t>(member->beatNumber) - 1) * beatTicks + member->GetBeatOffset());
            }
        }
    }
    return origin == std::numeric_limits<int64_t>::max() || origin < 0 ? 0 : origin;
}

class PartWriter {
public:
    PartWriter(Document& out, Song& song, Staff& staff, bool topStaff, int64_t songOrigin)
        : m_out(out), m_song(song), m_staff(staff), m_topStaff(topStaff), m_songOrigin(songOrigin)
    {
    }

    void Write(int partNumber)
    {
        m_out << "<part id=\"P" << partNumber << "\">";
        m_out.End();
        m_out.Line("   <measure number=\"1\">");
        m_measureOpen = true;
        m_out.Line("    <attributes>");
        m_ticksPerDivision = TicksPerDivision();
        m_out << "       <divisions>" << kTicksPerQuarter / m_ticksPerDivision << "</divisions>";
        m_out.End();
        // The signs the staff opens with, before its first note, rest or
        // bar line; where it has none, what holds at beat 1.
        KeyDefinition key;
        MeterDefinition meter;
        ClefDefinition clef;
        m_staff.GetKeyAt(&key, 1);
        m_staff.GetMeterAt(&meter, 1);
        m_staff.GetClefAt(&clef, 1);
        StaffItem* meterItem = m_staff.FindMeterItemAt(1);
        for (StaffItem* item = m_staff.firstItem; item && !OpensMusic(item); item = item->GetNext()) {
            if (item->kind == kStaffItemKeySignature) {
                item->GetKey(&key);
            } else if (item->kind == kStaffItemClef) {
                item->GetClef(&clef);
            } else if (item->kind == kStaffItemTimeSignature) {
                item->GetMeter(&meter);
                meterItem = item;
            }
        }
        WriteKey(m_out, key);
        WriteTime(m_out, meter, meterItem);
        WriteClef(m_out, clef);
        if (m_staff.transposition != 0)
            WriteTranspose(TranspositionOf(m_staff.transposition));
        m_out.Line("    </attributes>");
        m_staff.ClearTextItemWrittenMarks();
        // The title is the movement's, not a direction of the first measure.
        if (TextItem* title = m_topStaff ? TitleText(m_staff) : nullptr)
            title->writtenMark = 1;
        m_texts = m_staff.IndexTextsByBeat();
        FindSlurEndsLeftOut();
        for (StaffItem* item = m_staff.firstItem; item; item = item->GetNext()) {
            // The clef, key and start repeat that open a system of page
            // view are the layout's: a start repeat there would open a
            // measure of its own.
            if (item->flags & kItemSystemHeader)
                continue;
            if (item->kind == kStaffItemBar)
                WriteMeasure(item);
            else
                Collect(item);
        }
        if (!m_entries.empty() || !m_before.empty() || m_multiMeasureRest || m_endingMark || m_forwardRepeat)
            WriteMeasure(nullptr);
        if (m_measureOpen) {
            WriteSongTempo();
            WriteMarksLeftAtTheEnd();
            m_out.Line("</measure>");
        }
        m_out.Line("</part>");
    }

private:
    // What a measure writes at one onset: the notes and rests of one chord
    // that last alike (members of other lengths are other voices), or a
    // sign, a text or a chord symbol that stands before the next of them.
    struct Entry {
        StaffItem* head = nullptr;             // the chain item
        std::vector<StaffItem*> members;       // written as one chord, the first without <chord/>
        int64_t onset = 0;                     // ticks from the measure's start
        int64_t ticks = 0;                     // 0 for grace notes
        int voice = 1;
        // Signs and texts of the items before it, in their order, to write first.
        std::vector<std::pair<StaffItem*, TextItem*>> before;
        bool harmonies = false;                // then the chord symbols of its beats
        std::vector<TextItem*> texts;          // then the free texts at its beat
        std::vector<Mark> marks;               // then its tempo, dynamics and hairpins
        int fermatas = 0;                      // the fermatas over and under it: kFermataOverBit, kFermataUnderBit
    };

    // The ticks of one division: the greatest length that measures every
    // length, offset and beat of the staff, at most that of 48 to the quarter.
    int64_t TicksPerDivision() const
    {
        int64_t ticks = kTicksPerDivision;
        for (StaffItem* item = m_staff.firstItem; item; item = item->GetNext())
            for (StaffItem* member = item; member; member = member->GetNextInChord()) {
                if (IsNoteOrRestKind(member->kind)) {
                    ticks = std::gcd<int64_t>(ticks, member->GetDurationTicks());
                    ticks = std::gcd<int64_t>(ticks, member->GetBeatOffset());
                }
                ticks = std::gcd<int64_t>(ticks, member->GetBeatTicks());
            }
        return std::max<int64_t>(ticks, 1);
    }

    void WriteTranspose(const WrittenTransposition& written)
    {
        m_out.Line("       <transpose>");
        m_out << "         <diatonic>" << written.diatonic << "</diatonic>";
        m_out.End();
        m_out << "         <chromatic>" << written.chromatic << "</chromatic>";
        m_out.End();
        if (written.octaves != 0) {
            m_out << "         <octave-change>" << written.octaves << "</octave-change>";
            m_out.End();
        }
        m_out.Line("       </transpose>");
    }

    void OpenMeasure(int number)
    {
        m_out << "<measure number=\"" << number << "\">";
        m_out.End();
        m_measureOpen = true;
        m_measureNumber = number;
    }
    // Music after the bar line that ended the staff still needs a measure.
    void EnsureMeasure()
    {
        if (!m_measureOpen)
            OpenMeasure(m_measureNumber + 1);
    }

    // Where an item starts in its measure: its beat and offset as the
    // timing placed it, counted from the measure's first beat. The first
    // measure counts from its first note or rest, so that a pickup starts
    // its measure.
    int64_t OnsetOf(StaffItem* item) const
    {
        const int64_t beatTicks = std::max(item->GetBeatTicks(), 1);
        return (static_cast<int64_t>(item->beatNumber) - m_measureBeat) * beatTicks + item->GetBeatOffset();
    }

    // A note, a rest or a bar line: the staff's opening signs end before it.
    static bool OpensMusic(StaffItem* item)
    {
        return IsNoteOrRestKind(item->kind) || item->kind == kStaffItemBar || item->kind == 16;
    }

    void Collect(StaffItem* item)
    {
        const int16_t kind = item->kind;
        m_musicStarted = m_musicStarted || OpensMusic(item);
        std::vector<TextItem*> texts;
        for (TextItem* text = m_staff.FindTextAtBeat(item, m_texts); text; text = m_staff.FindTextAtBeat(item, m_texts)) {
            text->writtenMark = 1;
            texts.push_back(text);
        }
        StaffItem* first = kind == 16 && item->GetNextInChord() ? item->GetNextInChord() : item;
        const bool music = IsNoteOrRestKind(first->kind);
        for (const Mark& stop : TakeWedgeStopsAt(item))
            m_waitingMarks.push_back(stop);
        if (!music || (first->kind == kStaffItemRest && first->GetRestMeasureCount() > 0)) {
            for (TextItem* text : texts)
                m_before.emplace_back(nullptr, text);
            if (!CollectMark(item) && kind != kStaffItemSymbol && kind != kStaffItemPerformanceDirection)
                m_markedEntry = -1; // a mark after a sign or a multi-measure rest waits for the next note
            if (IsEndingMark(item) && !(item->flags & kItemHidden))
                m_endingMark = item; // a hidden mark only closes the ending before it for the play
            else if (IsSignatureKind(kind) && m_musicStarted)
                m_before.emplace_back(item, nullptr); // the opening attributes hold the signs before the music
            else if (IsSegnoSign(item) || IsCodaSign(item))
                m_before.emplace_back(item, nullptr);
            else if (music)
                m_multiMeasureRest = first;
            return;
        }
        // The members by length: each length is a chord of its own voice.
        const int64_t onset = OnsetOf(first);
        std::vector<Entry> made;
        for (StaffItem* member = first; member; member = member->GetNextInChord()) {
            if (!IsNoteOrRestKind(member->kind) || IsFillerRest(member))
                continue;
            const int64_t ticks = member->IsGrace() ? 0 : member->GetDurationTicks();
            if (member->kind == kStaffItemRest && ticks <= 0)
                continue; // a rest of no length has nothing to say
            // Notes of one length make a chord; a rest stands alone in its
            // voice (a chord of rests is no MusicXML other programs read).
            auto same = std::find_if(made.begin(), made.end(), [&](const Entry& entry) {
                return entry.ticks == ticks && member->kind == kStaffItemNote && entry.members.front()->kind == kStaffItemNote;
            });
            if (same != made.end()) {
                same->members.push_back(member);
                continue;
            }
            Entry entry;
            entry.head = item;
            entry.members.push_back(member);
            entry.onset = onset;
            entry.ticks = ticks;
            entry.voice = member->GetVoice();
            made.push_back(std::move(entry));
        }
        if (made.empty()) {
            for (TextItem* text : texts)
                m_before.emplace_back(nullptr, text);
            m_markedEntry = -1;
            return;
        }
        made.front().before = std::move(m_before);
        m_before.clear();
        made.front().harmonies = m_topStaff && first->GetBeatOffset() == 0;
        made.front().texts = std::move(texts);
        made.front().marks = std::move(m_waitingMarks);
        m_waitingMarks.clear();
        made.front().fermatas = std::exchange(m_waitingFermatas, 0);
        m_markedEntry = static_cast<int>(m_entries.size());
        for (Entry& entry : made)
            m_entries.push_back(std::move(entry));
    }

    // Writes the measure the bar line closes (null: the staff's end without one).
    void WriteMeasure(StaffItem* bar)
    {
        m_musicStarted = true;
        std::vector<Mark> barStops = TakeWedgeStopsAt(bar);
        if (bar && m_firstMeasure && m_entries.empty() && !m_multiMeasureRest && bar->beatNumber + 1 <= m_measureBeat) {
            // A bar line before any music opens the first measure, with its repeat.
            m_forwardRepeat = bar->itemCode == 165 || bar->itemCode == 167 || bar->itemCode == 170;
            m_waitingMarks.insert(m_waitingMarks.end(), barStops.begin(), barStops.end());
            return;
        }
        EnsureMeasure();
        std::vector<TextItem*> barTexts;
        if (bar)
            for (TextItem* text = m_staff.FindTextAtBeat(bar, m_texts); text; text = m_staff.FindTextAtBeat(bar, m_texts)) {
                text->writtenMark = 1;
                barTexts.push_back(text);
            }
        if (bar && !m_firstMeasure && m_measureOpen && m_entries.empty() && !m_multiMeasureRest && barTexts.empty()
            && bar->beatNumber + 1 <= m_measureBeat && !(bar->flags & (kBarFine | kBarDalSegno | kItemDaCapo))) {
            // A bar line at the time of the one before (a start repeat
            // after an end repeat, a key between them) opens no measure,
            // which readers would play as a measure of silence: the signs
            // between them go into the next measure's attributes, its
            // repeat onto that measure's left bar line.
            m_forwardRepeat = m_forwardRepeat || bar->itemCode == 165 || bar->itemCode == 167 || bar->itemCode == 170;
            m_waitingMarks.insert(m_waitingMarks.end(), barStops.begin(), barStops.end());
            ++m_measuresLeftOut;
            return;
        }
        const uint32_t shownJumps = JumpsShownInMeasure(barTexts);
        WriteLeftBarline();
        WriteSongTempo();
        if (m_multiMeasureRest) {
            WriteMarksBeforeMultiMeasureRest();
            WriteMultiMeasureRest(m_multiMeasureRest);
            m_multiMeasureRest = nullptr;
            m_entries.clear();
            m_markedEntry = -1;
        } else {
            WriteVoices(bar);
        }
        WriteBefore(m_before);
        m_before.clear();
        WriteMarksAtMeasureEnd(std::move(barStops));
        for (TextItem* text : barTexts)
            WriteDirection(m_out, m_staff, *text);
        if (bar)
            WriteJumps(bar, shownJumps);
        if (bar)
            WriteBar(bar);
        m_measureBeat = bar ? bar->beatNumber + 1 : m_measureBeat;
        m_firstMeasure = false;
    }

    // ---- tempo, dynamics and hairpins

    // The song's tempo opens the first measure of the first part.
    void WriteSongTempo()
    {
        if (!m_topStaff || m_songTempoWritten)
            return;
        m_songTempoWritten = true;
        Mark mark;
        mark.kind = Mark::kTempo;
        mark.perMinute = m_song.GetTempoBPM();
        if (mark.perMinute > 0)
            WriteMark(m_out, mark);
    }

    // A tempo mark that plays waits for the notes of its measure, to stand
    // at its beat; a dynamic or a hairpin stands at the note it hangs on,
    // the one before it in its measure, else at the next one. A hairpin
    // stops at the note, rest or bar line it reaches. False for an item
    // that is none of these; hidden ones are not written.
    bool CollectMark(StaffItem* item)
    {
        if (IsFermata(item)) {
            // It hangs on the note or rest before it; before any, on the next.
            if (item->flags & kItemHidden)
                return true;
            const int bit = item->itemCode == StaffItemPerformanceDirection::kFermataBelow ? kFermataUnderBit : kFermataOverBit;
            if (m_markedEntry >= 0)
                m_entries[static_cast<size_t>(m_markedEntry)].fermatas |= bit;
            else
                m_waitingFermatas |= bit;
            return true;
        }
        const bool tempo = IsTempoMark(item);
        const char* dynamic = DynamicOf(item);
        const bool hairpin = IsHairpin(item);
        if (!tempo && !dynamic && !hairpin)
            return false;
        if (item->flags & kItemHidden)
            return true;
        Mark mark;
        mark.above = StandsAbove(item);
        if (tempo) {
            // What the mark shows, and what the play takes from it: a mark
            // of no percentage, or one only shown, changes nothing.
            const int percent = item->GetTempoValue();
            mark.kind = Mark::kTempo;
            mark.perMinute =
                StaffItemPerformanceDirection::QNotesPerMinute(m_song.GetTempoBPM(), percent > 0 ? percent : 100);
            mark.sounds = percent > 0 && (item->flags & StaffItemPerformanceDirection::kTempoObeyed)
                          && !(item->flags & kItemVisualOnly);
            mark.printed = (item->flags & StaffItemPerformanceDirection::kPrinted) != 0;
            if (mark.perMinute <= 0)
                return true;
            // The layout gives a mark that plays the beat it plays from;
            // one only shown stands at its note, as a dynamic does.
            if (!mark.sounds) {
                AttachMark(mark);
                return true;
            }
            const int64_t beatTicks = std::max(item->GetBeatTicks(), 1);
            m_tempoMarks.emplace_back((static_cast<int64_t>(item->beatNumber) - m_measureBeat) * beatTicks, mark);
            return true;
        }
        if (dynamic) {
            mark.kind = Mark::kDynamic;
            mark.name = dynamic;
            AttachMark(mark);
            return true;
        }
        StaffItem* end = HairpinEnd(item);
        int number = 1;
        while (m_wedgeNumbers.count(number))
            ++number;
        if (!end || number > kMostWedges)
            return true; // nothing after it to reach, or more open at once than a reader tells apart
        m_wedgeNumbers.insert(number);
        mark.kind = Mark::kWedgeStart;
        mark.name = item->itemCode == StaffItemPerformanceDirection::kCrescendo ? "crescendo" : "diminuendo";
        mark.number = number;
        AttachMark(mark);
        Mark stop;
        stop.kind = Mark::kWedgeStop;
        stop.number = number;
        m_wedgeStops[end].push_back(stop);
        return true;
    }

    void AttachMark(const Mark& mark)
    {
        if (m_markedEntry >= 0)
            m_entries[static_cast<size_t>(m_markedEntry)].marks.push_back(mark);
        else
            m_waitingMarks.push_back(mark);
    }

    // The stops of the hairpins that reach the item; their numbers are free again.
    std::vector<Mark> TakeWedgeStopsAt(const StaffItem* item)
    {
        const auto found = m_wedgeStops.find(item);
        if (!item || found == m_wedgeStops.end())
            return {};
        std::vector<Mark> stops = std::move(found->second);
        m_wedgeStops.erase(found);
        for (const Mark& stop : stops)
            m_wedgeNumbers.erase(stop.number);
        return stops;
    }

    // Each tempo mark of the measure stands at its first note or rest from
    // the mark's beat on, where the import places a tempo it reads; with
    // none, at the next measure's first one (at the end of the staff's
    // last measure).
    void PlaceTempoMarks(bool barred)
    {
        for (const auto& [onset, mark] : m_tempoMarks) {
            const int64_t at = std::max<int64_t>(onset - m_origin, 0);
            Entry* first = nullptr;
            for (Entry& entry : m_entries)
                if (entry.onset >= at && (!first || entry.onset < first->onset))
                    first = &entry;
            if (first)
                first->marks.push_back(mark);
            else
                (barred ? m_carriedMarks : m_measureEndMarks).push_back(mark);
        }
        m_tempoMarks.clear();
    }

    // A multi-measure rest has no note to stand at: its marks open it.
    void WriteMarksBeforeMultiMeasureRest()
    {
        std::vector<Mark> marks = std::exchange(m_waitingMarks, {});
        for (const auto& [onset, mark] : m_tempoMarks)
            marks.push_back(mark);
        m_tempoMarks.clear();
        WriteMarks(m_out, std::move(marks));
    }

    // What no note of the measure took, and the stops of the hairpins that
    // reach its bar line; tempo marks past its notes wait for the next
    // measure's first note.
    void WriteMarksAtMeasureEnd(std::vector<Mark> marks)
    {
        for (std::vector<Mark>* more : {&m_waitingMarks, &m_measureEndMarks})
            marks.insert(marks.end(), more->begin(), more->end());
        m_measureEndMarks.clear();
        m_waitingMarks = std::exchange(m_carriedMarks, {});
        WriteMarks(m_out, std::move(marks));
    }

    // The staff's last measure, still open, takes whatever is left.
    void WriteMarksLeftAtTheEnd()
    {
        std::vector<Mark> marks = std::exchange(m_waitingMarks, {});
        for (const auto& [onset, mark] : m_tempoMarks)
            marks.push_back(mark);
        m_tempoMarks.clear();
        for (auto& [item, stops] : m_wedgeStops)
            marks.insert(marks.end(), stops.begin(), stops.end());
        m_wedgeStops.clear();
        WriteMarksAtMeasureEnd(std::move(marks));
    }

    void WriteBefore(const std::vector<std::pair<StaffItem*, TextItem*>>& before)
    {
        for (const auto& [sign, text] : before) {
            if (text)
                WriteDirection(m_out, m_staff, *text);
            if (sign && IsSegnoSign(sign))
                WriteSegno(sign);
            else if (sign && IsCodaSign(sign))
                WriteCoda(sign);
            else if (sign)
                WriteSign(sign);
        }
    }

    void WriteLeftBarline()
    {
        if (!m_forwardRepeat && !m_endingMark)
            return;
        m_out.Line("<barline location=\"left\">");
        if (m_forwardRepeat)
            m_out.Line("   <bar-style>heavy-light</bar-style>");
        if (m_endingMark) {
            // The ending stays open until a bar line closes it.
            m_openEnding = m_endingMark;
            m_endingMark = nullptr;
            m_openEndingMeasures = 0;
            ++m_endingsInGroup;
            m_openEndingNumber = EndingNumbers(m_openEnding);
            if (m_openEndingNumber.empty())
                m_openEndingNumber = std::to_string(m_endingsInGroup);
            m_out << "   <ending number=\"" << m_openEndingNumber.c_str() << "\" type=\"start\"/>";
            m_out.End();
        }
        if (m_forwardRepeat)
            m_out.Line("   <repeat direction=\"forward\"/>");
        m_out.Line("</barline>");
        m_forwardRepeat = false;
    }

    // The entries voice by voice: each voice from the measure's start, its
    // gaps passed over with forwards, the voices joined with backups.
    void WriteVoices(StaffItem* bar)
    {
        if (m_firstMeasure) {
            m_origin = m_songOrigin;
        } else {
            m_origin = 0;
        }
        int64_t length = 0;
        if (bar) {
            const int64_t beatTicks = std::max(bar->GetBeatTicks(), 1);
            length = (static_cast<int64_t>(bar->beatNumber) + 1 - m_measureBeat) * beatTicks - m_origin;
            // A bar line inside its beat (a measure short by a pickup) ends
            // the measure where it stands, as the song plays it: the next
            // measure, and a repeat, go on from there.
            const int64_t offset = bar->GetBeatOffset();
            if (offset > 0 && offset < beatTicks)
                length -= beatTicks - offset;
        }
        std::map<int, std::vector<Entry*>> voices;
        std::map<int, int64_t> reached;
        for (Entry& entry : m_entries) {
            entry.onset = std::max<int64_t>(entry.onset - m_origin, 0);
            int voice = std::clamp(entry.voice, 1, 16);
            // A voice takes no entry before it is free: the entry goes to the next voice that is.
            while (voice < 16 && reached.count(voice) && reached[voice] > entry.onset)
                ++voice;
            voices[voice].push_back(&entry);
            reached[voice] = std::max(reached[voice], entry.onset + entry.ticks);
            length = std::max(length, entry.onset + entry.ticks);
        }
        PlaceTempoMarks(bar != nullptr);
        int64_t position = 0;
        bool firstVoice = true;
        for (auto& [voice, entries] : voices) {
            if (!firstVoice && position > 0)
                Backup(position);
            position = 0;
            firstVoice = false;
            for (size_t k = 0; k < entries.size(); ++k) {
                Entry* entry = entries[k];
                if (entry->onset > position)
                    Forward(entry->onset - position, voice);
                position = std::max(position, entry->onset);
                const Beaming neighbours{k > 0 ? BeamCarrier(*entries[k - 1]) : nullptr,
                                         k + 1 < entries.size() ? BeamCarrier(*entries[k + 1]) : nullptr};
                WriteEntry(*entry, voice, neighbours);
                position += entry->ticks;
            }
        }
        // The measure lasts to its bar line even where no voice sounds.
        if (position < length)
            Forward(length - position, voices.empty() ? 1 : voices.rbegin()->first);
        m_entries.clear();
        m_markedEntry = -1;
    }

    // A backup (voice 0) or a forward of its voice, when it moves at all.
    void Move(const char* element, int64_t ticks, int voice = 0)
    {
        const int64_t divisions = ticks / m_ticksPerDivision;
        if (divisions <= 0)
            return;
        m_out << "<" << element << ">";
        m_out.End();
        m_out << "    <duration>" << static_cast<int>(divisions) << "</duration>";
        m_out.End();
        if (voice > 0) {
            m_out << "    <voice>" << voice << "</voice>";
            m_out.End();
        }
        m_out << "</" << element << ">";
        m_out.End();
    }
    void Backup(int64_t ticks) { Move("backup", ticks); }
    void Forward(int64_t ticks, int voice) { Move("forward", ticks, voice); }

    void WriteSign(StaffItem* item)
    {
        m_out.Line("<attributes>");
        if (item->kind == kStaffItemClef) {
            ClefDefinition clef;
            item->GetClef(&clef);
            WriteClef(m_out, clef);
        } else if (item->kind == kStaffItemKeySignature) {
            KeyDefinition key;
            item->GetKey(&key);
            WriteKey(m_out, key);
        } else {
            MeterDefinition meter;
            item->GetMeter(&meter);
            WriteTime(m_out, meter, item);
        }
        m_out.Line("</attributes>");
    }

    // The beamed notes before and after an entry in its voice and measure.
    struct Beaming {
        StaffItem* before = nullptr;
        StaffItem* after = nullptr;
    };

    // The member of an entry's chord that carries its beams (the chord's
    // beam marks lie on one member, not always the first); null when the
    // entry is not beamed.
    static StaffItem* BeamCarrier(const Entry& entry)
    {
        for (StaffItem* member : entry.members)
            if (member->kind == kStaffItemNote && (member->flags & kItemBeamStart))
                return member;
        return nullptr;
    }

    void WriteEntry(const Entry& entry, int voice, const Beaming& neighbours)
    {
        WriteBefore(entry.before);
        if (entry.harmonies)
            WriteHarmonies(entry.members.front());
        for (TextItem* text : entry.texts)
            WriteDirection(m_out, m_staff, *text);
        WriteMarks(m_out, entry.marks);
        // Durations count from the measure's start, so that the truncated
        // divisions of a tuplet group add up to the group's length.
        const int64_t start = entry.onset;
        bool chord = false;
        m_fermatas = entry.fermatas;
        for (StaffItem* member : entry.members) {
            const int divisions =
                static_cast<int>((start + member->GetDurationTicks()) / m_ticksPerDivision - start / m_ticksPerDivision);
            if (member->kind == kStaffItemNote)
                WriteNote(entry.members.front(), member, chord, voice, member->IsGrace() ? 0 : divisions,
                          chord ? nullptr : BeamCarrier(entry), neighbours);
            else if (divisions > 0)
                WriteRest(member, chord, voice, divisions);
            else
                continue;
            chord = true;
        }
    }

    void WriteHarmonyAt(int beat, int64_t offsetTicks = 0)
    {
        if (beat == m_lastChordBeat)
            return;
        if (ChordObject* chord = ChordAt(beat)) {
            EnsureMeasure();
            // Without its offset a symbol of a later beat would stand, and
            // be read, at the note's.
            WriteHarmony(m_out, *chord, offsetTicks / m_ticksPerDivision);
            m_lastChordBeat = beat;
        }
    }

    // The song's chord symbol at the beat, the first there as the song finds
    // it, from an index made once: a search of the chain for each beat took
    // seconds for a long song with a symbol every beat.
    ChordObject* ChordAt(int beat)
    {
        if (!m_chordsIndexed) {
            m_chordsIndexed = true;
            for (ChordObject* chord = m_song.chords.firstChord; chord; chord = chord->next)
                m_chordAtBeat.emplace(chord->GetBeat(), chord);
        }
        const auto found = m_chordAtBeat.find(static_cast<int16_t>(beat));
        return found != m_chordAtBeat.end() ? found->second : nullptr;
    }

    void WriteHarmonies(StaffItem* item)
    {
        int beat = item->beatNumber;
        WriteHarmonyAt(beat);
        const int32_t beatTicks = item->GetBeatTicks();
        if (beatTicks <= 0)
            return;
        int64_t offset = 0;
        for (int32_t left = item->GetDurationTicks(); left > beatTicks; left -= beatTicks)
            WriteHarmonyAt(++beat, offset += beatTicks);
    }

    // A secondary beam joins only neighbours in its group that are as short;
    // where its mark would begin, continue or end a beam toward a note that
    // has none at its level (a sixteenth beside a dotted eighth), it is a
    // hook. A begin or end the user set between two such notes stays.
    static const char* SecondaryBeam(StaffItem* note, int level, const Beaming& neighbours)
    {
        const auto reaches = [level](StaffItem* other) {
            return other && other->GetDurationType() >= level && !other->IsGrace();
        };
        const bool before = !note->IsGrace() && !note->IsBeamBegin(kEighth) && neighbours.before;
        const bool after = !note->IsGrace() && !note->IsBeamEnd(kEighth) && neighbours.after;
        const bool left = before && reaches(neighbours.before);
        const bool right = after && reaches(neighbours.after);
        const char* hook = before ? "backward hook" : "forward hook";
        if (note->IsBeamBegin(level))
            return right ? "begin" : after ? "forward hook" : hook;
        if (note->IsBeamEnd(level))
            return left ? "end" : hook;
        if (left && right)
            return "continue";
        if (left)
            return "end";
        if (right)
            return "begin";
        return hook;
    }

    void WriteBeams(StaffItem* note, const Beaming& neighbours)
    {
        for (int level = kEighth, number = 1; level <= note->GetDurationType() && level <= kSixtyFourth;
             ++level, ++number) {
            const auto write = [&](const char* value) {
                m_out << "     <beam number=\"" << number << "\">" << value << "</beam>";
                m_out.End();
            };
            if (level > kEighth) {
                write(SecondaryBeam(note, level, neighbours));
                continue;
            }
            if (note->IsBeamBegin(level))
                write("begin");
            if (note->IsBeamContinue(level))
                write("continue");
            if (note->IsBeamEnd(level))
                write("end");
        }
    }

    void WriteTypeAndDots(int durationType, uint16_t durationCode)
    {
        if (const char* name = TypeName(durationType)) {
            m_out << "    <type>" << name << "</type>";
            m_out.End();
        }
        for (int dot = DotCount(durationCode); dot > 0; --dot)
            m_out.Line("<dot/>");
    }

    // The tuplet a note or rest belongs to: so many in the time of so many.
    void WriteTimeModification(StaffItem* item)
    {
        RhythmWord ratio;
        item->GetTupletRatio(&ratio);
        if (ratio.numerator == 0 || ratio.denominator == 0)
            return;
        m_out.Line("     <time-modification>");
        m_out << "       <actual-notes>" << ratio.numerator << "</actual-notes>";
        m_out.End();
        m_out << "       <normal-notes>" << ratio.denominator << "</normal-notes>";
        m_out.End();
        m_out.Line("     </time-modification>");
    }

    void WriteNote(StaffItem* head, StaffItem* note, bool chord, int voice, int divisions, StaffItem* beamed,
                   const Beaming& neighbours)
    {
        EnsureMeasure();
        m_out.Line("<note>");
        // A note of no length (one shown only) can only be a grace note:
        // every other note needs a duration above 0.
        const bool grace = note->IsGrace() || divisions <= 0;
        if (grace)
            m_out.Line(note->IsGraceWithSlash() ? "<grace slash=\"yes\"/>" : "<grace/>");
        // A cue note is silent; the document takes no tie elements for it.
        const bool cue = !grace && (note->flags & kItemCue);
        if (cue)
            m_out.Line("<cue/>");
        if (chord)
            m_out.Line("  <chord/>");
        const int code = note->GetPitch();
        const auto [letter, alter] = LetterAndAlter(code);
        const int octave = std::clamp(ScientificOctave(code), 0, 9);
        m_out.Line("  <pitch>");
        m_out << "    <step>" << LetterName(letter) << "</step>";
        m_out.End();
        if (alter != 0) {
            m_out << "    <alter>" << alter << "</alter>";
            m_out.End();
        }
        m_out << "    <octave>" << octave << "</octave>";
        m_out.End();
        m_out.Line("  </pitch>");
        if (!grace) {
            m_out << "    <duration>" << divisions << "</duration>";
            m_out.End();
        }
        // A note in the middle of a tie ends one and starts the next.
        if (note->IsTiedBackward() && !cue)
            m_out.Line("       <tie type=\"stop\"/>");
        if (note->IsTiedForward() && !cue)
            m_out.Line("       <tie type=\"start\"/>");
        m_out << "    <voice>" << voice << "</voice>";
        m_out.End();
        WriteTypeAndDots(note->GetDurationType(), note->GetDurationCode());
        WriteTimeModification(note);
        if (note->GetStemDirection() > 0)
            m_out.Line("     <stem>down</stem>");
        else if (note->GetStemDirection() < 0)
            m_out.Line("     <stem>up</stem>");
        // A chord's beams go on its first note written: readers take them
        // from there, and a beam on a later note of the chord breaks it.
        if (head->GetDurationType() >= kEighth && beamed)
            WriteBeams(beamed, neighbours);
        const bool fermata = !chord && m_fermatas != 0;
        if (note->HasNotations() || fermata) {
            m_out.Line("       <notations>");
            if (fermata)
                WriteFermata();
            if (note->GetTupletObject())
                m_out.Line("       <tuplet type=\"start\"/>");
            else if (note->flags & kItemTupletLast)
                m_out.Line("       <tuplet type=\"stop\"/>");
            WriteSlurs(note);
            if (note->IsTiedBackward())
                m_out.Line("       <tied type=\"stop\"/>");
            if (note->IsTiedForward())
                m_out.Line("       <tied type=\"start\"/>");
            WriteArticulations(note->GetArticulationBits());
            m_out.Line("       </notations>");
        }
        if (!chord)
            WriteLyrics(head, note);
        m_out.Line("</note>");
    }

    // The slur ends this part cannot pair: a slur from one staff to
    // another starts in one part and stops in the other, and each half
    // alone would be a stop with no start, or a start that never stops.
    // Neither half is written. The notes are paired as they will be
    // written, measure by measure and voice by voice, as WriteSlurs pairs
    // them.
    void FindSlurEndsLeftOut()
    {
        m_slurEndsLeftOut.clear();
        struct Open {
            StaffItem* note;
            int voice;
        };
        std::vector<Open> open;
        std::vector<StaffItem*> measure;
        auto pair = [&] {
            std::stable_sort(measure.begin(), measure.end(), [](StaffItem* a, StaffItem* b) {
                return std::clamp(a->GetVoice(), 1, 16) < std::clamp(b->GetVoice(), 1, 16);
            });
            for (StaffItem* note : measure) {
                const int voice = note->GetVoice();
                if (note->flags & kItemSlurEnd) {
                    auto closes = std::find_if(open.rbegin(), open.rend(), [voice](const Open& o) { return o.voice == voice; });
                    if (closes == open.rend() && !open.empty())
                        closes = open.rbegin();
                    if (closes == open.rend())
                        m_slurEndsLeftOut.insert({note, kItemSlurEnd});
                    else
                        open.erase(std::next(closes).base());
                }
                if (note->flags & kItemSlurStart)
                    open.push_back({note, voice});
            }
            measure.clear();
        };
        for (StaffItem* item = m_staff.firstItem; item; item = item->GetNext()) {
            if (item->flags & kItemSystemHeader)
                continue;
            if (item->kind == kStaffItemBar)
                pair();
            else if (item->kind == kStaffItemNote)
                for (StaffItem* member = item; member; member = member->GetNextInChord())
                    if (member->kind == kStaffItemNote && (member->flags & (kItemSlurStart | kItemSlurEnd)))
                        measure.push_back(member);
        }
        pair();
        for (const Open& o : open)
            m_slurEndsLeftOut.insert({o.note, kItemSlurStart});
    }

    // A slur's start takes the lowest number no open slur has; its stop the
    // number of the slur it closes: the last one its voice opened (a slur
    // inside another closes first), else the last one opened. A note where
    // one slur ends and the next begins stops the first before it starts
    // the next. A stop with no slur open in the part is left out.
    void WriteSlurs(StaffItem* note)
    {
        const int voice = note->GetVoice();
        if ((note->flags & kItemSlurEnd) && !m_slurEndsLeftOut.count({note, kItemSlurEnd}) && !m_openSlurs.empty()) {
            auto closes = std::find_if(m_openSlurs.rbegin(), m_openSlurs.rend(),
                                       [voice](const OpenSlur& open) { return open.voice == voice; });
            if (closes == m_openSlurs.rend() && !m_openSlurs.empty())
                closes = m_openSlurs.rbegin();
            int number = 1;
            if (closes != m_openSlurs.rend()) {
                number = closes->number;
                m_openSlurs.erase(std::next(closes).base());
            }
            m_out << "       <slur type=\"stop\" number=\"" << number << "\"/>";
            m_out.End();
        }
        if ((note->flags & kItemSlurStart) && !m_slurEndsLeftOut.count({note, kItemSlurStart})) {
            int number = 1;
            while (std::any_of(m_openSlurs.begin(), m_openSlurs.end(),
                               [number](const OpenSlur& open) { return open.number == number; }))
                ++number;
            if (number > kMostSlurs)
                return; // more open at once than a reader tells apart
            m_openSlurs.push_back({voice, number});
            m_out << "       <slur type=\"start\" number=\"" << number << "\"/>";
            m_out.End();
        }
    }

    void WriteArticulations(uint16_t bits)
    {
        if (!(bits & (kArticulationStaccato | kArticulationTenuto | kArticulationAccent)))
            return;
        m_out.Line("       <articulations>");
        if (bits & kArticulationAccent)
            m_out.Line("         <accent/>");
        if (bits & kArticulationStaccato)
            m_out.Line("         <staccato/>");
        if (bits & kArticulationTenuto)
            m_out.Line("         <tenuto/>");
        m_out.Line("       </articulations>");
    }

    void WriteRest(StaffItem* rest, bool chord, int voice, int divisions)
    {
        EnsureMeasure();
        const bool wholeMeasure = (rest->flags & kItemRestState) != 0;
        m_out.Line("<note>");
        if (rest->flags & kItemCue)
            m_out.Line("<cue/>");
        if (chord)
            m_out.Line("  <chord/>");
        m_out.Line(wholeMeasure ? "<rest measure=\"yes\"/>" : "<rest/>");
        m_out << "    <duration>" << divisions << "</duration>";
        m_out.End();
        m_out << "    <voice>" << voice << "</voice>";
        m_out.End();
        if (rest->GetDurationType() == kRestBeat) {
            if (const char* name = BeatTypeName(rest->meterInForce)) {
                m_out << "    <type>" << name << "</type>";
                m_out.End();
            }
        } else if (!wholeMeasure) {
            WriteTypeAndDots(rest->GetDurationType(), rest->GetDurationCode());
            WriteTimeModification(rest);
        }
        if (!chord && m_fermatas != 0) {
            m_out.Line("       <notations>");
            WriteFermata();
            m_out.Line("       </notations>");
        }
        m_out.Line("</note>");
    }

    void WriteFermata()
    {
        if (m_fermatas & kFermataOverBit)
            m_out.Line("       <fermata type=\"upright\"/>");
        if (m_fermatas & kFermataUnderBit)
            m_out.Line("       <fermata type=\"inverted\"/>");
    }

    // One rest per measure, each as long as its measure, behind the
    // measure style that groups them; the bar line after the rest closes
    // the last of them.
    void WriteMultiMeasureRest(StaffItem* rest)
    {
        EnsureMeasure();
        const int measures = rest->GetRestMeasureCount();
        const int divisions =
            static_cast<int>(static_cast<int64_t>(rest->GetBeatTicks()) * rest->meterInForce.beatsPerMeasure /
                             m_ticksPerDivision);
        m_out.Line("<attributes>");
        m_out.Line("    <measure-style>");
        m_out << "  <multiple-rest>" << measures << "</multiple-rest>";
        m_out.End();
        m_out.Line("    </measure-style>");
        m_out.Line("</attributes>");
        for (int measure = 0; measure < measures; ++measure) {
            if (measure > 0) {
                m_out.Line("</measure>");
                OpenMeasure(m_measureNumber + 1);
            }
            m_out.Line(" <note>");
            m_out.Line("   <rest measure=\"yes\"/>");
            m_out << "   <duration>" << divisions << "</duration>";
            m_out.End();
            m_out << "   <voice>" << rest->GetVoice() << "</voice>";
            m_out.End();
            m_out.Line(" </note>");
        }
    }

    // The segno where it stands, with the sound that names it for the jumps
    // back to it; a hidden one only plays.
    void WriteSegno(const StaffItem* segno)
    {
        EnsureMeasure();
        if (segno->flags & kItemHidden) {
            m_out.Line("<sound segno=\"s1\"/>");
            return;
        }
        m_out.Line("<direction placement=\"above\">");
        m_out.Line("  <direction-type>");
        m_out.Line("    <segno/>");
        m_out.Line("  </direction-type>");
        m_out.Line("  <sound segno=\"s1\"/>");
        m_out.Line("</direction>");
    }

    void WriteCoda(const StaffItem* coda)
    {
        if (coda->flags & kItemHidden)
            return;
        EnsureMeasure();
        m_out.Line("<direction placement=\"above\">");
        m_out.Line("  <direction-type>");
        m_out.Line("    <coda/>");
        m_out.Line("  </direction-type>");
        m_out.Line("</direction>");
    }

    // The jumps that the texts of the measure and of its bar line show.
    uint32_t JumpsShownInMeasure(const std::vector<TextItem*>& barTexts) const
    {
        uint32_t shown = 0;
        for (const Entry& entry : m_entries) {
            for (const TextItem* text : entry.texts)
                shown |= JumpsShownBy(text->text);
            for (const auto& [sign, text] : entry.before)
                if (text)
                    shown |= JumpsShownBy(text->text);
        }
        for (const auto& [sign, text] : m_before)
            if (text)
                shown |= JumpsShownBy(text->text);
        for (const TextItem* text : barTexts)
            shown |= JumpsShownBy(text->text);
        return shown;
    }

    // The fine, dal segno and da capo of the bar line, at its measure's end.
    // The top staff's part shows their words, unless a text of the measure
    // shows them already; elsewhere the sound alone plays them. A jump back
    // ends at a fine of the staff: its words say so, as other readers play
    // them.
    void WriteJumps(const StaffItem* bar, uint32_t shown)
    {
        if (!(bar->flags & (kBarFine | kBarDalSegno | kItemDaCapo)))
            return;
        bool fine = false;
        if (bar->flags & (kBarDalSegno | kItemDaCapo))
            for (StaffItem* item = m_staff.firstItem; item && !fine; item = item->GetNext())
                fine = item->kind == kStaffItemBar && (item->flags & kBarFine);
        const struct {
            uint32_t flag;
            const char* words;
            const char* sound;
        } jumps[] = {{kBarFine, "Fine", "fine=\"yes\""},
                     {kBarDalSegno, fine ? "D.S. al Fine" : "D.S.", "dalsegno=\"s1\""},
                     {kItemDaCapo, fine ? "D.C. al Fine" : "D.C.", "dacapo=\"yes\""}};
        for (const auto& jump : jumps) {
            if (!(bar->flags & jump.flag))
                continue;
            EnsureMeasure();
            if (!m_topStaff || (shown & jump.flag)) {
                m_out << "<sound " << jump.sound << "/>";
                m_out.End();
                continue;
            }
            m_out.Line("<direction placement=\"above\">");
            m_out.Line("  <direction-type>");
            m_out << "    <words>" << jump.words << "</words>";
            m_out.End();
            m_out.Line("  </direction-type>");
            m_out << "  <sound " << jump.sound << "/>";
            m_out.End();
            m_out.Line("</direction>");
        }
    }

    // A bar line without a repeat ends its last line with what follows it.
    void WriteBarStyle(const char* location, const char* style, const char* repeat, const std::string& ending = "",
                       int times = 0)
    {
        m_out << "<barline location=\"" << location << "\">";
        m_out.End();
        if (style) {
            m_out << "   <bar-style>" << style << "</bar-style>";
            m_out.End();
        }
        if (!ending.empty()) {
            m_out << "   " << ending.c_str();
            m_out.End();
        }
        if (repeat) {
            m_out << "   <repeat direction=\"" << repeat << "\"";
            if (times > 0)
                m_out << " times=\"" << times << "\"";
            m_out << "/>";
            m_out.End();
            m_out.Line("</barline>");
        } else {
            m_out << "</barline>";
        }
    }

    // Whether the ending open closes at this bar line, by what the music
    // holds rather than by where its bracket happens to be drawn: at a
    // repeat, a double or final bar line, where the next ending starts or
    // where the staff ends. At a plain bar line it goes on when a repeat or
    // its closing mark lies ahead; else (a last ending) it lasts as many
    // measures as the ending before it, one when it is the first.
    bool EndingStopsAt(StaffItem* bar) const
    {
        if (EndsRepeat(bar) || ClosesEndings(bar) || !bar->GetNext() || m_staff.beatCount <= bar->beatNumber + 1)
            return true;
        for (StaffItem* item = bar->GetNext(); item && !IsNoteOrRestKind(item->kind); item = item->GetNext()) {
            if (item->flags & kItemSystemHeader)
                continue;
            if (IsEndingMark(item))
                return true;
            if (item->kind == kStaffItemBar)
                break;
        }
        if (EndingGoesOnAfter(bar))
            return false;
        return m_lastEndingMeasures == 0 || m_openEndingMeasures >= m_lastEndingMeasures;
    }

    // Whether a repeat, or the hidden mark that closes the ending, comes
    // before the next ending, double bar line or the staff's end.
    static bool EndingGoesOnAfter(StaffItem* bar)
    {
        for (StaffItem* item = bar->GetNext(); item; item = item->GetNext()) {
            if (item->flags & kItemSystemHeader)
                continue;
            if (IsEndingMark(item))
                return (item->flags & kItemHidden) != 0;
            if (item->kind == kStaffItemBar && (EndsRepeat(item) || ClosesEndings(item)))
                return EndsRepeat(item);
        }
        return false;
    }

    void WriteBar(StaffItem* bar)
    {
        std::string ending;
        if (!m_openEnding)
            m_lastEndingMeasures = 0; // music between endings: the next ending starts a group of its own
        else
            ++m_openEndingMeasures;
        if (m_openEnding && EndingStopsAt(bar)) {
            // A closed mark stops, an open one is discontinued.
            ending = "<ending number=\"" + m_openEndingNumber + "\" type=\""
                     + (m_openEnding->itemCode == 157 ? "stop" : "discontinue") + "\"/>";
            m_openEnding = nullptr;
            m_lastEndingMeasures = m_openEndingMeasures;
        }
        // A repeat played other than twice says how often.
        const int passes = EndsRepeat(bar) ? bar->GetEndingNumber() : 1;
        const int times = passes != 1 ? passes + 1 : 0;
        switch (bar->itemCode) {
        case 163: WriteBarStyle("right", "heavy-light", nullptr, ending); break;
        case 164: WriteBarStyle("right", "light-heavy", nullptr, ending); break;
        case 169: WriteBarStyle("right", "light-light", nullptr, ending); break;
        case 166:
        case 168:
        case 170: WriteBarStyle("right", "light-heavy", "backward", ending, times); break;
        default:
            // A hidden bar line (one that parts a measure at an ending
            // inside it) is not drawn by other programs either.
            if (bar->flags & kItemHidden)
                WriteBarStyle("right", "none", nullptr, ending);
            else if (!ending.empty())
                WriteBarStyle("right", nullptr, nullptr, ending);
            break;
        }
        if (EndsRepeat(bar) && !m_openEnding)
            m_endingsInGroup = 0;
        // A forward repeat belongs on the left of the measure it opens.
        m_forwardRepeat = bar->itemCode == 165 || bar->itemCode == 167 || bar->itemCode == 170;
        if (m_forwardRepeat)
            m_endingsInGroup = 0;
        m_out.Line("</measure>");
        m_measureOpen = false;
        const bool endsStaff = m_staff.beatCount <= bar->beatNumber + 1;
        if (endsStaff) {
            m_measureNumber = std::max(m_measureNumber, static_cast<int>(bar->GetMeasureNumber()) - 1 - m_measuresLeftOut);
            return;
        }
        OpenMeasure(bar->GetMeasureNumber() - m_measuresLeftOut);
    }

    void WriteLyrics(StaffItem* head, StaffItem* note)
    {
        for (int line = 1; line <= m_staff.lyricLineCount; ++line) {
            const Syllable* syllable = SyllableFor(head, note, line);
            if (!syllable)
                continue;
            m_out << "   <lyric number=\"" << line << "\">";
            m_out.End();
            m_out << "      <syllabic>" << syllable->syllabic << "</syllabic>";
            m_out.End();
            // Syllables sung on one note are texts joined by elisions; a
            // no-break space or hyphen inside one is the blank or hyphen
            // the file had.
            std::u16string text;
            for (const char16_t unit : syllable->text) {
                if (unit == kUndertie) {
                    WriteLyricText(text);
                    m_out << "      <elision>";
                    m_out.Text(std::u16string(1, kUndertie)) << "</elision>";
                    m_out.End();
                    text.clear();
                } else {
                    text += unit == u'\u00A0' ? u' ' : unit == u'\u2011' ? u'-' : unit;
                }
            }
            WriteLyricText(text);
            m_out.Line("   </lyric>");
        }
    }

    void WriteLyricText(const std::u16string& text)
    {
        m_out << "      <text>";
        m_out.Text(text) << "</text>";
        m_out.End();
    }

    // Whether the text hangs on the chord of the head.
    static bool OnChord(const TextItem* text, StaffItem* head, StaffItem* note)
    {
        return text->anchorNote && (text->anchorNote == head || text->anchorNote == note
                                    || text->anchorNote->GetChordHead() == head);
    }

    // The lyric item of the line for the chord: the last unwritten one at its
    // beat that hangs on the chord itself, else the last unwritten one at its
    // beat unless that hangs on another note. Two notes can share a beat,
    // each with a syllable of its own, as an import gives them.
    TextItem* LyricOfChord(StaffItem* head, StaffItem* note, int line)
    {
        TextItem* lyric = m_staff.FindLyricAtBeat(head, line, m_texts);
        if (!lyric || OnChord(lyric, head, note))
            return lyric;
        const auto atBeat = m_texts.atBeat.find(head->beatNumber);
        if (atBeat != m_texts.atBeat.end())
            for (auto it = atBeat->second.rbegin(); it != atBeat->second.rend(); ++it)
                if (!(*it)->writtenMark && (*it)->line == line && OnChord(*it, head, note))
                    return *it;
        return lyric->anchorNote ? nullptr : lyric;
    }

    // The syllable of the line that falls on the note: a lyric item at the
    // note's beat gives its first word to the note and its others to the
    // notes that take syllables after it; words left over stay with the last.
    const Syllable* SyllableFor(StaffItem* head, StaffItem* note, int line)
    {
        TextItem* lyric = LyricOfChord(head, note, line);
        if (lyric && m_spreadLyrics.insert(lyric).second) {
            std::vector<Syllable> syllables = LyricSyllables(lyric->text);
            StaffItem* at = note;
            for (size_t i = 0; i < syllables.size(); ++i) {
                StaffItem* next = i == 0 ? at : static_cast<StaffItemNote*>(at)->NextSyllableNote(lyric->voice);
                if (!next) {
                    Syllable& last = m_syllables[{at->GetChordHead(), line}];
                    for (; i < syllables.size(); ++i)
                        last.text += u' ' + syllables[i].text;
                    break;
                }
                at = next;
                m_syllables[{at->GetChordHead(), line}] = std::move(syllables[i]);
            }
        }
        const auto found = m_syllables.find({head, line});
        return found == m_syllables.end() ? nullptr : &found->second;
    }

    Document& m_out;
    Song& m_song;
    Staff& m_staff;
    bool m_topStaff;
    bool m_measureOpen = false;
    bool m_forwardRepeat = false;
    bool m_firstMeasure = true;
    bool m_musicStarted = false;
    int64_t m_ticksPerDivision = kTicksPerDivision;
    int m_measureNumber = 1;
    int m_measuresLeftOut = 0; // bar lines that opened no measure: the song counts them
    int m_measureBeat = 1;        // the first beat of the measure being written
    int64_t m_origin = 0;         // where the measure's first note or rest starts, in the first measure
    const int64_t m_songOrigin;   // where the song's first note or rest starts
    int m_lastChordBeat = 0;
    bool m_chordsIndexed = false;
    std::unordered_map<int16_t, ChordObject*> m_chordAtBeat; // the first at each beat
    std::vector<Entry> m_entries;
    std::vector<std::pair<StaffItem*, TextItem*>> m_before;  // signs and texts waiting for the next entry
    int m_waitingFermatas = 0;  // fermatas before any note or rest of their measure, for the next
    int m_fermatas = 0;         // the fermatas of the entry being written
    StaffItem* m_multiMeasureRest = nullptr;
    StaffItem* m_endingMark = nullptr;  // an ending that starts at the measure
    StaffItem* m_openEnding = nullptr;
    std::string m_openEndingNumber;
    int m_openEndingMeasures = 0;  // the bar lines the open ending has passed
    int m_lastEndingMeasures = 0;  // the measures of the ending before it in its group; 0 for none
    int m_endingsInGroup = 0;
    std::set<TextItem*> m_spreadLyrics;
    std::map<std::pair<StaffItem*, int>, Syllable> m_syllables;
    Staff::TextsByBeat m_texts; // made when the staff's scan starts
    // Tempo, dynamics and hairpins.
    static constexpr int kMostWedges = 16;
    bool m_songTempoWritten = false;
    int m_markedEntry = -1;                                // in m_entries: the note marks after it stand at
    std::vector<Mark> m_waitingMarks;                      // for the next note or rest
    std::vector<std::pair<int64_t, Mark>> m_tempoMarks;    // the measure's, at their onsets
    std::vector<Mark> m_measureEndMarks;
    std::vector<Mark> m_carriedMarks;                      // tempo marks of the next measure's start
    std::map<const StaffItem*, std::vector<Mark>> m_wedgeStops; // by the item each hairpin reaches
    std::set<int> m_wedgeNumbers;                          // of the hairpins open
    // Slurs started and not yet stopped, in the order they started.
    struct OpenSlur {
        int voice = 1;
        int number = 1;
    };
    static constexpr int kMostSlurs = 16;
    std::vector<OpenSlur> m_openSlurs;
    // The slur starts and stops (the note and its flag) no slur of the
    // part pairs with.
    std::set<std::pair<const StaffItem*, uint32_t>> m_slurEndsLeftOut;
};

// ---- the part list ------------------------------------------------------------------------------

void WriteScorePart(Document& out, Staff& staff, int number)
{
    out << "   <score-part id=\"P" << number << "\">";
    out.End();
    out.Line("     <part-name> </part-name>");
    out << "     <score-instrument id=\"P" << number << "-X1\">";
    out.End();
    uint16_t name[64] = {};
    staff.GetInstrumentNameUniStr(name);
    out << "      <instrument-name>";
    out.Text(FromUnits(name, 63)) << "</instrument-name>";
    out.End();
    out.Line("     </score-instrument>");
    out << "     <midi-instrument id=\"P" << number << "-X1\">";
    out.End();
    const bool kit = (staff.instrument & kDrumKitBit) || staff.instrument == kDrumKitInstrument;
    const int channel = kit ? kDrumChannel : std::clamp<int>(staff.midiChannel, 0, 15) + 1;
    const int program = kit ? std::clamp<int>(staff.instrument == kDrumKitInstrument ? 1 : staff.instrument & 0x3FFF, 1, 128)
                            : std::clamp<int>(staff.instrument, 1, 128);
    out << "       <midi-channel>" << channel << "</midi-channel>";
    out.End();
    out << "       <midi-program>" << program << "</midi-program>";
    out.End();
    out.Line("     </midi-instrument>");
    out.Line("   </score-part>");
}

// Top to bottom; staves at one height keep their order in the song's list.
std::vector<Staff*> StavesInVerticalOrder(const Song& song)
{
    std::vector<Staff*> staves;
    for (Staff* staff : song.staves)
        if (staff)
            staves.push_back(staff);
    std::stable_sort(staves.begin(), staves.end(),
                     [](const Staff* a, const Staff* b) { return a->yPosition < b->yPosition; });
    return staves;
}

} // namespace

std::u16string MusicXMLText(const std::u16string& units, bool attribute)
{
    std::u16string kept;
    for (size_t i = 0; i < units.size(); ++i) {
        const char16_t unit = units[i];
        if (IsHighSurrogate(unit)) {
            if (i + 1 < units.size() && IsLowSurrogate(units[i + 1])) {
                if (kept.size() + 2 > kTextUnits)
                    break;
                kept += unit;
                kept += units[++i];
            }
            continue;
        }
        if (IsLowSurrogate(unit) || !IsXmlCharacter(unit))
            continue;
        if (kept.size() + 1 > kTextUnits)
            break;
        kept += (unit == u'\n' || unit == u'\r' || unit == u'\t') ? u' ' : unit;
    }
    std::u16string escaped;
    for (char16_t unit : kept) {
        if (unit == u'&')
            escaped += u"&amp;";
        else if (unit == u'<')
            escaped += u"&lt;";
        else if (unit == u'>' && !attribute)
            escaped += u"&gt;";
        else if (unit == u'"' && attribute)
            escaped += u"&quot;";
        else
            escaped += unit;
    }
    return escaped;
}

std::vector<uint8_t> ExportMusicXMLFile(Song& song)
{
    const std::vector<Staff*> staves = StavesInVerticalOrder(song);
    Document out;
    out.Line("<?xml version=\"1.0\" encoding=\"UTF-16\" standalone=\"no\"?>");
    out.Line("<!DOCTYPE score-partwise PUBLIC \"-//Recordare//DTD MusicXML 1.0 Partwise//EN\" "
             "\"http://www.musicxml.org/dtds/partwise.dtd\">");
    out.Line("<score-partwise>");
    out << " <movement-title>";
    if (TextItem* title = staves.empty() ? nullptr : TitleText(*staves.front()))
        out.Text(FromWide(title->text));
    out << "</movement-title>";
    out.End();
    out.Line(" <identification>");
    out.Line("   <encoding>");
    out.Line("   <software>Melvane</software>");
    out.Line("   </encoding>");
    out.Line(" </identification>");
    out.Line(" <part-list>");
    if (staves.size() >= 2) {
        out.Line("   <part-group type=\"start\" number=\"1\">");
        out.Line(staves.size() == 2 ? "     <group-symbol>brace</group-symbol>"
                                    : "     <group-symbol>bracket</group-symbol>");
        out.Line("   </part-group>");
    }
    for (size_t i = 0; i < staves.size(); ++i)
        WriteScorePart(out, *staves[i], static_cast<int>(i + 1));
    if (staves.size() >= 2)
        out.Line("   <part-group type=\"stop\" number=\"1\"/>");
    out.Line(" </part-list>");
    const int64_t origin = SongOrigin(song);
    for (size_t i = 0; i < staves.size(); ++i)
        PartWriter(out, song, *staves[i], i == 0, origin).Write(static_cast<int>(i + 1));
    out.Line("</score-partwise>");
    return out.Bytes();
}

} // namespace CantavoCore
