#include "files/import/MusicXMLImport.h"

#include "activity/engine/Activity.h"
#include "core/items/ItemServices.h"
#include "core/items/StaffItem.h"
#include "core/items/text/TextItem.h"
#include "core/music/Duration.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "files/import/MusicXMLText.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/bridge/NotationBridge.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace CantavoCore {

namespace {

constexpr int16_t kKindChordHeadWithoutGlyph = 16;
constexpr int kBarRegular = 162;
constexpr int kBarHeavyLight = 163;
constexpr int kBarLightHeavy = 164;
constexpr int kBarRepeatStart = 165;
constexpr int kBarRepeatEnd = 166;
constexpr int kBarLightLight = 169;
constexpr int kMultiMeasureRestCode = 195;
constexpr int kWholeMeasureRestCode = 191;
constexpr int kTrillCode = 134;
constexpr int kTextDistanceStart = 120;
constexpr int kMaxLyricsPerNote = 32;
constexpr int kMaxMeasureRestCount = 32767;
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

// A clef of a part's second or further staff, which the import leaves out.
bool OfFurtherStaff(pugi::xml_node clef)
{
    pugi::xml_attribute number = clef.attribute("number");
    return number && ReadInteger(number.value()) > 1;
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

class MusicXmlImporter {
public:
    explicit MusicXmlImporter(Song& song) : m_song(song) {}

    SongReadOutcome Import(const pugi::xml_document& document);

private:
    // ---- element handlers
    void ReadPartList(pugi::xml_node list);
    void ReadScorePart(pugi::xml_node part);
    void ReadPartName(pugi::xml_node name);
    void StartPart(pugi::xml_node part);
    void ReadAttributes(pugi::xml_node attributes);
    void ReadDivisions(pugi::xml_node node);
    void ReadMultipleRest(pugi::xml_node node);
    void ReadKey(pugi::xml_node key);
    void ReadTime(pugi::xml_node time);
    void ReadClef(pugi::xml_node clef);
    void AppendClefItem();
    void ReadBarline(pugi::xml_node barline);
    void ReadEnding(pugi::xml_node ending);
    void ReadDirection(pugi::xml_node direction);
    void ReadSound(pugi::xml_node sound);
    void AppendDirectionItem(int code, float x);
    void AddWords(pugi::xml_node words);
    void ReadNote(pugi::xml_node note);
    void Finish();

    // ---- helpers
    Staff* CurrentStaff();
    StaffItem* AppendCurrentItem(int kind, int code, int pitch, int voice);
    bool DurationFits(double divisionsValue) const;
    TextItem* MakeText(const char* utf8, int size, int distance);

    Song& m_song;
    Staff* m_staff = nullptr;
    StaffItem* m_chordHead = nullptr;
    StaffItem* m_previousNote = nullptr;
    int m_previousPitch = 0;
    int m_previousVoice = 1;
    double m_divisions = 8;
    int64_t m_runningTime = 0;
    double m_backup = 0;
    double m_previousDuration = 0;
    int m_voice = 1;
    int m_measureNumber = 0;
    int m_highestMeasure = 0;
    int m_pendingBar = kBarRegular;
    int m_volume = 100;
    bool m_tiePending = false;
    bool m_slurOpen = false;
    bool m_keepStems = false;
    int m_multiRestCount = 0;
    std::wstring m_title;
    int m_textDistance = kTextDistanceStart;
    KeyDefinition m_key;
    MeterDefinition m_meter;
    ClefDefinition m_clef;
    int m_clefCode = 144;
    StaffItem* m_openEnding = nullptr;
    // Part list state: the group symbol (0 none, 1 bracket, 2 brace) and the
    // group state (0 none, 1 start, 2 inside, 3 stop).
    int m_groupSymbol = 0;
    int m_groupState = 0;
    // What the document holds.
    bool m_recognised = false;
    bool m_partsRead = false;
    std::vector<Staff*> m_partsSeen;
    // Notes left out, and why.
    int m_droppedVoices = 0;
    int m_droppedSecondStaff = 0;
    int m_droppedPastEnd = 0;
};

Staff* MusicXmlImporter::CurrentStaff()
{
    if (!m_staff) {
        m_staff = m_song.AddStaff(4);
        m_runningTime = 0;
    }
    return m_staff;
}

bool MusicXmlImporter::DurationFits(double value) const
{
    return value >= 0 && value * kTicksPerQuarter / m_divisions <= static_cast<double>(kMostTicks);
}

StaffItem* MusicXmlImporter::AppendCurrentItem(int kind, int code, int pitch, int voice)
{
    Staff* staff = CurrentStaff();
    StaffItem* item = staff->CreateItem(kind, code, pitch);
    if (!item)
        return nullptr;
    const int32_t ticks = IsNoteOrRestKind(item->kind) ? item->GetDurationTicks() : 0;
    if (m_runningTime + ticks > kMostTicks) {
        delete item;
        return nullptr;
    }
    if (IsNoteOrRestKind(item->kind))
        item->SetVoice(voice);
    staff->AppendItem(item);
    item->SetTime(static_cast<int32_t>(m_runningTime));
    m_runningTime += std::max<int32_t>(ticks, 0);
    return item;
}

TextItem* MusicXmlImporter::MakeText(const char* utf8, int size, int distance)
{
    auto* text = new TextItem(m_staff);
    text->SetText(Wide(utf8));
    text->font = ItemServices::SystemFont(size);
    text->fontSize = size;
    text->yOffsetFromBaseline = distance;
    return text;
}

SongReadOutcome MusicXmlImporter::Import(const pugi::xml_document& document)
{
    // A song being imported starts empty: the staves it had stay, without items.
    for (Staff* staff : m_song.staves)
        if (staff)
            staff->ClearItems();
    for (pugi::xml_node node = document.first_child(); node; node = node.next_sibling())
        if (node.type() == pugi::node_element && Is(node, "score-timewise"))
            return SongReadOutcome::Failed(kTimewise);

    TokenWalk walk(document);
    pugi::xml_node node;
    bool isEnd = false;
    while (walk.Next(node, isEnd)) {
        const char* name = node.name();
        if (isEnd) {
            if (std::strcmp(name, "measure") == 0) {
                if (StaffItem* bar = AppendCurrentItem(kStaffItemBar, m_pendingBar, 0, 1))
                    bar->measureNumber = m_measureNumber;
            }
            continue;
        }
        if (Is(node, "score-partwise") || Is(node, "part") || Is(node, "measure") || Is(node, "note")
            || Is(node, "divisions") || Is(node, "attributes"))
            m_recognised = true;
        if (Is(node, "movement-title")) {
            m_title = Wide(node.text().get()).substr(0, 512);
        } else if (Is(node, "part-list")) {
            ReadPartList(node);
            walk.SkipElement();
        } else if (Is(node, "part")) {
            StartPart(node);
        } else if (Is(node, "measure")) {
            if (pugi::xml_attribute number = node.attribute("number"))
                m_measureNumber = ReadInteger(number.value());
            m_highestMeasure = std::max(m_highestMeasure, m_measureNumber);
            m_pendingBar = kBarRegular;
        } else if (Is(node, "attributes")) {
            ReadAttributes(node);
            walk.SkipElement();
        } else if (Is(node, "divisions")) {
            ReadDivisions(node);
        } else if (Is(node, "multiple-rest")) {
            ReadMultipleRest(node);
        } else if (Is(node, "clef")) {
            if (!OfFurtherStaff(node)) {
                ReadClef(node);
                AppendClefItem();
            }
            walk.SkipElement();
        } else if (Is(node, "key")) {
            ReadKey(node);
            walk.SkipElement();
        } else if (Is(node, "time")) {
            ReadTime(node);
            walk.SkipElement();
        } else if (Is(node, "note")) {
            pugi::xml_attribute printed = node.attribute("print-object");
            if (printed && std::strcmp(printed.value(), "yes") != 0) {
                // An unprinted note holds its place only: its content is walked, nothing made.
                m_backup = 0;
            } else {
                ReadNote(node);
                walk.SkipElement();
            }
        } else if (Is(node, "backup")) {
            const double value = TextInteger(node.child("duration"));
            m_backup = DurationFits(value) ? value : 0;
            walk.SkipElement();
        } else if (Is(node, "barline")) {
            ReadBarline(node);
            walk.SkipElement();
        } else if (Is(node, "ending")) {
            ReadEnding(node);
        } else if (Is(node, "direction")) {
            ReadDirection(node);
            walk.SkipElement();
        } else if (Is(node, "sound")) {
            ReadSound(node);
        } else if (Is(node, "stem")) {
            m_keepStems = true;
        }
    }
    if (!m_recognised)
        return SongReadOutcome::Failed(kNotMusicXML);
    Finish();

    std::wstring losses;
    auto say = [&losses](int count, const wchar_t* why) {
        if (count <= 0)
            return;
        losses += (losses.empty() ? L"" : L" ") + std::to_wstring(count) + (count == 1 ? L" note" : L" notes") + why;
    };
    say(m_droppedSecondStaff, L" of a part's second staff were left out: a part becomes one staff.");
    say(m_droppedVoices, L" of further voices were left out: a voice that starts before the previous note ends cannot be "
                         L"placed.");
    say(m_droppedPastEnd, L" past the longest song the program can hold were left out.");
    if (!losses.empty())
        return SongReadOutcome::Damaged(losses);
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
}

void MusicXmlImporter::ReadScorePart(pugi::xml_node part)
{
    m_volume = 100;
    auto* staff = new Staff(&m_song);
    int32_t lowest = m_song.GetLowestY();
    if (lowest == 0) {
        m_song.chords.chordLineY = 10;
        lowest = 20;
    }
    staff->SetYPosition(lowest + 100);
    if (m_groupSymbol && (m_groupState == 1 || m_groupState == 3)) {
        const bool starts = m_groupState == 1;
        if (m_groupSymbol == 1)
            staff->connections |= starts ? kBracketStarts : kBracketEnds;
        else
            staff->connections |= starts ? kBraceStarts : kBraceEnds;
    }
    m_song.AppendStaff(staff);
    m_staff = staff;
    m_runningTime = 0;
    m_song.MarkChanged();
    m_song.unsaved = true;
    staff->SetPartName(Wide(part.attribute("id").value()));
    m_groupState = 2;
}

void MusicXmlImporter::ReadPartName(pugi::xml_node name)
{
    const char* text = name.text().get();
    if (!m_staff || IsBlank(text))
        return;
    TextItem* item = MakeText(text, 14, m_textDistance);
    m_textDistance += 20;
    item->SetPosition(static_cast<uint32_t>(-90), 1);
    item->anchorTime = 0;
    m_staff->AppendTextItem(item);
}

void MusicXmlImporter::StartPart(pugi::xml_node part)
{
    m_partsRead = true;
    m_runningTime = 0;
    const std::wstring id = Wide(part.attribute("id").value());
    Staff* found = nullptr;
    for (Staff* staff : m_song.staves)
        if (staff && staff->partName == id) {
            found = staff;
            break;
        }
    if (!found && id.empty()) {
        // A part without an id takes the first listed part that no part has read yet.
        for (Staff* staff : m_song.staves)
            if (staff && std::find(m_partsSeen.begin(), m_partsSeen.end(), staff) == m_partsSeen.end()) {
                found = staff;
                break;
            }
    }
    if (!found) {
        // A part the list does not name gets a staff of its own rather than
        // running back over the first staff's music.
        found = new Staff(&m_song);
        found->SetYPosition(m_song.GetLowestY() + 100);
        m_song.AppendStaff(found);
        found->SetPartName(id);
    }
    m_staff = found;
    m_partsSeen.push_back(found);
    // A part's texts stand one above the other, above the texts its staff
    // already has (its name from the part list): never two in one place.
    m_textDistance = kTextDistanceStart;
    for (StaffItem* item = found->firstTextItem; item; item = item->GetNext())
        if (const auto* text = static_cast<const TextItem*>(item); text->line < 1)
            m_textDistance = std::max(m_textDistance, text->yOffsetFromBaseline + 20);
    // Nothing of one part reaches into the next.
    m_chordHead = nullptr;
    m_previousNote = nullptr;
    m_previousPitch = 0;
    m_previousVoice = 1;
    m_tiePending = false;
    m_slurOpen = false;
    m_openEnding = nullptr;
    m_backup = 0;
    m_previousDuration = 0;
    m_voice = 1;
    m_multiRestCount = 0;
}

// ---- attributes --------------------------------------------------------------------------

void MusicXmlImporter::ReadDivisions(pugi::xml_node node)
{
    const int value = TextInteger(node);
    if (value > 0)
        m_divisions = value;
}

void MusicXmlImporter::ReadMultipleRest(pugi::xml_node node)
{
    m_multiRestCount = std::clamp(TextInteger(node), 0, kMaxMeasureRestCount);
}

void MusicXmlImporter::ReadAttributes(pugi::xml_node attributes)
{
    bool clefRead = false;
    bool keyRead = false;
    bool timeRead = false;
    TokenWalk walk(attributes);
    pugi::xml_node node;
    bool isEnd = false;
    while (walk.Next(node, isEnd)) {
        if (isEnd)
            continue;
        if (Is(node, "divisions")) {
            ReadDivisions(node);
        } else if (Is(node, "multiple-rest")) {
            ReadMultipleRest(node);
        } else if (Is(node, "clef")) {
            if (!OfFurtherStaff(node)) {
                ReadClef(node);
                clefRead = true;
            }
            walk.SkipElement();
        } else if (Is(node, "key")) {
            ReadKey(node);
            keyRead = true;
            walk.SkipElement();
        } else if (Is(node, "time")) {
            ReadTime(node);
            timeRead = true;
            walk.SkipElement();
        }
    }
    if (clefRead)
        AppendClefItem();
    // A key or time that could not be read makes no item.
    if (keyRead && m_key.keySignature != 0xFF) {
        if (StaffItem* item = AppendCurrentItem(kStaffItemKeySignature, 251, 0, 1))
            item->SetKey(m_key);
    }
    if (timeRead && m_meter.IsValid()) {
        if (StaffItem* item = AppendCurrentItem(kStaffItemTimeSignature, 5, 0, 1))
            item->SetMeter(m_meter);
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
    const char* symbol = time.attribute("symbol").value();
    if (std::strcmp(symbol, "common") == 0)
        m_meter.numerator = kCommonTimeGlyph;
    else if (std::strcmp(symbol, "cut") == 0 || std::strcmp(symbol, "cut-time") == 0)
        m_meter.numerator = kCutTimeGlyph;
    if (pugi::xml_attribute beatValue = time.attribute("BeatValueInDivisions")) {
        const int value = ReadInteger(beatValue.value());
        const int inSixtyFourths = m_divisions == 8 ? value * 2 : m_divisions == 16 ? value : m_divisions == 32 ? value / 2 : 0;
        if (inSixtyFourths > 0 && inSixtyFourths <= 255)
            m_meter.beatValueIn64ths = static_cast<uint8_t>(inSixtyFourths);
    }
    for (pugi::xml_node node = time.first_child(); node; node = node.next_sibling()) {
        if (Is(node, "beats")) {
            const int beats = TextInteger(node);
            if (beats < 0 || beats > 255)
                continue;
            m_meter.beatsPerMeasure = static_cast<uint8_t>(beats);
            if (m_meter.numerator == 0)
                m_meter.numerator = static_cast<uint8_t>(beats);
        } else if (Is(node, "beat-type")) {
            const int type = TextInteger(node);
            if (type < 0 || type > 255)
                continue;
            m_meter.denominator = static_cast<uint8_t>(type);
            if (m_meter.beatValueIn64ths == 0) {
                switch (type) {
                case 1: m_meter.beatValueIn64ths = 64; break;
                case 2: m_meter.beatValueIn64ths = 32; break;
                case 4: m_meter.beatValueIn64ths = 16; break;
                case 8: m_meter.beatValueIn64ths = 8; break;
                case 16: m_meter.beatValueIn64ths = 4; break;
                case 32: m_meter.beatValueIn64ths = 2; break;
                default: break;
                }
            }
        }
    }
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

void MusicXmlImporter::AppendClefItem()
{
    if (StaffItem* item = AppendCurrentItem(kStaffItemClef, m_clefCode, 0, 1))
        item->SetClef(m_clef);
}

// ---- bar lines, endings and directions ---------------------------------------------------

void MusicXmlImporter::ReadBarline(pugi::xml_node barline)
{
    TokenWalk walk(barline);
    pugi::xml_node node;
    bool isEnd = false;
    while (walk.Next(node, isEnd)) {
        if (isEnd)
            continue;
        if (Is(node, "bar-style")) {
            const char* style = node.text().get();
            if (std::strcmp(style, "regular") == 0)
                m_pendingBar = kBarRegular;
            else if (std::strcmp(style, "light-heavy") == 0)
                m_pendingBar = kBarLightHeavy;
            else if (std::strcmp(style, "light-light") == 0)
                m_pendingBar = kBarLightLight;
            else if (std::strcmp(style, "heavy-light") == 0)
                m_pendingBar = kBarHeavyLight;
        } else if (Is(node, "repeat")) {
            m_pendingBar = std::strcmp(node.attribute("direction").value(), "backward") == 0 ? kBarRepeatEnd : kBarRepeatStart;
        } else if (Is(node, "ending")) {
            ReadEnding(node);
        }
    }
}

void MusicXmlImporter::ReadEnding(pugi::xml_node ending)
{
    const char* type = ending.attribute("type").value();
    if (std::strcmp(type, "start") == 0) {
        const int code = ReadInteger(ending.attribute("number").value()) > 1 ? 157 : 156;
        Staff* staff = CurrentStaff();
        if (StaffItem* item = staff->CreateItem(kStaffItemPerformanceDirection, code, 0)) {
            staff->AppendItem(item);
            m_openEnding = item;
        }
    } else if ((std::strcmp(type, "stop") == 0 || std::strcmp(type, "discontinue") == 0) && m_openEnding) {
        // A stop with no ending open has nothing to close.
        m_openEnding->SetDrawWidth(m_staff->GetInsertionX() - m_openEnding->layoutX);
        m_openEnding = nullptr;
    }
}

void MusicXmlImporter::ReadSound(pugi::xml_node sound)
{
    if (pugi::xml_attribute dynamics = sound.attribute("dynamics"))
        m_volume = std::clamp(ReadInteger(dynamics.value()), 1, 127);
    if (pugi::xml_attribute tempo = sound.attribute("tempo"))
        m_song.SetTempoBPM(ReadInteger(tempo.value()));
}

void MusicXmlImporter::AppendDirectionItem(int code, float x)
{
    Staff* staff = CurrentStaff();
    if (StaffItem* item = staff->CreateItem(kStaffItemPerformanceDirection, code, 0)) {
        item->horizontalOffset = x;
        staff->AppendItem(item);
    }
}

void MusicXmlImporter::AddWords(pugi::xml_node words)
{
    const char* text = words.text().get();
    if (IsBlank(text))
        return;
    CurrentStaff();
    TextItem* item = MakeText(text, 14, m_textDistance);
    m_textDistance += 20;
    item->flags |= kFreeText;
    item->SetPosition(static_cast<uint32_t>(-90), 1);
    item->anchorTime = static_cast<int32_t>(std::min<int64_t>(m_runningTime, std::numeric_limits<int32_t>::max()));
    m_staff->AppendTextItem(item);
}

void MusicXmlImporter::ReadDirection(pugi::xml_node direction)
{
    static constexpr struct {
        const char* name;
        int code;
    } kDynamics[] = {{"ppp", 246}, {"pp", 247}, {"p", 248},  {"mp", 249}, {"mf", 250},
                     {"f", 251},   {"ff", 252}, {"fff", 253}, {"fp", 240}, {"sfz", 254}};
    int dynamicsCode = 0;
    TokenWalk walk(direction);
    pugi::xml_node node;
    bool isEnd = false;
    while (walk.Next(node, isEnd)) {
        if (isEnd) {
            if (Is(node, "dynamics") && dynamicsCode) {
                AppendDirectionItem(dynamicsCode, -6.0f);
                dynamicsCode = 0;
            }
            continue;
        }
        for (const auto& dynamic : kDynamics)
            if (Is(node, dynamic.name))
                dynamicsCode = dynamic.code;
        if (Is(node, "wedge")) {
            const char* type = node.attribute("type").value();
            if (std::strcmp(type, "crescendo") == 0)
                AppendDirectionItem(158, 8.0f);
            else if (std::strcmp(type, "diminuendo") == 0)
                AppendDirectionItem(159, 8.0f);
        } else if (Is(node, "sound")) {
            ReadSound(node);
        } else if (Is(node, "words")) {
            AddWords(node);
        }
    }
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

void MusicXmlImporter::ReadNote(pugi::xml_node note)
{
    int natural = -1;
    int octave = 0;
    int alter = 0;
    int type = -1;
    double duration = 0;
    bool chord = false;
    bool grace = false;
    bool rest = false;
    bool measureRest = false;
    bool stemDown = false;
    int staffNumber = 1;
    uint32_t flags = 0;
    uint8_t beamBits = 0;
    uint16_t articulation = 0;
    int actualNotes = 0;
    int normalNotes = 0;
    bool tieStart = false;
    bool tieStop = false;
    bool slurStop = false;
    bool trill = false;
    std::vector<std::string> lyrics;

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
            octave = n >= 0 && n <= 9 ? (n > 0 ? n - 1 : n) : -1;
        } else if (std::strcmp(name, "alter") == 0) {
            alter = std::clamp(ReadInteger(text), -2, 2);
        } else if (std::strcmp(name, "type") == 0) {
            type = TypeOfName(text);
        } else if (std::strcmp(name, "duration") == 0) {
            const double value = ReadInteger(text);
            duration = DurationFits(value) ? value : 0;
        } else if (std::strcmp(name, "voice") == 0) {
            m_previousVoice = m_voice;
            m_voice = std::clamp(ReadInteger(text), 1, 8);
        } else if (std::strcmp(name, "chord") == 0) {
            chord = true;
        } else if (std::strcmp(name, "grace") == 0) {
            grace = true;
        } else if (std::strcmp(name, "rest") == 0) {
            rest = true;
            measureRest = std::strcmp(node.attribute("measure").value(), "yes") == 0;
        } else if (std::strcmp(name, "staff") == 0) {
            staffNumber = ReadInteger(text);
        } else if (std::strcmp(name, "stem") == 0) {
            m_keepStems = true;
            if (std::strcmp(text, "down") == 0)
                stemDown = true;
            else if (std::strcmp(text, "none") == 0)
                flags |= kItemNoStem;
        } else if (std::strcmp(name, "tie") == 0) {
            const char* tieType = node.attribute("type").value();
            if (std::strcmp(tieType, "start") == 0) {
                tieStart = true;
                flags |= kItemTiedForward;
            } else if (std::strcmp(tieType, "stop") == 0) {
                tieStop = true;
                flags |= kItemTiedBackward;
            }
        } else if (std::strcmp(name, "tuplet") == 0) {
            const char* tupletType = node.attribute("type").value();
            if (std::strcmp(tupletType, "start") == 0)
                flags |= kItemTupletFirst;
            else if (std::strcmp(tupletType, "stop") == 0)
                flags |= kItemTupletLast;
        } else if (std::strcmp(name, "slur") == 0) {
            const char* slurType = node.attribute("type").value();
            if (std::strcmp(slurType, "start") == 0) {
                flags |= kItemSlurStart;
                m_slurOpen = true;
            } else if (std::strcmp(slurType, "stop") == 0) {
                flags |= kItemSlurEnd;
                slurStop = true;
            }
        } else if (std::strcmp(name, "staccato") == 0) {
            articulation |= 0x100;
        } else if (std::strcmp(name, "tenuto") == 0) {
            articulation |= 0x200;
        } else if (std::strcmp(name, "accent") == 0) {
            articulation |= 0x400;
        } else if (std::strcmp(name, "trill-mark") == 0) {
            trill = true;
        } else if (std::strcmp(name, "actual-notes") == 0) {
            actualNotes = ReadInteger(text);
        } else if (std::strcmp(name, "normal-notes") == 0) {
            normalNotes = ReadInteger(text);
        } else if (std::strcmp(name, "beam") == 0) {
            const int level = node.attribute("number") ? ReadInteger(node.attribute("number").value()) : 1;
            if (level < 1 || level > 4)
                continue;
            const int shift = 2 * (level - 1);
            if (std::strcmp(text, "begin") == 0) {
                flags |= kItemBeamStart;
                beamBits |= static_cast<uint8_t>(2 << shift);
            } else if (std::strcmp(text, "end") == 0) {
                flags |= kItemBeamStart | kItemBeamEnd;
                beamBits |= static_cast<uint8_t>(1 << shift);
            } else if (std::strcmp(text, "continue") == 0) {
                flags |= kItemBeamStart;
                const bool previousBeamed = m_previousNote && m_previousNote->IsBeamed() && m_previousNote->HasFlag();
                if (!previousBeamed)
                    beamBits |= 170;
            }
        } else if (std::strcmp(name, "lyric") == 0) {
            // A syllable that a word goes on from keeps its hyphen, which the
            // lyric layout shows after it.
            bool goesOn = false;
            for (pugi::xml_node part = node.first_child(); part; part = part.next_sibling()) {
                if (Is(part, "syllabic")) {
                    const char* syllabic = part.text().get();
                    goesOn = std::strcmp(syllabic, "begin") == 0 || std::strcmp(syllabic, "middle") == 0;
                } else if (Is(part, "text") && !IsBlank(part.text().get()) && lyrics.size() < kMaxLyricsPerNote) {
                    lyrics.push_back(std::string(part.text().get()) + (goesOn ? "-" : ""));
                }
            }
            walk.SkipElement();
        }
    }

    if (staffNumber > 1) {
        // A part is one staff: the notes of its further staves are left out, and counted.
        ++m_droppedSecondStaff;
        return;
    }

    // 1. The slur runs on through the notes between its start and its stop.
    if (m_slurOpen)
        flags |= kItemSlurContinue;
    if (slurStop)
        m_slurOpen = false;

    // 3. Type and dots from the duration.
    const double q = m_divisions;
    uint16_t dots = 0;
    bool wholeMeasure = false;
    if (type >= 0) {
        static constexpr double kTypeQuarters[] = {8, 4, 2, 1, 0.5, 0.25, 0.125, 0.0625};
        const double length = kTypeQuarters[type] * q;
        if (duration == 1.5 * length)
            dots = kDurationDotted;
        else if (type <= 4 && duration == 1.75 * length)
            dots = kDurationDoubleDotted;
    } else {
        const MeterDefinition meter = ValidMeterOr44(m_meter);
        const double measure = meter.MeasureTicks() * q / kTicksPerQuarter;
        if (rest && (measureRest || (duration > 0 && duration == measure))) {
            wholeMeasure = true;
        } else {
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
    const bool isRest = rest || natural < 0 || octave < 0;
    int kind = kStaffItemRest;
    int code = 0;
    int pitch = 0;
    if (isRest) {
        code = m_multiRestCount > 0 ? kMultiMeasureRestCode : wholeMeasure ? kWholeMeasureRestCode : 176 + type + dots;
    } else {
        kind = kStaffItemNote;
        code = 32 + type + dots + (stemDown ? 16 : 0);
        const bool aOrB = natural == 3 || natural == 11;
        pitch = (octave + (aOrB ? 1 : 0)) * 54 + natural + alter;
    }

    // 5. Placement.
    Staff* staff = CurrentStaff();
    if (m_voice == 1)
        m_backup = 0;
    const double b = m_backup;
    const double p = m_previousDuration;
    StaffItem* item = nullptr;
    // JoinChord numbers a joining note's voice as for a note entered by
    // hand; a note of another voice (after a backup) keeps the file's voice.
    auto joinHead = [&](bool ownVoice) -> StaffItem* {
        if (!m_chordHead)
            return nullptr;
        StaffItem* member = staff->CreateItem(kind, code, pitch);
        if (!member)
            return nullptr;
        member->SetVoice(m_voice);
        m_chordHead->JoinChord(member);
        if (member->GetChordHead() != m_chordHead->GetChordHead()) {
            // A head that takes no members (a rest) leaves the note out.
            delete member;
            return nullptr;
        }
        if (ownVoice)
            member->SetVoice(m_voice);
        return member;
    };
    if (b == 0) {
        if (chord) {
            item = joinHead(false);
        } else {
            item = AppendCurrentItem(kind, code, pitch, m_voice);
            if (item) {
                m_chordHead = item;
                if (m_multiRestCount > 0 && isRest)
                    item->SetMeasureCount(m_multiRestCount);
                m_multiRestCount = 0;
            } else if (StaffItem* probe = staff->CreateItem(kind, code, pitch)) {
                delete probe;
                ++m_droppedPastEnd;
            }
        }
    } else if (b == p) {
        item = joinHead(true);
    } else if (b < p) {
        // The voice starts inside the previous note: a glyphless head holds it at that time.
        StaffItem* head = staff->CreateItem(kStaffItemNote, 32 + 3, 0);
        if (head) {
            head->kind = kKindChordHeadWithoutGlyph;
            head->SetVoice(m_voice);
            StaffItem* member = staff->CreateItem(kind, code, pitch);
            if (member) {
                head->JoinChord(member);
                member->SetVoice(m_voice);
                staff->AppendItem(head);
                head->SetTime(static_cast<int32_t>(m_runningTime));
                m_chordHead = head;
                item = member;
            } else {
                delete head;
            }
        }
    } else if (chord) {
        item = joinHead(false);
    }
    if (!item) {
        if (b > 0)
            ++m_droppedVoices;
        return;
    }

    // 6-9. Articulations, ties, flags, beams and velocity.
    if (articulation && m_chordHead)
        m_chordHead->SetArticulationBits(articulation);
    const bool sameAsPrevious = pitch == m_previousPitch && m_voice == m_previousVoice;
    if ((m_tiePending || tieStop) && sameAsPrevious)
        item->SetTiedBackwardIfPreviousTies();
    if (tieStart) {
        item->SetTieForward();
        m_tiePending = true;
    } else if (tieStop) {
        m_tiePending = false;
    }
    item->SetFlags(flags);
    if (kind == kStaffItemNote) {
        item->SetBeamLevelBits(beamBits);
        item->SetVelocity(m_volume);
    }
    const bool beginsBeam = (flags & kItemBeamStart) && (beamBits & 170) && !(flags & kItemBeamEnd);
    const bool beamed = (flags & kItemBeamStart) != 0;
    if ((beginsBeam || !beamed) && m_previousNote && m_previousNote->IsBeamed() && m_previousNote->HasFlag()) {
        m_previousNote->SetFlags(kItemBeamEnd);
        m_previousNote->SetBeamLevelBits(85);
    }
    if (beginsBeam && kind == kStaffItemNote)
        item->SetBeamLevelBits(170);
    if (trill)
        AppendDirectionItem(kTrillCode, 0.0f);

    // 11. Lyrics.
    if (kind == kStaffItemNote) {
        int line = 1;
        for (const std::string& lyric : lyrics) {
            TextItem* text = MakeText(lyric.c_str(), staff->textFontSize, 0);
            text->flags |= kLyricText;
            text->line = line++;
            text->anchorNote = m_chordHead;
            text->anchorTime = static_cast<int32_t>(m_chordHead->GetTime());
            staff->AppendTextItem(text);
        }
    }

    // 12. Tuplets. The ratio's figures are signed bytes.
    if (actualNotes >= 1 && actualNotes <= 127 && normalNotes >= 1 && normalNotes <= 127) {
        item->SetTupletRatio(RhythmWord{static_cast<int8_t>(actualNotes), static_cast<int8_t>(normalNotes)});
        if (flags & kItemTupletFirst)
            item->AttachTuplet(actualNotes | (normalNotes << 8));
    }

    // 13. Chords and grace notes.
    if (item->HasNextInChord())
        item->ArrangeChord(staff);
    if (grace)
        item->MakeGrace();

    // 14.
    m_previousNote = m_chordHead;
    m_previousPitch = pitch;
    m_previousDuration = duration;
    m_backup = 0;
}

// ---- after the scan ----------------------------------------------------------------------

void MusicXmlImporter::Finish()
{
    m_song.RecalculateTimingAll();
    if (!m_title.empty() && !m_song.staves.empty()) {
        m_song.SetTitleFromString(m_title);
        Staff* first = m_song.staves.front();
        auto* text = new TextItem(first);
        text->SetText(m_title);
        text->font = ItemServices::SystemFont(24);
        text->fontSize = 24;
        text->yOffsetFromBaseline = 165;
        text->flags |= kTitleText;
        text->SetPosition(0, 1);
        text->next = first->firstTextItem;
        if (first->firstTextItem)
            first->firstTextItem->previous = text;
        first->firstTextItem = text;
    }
    for (Staff* staff : m_song.staves)
        if (staff)
            staff->AnchorTextItemsToNotes();
    m_song.SetSystemHeight(0, 130);
    m_song.RelayoutAll();
    if (!m_keepStems)
        m_song.AutostemAll();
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
    // stands, in place (the document's strings point into it).
    const pugi::xml_parse_result parsed =
        document.load_buffer_inplace(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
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
    SongReadOutcome outcome = importer.Import(document);
    if (outcome.HasSong()) {
        if (Activity* activity = ::GetCurrentActivity()) {
            song.owningActivity = activity;
            ::SetNotationPendingTask(activity, Activity::kTaskReformatStaff);
        }
        song.layout.slurLayoutPending = 1;
        ::SetNotationZoom(0.6f);
    }
    return outcome;
}

} // namespace CantavoCore
