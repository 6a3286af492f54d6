/*
 * Writes music onto staves from short text scripts and reads staves back as text, so that a score
 * can be built or compared in one line. WriteScore splits the script at whitespace, MakeToken
 * builds the item of a token together with its chord members, and WriteScore then appends the head
 * and joins ties, which wait per voice until that voice's next note. Describe and DescribeVoices
 * go the other way through a shared walk of the item chain. The song-level helpers add staves or
 * chord symbols, and those that write a script fill the staff before they ask for stems or layout.
 */
#include "tests/support/ScoreScript.h"

#include "core/items/StaffItem.h"
#include "core/items/chords/ChordObject.h"
#include "core/items/notes/StaffItemNote.h"
#include "core/items/signs/StaffItemTimeSignature.h"
#include "core/music/Duration.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"

#include <map>
#include <sstream>
#include <stdexcept>

using namespace CantavoCore;

namespace TestSupport {

namespace {

// Used when a note token has no "@", so "q" and "q@180" write the same pitch.
constexpr int kMiddleC = 180;

// Duration type by value letter: whole 1 to sixteenth 5.
int TypeOf(char letter)
{
    // These numbers go into the duration code that MakeNoteOrRest builds, so they have to match
    // the item codes, not the order of the letters.
    static const std::map<char, int> types{{'w', 1}, {'h', 2}, {'q', 3}, {'e', 4}, {'s', 5}};
    const auto found = types.find(letter);
    if (found == types.end())
        throw std::invalid_argument(std::string("no value letter ") + letter);
    return found->second;
}

// Units are sixty-fourths of a whole note and a dot adds half: 16 reads "q" and 24 reads "q.". A
// length without a name stays visible as a fraction, so 20 reads "20/64".
std::string ValueName(int units)
{
    static const std::map<int, std::string> names{{128, "b"}, {64, "w"}, {32, "h"}, {16, "q"}, {8, "e"}, {4, "s"},
                                                  {96, "w."}, {48, "h."}, {24, "q."}, {12, "e."}, {6, "s."}};
    const auto found = names.find(units);
    return found == names.end() ? std::to_string(units) + "/64" : found->second;
}

// The clef numbers by name after "clef:".
int ClefNumberOf(const std::string& name)
{
    static const std::map<std::string, int> clefs{{"treble", 1}, {"bass", 2}, {"alto", 3}, {"tenor", 4}};
    const auto found = clefs.find(name);
    if (found == clefs.end())
        throw std::invalid_argument("no clef " + name);
    return found->second;
}

// A voice prefix "v<n>:" taken off the token; 0 without one.
int TakeVoice(std::string& token)
{
    // No value letter is a "v", so the prefix can't be confused with a note. "v2:q@188" returns 2
    // and leaves "q@188" in the token; a token without the prefix is left as it was.
    if (token.size() < 3 || token[0] != 'v' || token.find(':') == std::string::npos)
        return 0;
    const size_t colon = token.find(':');
    const int voice = std::stoi(token.substr(1, colon - 1));
    token = token.substr(colon + 1);
    return voice;
}

// One note or rest: value letter, "." for a dot, "@pitch", "~" for a tie on.
StaffItem* MakeNoteOrRest(Staff& staff, std::string text, int voice, bool* tiedOn)
{
    *tiedOn = !text.empty() && text.back() == '~';
    // The tie mark comes off first, so the rest of the parsing sees just the value and the pitch.
    if (*tiedOn)
        text.pop_back();
    const bool rest = text[0] == '-';
    const std::string body = text.substr(rest ? 1 : 0);
    // at() makes a token with nothing after the "-" or before the "~" throw std::out_of_range,
    // where an unknown letter throws from TypeOf.
    const int type = TypeOf(body.at(0));
    const bool dotted = body.size() > 1 && body[1] == '.';
    // The dot is a flag on top of the type: "q" gives 3, "q." gives 3 with kDurationDotted set.
    const int code = type | (dotted ? kDurationDotted : 0);
    if (rest) {
        // Rests and notes use different bases for the same duration code: an undotted quarter is
        // 176 + 3 = 179 as a rest and 32 + 3 = 35 as a note.
        StaffItem* item = staff.CreateItem(kStaffItemRest, 176 + code, 0);
        if (voice != 1)
            item->SetVoice(voice);
        return item;
    }
    const size_t at = body.find('@');
    const int pitch = at == std::string::npos ? kMiddleC : std::stoi(body.substr(at + 1));
    StaffItem* note = staff.CreateItem(kStaffItemNote, 32 + code, pitch);
    note->SetVoice(voice);
    return note;
}

// What one token produced. Chord members hang on the head, so the head alone goes into the staff's
// chain, while the notes list reaches members too because ties are joined per voice. Rests are
// left out of the list.
struct Written {
    StaffItem* head = nullptr;
    // Each note with the tie wanted after it.
    std::vector<std::pair<StaffItem*, bool>> notes;
};

// Builds the items but appends nothing; WriteScore does that with the returned head. The fixed
// tokens are tested first, and whatever matches none of them is read as a note, rest or chord.
Written MakeToken(Staff& staff, const std::string& token)
{
    Written written;
    if (token == "clef" || token.rfind("clef:", 0) == 0) {
        written.head = staff.CreateItem(kStaffItemClef, token == "clef" ? 1 : ClefNumberOf(token.substr(5)), 0);
        return written;
    }
    if (token == "key" || token.rfind("key:", 0) == 0) {
        written.head = staff.CreateItem(kStaffItemKeySignature, 0, 0);
        // A plain "key" keeps the key the new item came with. "key:2:1" sets signature 2 and scale
        // 1, and "key:2" leaves the scale at KeyDefinition's default.
        if (token != "key") {
            KeyDefinition key;
            std::stringstream fields(token.substr(4));
            std::string field;
            std::getline(fields, field, ':');
            key.keySignature = static_cast<uint8_t>(std::stoi(field));
            if (std::getline(fields, field, ':'))
                key.scale = static_cast<uint8_t>(std::stoi(field));
            written.head->SetKey(key);
        }
        return written;
    }
    if (token == "|") {
        written.head = staff.CreateItem(kStaffItemBar, 162, 0);
        return written;
    }
    if (const size_t slash = token.find('/'); slash != std::string::npos && token.find('@') == std::string::npos) {
        const int numerator = std::stoi(token.substr(0, slash));
        const int denominator = std::stoi(token.substr(slash + 1));
        auto* meter = new StaffItemTimeSignature;
        // The last field is the length of one beat in sixty-fourths: "3/4" gives 64 / 4 = 16,
        // "6/8" gives 64 / 8 = 8. The denominator must not be zero.
        meter->SetMeter(MeterDefinition{static_cast<uint8_t>(numerator), static_cast<uint8_t>(denominator),
                                        static_cast<uint8_t>(numerator), static_cast<uint8_t>(64 / denominator)});
        written.head = meter;
        return written;
    }
    // A head, then "+pitch" members (next voices, same value) or
    // "+v<n>:<note>" members of their own voice and value.
    std::vector<std::string> parts;
    {
        std::stringstream list(token);
        std::string part;
        while (std::getline(list, part, '+'))
            parts.push_back(part);
    }
    // Tokens read with >> are never empty, so the split gives at least one part.
    std::string headText = parts[0];
    int voice = TakeVoice(headText);
    if (voice == 0)
        voice = 1;
    bool tied = false;
    StaffItem* head = MakeNoteOrRest(staff, headText, voice, &tied);
    written.head = head;
    if (head->kind == kStaffItemNote)
        written.notes.emplace_back(head, tied);
    // The value is the text before "@", already without the voice prefix. For a head without a
    // pitch it is the whole text, so "q~" keeps its tie mark here, which the loop below removes.
    const std::string headValue = headText.substr(0, headText.find('@'));
    int memberVoice = voice;
    for (size_t i = 1; i < parts.size(); ++i) {
        std::string part = parts[i];
        const int own = TakeVoice(part);
        // A member without a voice prefix borrows the head's value: "q~+188" first becomes
        // "q~@188", then "q@188" once the mark is erased, and it gets a "~" at its end below
        // because the head is tied.
        std::string text = own ? part : headValue + "@" + part;
        if (!own && !text.empty() && text.find('~') != std::string::npos)
            text.erase(text.find('~'), 1);
        // Counting goes on from the last member's voice: "q@180+v3:h@188+196" puts its notes in
        // voices 1, 3 and 4.
        memberVoice = own ? own : memberVoice + 1;
        bool memberTied = false;
        // The head's tie spreads to members that share its value. A member with its own voice is
        // tied only by its own "~".
        StaffItem* member = MakeNoteOrRest(staff, own ? text : text + (tied ? "~" : ""), memberVoice, &memberTied);
        head->AddToChord(member);
        if (member->kind == kStaffItemNote)
            written.notes.emplace_back(member, memberTied);
    }
    return written;
}

} // namespace

// The returned list has one entry per appended head, so chord members and "lock" don't appear in
// it.
std::vector<StaffItem*> WriteScore(Staff& staff, const std::string& script)
{
    std::vector<StaffItem*> items;
    std::stringstream tokens(script);
    std::string token;
    // Per voice, the note whose tie waits for the voice's next note.
    std::map<int, StaffItem*> tiesOpen;
    while (tokens >> token) {
        if (token == "lock") {
            staff.flags |= kStaffEditLocked;
            continue;
        }
        Written written = MakeToken(staff, token);
        staff.AppendItem(written.head);
        items.push_back(written.head);
        for (auto [note, tiedOn] : written.notes) {
            const int voice = note->GetVoice();
            // An open tie is closed before a new one is opened. In "q~ q~ q" the middle note must
            // first take the tie from the first note; the other way round it would overwrite the
            // waiting note and be tied to itself. Bars and rests between leave the tie waiting,
            // and one that finds no later note in its voice sets no mark on either side.
            if (auto open = tiesOpen.find(voice); open != tiesOpen.end()) {
                open->second->SetTieForward();
                note->SetTiedBackward(true);
                tiesOpen.erase(open);
            }
            if (tiedOn)
                tiesOpen[voice] = note;
        }
    }
    return items;
}

namespace {

// The tokens of one note or rest; with `voices`, a "~" after a note tied on
// and each further chord member as "+v<voice>:<token>".
std::string NoteOrRestToken(StaffItem* item, bool voices)
{
    // The filler test comes before the measure count, so a placeholder reads as "-p" whatever its
    // count is.
    if (item->kind == kStaffItemRest) {
        if (item->flags & kItemMeasureFiller)
            return "-p" + std::to_string(item->GetDurationTicks());
        if (item->GetRestMeasureCount() > 0)
            return "-m" + std::to_string(item->GetRestMeasureCount());
        return "-" + ValueName(item->GetDurationUnits());
    }
    std::string token = ValueName(item->GetDurationUnits());
    // With voices, DescribeItems writes out the members itself, so no chord count is added here.
    if (voices)
        return token + (item->IsTiedForward() ? "~" : "");
    int members = 0;
    for (StaffItem* member = item; member; member = member->GetNextInChord())
        ++members;
    if (members > 1)
        token += "(" + std::to_string(members) + ")";
    return token;
}

// The text leaves out pitches, which clef it is and the key's contents: "clef:bass" reads back as
// "clef" and "key:2" as "key". Staves that differ just in these give equal text; NotePitches
// covers the pitches of chord heads.
std::string DescribeItems(const Staff& staff, bool voices)
{
    std::string out;
    for (StaffItem* item = staff.firstItem; item; item = item->GetNext()) {
        std::string token;
        switch (item->kind) {
        case kStaffItemClef: token = "clef"; break;
        case kStaffItemKeySignature: token = "key"; break;
        case kStaffItemBar: token = "|"; break;
        case kStaffItemTimeSignature: {
            MeterDefinition meter;
            item->GetMeter(&meter);
            token = std::to_string(meter.numerator) + "/" + std::to_string(meter.denominator);
            break;
        }
        case kStaffItemRest:
        case kStaffItemNote:
            token = NoteOrRestToken(item, voices);
            if (voices)
                for (StaffItem* member = item->GetNextInChord(); member; member = member->GetNextInChord())
                    token += "+v" + std::to_string(member->GetVoice()) + ":" + NoteOrRestToken(member, true);
            break;
        // Other kinds show up by number, so an unexpected item changes the text instead of
        // vanishing from it.
        default: token = "kind" + std::to_string(item->kind); break;
        }
        out += (out.empty() ? "" : " ") + token;
    }
    return out;
}

} // namespace

std::string Describe(const Staff& staff) { return DescribeItems(staff, false); }

std::string DescribeVoices(const Staff& staff) { return DescribeItems(staff, true); }

std::vector<int> NotePitches(const Staff& staff)
{
    std::vector<int> pitches;
    for (StaffItem* item = staff.firstItem; item; item = item->GetNext())
        if (item->kind == kStaffItemNote)
            pitches.push_back(item->GetPitch());
    return pitches;
}

CantavoCore::ChordObject* AddChordSymbol(CantavoCore::Song& song, int32_t beat, int root, int type)
{
    auto* chord = new CantavoCore::ChordObject(type);
    chord->SetChord(root, type);
    chord->SetFlags(kChordSymbolOwnPitches);
    // AddChord isn't handed a beat; the position is set through currentBeat beforehand, and it
    // keeps this value afterwards.
    song.chords.currentBeat = beat;
    song.AddChord(chord);
    return chord;
}

CantavoCore::ChordObject* AddNamedChordSymbol(CantavoCore::Song& song, int32_t beat, const std::wstring& name)
{
    auto* chord = new CantavoCore::ChordObject(0);
    // At most 31 characters are copied, each narrowed to 16 bits. The elements after them stay as
    // the constructor left them.
    for (size_t i = 0; i < name.size() && i < 31; ++i)
        chord->uniName[i] = static_cast<uint16_t>(name[i]);
    song.chords.currentBeat = beat;
    song.AddChord(chord);
    return chord;
}

void RetimeSong(CantavoCore::Song& song) { song.RelayoutAll(); }

CantavoCore::Staff* AppendScoredStaff(CantavoCore::Song& song, const std::string& script, int32_t y)
{
    auto* staff = new CantavoCore::Staff(&song);
    // The staff joins the song before it is filled, and Reformat comes last so that it sees the
    // whole script's items.
    song.AppendStaff(staff);
    staff->yPosition = y;
    WriteScore(*staff, script);
    staff->Reformat();
    return staff;
}

CantavoCore::Staff* AddLongLineInPageView(CantavoCore::Song& song)
{
    CantavoCore::Staff* staff = song.AddStaff(CantavoCore::kStaffEditable);
    // Three opening items and 64 measures of four notes and a bar make 3 + 64 * 5 = 323 items.
    std::string script = "clef key 4/4";
    for (int measure = 0; measure < 64; ++measure)
        script += " q@180 q@188 q@196 q@188 |";
    WriteScore(*staff, script);
    staff->Autostem();
    // The view mode has to be set before the relayout, which would otherwise run for the previous
    // mode.
    song.layout.viewMode = CantavoCore::kPageView;
    song.RelayoutAll();
    return staff;
}

// The staves land at y 0, 150, 300 and so on. Each is reformatted by itself; a relayout of the
// whole song is left to RetimeSong.
void AppendScoredStaves(CantavoCore::Song& song, const std::vector<std::string>& scripts)
{
    int32_t y = 0;
    for (const std::string& script : scripts) {
        AppendScoredStaff(song, script, y);
        y += 150;
    }
}

} // namespace TestSupport
