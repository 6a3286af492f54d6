/*
 * Turns up to six pitch codes into an interval or chord code, and rewrites the pitches in the
 * spelling that fits the chord or key. Identification sorts the pitches, drops doublings, then
 * measures two pitches as an interval or looks up three or more by their distances from the
 * lowest. Results stay in the object (chordCode, qualityCode, root, inversion, stepWord), and the
 * description and step name are built from those fields, so identification has to run first. The
 * spelling methods alter the caller's array and identify again, so they replace earlier results.
 * Scale recognition is separate, static and keeps no state.
 */
#include "core/items/chords/ChordIdentifier.h"

#include "core/song/RunningActivity.h"
#include "core/music/IntervalArithmetic.h"
#include "core/music/KeyArithmetic.h"
#include "core/music/Pitch.h"
#include "core/items/StaffItem.h"
#include "core/song/Staff.h"
#include "core/items/chords/ChordObject.h"
#include "core/items/chords/ChordTypes.h"
#include "core/items/chords/IdentificationTables.h"
#include "core/items/chords/IntervalCodes.h"
#include "framework/bridge/InterfaceBridge.h"
#include "framework/strings/LocalizedLists.h"
#include "framework/text/UniString.h"
#include "platform/strings/StringsTable.h"
#include "platform/strings/Utf8.h"

#include <algorithm>
#include <array>

namespace CantavoCore {

namespace {

constexpr int32_t kPitchNameList = 256;
constexpr int32_t kInversionNameList = 667;
constexpr int32_t kChordQualityList = 800;
constexpr int32_t kIntervalNameList = 3100;

// Takes the octave off and reduces the key number to 0-11, so different spellings of one key fall
// together: 19 and 25, which share a column in the spelling rows below, give the same class.
int SemitoneClass(int code)
{
    return PitchKeyNumberEntry(PitchSlot(code)) % 12;
}

// Ascending with the empty entries last.
void SortPitches(uint16_t pitches[6])
{
    std::stable_sort(pitches, pitches + 6, [](uint16_t a, uint16_t b) {
        // Zero marks an empty entry, so a plain comparison would put it first. Two zeros compare
        // as equal, which keeps the ordering valid for the sort. Later code relies on this order:
        // it takes entry 0 as the lowest pitch, and several loops stop at the first zero.
        if (a == 0 || b == 0)
            return a != 0 && b == 0;
        return a < b;
    });
}

int CountPitches(const uint16_t pitches[6])
{
    int n = 0;
    for (int i = 0; i < 6; ++i)
        n += pitches[i] != 0 ? 1 : 0;
    return n;
}

// Respelling rows: the chord-type table, except that the triads also hold
// the root's octave, the major seventh without fifth holds its fifth, and
// the augmented sixths are spelled from the note a half step below the bass.
struct RespellingTable {
    // Indexed directly by chord type, which starts at 1, so row 0 stays all zero.
    std::array<std::array<int16_t, 6>, kChordTypeCount + 1> rows{};
};

const RespellingTable& Respelling()
{
    // Built on the first call and shared by all identifiers afterwards. The overrides are applied
    // after the copy, because each one replaces a whole row.
    static const RespellingTable table = [] {
        RespellingTable t;
        for (int type = 1; type <= kChordTypeCount; ++type) {
            const int16_t* offsets = ChordTypeOffsets(type);
            std::copy(offsets, offsets + 6, t.rows[type].begin());
        }
        const struct {
            int code;
            std::array<int16_t, 6> offsets;
        } overrides[] = {
            {1, {0, 16, 31, 54, 0, 0}},   {2, {0, 15, 31, 54, 0, 0}},  {3, {0, 15, 30, 54, 0, 0}},
            {4, {0, 16, 32, 54, 0, 0}},   {26, {-1, 15, 30, 39, 0, 0}}, {27, {-1, 15, 23, 39, 0, 0}},
            {28, {-1, 15, 39, 0, 0, 0}},  {29, {-1, 15, 24, 39, 0, 0}}, {45, {0, 16, 31, 47, 0, 0}},
        };
        for (const auto& o : overrides)
            t.rows[o.code] = o.offsets;
        return t;
    }();
    return table;
}

// Preferred spelling of the twelve semitone classes (A = index 0) by key
// signature: scale 1, then every other scale.
constexpr uint8_t kMajorSpelling[16][12] = {
    {3, 10, 11, 18, 19, 26, 33, 34, 41, 42, 49, 56}, {3, 10, 11, 18, 19, 26, 33, 34, 41, 42, 49, 50},
    {3, 10, 11, 18, 19, 26, 27, 34, 41, 42, 49, 50}, {3, 4, 11, 18, 19, 26, 27, 34, 41, 42, 49, 50},
    {3, 4, 11, 18, 19, 26, 27, 34, 41, 42, 49, 50},  {3, 4, 11, 18, 19, 26, 27, 34, 41, 42, 49, 50},
    {3, 4, 11, 18, 19, 26, 27, 34, 35, 42, 49, 50},  {3, 4, 11, 12, 19, 26, 27, 34, 35, 42, 49, 50},
    {3, 10, 11, 18, 19, 26, 33, 34, 41, 42, 49, 56}, {3, 10, 11, 18, 25, 26, 33, 34, 41, 48, 49, 56},
    {3, 10, 11, 18, 25, 26, 33, 34, 41, 48, 49, 56}, {3, 10, 11, 18, 25, 26, 33, 34, 41, 48, 49, 56},
    {3, 10, 17, 18, 25, 26, 33, 40, 41, 48, 49, 56}, {3, 10, 17, 18, 25, 26, 33, 40, 41, 48, 49, 56},
    {9, 10, 17, 18, 25, 26, 33, 40, 41, 48, 49, 56}, {3, 10, 17, 18, 25, 32, 33, 40, 41, 48, 49, 56},
};
// Both tables are read as [key signature][semitone class]. The entries in one column are the same
// key under different letters, such as 19 and 25 in the fifth column.
constexpr uint8_t kOtherSpelling[16][12] = {
    {3, 4, 11, 18, 19, 26, 27, 34, 41, 42, 49, 50},  {3, 4, 11, 18, 19, 26, 27, 34, 41, 42, 49, 50},
    {3, 4, 11, 18, 19, 26, 27, 34, 41, 42, 49, 50},  {3, 4, 11, 18, 19, 26, 27, 34, 35, 42, 49, 50},
    {3, 4, 11, 18, 19, 26, 27, 34, 41, 42, 49, 50},  {3, 4, 11, 18, 19, 26, 27, 34, 35, 42, 43, 50},
    {3, 4, 11, 18, 19, 20, 27, 34, 35, 42, 49, 50},  {51, 4, 11, 12, 19, 26, 27, 34, 35, 42, 43, 50},
    {3, 10, 11, 18, 25, 26, 33, 34, 41, 42, 49, 50}, {3, 10, 11, 18, 19, 26, 33, 34, 41, 48, 49, 56},
    {3, 10, 11, 18, 25, 26, 33, 34, 41, 42, 49, 56}, {3, 10, 11, 18, 25, 26, 33, 34, 41, 48, 49, 56},
    {3, 10, 11, 18, 25, 26, 33, 34, 41, 48, 49, 56}, {3, 10, 11, 18, 25, 26, 33, 34, 41, 48, 49, 56},
    {3, 10, 17, 18, 25, 26, 33, 34, 41, 48, 49, 56}, {3, 10, 17, 18, 25, 26, 33, 40, 41, 48, 49, 56},
};

// The interval codes that respelling in a key turns onto the next letter.
constexpr int kAugmentedIntervalCodes[] = {6, 16, 26, 44, 45, 54, 64, 83, 93, 111, 121};
// These codes move the other pitch down by 6, where the codes in the list above move it up by 6.
constexpr int kDiminishedIntervalCodes[] = {13, 23, 33, 51, 61, 71, 80, 90, 100, 118};

template <size_t N>
bool IsOneOf(int c, const int (&codes)[N])
{
    return std::find(codes, codes + N, c) != codes + N;
}

} // namespace

ChordIdentifier::ChordIdentifier(Activity* activity) : owner(activity) {}

void ChordIdentifier::SetDescriptionStyle(uint16_t style)
{
    // Style 2 selects the long text and any other value the short one. The stored description does
    // not change until BuildDescription runs again.
    descriptionStyle = style;
}

// Compares each pitch with the later ones and zeroes the repeats. By semitone class, 19 and 25
// count as one note; by slot they are two. `count` may be null, otherwise it drops by one for each
// pitch removed.
void ChordIdentifier::RemoveDoublings(uint16_t pitches[6], bool bySemitoneClass, int* count)
{
    // The lowest pitch of each class stays, whatever order the pitches came in.
    SortPitches(pitches);
    for (int i = 0; i < 6; ++i) {
        if (pitches[i] == 0)
            continue;
        for (int j = i + 1; j < 6; ++j) {
            if (pitches[j] == 0)
                continue;
            const bool same = bySemitoneClass ? SemitoneClass(pitches[j]) == SemitoneClass(pitches[i])
                                              : PitchSlot(pitches[j]) == PitchSlot(pitches[i]);
            if (same) {
                pitches[j] = 0;
                if (count)
                    --*count;
            }
        }
    }
    // Removed pitches leave zeros in the middle of the array, so a second sort moves the gaps to
    // the end.
    SortPitches(pitches);
}

int ChordIdentifier::Identify(uint16_t pitches[6])
{
    const int result = IdentifyWithoutDescription(pitches);
    BuildDescription();
    return result;
}

int ChordIdentifier::IdentifyWithoutDescription(uint16_t pitches[6])
{
    // Cleared first because an interval, a single pitch or a chord that matches no row sets
    // neither of them; without this they would still describe the previous chord.
    root = 0;
    inversion = 0;
    int result = 0;
    if (pitches) {
        int count = CountPitches(pitches);
        SortPitches(pitches);
        // The count is updated here, before the choice below. Three notes where one doubles
        // another at the octave come out as two and are named as an interval.
        if (count >= 3)
            RemoveDoublings(pitches, intervalMode != 1, &count);
        if (count == 2)
            result = IntervalCode(pitches);
        else if (count >= 3)
            result = IdentifyByIntervalTable(pitches);
    }
    chordCode = static_cast<int16_t>(result);
    return result;
}

int ChordIdentifier::IdentifyChordSymbol(const ChordObject* chord)
{
    if (!chord)
        return 0;
    // Works on a copy because identification sorts the array and removes doublings, which would
    // alter the chord's own pitches.
    uint16_t copy[6];
    std::copy(chord->pitches, chord->pitches + 6, copy);
    return Identify(copy);
}

int ChordIdentifier::IdentifyByIntervalTable(uint16_t pitches[6])
{
    if (!pitches)
        return 0;
    RemoveDoublings(pitches, false, nullptr);
    // Work on a copy brought within an octave of the lowest pitch, so the
    // caller's pitches keep their octaves.
    uint16_t near[6];
    std::copy(pitches, pitches + 6, near);
    const int lowest = near[0];
    // Brings wide voicings down to close position. With C at 18, G at 49 and E an octave above 34,
    // the E comes down to 34. It then lies below the G, which is why the copy is sorted again.
    for (int i = 1; i < 6; ++i) {
        while (near[i] != 0 && near[i] >= lowest + kPitchCodesPerOctave)
            near[i] = static_cast<uint16_t>(near[i] - kPitchCodesPerOctave);
    }
    SortPitches(near);
    int16_t intervals[5] = {};
    int n = 0;
    for (int i = 1; i < 6 && n < 5; ++i) {
        if (near[i] == 0)
            continue;
        // Mode 2 measures in key numbers, so spelling has no effect; mode 1 measures in pitch
        // codes, so it does. C, E and G as 18, 34 and 49 give 4 and 7 semitones in mode 2, but 16
        // and 31 in mode 1. The table chosen below has to use the same unit.
        intervals[n++] = static_cast<int16_t>(intervalMode == 2
                                                  ? PitchKeyNumberEntry(near[i]) - PitchKeyNumberEntry(near[0])
                                                  : near[i] - near[0]);
    }
    const int mode = intervalMode == 1 ? kIntervalsInPitchCodes : kIntervalsInSemitones;
    for (const IdentificationRow& row : IdentificationTable(mode)) {
        if (row.intervals[0] == 0)
            break;
        // All five distances have to agree, including the trailing zeros, so a chord with one note
        // more than a row does not match it. The first matching row wins.
        if (!std::equal(intervals, intervals + 5, row.intervals))
            continue;
        chordCode = row.chordCode;
        qualityCode = row.chordCode;
        inversion = row.inversion;
        // The row's index refers to the folded and sorted copy, so it must be applied to `near`
        // and not to `pitches`, where the order can differ. The root is stored without its octave.
        root = static_cast<uint16_t>(PitchSlot(near[row.rootIndex]));
        return chordCode;
    }
    // Root and inversion are left as they were when no row matches. A caller that comes here
    // directly has to check the returned code before using them.
    qualityCode = 0;
    chordCode = kUnknownChordType;
    return chordCode;
}

// Sorts the array and measures its two lowest pitches; further ones are ignored. With fewer than
// two pitches the code becomes 0 and stepWord keeps its earlier value.
int ChordIdentifier::IntervalCode(uint16_t pitches[6])
{
    int result = 0;
    if (pitches) {
        SortPitches(pitches);
        if (pitches[0] != 0 && pitches[1] != 0) {
            result = kIntervalCodeOffset + IntervalCodeBetween(pitches[0], pitches[1]);
            stepWord = IntervalCodeStepWord(result);
        }
    }
    chordCode = static_cast<int16_t>(result);
    return result;
}

void ChordIdentifier::DescribeInterval(int code)
{
    // The code has to include the interval offset. Without it, BuildDescription would take it for
    // a chord code and use the stored quality and root.
    chordCode = static_cast<int16_t>(code);
    stepWord = IntervalCodeStepWord(code);
    BuildDescription();
}

void ChordIdentifier::BuildDescription()
{
    qualityName.clear();
    rootName.clear();
    description.clear();
    if (chordCode == 0)
        return;
    if (chordCode > kIntervalCodeOffset) {
        description = GetLocalizedListString(kIntervalNameList, chordCode - kIntervalCodeOffset);
        return;
    }
    if (descriptionStyle != 2) {
        qualityName = GetLocalizedListString(kChordQualityList, qualityCode);
        rootName = GetLocalizedListString(kPitchNameList, root);
        // The short text needs both names; if either is missing from the lists, the description
        // stays empty.
        if (!qualityName.empty() && !rootName.empty())
            description = rootName + L" " + qualityName;
        return;
    }
    // In the long style these four types are described by where they resolve instead of by root
    // and inversion, and rootName and qualityName stay empty.
    if (chordCode >= 26 && chordCode <= 29) {
        // 16 codes up is a major third, as from 18 to 34. A root at slot 2 therefore names the key
        // at entry 18, which is C. The modulo keeps the index within one octave of names.
        const std::wstring keyName = GetLocalizedListString(kPitchNameList, (root + 16) % kPitchCodesPerOctave);
        description = GetLocalizedListString(kChordQualityList, chordCode);
        description += chordCode == 29 ? L"\nThis would resolve to I 6/4 in the key of "
                                       : L"\nThis would resolve to V in the key of ";
        description += keyName;
        return;
    }
    rootName = GetLocalizedListString(kPitchNameList, root);
    qualityName = GetLocalizedListString(kChordQualityList, qualityCode);
    description = rootName;
    if (!qualityName.empty())
        description += L" " + qualityName;
    const std::wstring inversionName = GetLocalizedListString(kInversionNameList, inversion);
    // The inversion is added only for a recognised type, since an unmatched chord has no inversion
    // to report.
    if (qualityCode != 0 && qualityCode != kUnknownChordType && !description.empty() && !inversionName.empty())
        description += L" in " + inversionName;
}

void ChordIdentifier::GetDescriptionUniStr(uint16_t out[128])
{
    // Rebuilt first so that the text follows the current fields and style. At most 127 units are
    // copied, which leaves room for the terminator in the 128-unit buffer.
    BuildDescription();
    WStringToUniStr(out, description, 127);
    out[std::min<size_t>(description.size(), 127)] = 0;
}

// Uses stepWord from the latest IntervalCode or DescribeInterval call; identifying a chord does
// not change it. The buffer must hold 32 units, and it receives an empty string when the interval
// is neither a half nor a whole step.
void ChordIdentifier::GetStepName(uint16_t* out)
{
    if (!out)
        return;
    out[0] = 0;
    const char* key = stepWord == kStepWordHalf ? "half step" : stepWord == kStepWordWhole ? "whole step" : nullptr;
    if (!key)
        return;
    const std::wstring text = Platform::WideFromUtf8(Platform::StringsTable::Main().Lookup(key));
    WStringToUniStr(out, text, 31);
    out[std::min<size_t>(text.size(), 31)] = 0;
}

int ChordIdentifier::GetIntervalNumber(uint16_t pitches[6])
{
    // This is not a pure query: IntervalCode sorts the pitches and overwrites chordCode and
    // stepWord. The two comparison methods below do the same.
    return IntervalCodeNumber(IntervalCode(pitches));
}

int ChordIdentifier::IntervalSemitones(int32_t code)
{
    return IntervalCodeSemitones(code);
}

bool ChordIdentifier::HasIntervalNumber(uint16_t pitches[6], int32_t code)
{
    const int number = GetIntervalNumber(pitches);
    // The zero check stops two values that name no interval from counting as equal.
    return number != 0 && number == IntervalCodeNumber(code);
}

bool ChordIdentifier::HasSameIntervalSize(uint16_t pitches[6], uint32_t code)
{
    return IntervalSemitones(IntervalCode(pitches)) == IntervalSemitones(static_cast<int32_t>(code));
}

// Returns the type when the pitches are exactly its notes on that root, in any octave and order,
// and 0 otherwise. A type above 56 or a root below 1 is returned without any check. The pitches
// must have their empty entries last, because the scan stops at the first zero.
int ChordIdentifier::MatchChordTemplate(const uint16_t pitches[6], int type, int rootPitch)
{
    if (type > 56 || rootPitch < 1)
        return type;
    const int16_t* offsets = ChordTypeOffsets(type);
    if (!offsets || !pitches)
        return 0;
    int templ[6];
    int n = 0;
    templ[n++] = PitchSlot(PitchSlot(rootPitch) + offsets[0]);
    for (int i = 1; i < 6 && offsets[i] != 0; ++i)
        templ[n++] = PitchSlot(PitchSlot(rootPitch) + offsets[i]);
    // Each template note can be used once, so a doubled pitch fails, and so does a note left over.
    // With the template 18, 34, 49, the pitches 18, 34 fail because 49 is not used.
    bool used[6] = {};
    for (int i = 0; i < 6 && pitches[i] != 0; ++i) {
        bool struck = false;
        for (int k = 0; k < n && !struck; ++k) {
            if (!used[k] && templ[k] == PitchSlot(pitches[i])) {
                used[k] = true;
                struck = true;
            }
        }
        if (!struck)
            return 0;
    }
    for (int k = 0; k < n; ++k) {
        if (!used[k])
            return 0;
    }
    return type;
}

void ChordIdentifier::RespellToTemplate(uint16_t pitches[6], const int* templ, int templCount)
{
    for (int i = 0; i < 6; ++i) {
        if (pitches[i] == 0)
            continue;
        for (int k = 0; k < templCount; ++k) {
            // Compares sounding keys, not spellings, and takes the first template note that fits.
            // A pitch at 19 takes the spelling 25 if the template holds 25; a pitch foreign to the
            // template is left alone.
            if (PitchKeyNumberEntry(PitchSlot(pitches[i])) == PitchKeyNumberEntry(PitchSlot(templ[k]))) {
                pitches[i] = static_cast<uint16_t>(AlignEnharmonicOctave(templ[k], pitches[i]));
                break;
            }
        }
    }
}

// Spells the pitches as the requested chord, then checks what they really form. If that is another
// chord or another root, they are spelled a second time to suit it. The array also comes back
// sorted and without doublings, and the stored results are those of the check, made before any
// second spelling.
void ChordIdentifier::SpellPitchesForChord(uint16_t pitches[6], int code, int rootPitch)
{
    if (!pitches || code > 56 || code <= 0 || PitchSlot(rootPitch) == 0)
        return;
    auto templateOf = [](int type, int r, int out[6]) {
        const int16_t* offsets = ChordTypeOffsets(type);
        int n = 0;
        if (!offsets)
            return 0;
        int base = PitchSlot(r) - offsets[0];
        if (base < 0)
            base += kPitchCodesPerOctave;
        out[n++] = base;
        for (int i = 1; i < 6 && offsets[i] != 0; ++i)
            out[n++] = base + offsets[i];
        return n;
    };
    int templ[6];
    int n = templateOf(code, rootPitch, templ);
    RespellToTemplate(pitches, templ, n);
    const int found = IdentifyByIntervalTable(pitches);
    const int foundRoot = root;
    if (code >= 26 && code <= 29) {
        // If the pitches already fit one of these four types on the requested root, that spelling
        // is kept, even where the table lookup reported a different chord.
        for (int type : {27, 26, 28, 29}) {
            if (MatchChordTemplate(pitches, type, rootPitch) == type)
                return;
        }
    }
    // The upper limit of 57 shuts out the unknown type 58, for which root may be left over from an
    // earlier call.
    if (found >= 1 && found <= 57 && (found != code || foundRoot != PitchSlot(rootPitch)) && foundRoot != 0) {
        n = templateOf(found, foundRoot, templ);
        RespellToTemplate(pitches, templ, n);
    }
}

// Rewrites heldPitches around `root`, which the caller may just have respelled for the key. If C
// sharp major is held as 19, 35, 50 and the root was changed to 25, the template starts 25, 41, 56
// and the three pitches take those spellings.
void ChordIdentifier::RespellHeldToIdentifiedChord()
{
    const int16_t* offsets = RespellingOffsets(chordCode);
    if (!offsets)
        return;
    int templ[6] = {};
    // The first entry is kept even when its offset is 0, because that is the root; a later 0 means
    // the row has ended.
    for (int i = 0; i < 6; ++i)
        templ[i] = i == 0 || offsets[i] != 0 ? root + offsets[i] : 0;
    bool changed = false;
    for (int i = 0; i < 6; ++i) {
        if (heldPitches[i] == 0 || PitchSlot(heldPitches[i]) == 0)
            continue;
        for (int k = 0; k < 6; ++k) {
            if (templ[k] == 0)
                continue;
            if (PitchSlot(heldPitches[i]) != PitchSlot(templ[k])
                && PitchKeyNumberEntry(PitchSlot(heldPitches[i])) == PitchKeyNumberEntry(PitchSlot(templ[k]))) {
                heldPitches[i] = static_cast<uint16_t>(AlignEnharmonicOctave(templ[k], heldPitches[i]));
                changed = true;
                break;
            }
        }
    }
    // New spellings can change the order of the codes, so the pitches are identified again, which
    // also takes the root from the new spelling.
    if (changed)
        Identify(heldPitches);
}

void ChordIdentifier::IdentifyAndSpellInKey(uint16_t pitches[6], const KeyDefinition* key)
{
    if (!pitches)
        return;
    const int count = CountPitches(pitches);
    if (count < 2)
        return;
    SortPitches(pitches);
    bool chordDone = false;
    if (count >= 3) {
        const int code = Identify(pitches);
        // A higher code is an interval, left when doublings were removed from three or more
        // pitches; it goes on to the pairwise spelling below. The unknown type 58 is inside this
        // range and stays on the chord path.
        if (code >= 1 && code <= 499) {
            // A key without a spelling row (a custom key) keeps the
            // identified root and its spelling.
            bool spellable = key == nullptr;
            if (key && root != 0) {
                const int spelled = KeySpelling(key->scale, key->keySignature, PitchKeyNumberEntry(root));
                if (spelled != 0) {
                    root = static_cast<uint16_t>(spelled);
                    spellable = true;
                }
            }
            std::copy(pitches, pitches + 6, heldPitches);
            // The owning activity's switch, else the running activity's;
            // without an activity pitches keep their spelling.
            if (spellable && RunningActivity::ComparesByKey(owner))
                RespellHeldToIdentifiedChord();
            std::copy(heldPitches, heldPitches + 6, pitches);
            chordDone = true;
        }
    }
    if (!chordDone) {
        // Each pitch is compared with the lowest one. If the lowest is respelled on the way, the
        // remaining comparisons use its new code.
        for (int k = 1; k <= 5; ++k) {
            if (pitches[k] == 0)
                break;
            const int c = IntervalCodeBetween(pitches[0], pitches[k]);
            if (c == 0)
                break;
            const bool lowIn = IsDiatonicInKeySignature(pitches[0], key);
            const bool otherIn = IsDiatonicInKeySignature(pitches[k], key);
            int raiseOther = 0;
            if (IsOneOf(c, kAugmentedIntervalCodes))
                raiseOther = 1;
            else if (IsOneOf(c, kDiminishedIntervalCodes))
                raiseOther = -1;
            if (raiseOther == 0)
                continue;
            // Moves a pitch only when it is outside the key and its partner is inside. Six codes
            // lead to the same key under the neighbouring letter: 42 becomes 48, F sharp to G
            // flat. A low pitch moves the opposite way, so 25 becomes 19. The lower limit on the
            // low pitch keeps the subtraction from reaching zero, which would mean an empty entry.
            if (lowIn && !otherIn)
                pitches[k] = static_cast<uint16_t>(pitches[k] + 6 * raiseOther);
            else if (otherIn && !lowIn && pitches[0] > 6)
                pitches[0] = static_cast<uint16_t>(pitches[0] - 6 * raiseOther);
        }
    }
    // Identified once more so that the stored code and description fit the final spelling. For a
    // matched chord this also replaces the root taken from the key with the root as the pitches
    // now spell it.
    const int n = CountPitches(pitches);
    if (n == 2)
        IntervalCode(pitches);
    else if (n >= 3)
        IdentifyByIntervalTable(pitches);
    BuildDescription();
}

// Fills `out` with the scale number (0 if none), the tonic and the direction (1 up, 2 down). Reads
// up to twelve pitches and stops at a zero, so a shorter list has to end with one. Fewer than
// three notes give no scale.
void ChordIdentifier::IdentifyScale(const uint16_t* pitches, uint16_t out[3])
{
    out[0] = 0;
    out[1] = 0;
    out[2] = 1;
    if (!pitches)
        return;
    int n = 0;
    while (n < 12 && pitches[n] != 0)
        ++n;
    if (n < 3)
        return;
    int list[12] = {};
    for (int i = 0; i < n; ++i)
        list[i] = pitches[i];
    int tonic = list[0];
    int startDistance = 0;
    // The first two notes decide the direction. A descending list is turned round so that it can
    // be compared with the ascending rows, and its tonic is taken an octave below the first note
    // played.
    if (list[0] > list[1]) {
        out[2] = 2;
        std::reverse(list, list + n);
        tonic = pitches[0] - kPitchCodesPerOctave;
        if (PitchSlot(list[0]) != PitchSlot(tonic))
            startDistance = 1;
    }
    int distances[12] = {};
    for (int i = 0; i < n; ++i)
        distances[i] = list[i] - tonic;
    // The lowest-numbered fitting scale wins, so a short run that begins several scales is
    // reported as the first of them.
    for (int scale = 1; scale <= 12; ++scale) {
        const int16_t* row = ScaleSteps(scale);
        bool match = true;
        for (int i = 0; i < 8; ++i) {
            const int k = i + startDistance;
            const int d = k < 12 ? distances[k] : 0;
            if (k >= n || (d == 0 && i > 0))
                break; // the input ran out: a prefix matches
            if (d != row[i]) {
                match = false;
                break;
            }
        }
        if (match) {
            out[0] = static_cast<uint16_t>(scale);
            out[1] = static_cast<uint16_t>(tonic);
            return;
        }
    }
    // Reached only when none of the twelve scales fits. The distances are pitch codes, so all
    // twelve notes must have exactly this spelling; the same keys under other letters do not
    // match.
    static constexpr int kChromatic[12] = {0, 1, 8, 15, 16, 23, 24, 31, 32, 39, 46, 47};
    if (n >= 12 && std::equal(kChromatic, kChromatic + 12, distances)) {
        out[0] = 13;
        out[1] = static_cast<uint16_t>(tonic);
    }
}

void ChordIdentifier::IdentifyScaleOfStaff(Staff* staff, uint16_t out[3])
{
    // The pitches of the staff's first notes in item order, at most twelve.
    uint16_t notes[13] = {};
    int n = 0;
    for (StaffItem* item = staff ? staff->firstItem : nullptr; item && n < 12; item = item->next) {
        if (item->kind != kStaffItemNote)
            continue;
        const int32_t pitch = item->GetPitch();
        if (pitch > 0)
            notes[n++] = static_cast<uint16_t>(pitch);
    }
    IdentifyScale(notes, out);
}

int ChordIdentifier::KeySpelling(int scale, int keySignature, int keyNumber)
{
    if (keySignature < 0 || keySignature > 15 || keyNumber < 1)
        return 0;
    // Key numbers an octave apart share a column: 1 and 13 both give index 0. Key number 4 in
    // major with signature 0 gives index 3 and the spelling 18.
    const int index = (keyNumber - 1) % 12;
    return scale == kScaleMajor ? kMajorSpelling[keySignature][index] : kOtherSpelling[keySignature][index];
}

const int16_t* ChordIdentifier::RespellingOffsets(int code)
{
    if (!IsChordType(code))
        return nullptr;
    // The pointer leads into the shared static table, so it stays valid and must not be freed.
    return Respelling().rows[code].data();
}

} // namespace CantavoCore
