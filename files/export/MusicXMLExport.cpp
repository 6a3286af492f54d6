#include "files/export/MusicXMLExport.h"

#include "core/items/StaffItem.h"
#include "core/items/chords/ChordObject.h"
#include "core/items/notes/StaffItemNote.h"
#include "core/items/rests/StaffItemRest.h"
#include "core/items/signs/StaffItemBar.h"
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
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace CantavoCore {

namespace {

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

struct HarmonyKind {
    const char* kind;
    int degreeAlter; // 9 added with this alteration; 99 for no degree
};

HarmonyKind KindOfChordType(int type)
{
    constexpr int kNoDegree = 99;
    static const HarmonyKind kKinds[19] = {
        {"none", kNoDegree},
        {"major", kNoDegree},
        {"minor", kNoDegree},
        {"diminished", kNoDegree},
        {"augmented", kNoDegree},
        {"dominant", kNoDegree},
        {"minor-seventh", kNoDegree},
        {"diminished-seventh", kNoDegree},
        {"major-sixth", kNoDegree},
        {"major-seventh", kNoDegree},
        {"major-minor", kNoDegree},
        {"half-diminished", kNoDegree},
        {"minor-sixth", kNoDegree},
        {"dominant-ninth", kNoDegree},
        {"minor-seventh", -1},
        {"suspended-fourth", kNoDegree},
        {"major-sixth", 0},
        {"other", kNoDegree},
        {"minor-11th", kNoDegree},
    };
    if (type >= 0 && type <= 18)
        return kKinds[type];
    if (type == 58)
        return kKinds[0];
    return {"other", kNoDegree};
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

void WriteHarmony(Document& out, ChordObject& chord)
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
    if (kind.degreeAlter != 99) {
        out.Line(" <degree>");
        out.Line("   <degree-value>9</degree-value>");
        out << "   <degree-alter>" << kind.degreeAlter << "</degree-alter>";
        out.End();
        out.Line("   <degree-type>add</degree-type>");
        out.Line("</degree>");
    }
    out.Line(" </harmony>");
}

// ---- free text ------------------------------------------------------------------------------------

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

// ---- lyrics -----------------------------------------------------------------------------------------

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

class PartWriter {
public:
    PartWriter(Document& out, Song& song, Staff& staff, bool topStaff)
        : m_out(out), m_song(song), m_staff(staff), m_topStaff(topStaff)
    {
    }

    void Write(int partNumber)
    {
        m_out << "<part id=\"P" << partNumber << "\">";
        m_out.End();
        m_out.Line("   <measure number=\"1\">");
        m_measureOpen = true;
        m_out.Line("    <attributes>");
        m_out.Line("       <divisions>48</divisions>");
        KeyDefinition key;
        MeterDefinition meter;
        ClefDefinition clef;
        m_staff.GetKeyAt(&key, 1);
        m_staff.GetMeterAt(&meter, 1);
        m_staff.GetClefAt(&clef, 1);
        WriteKey(m_out, key);
        WriteTime(m_out, meter, m_staff.FindMeterItemAt(1));
        WriteClef(m_out, clef);
        m_out.Line("    </attributes>");
        m_staff.ClearTextItemWrittenMarks();
        for (StaffItem* item = m_staff.firstItem; item; item = item->GetNext())
            WriteItem(item);
        if (m_measureOpen)
            m_out.Line("</measure>");
        m_out.Line("</part>");
    }

private:
    // A forward repeat of the bar line before stands on the measure's left.
    void OpenMeasure(int number)
    {
        m_out << "<measure number=\"" << number << "\">";
        m_out.End();
        m_measureOpen = true;
        m_measureNumber = number;
        if (m_forwardRepeat) {
            m_forwardRepeat = false;
            WriteBarStyle("left", "heavy-light", "forward");
        }
    }
    // Music after the bar line that ended the staff still needs a measure.
    void EnsureMeasure()
    {
        if (!m_measureOpen)
            OpenMeasure(m_measureNumber + 1);
    }

    void WriteItem(StaffItem* item)
    {
        const int16_t kind = item->kind;
        if (m_topStaff && IsNoteOrRestKind(kind) && item->GetBeatOffset() == 0)
            WriteHarmonies(item);
        for (TextItem* text = m_staff.FindTextAtBeat(item); text; text = m_staff.FindTextAtBeat(item)) {
            EnsureMeasure();
            WriteDirection(m_out, m_staff, *text);
            text->writtenMark = 1;
        }
        if (IsSignatureKind(kind)) {
            if (item->beatNumber < 2)
                return;
            EnsureMeasure();
            m_out.Line("<attributes>");
            if (kind == kStaffItemClef) {
                ClefDefinition clef;
                item->GetClef(&clef);
                WriteClef(m_out, clef);
            } else if (kind == kStaffItemKeySignature) {
                KeyDefinition key;
                item->GetKey(&key);
                WriteKey(m_out, key);
            } else {
                MeterDefinition meter;
                item->GetMeter(&meter);
                WriteTime(m_out, meter, item);
            }
            m_out.Line("</attributes>");
            return;
        }
        if (kind == kStaffItemBar) {
            WriteBar(item);
            return;
        }
        if (kind == kStaffItemRest && item->GetRestMeasureCount() > 0) {
            WriteMultiMeasureRest(item);
            return;
        }
        WriteChord(item);
    }

    void WriteHarmonyAt(int beat)
    {
        if (beat == m_lastChordBeat)
            return;
        if (ChordObject* chord = m_song.FindChordAt(beat)) {
            EnsureMeasure();
            WriteHarmony(m_out, *chord);
            m_lastChordBeat = beat;
        }
    }

    void WriteHarmonies(StaffItem* item)
    {
        int beat = item->beatNumber;
        WriteHarmonyAt(beat);
        const int32_t beatTicks = item->GetBeatTicks();
        if (beatTicks <= 0)
            return;
        for (int32_t left = item->GetDurationTicks(); left > beatTicks; left -= beatTicks)
            WriteHarmonyAt(++beat);
    }

    // Durations count from the measure's start, so that the truncated
    // divisions of a tuplet group add up to the group's length.
    int Divisions(StaffItem* head, StaffItem* member)
    {
        const int64_t start = std::max<int64_t>(0, static_cast<int64_t>(head->GetTime()) - m_measureStart);
        const int64_t end = start + member->GetDurationTicks();
        return static_cast<int>(end / kTicksPerDivision - start / kTicksPerDivision);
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

    // The notes joined to a chord's first written member take its voice:
    // readers hang a note marked as a chord member on the note before it,
    // and drop one that names another voice.
    void WriteChord(StaffItem* head)
    {
        if (!IsNoteOrRestKind(head->kind) && !head->GetNextInChord())
            return;
        bool written = false;
        int voice = 0;
        for (StaffItem* member = head; member; member = member->GetNextInChord()) {
            if (member->kind != kStaffItemNote && member->kind != kStaffItemRest)
                continue;
            if (!written)
                voice = member->GetVoice();
            const int divisions = Divisions(head, member);
            if (member->kind == kStaffItemNote)
                WriteNote(head, member, written, voice, divisions);
            else if (divisions > 0)
                WriteRest(member, written, voice, divisions);
            else
                continue; // a rest of no length has nothing to say
            written = true;
        }
    }

    void WriteNote(StaffItem* head, StaffItem* note, bool chord, int voice, int divisions)
    {
        EnsureMeasure();
        m_out.Line("<note>");
        // A note of no length (one shown only) can only be a grace note:
        // every other note needs a duration above 0.
        const bool grace = note->IsGrace() || divisions <= 0;
        if (grace)
            m_out.Line("<grace/>");
        if (chord)
            m_out.Line("  <chord/>");
        const int code = note->GetPitch();
        const auto [letter, alter] = LetterAndAlter(code);
        const int octave = std::clamp(code / kPitchCodesPerOctave + (letter >= 2 ? 1 : 0), 0, 9);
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
        if (note->IsTiedForward())
            m_out.Line("       <tie type=\"start\"/>");
        if (note->IsTiedBackward())
            m_out.Line("       <tie type=\"stop\"/>");
        m_out << "    <voice>" << voice << "</voice>";
        m_out.End();
        WriteTypeAndDots(note->GetDurationType(), note->GetDurationCode());
        RhythmWord ratio;
        note->GetTupletRatio(&ratio);
        if (ratio.numerator != 0 && ratio.denominator != 0) {
            m_out.Line("     <time-modification>");
            m_out << "       <actual-notes>" << ratio.numerator << "</actual-notes>";
            m_out.End();
            m_out << "       <normal-notes>" << ratio.denominator << "</normal-notes>";
            m_out.End();
            m_out.Line("     </time-modification>");
        }
        if (note->GetStemDirection() > 0)
            m_out.Line("     <stem>down</stem>");
        else if (note->GetStemDirection() < 0)
            m_out.Line("     <stem>up</stem>");
        if (head->GetDurationType() >= kEighth && (note->flags & kItemBeamStart)) {
            for (int level = kEighth, number = 1; level <= note->GetDurationType() && level <= kSixtyFourth;
                 ++level, ++number) {
                static const char* const kBeamValues[3] = {">begin</beam>", ">continue</beam>", ">end</beam>"};
                const bool tests[3] = {note->IsBeamBegin(level), note->IsBeamContinue(level), note->IsBeamEnd(level)};
                for (int i = 0; i < 3; ++i)
                    if (tests[i]) {
                        m_out << "     <beam number=\"" << number << "\"" << kBeamValues[i];
                        m_out.End();
                    }
            }
        }
        if (note->HasNotations()) {
            m_out.Line("       <notations>");
            if (note->GetTupletObject())
                m_out.Line("       <tuplet type=\"start\"/>");
            else if (note->flags & kItemTupletLast)
                m_out.Line("       <tuplet type=\"stop\"/>");
            if (note->flags & kItemSlurStart)
                m_out.Line("       <slur type=\"start\"/>");
            else if (note->flags & kItemSlurEnd)
                m_out.Line("       <slur type=\"stop\"/>");
            if (note->IsTiedForward())
                m_out.Line("       <tied type=\"start\"/>");
            else if (note->IsTiedBackward())
                m_out.Line("       <tied type=\"stop\"/>");
            m_out.Line("       </notations>");
        }
        if (!chord)
            WriteLyrics(head, note);
        m_out.Line("</note>");
    }

    void WriteRest(StaffItem* rest, bool chord, int voice, int divisions)
    {
        EnsureMeasure();
        const bool wholeMeasure = (rest->flags & kItemRestState) != 0;
        m_out.Line("<note>");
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
        }
        m_out.Line("</note>");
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
                             kTicksPerDivision);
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

    // A bar line without a repeat ends its last line with what follows it.
    void WriteBarStyle(const char* location, const char* style, const char* repeat)
    {
        m_out << "<barline location=\"" << location << "\">";
        m_out.End();
        m_out << "   <bar-style>" << style << "</bar-style>";
        m_out.End();
        if (repeat) {
            m_out << "   <repeat direction=\"" << repeat << "\"/>";
            m_out.End();
            m_out.Line("</barline>");
        } else {
            m_out << "</barline>";
        }
    }

    void WriteBar(StaffItem* bar)
    {
        EnsureMeasure();
        switch (bar->itemCode) {
        case 163: WriteBarStyle("right", "heavy-light", nullptr); break;
        case 164: WriteBarStyle("right", "light-heavy", nullptr); break;
        case 169: WriteBarStyle("right", "light-light", nullptr); break;
        case 166:
        case 168:
        case 170: WriteBarStyle("right", "light-heavy", "backward"); break;
        default: break;
        }
        // A forward repeat belongs on the left of the measure it opens.
        m_forwardRepeat = bar->itemCode == 165 || bar->itemCode == 167 || bar->itemCode == 170;
        m_out.Line("</measure>");
        m_measureOpen = false;
        m_measureStart = bar->GetTime();
        const bool endsStaff = m_staff.beatCount <= bar->beatNumber + 1;
        if (endsStaff) {
            m_measureNumber = std::max(m_measureNumber, static_cast<int>(bar->GetMeasureNumber()) - 1);
            return;
        }
        OpenMeasure(bar->GetMeasureNumber());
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
            m_out << "      <text>";
            m_out.Text(syllable->text) << "</text>";
            m_out.End();
            m_out.Line("   </lyric>");
        }
    }

    // The syllable of the line that falls on the note: a lyric item at the
    // note's beat gives its first word to the note and its others to the
    // notes that take syllables after it; words left over stay with the last.
    const Syllable* SyllableFor(StaffItem* head, StaffItem* note, int line)
    {
        TextItem* lyric = m_staff.FindLyricAtBeat(head, line);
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
    int m_measureNumber = 1;
    int64_t m_measureStart = 0;
    int m_lastChordBeat = 0;
    std::set<TextItem*> m_spreadLyrics;
    std::map<std::pair<StaffItem*, int>, Syllable> m_syllables;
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
    out.Line(" <movement-title></movement-title>");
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
    for (size_t i = 0; i < staves.size(); ++i)
        PartWriter(out, song, *staves[i], i == 0).Write(static_cast<int>(i + 1));
    out.Line("</score-partwise>");
    return out.Bytes();
}

} // namespace CantavoCore
