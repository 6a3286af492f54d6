/*
 * Keeps a chord symbol's root, type, six pitch codes, printed name and cached play record in step
 * while the symbol is edited. RealizePitches turns root and type into pitches through the
 * chord-type table, and UpdateName builds the name from the same two fields, so callers change the
 * fields first and then run these. Edits such as SetType, ReplacePitches and Transpose also drop
 * the cached play record, which would otherwise still hold the old sound. The query methods
 * compare pitches by their slot within an octave and treat code 0 as an empty place in the array.
 * Chords can be linked through next, and the list helpers at the centre of the code copy or delete
 * such chains.
 */
#include "core/items/chords/ChordObject.h"

#include "core/music/KeyArithmetic.h"
#include "core/music/Pitch.h"
#include "core/music/PitchNames.h"
#include "core/items/chords/ChordIdentifier.h"
#include "core/items/chords/ChordTypes.h"
#include "core/song/Song.h"
#include "framework/bridge/InterfaceBridge.h"
#include "framework/bridge/MainViewBridge.h"
#include "framework/bridge/PanelBridge.h"
#include "framework/system/PlayRecordLock.h"
#include "framework/strings/LocalizedLists.h"
#include "framework/text/UniString.h"
#include "platform/strings/Utf8.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace CantavoCore {

namespace {

constexpr int32_t kPitchNameList = 256;
constexpr int32_t kChordSuffixList = 675;
// The name buffers hold 32 units; stopping at 31 leaves room for the terminating zero.
constexpr int kMaxNameUnits = 31;
constexpr uint16_t kDefaultPlayPattern = 212;
constexpr int32_t kDefaultQuarterPeriodMs = 600;

int UniLength(const uint16_t* s, int max)
{
    int n = 0;
    while (n < max && s[n] != 0)
        ++n;
    return n;
}

// The root class a transposition reaches, 0-53.
int TransposedRoot(int root, int interval)
{
    return PitchSlot(TransposeSpelled(root, interval));
}

} // namespace

namespace {

// The quarter period of the current song, 600 ms without one.
int32_t CurrentQuarterPeriod()
{
    const Song* song = GetCurrentSong();
    return song ? song->playback.tempoPeriod : kDefaultQuarterPeriodMs;
}

// The play pattern new symbols take: the current song's default, 212
// without a song.
uint16_t CurrentDefaultPlayPattern()
{
    const Song* song = GetCurrentSong();
    return song ? song->chords.defaultPlayPattern : kDefaultPlayPattern;
}

// Identification answers two pitches with an interval code and a failed
// search with 58; a symbol's type is a chord type, so anything but a chord
// type (or the by-hand value) is the unknown chord.
int16_t ChordTypeFromCode(int code)
{
    return static_cast<int16_t>(IsChordType(code) || code == kChordTypeByHand ? code : kUnknownChordType);
}

} // namespace

// Stores the type only: root stays 0 and the pitches stay empty until SetChord or RealizePitches
// runs. The one-space name is not empty, yet it does not start with a note letter, so
// TransposeDisplayName leaves it alone.
ChordObject::ChordObject(int type)
{
    chordType = static_cast<int16_t>(type);
    playPattern = CurrentDefaultPlayPattern();
    patternLength = CurrentQuarterPeriod();
    displayName = L" ";
}

// The type stays 0, which IdentifyMissingTypeAndRoot counts as missing because it lies outside 1
// to 15.
ChordObject::ChordObject()
{
    nameWidth = 20;
    rowHeight = 20;
    playPattern = CurrentDefaultPlayPattern();
    patternLength = CurrentQuarterPeriod();
}

ChordObject::~ChordObject()
{
    InvalidatePlayRecord();
}

// The caller owns the copy. It starts unselected, with no play record and no next link, so it
// belongs to no chain and deleting it cannot disturb the record of the original.
ChordObject* ChordObject::Clone() const
{
    auto* c = new ChordObject(chordType);
    c->tag = tag;
    c->leftEdge = leftEdge;
    c->centreX = centreX;
    c->flags = flags & ~kChordSelected;
    c->marks = marks;
    c->frameRect = frameRect;
    c->hitRect = hitRect;
    c->nameWidth = nameWidth;
    c->rowHeight = rowHeight;
    c->beat = beat;
    c->instrument = instrument;
    std::copy(pitches, pitches + 6, c->pitches);
    c->playPattern = playPattern;
    c->root = root;
    c->inversion = inversion;
    c->percent = percent;
    c->patternLength = patternLength;
    std::memcpy(c->typedName, typedName, sizeof typedName);
    c->nameLength = nameLength;
    UniStrNCpy(c->typedNameCopy, typedNameCopy, kMaxNameUnits);
    UniStrNCpy(c->uniName, uniName, kMaxNameUnits);
    c->displayName = displayName;
    c->keptName = keptName;
    c->patternTempo = patternTempo;
    c->choiceNumber = choiceNumber;
    c->answerIndex = answerIndex;
    c->owner = owner;
    c->dragging = dragging;
    c->dragRect = dragRect;
    return c;
}

void ChordObject::InvalidatePlayRecord()
{
    if (!patternRecord)
        return;
    // The notation may be playing this pattern live, its tick stepping it:
    // it stops and forgets the record under the play lock before it goes.
    PlayLockGuard guard;
    ::ForgetNotationPlayRecord(patternRecord.get());
    // The guard is still in scope here, so the chord gives up its share of the record under the
    // same lock that covered the call above.
    patternRecord.reset();
}

// The type must be stored before the pitches are realised, because RealizePitches picks its table
// row, or the by-hand path, from chordType. UpdateName is not called here.
void ChordObject::SetChord(int rootPitch, int type)
{
    chordType = static_cast<int16_t>(type);
    RealizePitches(rootPitch);
}

void ChordObject::SetType(int type)
{
    if (type == chordType)
        return;
    chordType = static_cast<int16_t>(type);
    InvalidatePlayRecord();
    // Passing the present root keeps the chord in place: a table type gets new tones above it,
    // while the by-hand type is transposed by 0.
    RealizePitches(root);
    UpdateName();
}

// The pitch is reduced to its slot before the comparison, so the same note in another octave
// changes nothing. Only the root and the name follow; the pitches keep their values until
// RealizePitches is called.
void ChordObject::SetRoot(int pitch)
{
    const int r = PitchSlot(pitch);
    if (r == root)
        return;
    root = static_cast<int16_t>(r);
    UpdateName();
    InvalidatePlayRecord();
}

void ChordObject::SetPlayPattern(uint16_t n)
{
    if (n == playPattern)
        return;
    playPattern = n;
    InvalidatePlayRecord();
}

// Expects six codes, with 0 for an empty place; null leaves the chord unchanged. The play record
// is kept, whereas ReplacePitches drops it.
void ChordObject::SetPitches(const uint16_t* codes)
{
    if (codes)
        std::copy(codes, codes + 6, pitches);
}

void ChordObject::ReplacePitches(const uint16_t* codes)
{
    if (!codes)
        return;
    std::copy(codes, codes + 6, pitches);
    InvalidatePlayRecord();
}

void ChordObject::GetPitches(uint16_t* out) const
{
    if (out)
        std::copy(pitches, pitches + 6, out);
}

bool ChordObject::HasPitches() const
{
    return std::any_of(pitches, pitches + 6, [](uint16_t p) { return p != 0; });
}

// Clears only the hidden-name bit. The question bit stays set, so RevealName can still bring the
// kept name back.
void ChordObject::SetAnswerIndex(uint16_t index)
{
    answerIndex = index;
    flags &= ~kChordNameHidden;
}

void ChordObject::SetCentreX(int x)
{
    centreX = x;
    // Uses the width as it is now, so nameWidth has to be set before this call. With a width of 20
    // and x at 100, the left edge is 100 - 10 + 5 = 95.
    leftEdge = x - nameWidth / 2 + 5;
}

void ChordObject::Deselect()
{
    flags &= ~kChordSelected;
    dragging = 0;
}

// Tests only the origin of hitRect, not its whole area. The left and top edges count as inside and
// the right and bottom edges as outside, so a point on the border of two adjoining rectangles
// falls in just one.
bool ChordObject::IsInRect(const Platform::CGRect& rect) const
{
    const double x = hitRect.origin.x;
    const double y = hitRect.origin.y;
    return x >= rect.origin.x && x < rect.origin.x + rect.size.width && y >= rect.origin.y
           && y < rect.origin.y + rect.size.height;
}

void ChordObject::ClearPlayMark()
{
    flags &= ~kChordPlayMark;
    playStamp = 0;
}

void ChordObject::SetDisplayName(const std::string& name)
{
    displayName = Platform::WideFromUtf8(name);
    displayNameNS = name;
}

std::string ChordObject::GetDisplayName() const
{
    return Platform::Utf8FromWide(displayName);
}

// An empty display name leaves both the buffer and nameLength untouched, so the caller should not
// expect a terminator in that case.
void ChordObject::CopyDisplayNameToUniStr(uint16_t out[32])
{
    if (!out || displayName.empty())
        return;
    const int n = static_cast<int>(std::min<size_t>(displayName.size(), kMaxNameUnits));
    for (int i = 0; i < n; ++i)
        out[i] = static_cast<uint16_t>(displayName[i]);
    out[n] = 0; // a longer name is cut to 31 units, still terminated
    nameLength = static_cast<int32_t>(displayName.size());
}

// Counts tones from 1 to 6; any other number gives an empty string.
std::wstring ChordObject::GetPitchNameWithOctaveW(int n) const
{
    if (n < 1 || n > 6)
        return {};
    return PitchNameWithOctaveW(pitches[n - 1]);
}

std::string ChordObject::GetPitchNameWithOctave(int n) const
{
    return Platform::Utf8FromWide(GetPitchNameWithOctaveW(n));
}

void ChordObject::ShowRootChooser()
{
    ShowChordRootChooserForChord(this);
}

void ChordObject::ShowTypeChooser()
{
    ShowChordTypeChooserForChord(this);
}

void ChordObject::ShowPitchChooser()
{
    ShowChordPitchChooserForChord(this);
}

void ChordObject::ShowPatternChooser()
{
    ShowChordPatternChooserForChord(this);
}

void ChordObject::ShowChordTools()
{
    ShowChordToolsIfHidden();
}

// The added chord may head a chain of its own, which then follows along. It must not already be in
// this list, or the links would form a loop and the walks over next would not end.
void ChordObject::AppendToList(ChordObject* head, ChordObject* chord)
{
    if (!head || !chord)
        return;
    while (head->next)
        head = head->next;
    head->next = chord;
}

// Beats in the copy count from this chord: a chain at beats 8, 10 and 13 becomes 0, 2 and 5. The
// caller owns the whole new chain.
ChordObject* ChordObject::CloneChainRelative() const
{
    ChordObject* first = nullptr;
    ChordObject* last = nullptr;
    for (const ChordObject* c = this; c; c = c->next) {
        ChordObject* copy = c->Clone();
        copy->beat = static_cast<int16_t>(c->beat - beat);
        if (last)
            last->next = copy;
        else
            first = copy;
        last = copy;
    }
    return first;
}

// Deletes the chords after this one but not this one. The destructor does not follow next, so a
// chain has to be freed here, and each link is read before its chord is deleted.
void ChordObject::DeleteChain()
{
    ChordObject* c = next;
    next = nullptr;
    while (c) {
        ChordObject* following = c->next;
        c->next = nullptr;
        delete c;
        c = following;
    }
}

void ChordObject::RealizePitches(int rootPitch)
{
    // A by-hand chord keeps its own intervals: all its tones move by the distance from the old
    // root to the new one. Transpose also stores the new root, so root must still hold the old
    // value here.
    if (chordType == kChordTypeByHand) {
        Transpose(rootPitch - root);
        return;
    }
    int r = rootPitch;
    if (r >= 55)
        r %= kPitchCodesPerOctave;
    root = static_cast<int16_t>(r);
    const int16_t* offsets = ChordTypeOffsets(chordType);
    if (!offsets || !IsSpelledSlot(root))
        return; // no table row, or a root that spells no note: the pitches stay as they are
    const int base = root + 2 * kPitchCodesPerOctave;
    for (int i = 0; i < 6; ++i) {
        // The first three tones are filled even when their offset is 0, since the root itself lies
        // 0 above the base. From the fourth on, an offset of 0 means the type has no such tone.
        const bool used = i < 3 || offsets[i] != 0;
        pitches[i] = used ? static_cast<uint16_t>(TransposeSpelled(base, offsets[i])) : 0;
    }
    const int realisedRoot = pitches[0];
    int member = 0;
    if (inversion == 1)
        member = 1;
    else if (inversion == 2)
        member = 2;
    else if (inversion == 3 && pitches[3] != 0)
        member = 3;
    if (member == 0)
        return;
    std::swap(pitches[0], pitches[member]);
    int bass = pitches[0];
    // Lowers the new bass by octaves until it is no higher than the realised root. A bass of 108
    // or less drops exactly one octave and then stops, wherever it lands.
    if (bass > realisedRoot && bass >= 55) {
        while (true) {
            const bool last = bass <= 108;
            bass -= kPitchCodesPerOctave;
            if (last || bass <= realisedRoot)
                break;
        }
    }
    pitches[0] = static_cast<uint16_t>(bass);
}

void ChordObject::SetUniNameFromWide(const std::wstring& name)
{
    // Clearing all 32 units first keeps the last one 0, so a name cut to 31 units is still
    // terminated. The display name is then read back from this buffer, so both forms carry the
    // same cut.
    std::fill(uniName, uniName + 32, 0);
    const int n = static_cast<int>(std::min<size_t>(name.size(), kMaxNameUnits));
    for (int i = 0; i < n; ++i)
        uniName[i] = static_cast<uint16_t>(name[i]);
    nameLength = n;
    displayName = UniStrToWString(uniName, kMaxNameUnits);
    displayNameNS = Platform::Utf8FromWide(displayName);
}

void ChordObject::UpdateName()
{
    std::wstring rootName = GetLocalizedListString(kPitchNameList, root);
    std::wstring suffix = GetLocalizedListString(kChordSuffixList, chordType);
    // A root or type without a list entry is replaced in the chord itself, not just in the name,
    // so a later RealizePitches works from the replacement.
    if (rootName.empty()) {
        root = 18;
        rootName = GetLocalizedListString(kPitchNameList, root);
    }
    if (suffix.empty()) {
        chordType = 1;
        suffix = GetLocalizedListString(kChordSuffixList, chordType);
    }
    const std::wstring name = rootName + SuffixAsPrinted(suffix);
    SetUniNameFromWide(name);
    if (!name.empty())
        typedName[0] = 0;
}

std::wstring ChordObject::SuffixAsPrinted(const std::wstring& suffix)
{
    if (!suffix.empty() && (suffix[0] == L'#' || suffix[0] == L'b' || suffix[0] == L'x'))
        return L"(" + suffix + L")";
    return suffix;
}

void ChordObject::Transpose(int interval)
{
    InvalidatePlayRecord();
    // Must run before root changes, because it measures the old root's name to find where the
    // suffix begins.
    TransposeDisplayName(interval);
    root = static_cast<int16_t>(TransposedRoot(root, interval));
    for (uint16_t& p : pitches) {
        if (p == 0)
            continue;
        // A tone that would need a triple accidental is spelled on the
        // neighbouring letter.
        int code = TransposeSpelled(p, interval);
        // Folds by whole octaves, so a tone pushed past either end of the code range keeps its
        // pitch class.
        while (code < 0)
            code += kPitchCodesPerOctave;
        while (code >= kHighestPitchCode)
            code -= kPitchCodesPerOctave;
        p = static_cast<uint16_t>(code);
    }
}

void ChordObject::TransposeDisplayName(int interval)
{
    if (displayName.empty())
        return;
    const wchar_t first = displayName[0];
    // Only a name that begins with a note letter is rewritten; H is included because German names
    // B natural that way. Other text stays as it is.
    if (!((first >= L'A' && first <= L'H') || (first >= L'a' && first <= L'h')))
        return;
    const std::wstring oldRoot = GetLocalizedListString(kPitchNameList, root);
    // The tail is whatever follows the old root's name. If the list calls the old root C# and the
    // new one D, "C#m7" leaves "m7" and becomes "Dm7".
    const std::wstring tail = displayName.size() > oldRoot.size() ? displayName.substr(oldRoot.size()) : L"";
    SetUniNameFromWide(GetLocalizedListString(kPitchNameList, TransposedRoot(root, interval)) + tail);
}

// The kind selects what value means: 1 a root, 2 a chord type, 3 a play pattern, 5 an instrument.
// The play record is dropped and the owning song marked changed for any kind, even when the value
// is ignored.
void ChordObject::ApplyChordTool(int kind, int value)
{
    InvalidatePlayRecord();
    switch (kind) {
    case 1:
        if (value % kPitchCodesPerOctave != 0) {
            RealizePitches(value);
            UpdateName();
        }
        break;
    case 2:
        // Choosing the by-hand type opens the chord tools and leaves the present type and pitches
        // alone.
        if (value == kChordTypeByHand) {
            ShowChordTools();
        } else {
            chordType = static_cast<int16_t>(value);
            RealizePitches(root);
            UpdateName();
        }
        break;
    case 3:
        playPattern = static_cast<uint16_t>(value);
        break;
    case 5:
        instrument = static_cast<int16_t>(value);
        break;
    default:
        break;
    }
    if (owner)
        owner->MarkChanged();
}

// Sorts the tones by letter distance from the root: out[n] is the tone n diatonic steps above it,
// or 0 if there is none. For C, E, G and B flat, entries 2, 4 and 6 hold E, G and B flat. When two
// tones share a step, the earlier one in the pitch array is kept.
void ChordObject::GetChordScale(uint16_t out[8]) const
{
    out[0] = static_cast<uint16_t>(root);
    const int rootStep = PitchDiatonicStepEntry(root);
    for (int n = 1; n <= 6; ++n) {
        out[n] = 0;
        for (int i = 0; i < 6; ++i) {
            if (pitches[i] == 0)
                continue;
            int c = PitchSlot(pitches[i]);
            // Raising the tone to the root or above makes the steps count upwards; a tone whose
            // slot lies below the root would otherwise give a negative distance.
            while (c < root)
                c += kPitchCodesPerOctave;
            if (PitchDiatonicStepEntry(c) == rootStep + n) {
                out[n] = static_cast<uint16_t>(c);
                break;
            }
        }
    }
    out[7] = 0;
}

uint16_t ChordObject::GetScaleThird() const
{
    uint16_t scale[8];
    GetChordScale(scale);
    return scale[2];
}

uint16_t ChordObject::GetScaleSeventh() const
{
    uint16_t scale[8];
    GetChordScale(scale);
    return scale[6];
}

bool ChordObject::HasPitchClass(int p) const
{
    for (uint16_t code : pitches) {
        if (PitchSlot(code) == PitchSlot(p))
            return true;
    }
    return false;
}

// All six tones are compared. Empty places are skipped, so code 0 in the array cannot match by its
// own class.
bool ChordObject::HasPitchClassAmongFirstFive(int p) const
{
    for (uint16_t code : pitches) {
        if (code != 0 && PitchSlot(code) == PitchSlot(p))
            return true;
    }
    return false;
}

bool ChordObject::IsRootPitchClass(int p) const
{
    return PitchSlot(p) == PitchSlot(root);
}

bool ChordObject::FindChromaticNeighbour(int p) const
{
    for (uint16_t code : pitches) {
        // The distance is taken inside one octave without wrapping, so the first and last slots do
        // not count as neighbours.
        if (code != 0 && std::abs(PitchSlot(code) - PitchSlot(p)) == 1)
            return true;
    }
    return false;
}

bool ChordObject::IsConsonantWithAllTones(int p) const
{
    // Apart from 0, the distances pair up to 54 (15 and 39, 16 and 38, 23 and 31), so an interval
    // passes whichever note has the lower slot. Slots 10 and 25 differ by 15; the same step up
    // from slot 50 wraps to 11 and differs by 39. A chord with no tones accepts every pitch.
    static constexpr int kConsonant[] = {0, 15, 16, 23, 31, 38, 39};
    for (uint16_t code : pitches) {
        if (code == 0)
            continue;
        const int d = std::abs(PitchSlot(code) - PitchSlot(p));
        if (std::find(std::begin(kConsonant), std::end(kConsonant), d) == std::end(kConsonant))
            return false;
    }
    return true;
}

// Finds the closest chord tone by slot and moves p by that difference. With p in slot 20 and tones
// in slots 14 and 30, direction 0 gives p - 6 and direction 1 gives p + 10. A tone in p's own slot
// fits every direction, and the earlier tone wins a tie. Slots do not wrap, so p comes back
// unchanged when no tone lies on the wanted side.
int ChordObject::NearestTone(int p, const KeyDefinition* key, int direction) const
{
    const int pc = PitchSlot(p);
    int best = -1;
    int bestDistance = 0;
    for (uint16_t code : pitches) {
        if (code == 0)
            continue;
        const int tc = PitchSlot(code);
        if ((direction > 0 && tc < pc) || (direction < 0 && tc > pc))
            continue;
        const int d = std::abs(tc - pc);
        if (best < 0 || d < bestDistance) {
            best = tc;
            bestDistance = d;
        }
    }
    if (best < 0)
        return p;
    int found = pc >= best ? p - (pc - best) : p + (best - pc);
    if (found >= kHighestPitchCode)
        return p;
    // Only the two pentatonic scales test the result against the key; a tone outside such a key
    // leaves p where it was.
    if (key && (key->scale == kScaleMajorPentatonic || key->scale == kScaleMinorPentatonic))
        return IsPitchInKey(found, key) ? found : p;
    return found;
}

int ChordObject::NearestToneInKey(int p, const KeyDefinition* key) const
{
    return NearestTone(p, key, 0);
}

int ChordObject::NearestToneAboveInKey(int p, const KeyDefinition* key) const
{
    return NearestTone(p, key, 1);
}

int ChordObject::NearestToneBelowInKey(int p, const KeyDefinition* key) const
{
    return NearestTone(p, key, -1);
}

// Call it once per question: a second call would store the already emptied name, and RevealName
// restores nothing from an empty keptName.
void ChordObject::HideNameForQuestion()
{
    keptName = displayName;
    displayName.clear();
    flags |= kChordNameHidden | kChordHiddenForQuestion;
    nameWidth = 40;
}

void ChordObject::RevealName()
{
    // Needs the question bit, so nothing is revealed after ClearEditMark. The width of 40 set
    // while hiding is not put back here.
    if ((flags & kChordHiddenForQuestion) && !keptName.empty()) {
        displayName = keptName;
        flags &= ~(kChordNameHidden | kChordHiddenForQuestion);
    }
}

// Replaces the display name with the answer, so it must see the chord's description first: "V7 of
// V" gives Yes, and a second call would find that "Yes" and give No.
void ChordObject::MarkSecondaryDominantAnswer()
{
    const bool yes = displayName.size() >= 5 && displayName.find(L"V7 of") != std::wstring::npos;
    displayName = yes ? L"Yes" : L"No";
}

void ChordObject::SetNameText(const char* text)
{
    if (!text)
        return;
    // strncpy writes no terminator when the text fills all 31 bytes; the cleared last byte
    // provides it.
    std::memset(typedName, 0, sizeof typedName);
    std::strncpy(typedName, text, kMaxNameUnits);
    CStringToUniStringN(uniName, text, kMaxNameUnits);
    UniStrNCpy(typedNameCopy, uniName, kMaxNameUnits);
    nameLength = UniLength(uniName, kMaxNameUnits);
    displayName = UniStrToWString(uniName, kMaxNameUnits);
}

void ChordObject::SetTypedNameFromMacRoman(const char* text)
{
    if (!text)
        return;
    CStringToUniStringN(uniName, text, kMaxNameUnits);
    nameLength = UniLength(uniName, kMaxNameUnits);
    // In Mac Roman 161 is the degree sign, and 175 and 191 are the capital and small o with
    // stroke; both of the latter become the small one. Each unit is replaced by one unit, so
    // nameLength stays right. The display name is not touched.
    for (int i = 0; i < 32 && uniName[i] != 0; ++i) {
        if (uniName[i] == 161)
            uniName[i] = 176; // degree sign
        else if (uniName[i] == 175 || uniName[i] == 191)
            uniName[i] = 248; // o with stroke
    }
}

// Takes over the model's name and pitches but not its type, which is identified again. The pitches
// must be copied before the identifier is handed this chord.
void ChordObject::AlterToMatch(const ChordObject& model)
{
    displayName = model.displayName;
    std::copy(model.pitches, model.pitches + 6, pitches);
    ChordIdentifier identifier;
    identifier.intervalMode = 1;
    chordType = ChordTypeFromCode(identifier.IdentifyChordSymbol(this));
    InvalidatePlayRecord();
}

// One search serves both fields, and only the missing one is assigned here: a chord with type 3
// and root 60 keeps its type and takes the root that the identifier found.
void ChordObject::IdentifyMissingTypeAndRoot()
{
    const bool typeMissing = chordType < 1 || chordType > 15;
    const bool rootMissing = root >= 55;
    if (!typeMissing && !rootMissing)
        return;
    ChordIdentifier identifier;
    identifier.intervalMode = 1;
    const int code = identifier.IdentifyChordSymbol(this);
    if (typeMissing)
        chordType = ChordTypeFromCode(code);
    if (rootMissing)
        root = static_cast<int16_t>(identifier.GetRoot());
}

} // namespace CantavoCore
