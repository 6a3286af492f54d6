// The material of a definition's questions: chord, interval, scale, key,
// meter, clef and start-pitch lists, the example range, the melody
// description and the counterpoint style.
//
// A list reader empties its list before it fills it, so the last chunk of a
// kind wins. Fixed-size entries are read only whole: an entry cut by the end
// of the body ends its list.

#include "activity/engine/Activity.h"

#include "core/music/ChordArithmetic.h"
#include "counterpoint/style/CounterpointStyle.h"
#include "framework/bridge/InterfaceBridge.h"
#include "framework/bytes/BoundedReader.h"
#include "framework/strings/LocalizedLists.h"
#include "framework/text/UniString.h"
#include "generation/description/MelodyDescription.h"

#include <algorithm>
#include <array>

namespace CantavoCore {

namespace {

// A negative or zero size becomes 0. Cast directly, -1 would turn into the largest size_t and the
// bounds checks built on it would mean nothing.
size_t BodySize(int32_t size)
{
    return size > 0 ? static_cast<size_t>(size) : 0;
}

// UTF-16 units of a name field at `offset`, up to a 0 unit, `maxUnits`
// units, the field's end or the body's end; a pair the limit would split
// is left out.
std::wstring NameAt(const BoundedReader& r, size_t offset, size_t fieldBytes, size_t maxUnits)
{
    std::vector<uint16_t> units;
    // Has takes the length the body must reach, not a count from the current offset, so at + 2
    // asks for the whole unit. The test stands before the read, so an odd last byte is never taken
    // as half a unit.
    for (size_t at = offset; at + 2 <= offset + fieldBytes && units.size() < maxUnits && r.Has(at + 2); at += 2) {
        const uint16_t unit = r.U16At(at);
        if (unit == 0)
            break;
        units.push_back(unit);
    }
    // A high surrogate in the last permitted place has its low half beyond the limit, so it goes.
    // With a limit of 32, one found as the 32nd unit leaves 31. A name that ended sooner is passed
    // on as it was read.
    if (!units.empty() && units.size() == maxUnits && units.back() >= 0xD800 && units.back() <= 0xDBFF)
        units.pop_back();
    return CircumstanceMessage::DecodeUtf16(units.data(), units.size());
}

// The six pitches from `offset`; a root of 0 takes the first pitch.
void ReadChordPitches(const BoundedReader& r, size_t offset, ChordEntry& entry)
{
    // There is no bounds check here: the callers have already made sure that the whole entry lies
    // in the body.
    for (size_t i = 0; i < 6; ++i)
        entry.pitches[i] = r.U16At(offset + 2 * i);
}

// Unlike NameAt, this copies all 32 units as they stand, including whatever follows a 0 unit. The
// 64 bytes from entry offset 14 end at 77, just before the root at 78.
void CopyNameUnits(const BoundedReader& r, size_t offset, ChordEntry& entry)
{
    for (size_t i = 0; i < 32; ++i)
        entry.displayName[i] = r.U16At(offset + 2 * i);
}

// Call this only after both the root and the pitches have been read, because it copies the first
// pitch. If that pitch is 0 too, the root stays 0.
void DefaultRoot(ChordEntry& entry)
{
    if (entry.root == 0)
        entry.root = entry.pitches[0];
}

// The activities whose generated melodies take rhythm 501.
bool TakesRhythm501(uint32_t activityId)
{
    return activityId == 0x12C62589 || activityId == 0x1BEFC175 || activityId == 0x1C0582EC;
}

constexpr uint16_t kRhythm501 = 501;

// ReadCounterpointStyle looks up the activity id in these three tables. No id stands in more than
// one of them, so the order of its tests does not affect the result. Keep it so when adding ids,
// since only the first match is applied.
constexpr std::array<uint32_t, 12> kClearsTwoIndependenceExceptions = {
    0xF2E49AE2, 0xF2E49AE3, 0xF34CD755, 0xF34CD756, 0xF351CF47, 0xF351CF48,
    0xF3A67AD9, 0xF3A67ADA, 0xF3AA0CA3, 0xF3AA0CA4, 0xF3B72FDE, 0xF3B72FDF,
};
constexpr std::array<uint32_t, 12> kAddsDissonanceRule = {
    0xF3DFB180, 0xF3DFB181, 0xF3E039D1, 0xF3E039D2, 0xF3E0C788, 0xF3E0C789,
    0xF3E1EA80, 0xF3E1EA81, 0xF3E250D0, 0xF3E250D1, 0xF3E25589, 0xF3E2558A,
};
constexpr std::array<uint32_t, 6> kClearsOneIndependenceException = {
    0xF40E85CC, 0xF40E85CD, 0xF420F1E4, 0xF420F1E5, 0xF420FA67, 0xF420FA68,
};

// The array length is deduced, so the tables of 12 and of 6 ids share one search. It is linear and
// needs no sorted order.
template <size_t N>
bool IsIn(const std::array<uint32_t, N>& ids, uint32_t id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The meters of the bits of a melody description's meter mask; bits
// without a row give 4/4.
MeterDefinition MeterOfBit(int bit)
{
    struct Row {
        int bit;
        MeterDefinition meter;
    };
    // In each row the third value times the fourth equals the first times 64 divided by the
    // second. That allows two rows for one signature: 6/8 is 2 times 24 at bit 17 and 6 times 8 at
    // bit 18, both 48. Timing differs between them, so do not merge such rows.
    static constexpr Row kRows[] = {
        {0, {2, 2, 2, 32}},  {1, {3, 2, 3, 32}},  {2, {4, 2, 4, 32}},  {3, {5, 2, 5, 32}},  {4, {6, 2, 6, 32}},
        {5, {7, 2, 7, 32}},  {6, {2, 4, 2, 16}},  {7, {3, 4, 3, 16}},  {8, {4, 4, 4, 16}},  {9, {5, 4, 5, 16}},
        {10, {6, 4, 6, 16}}, {11, {7, 4, 7, 16}}, {13, {2, 8, 1, 16}}, {14, {3, 8, 1, 24}}, {15, {4, 8, 4, 8}},
        {16, {5, 8, 5, 8}},  {17, {6, 8, 2, 24}}, {18, {6, 8, 6, 8}},  {20, {7, 8, 7, 8}},  {21, {9, 8, 3, 24}},
        {22, {12, 8, 4, 24}},
    };
    for (const Row& row : kRows)
        if (row.bit == bit)
            return row.meter;
    // Bits 12, 19 and 23 upwards have no row and end here.
    return MeterDefinition{};
}

} // namespace

// ---- chords ------------------------------------------------------------------------

void Activity::ReadChordListV7(const uint8_t* body, int32_t size)
{
    // This layout has no head: 88-byte entries start at offset 0 and run until the body or the
    // valid types end. The practice list holds pointers to the entries owned here, so the two
    // lists have to be emptied together.
    playBar.chordChoices.clear();
    practice.practiceChordList.clear(); // it pointed into the list
    const BoundedReader r(body, BodySize(size));
    constexpr size_t kEntry = 88;
    // A 200-byte body gives two entries, 176 bytes, and the remaining 24 bytes are ignored.
    for (size_t at = 0; r.Has(at + kEntry); at += kEntry) {
        auto entry = std::make_unique<ChordEntry>();
        entry->chordType = r.U16At(at);
        // The first type that is not an extended code ends the list, whatever follows it.
        // ReadChordList instead searches on past such a word.
        if (!IsExtendedCode(entry->chordType))
            break;
        ReadChordPitches(r, at + 2, *entry);
        CopyNameUnits(r, at + 14, *entry);
        entry->root = r.U16At(at + 78);
        entry->voicing = r.U16At(at + 80);
        entry->noteValue = r.U16At(at + 82);
        entry->playType = r.U16At(at + 86);
        DefaultRoot(*entry);
        // This layout stores no answer number that is read, so entries are numbered by position
        // from 1. The size has to be taken before the push: the first entry sees 0 and gets 1.
        entry->answerId = static_cast<uint16_t>(playBar.chordChoices.size() + 1);
        playBar.chordChoices.push_back(std::move(entry));
    }
}

// Differs from the V7 layout in three ways: entries start after four bytes, a single presentation
// code stands for note value and play type, and the answer number is stored in the entry.
void Activity::ReadChordListV6(const uint8_t* body, int32_t size)
{
    playBar.chordChoices.clear();
    practice.practiceChordList.clear();
    const BoundedReader r(body, BodySize(size));
    constexpr size_t kEntry = 86;
    // The two tables are parallel, indexed by the presentation code less 300. Code 300 gives note
    // value 33 with play type 1, 305 gives 34 with 2, and 308 gives 35 with 2. A change to one
    // table needs the same change in the other.
    static constexpr uint16_t kNoteValues[] = {33, 34, 35, 36, 33, 34, 35, 36, 35, 36};
    static constexpr uint16_t kPlayTypes[] = {1, 1, 1, 1, 2, 2, 2, 2, 2, 2};
    for (size_t at = 4; r.Has(at + kEntry); at += kEntry) {
        auto entry = std::make_unique<ChordEntry>();
        entry->chordType = r.U16At(at);
        if (!IsExtendedCode(entry->chordType))
            break;
        ReadChordPitches(r, at + 2, *entry);
        CopyNameUnits(r, at + 14, *entry);
        entry->root = r.U16At(at + 78);
        entry->voicing = r.U16At(at + 80);
        const uint16_t presentation = r.U16At(at + 82);
        // The range test keeps the index inside the ten table places. With another code the entry
        // is still kept, with the note value and play type it was constructed with.
        if (presentation >= 300 && presentation <= 309) {
            entry->noteValue = kNoteValues[presentation - 300];
            entry->playType = kPlayTypes[presentation - 300];
        }
        entry->answerId = r.U16At(at + 84);
        DefaultRoot(*entry);
        playBar.chordChoices.push_back(std::move(entry));
    }
}

void Activity::ReadChordList(const uint8_t* body, int32_t size)
{
    playBar.chordChoices.clear();
    practice.practiceChordList.clear();
    const BoundedReader r(body, BodySize(size));
    constexpr size_t kEntry = 54;
    size_t at = 4;
    // The loop asks only for the two bytes of a type, because it may have to step over stray words
    // before an entry. With three stray words after the four-byte head, the first entry is found
    // at offset 10.
    while (r.Has(at + 2)) {
        const uint16_t type = r.U16At(at);
        if (!IsExtendedCode(type)) {
            at += 2; // a stray word: look again two bytes on
            continue;
        }
        // A valid type too close to the end stops the reading altogether; the words behind it are
        // not tried as types.
        if (!r.Has(at + kEntry))
            break;
        auto entry = std::make_unique<ChordEntry>();
        entry->chordType = type;
        ReadChordPitches(r, at + 2, *entry);
        // Names are single bytes in this layout. The 33rd byte stays 0, so a name that fills all
        // 32 is still terminated for the conversion.
        char name[33] = {};
        for (size_t i = 0; i < 32; ++i)
            name[i] = static_cast<char>(r.U8At(at + 14 + i));
        // The array starts zeroed and is copied whole, so units the conversion leaves untouched
        // reach the display name as 0.
        uint16_t units[31] = {};
        CStringToUniStringN(units, name, 30);
        std::copy(std::begin(units), std::end(units), entry->displayName);
        entry->root = r.U16At(at + 46);
        entry->voicing = r.U16At(at + 48);
        entry->answerId = r.U16At(at + 52);
        // The layout has no fields read for these two, so each entry gets 33 and 1, the same pair
        // that presentation code 300 gives in the V6 list.
        entry->noteValue = 33;
        entry->playType = 1;
        playBar.chordChoices.push_back(std::move(entry));
        at += kEntry;
    }
}

// ---- intervals -----------------------------------------------------------------------

namespace {

// Interval entries from `at`, `entrySize` bytes each, their code, flags and
// answer number first; a 0 code steps two bytes. The 72-byte entries of
// 'IL71' and 'ItL7' go on with a note code and a name; the 6-byte ones of
// the oldest list take note code 33 and the interval's own name.
void ReadIntervalEntries(const BoundedReader& r, size_t at, size_t entrySize,
                         std::vector<std::unique_ptr<IntervalListEntry>>& list)
{
    // Two bytes are enough to look at a code. The full entry size is asked for only after a code
    // other than 0 is found, so trailing zero padding is walked through harmlessly until the body
    // ends.
    while (r.Has(at + 2)) {
        const int16_t code = r.S16At(at);
        if (code == 0) {
            at += 2;
            continue;
        }
        if (!r.Has(at + entrySize))
            break;
        auto entry = std::make_unique<IntervalListEntry>();
        entry->intervalCode = code;
        entry->flags = r.S16At(at + 2);
        entry->answerNumber = r.S16At(at + 4);
        // The entry size selects the layout. In a 72-byte entry the name starts at 8 and its 64
        // bytes reach exactly to the end, so NameAt cannot run into the next entry.
        if (entrySize > 6) {
            entry->noteCode = r.U16At(at + 6);
            entry->name = NameAt(r, at + 8, 64, 32);
        } else {
            entry->noteCode = 33;
            entry->name = GetLocalizedListString(3100, code);
        }
        list.push_back(std::move(entry));
        at += entrySize;
    }
}

} // namespace

void Activity::ReadIntervalListV71(const uint8_t* body, int32_t size)
{
    question.intervalList.clear();
    practice.practiceIntervalList.clear(); // it pointed into the list
    const BoundedReader r(body, BodySize(size));
    // The first word is a setting of its own, ahead of the entries at offset 4. A body too short
    // for it leaves the earlier number in place, though the interval lists are already empty by
    // then.
    if (r.Has(2))
        playBar.intervalsPerQuestion = r.U16At(0);
    if (r.Has(5))
        ReadIntervalEntries(r, 4, 72, question.intervalList);
}

void Activity::ReadIntervalListV7(const uint8_t* body, int32_t size)
{
    question.intervalList.clear();
    practice.practiceIntervalList.clear();
    // No head here: the entries begin at offset 0 and the number of intervals per question is not
    // touched.
    ReadIntervalEntries(BoundedReader(body, BodySize(size)), 0, 72, question.intervalList);
}

void Activity::ReadIntervalList(const uint8_t* body, int32_t size)
{
    question.intervalList.clear();
    practice.practiceIntervalList.clear();
    const BoundedReader r(body, BodySize(size));
    if (r.Has(5))
        ReadIntervalEntries(r, 4, 6, question.intervalList);
}

// ---- scales, keys, meters, clefs, start pitches, range -------------------------------

void Activity::ReadScaleListV7(const uint8_t* body, int32_t size)
{
    const BoundedReader r(body, BodySize(size));
    const int16_t count = r.S16At(0);
    // This test comes before the clear, so a count below 1 or a body without entry bytes leaves
    // the earlier scales as they were.
    if (count < 1 || !r.Has(3))
        return;
    playBar.scaleCandidates.clear();
    size_t at = 2;
    // Only the four fixed bytes have to be whole; the 64-byte name may be cut. With a count of 2
    // and an 80-byte body, the second entry starts at 70 and its name at 74, where three units
    // still fit.
    for (int16_t i = 0; i < count && r.Has(at + 4); ++i) {
        ScaleListEntry entry;
        entry.scaleCode = r.U8At(at);
        entry.directionFlags = r.U8At(at + 1);
        entry.answerNumber = r.S16At(at + 2);
        at += 4;
        // When no byte of the name is left, the name stays empty and the position is not advanced.
        // The loop test then fails, so the entry is the last.
        if (r.Has(at + 1)) {
            // The name field begins inside the body: its units stop at the body's end.
            entry.name = NameAt(r, at, 64, 32);
            at += 64;
        }
        // An entry with code 0 is dropped but has used up one of the count, which therefore counts
        // stored entries, not kept ones.
        if (entry.scaleCode != 0)
            playBar.scaleCandidates.push_back(std::move(entry));
    }
}

void Activity::ReadScaleList(const uint8_t* body, int32_t size)
{
    const BoundedReader r(body, BodySize(size));
    if (!r.Has(5))
        return;
    playBar.scaleCandidates.clear();
    // There is neither a count nor an end mark: four-byte entries are taken as far as the body
    // goes, and the names come from the localized list.
    for (size_t at = 4; r.Has(at + 4); at += 4) {
        ScaleListEntry entry;
        entry.scaleCode = r.U8At(at);
        entry.directionFlags = r.U8At(at + 1);
        entry.answerNumber = r.S16At(at + 2);
        entry.name = GetLocalizedListString(3600, entry.scaleCode);
        playBar.scaleCandidates.push_back(std::move(entry));
    }
}

void Activity::ReadKeyList(const uint8_t* body, int32_t size)
{
    const BoundedReader r(body, BodySize(size));
    if (!r.Has(5))
        return;
    playBar.allowedKeys.clear();
    // The end mark is a whole word of 0. A pair with only one zero byte is still a key, so testing
    // the scale byte alone would end some lists early.
    for (size_t at = 4; r.Has(at + 2) && r.U16At(at) != 0; at += 2) {
        KeyDefinition key;
        key.scale = r.U8At(at);
        key.keySignature = r.U8At(at + 1);
        playBar.allowedKeys.push_back(key);
    }
}

void Activity::ReadMeterList(const uint8_t* body, int32_t size)
{
    const BoundedReader r(body, BodySize(size));
    if (!r.Has(5))
        return;
    playBar.meterList.clear();
    // Here a first byte of 0 is enough to end the list, while a meter that fails IsValid is
    // skipped and the reading goes on.
    for (size_t at = 4; r.Has(at + 4) && r.U8At(at) != 0; at += 4) {
        const MeterDefinition meter{r.U8At(at), r.U8At(at + 1), r.U8At(at + 2), r.U8At(at + 3)};
        // A meter the timing code cannot count is left out.
        if (meter.IsValid())
            playBar.meterList.push_back(meter);
    }
}

void Activity::ReadClefList(const uint8_t* body, int32_t size)
{
    const BoundedReader r(body, BodySize(size));
    if (!r.Has(5))
        return;
    playBar.allowedClefs.clear();
    for (size_t at = 4; r.Has(at + 2) && r.U16At(at) != 0; at += 2) {
        ClefDefinition clef;
        // The offset is signed: a stored 0xFF becomes -1. The end test looks at both bytes, so a
        // clef with offset 0 and a number does not end the list.
        clef.offset = static_cast<int8_t>(r.U8At(at));
        clef.number = r.U8At(at + 1);
        playBar.allowedClefs.push_back(clef);
    }
}

void Activity::ReadPitchEntryList(const uint8_t* body, int32_t size)
{
    const BoundedReader r(body, BodySize(size));
    if (!r.Has(5))
        return;
    playBar.startPitchList.clear();
    constexpr size_t kMaxStartPitches = 25;
    // At most 25 entries are kept. A 200-byte body has room for 32, and the last seven would be
    // ignored.
    for (size_t at = 4; r.Has(at + 6) && playBar.startPitchList.size() < kMaxStartPitches; at += 6) {
        const uint16_t pitch = r.U16At(at);
        if (pitch == 0)
            break;
        playBar.startPitchList.push_back({pitch, r.U16At(at + 2), r.S16At(at + 4)});
    }
}

void Activity::ReadRangeLimits(const uint8_t* body, int32_t size)
{
    const BoundedReader r(body, BodySize(size));
    // Only an empty body leaves the range alone. A 6-byte body sets the first two limits from
    // offsets 4 and 5 and the other two to 0.
    if (!r.Has(1))
        return;
    // A byte past the body counts as 0.
    playBar.exampleRange = RangeDefinition{r.U8At(4), r.U8At(5), r.U8At(6), r.U8At(7)};
    // The range goes into a description that is already there; none is made for it. The changed
    // description is then passed on again.
    if (MelodyDescription* description = music.melodyDescription) {
        description->range = playBar.exampleRange;
        ::SetMelodyDescription(description);
    }
}

// ---- melody descriptions -------------------------------------------------------------

namespace {

using RecordReader = bool (MelodyDescription::*)(const uint8_t*, int);

} // namespace

// Key, meter and start-pitch lists read before this chunk are discarded, while lists read after it
// replace what it left. The order of chunks in a definition therefore matters.
void Activity::ReadMelodyDescription(const uint8_t* body, int32_t size)
{
    playBar.allowedKeys.clear();
    playBar.meterList.clear();
    playBar.startPitchList.clear();
    MelodyDescription* description = GetMelodyDescription();
    description->Read(body, size);
    identity.melodyDescriptionGiven = 1;
    // This has to follow the read, which could otherwise overwrite the rhythm, and precede the
    // hand-over, so that the receiver gets 501.
    if (TakesRhythm501(identity.activityId))
        description->rhythm = kRhythm501;
    ::SetMelodyDescription(description);
    // Refills the meter list emptied above from the description's mask. It stays empty if the
    // description allows no meter or the meter is fixed.
    BuildMeterList();
}

// Unlike ReadMelodyDescription, this leaves the key, meter and start-pitch lists alone and does
// not rebuild the meters.
void Activity::ReadMelodyDescriptionV6(const uint8_t* body, int32_t size)
{
    MelodyDescription* description = GetMelodyDescription();
    description->ReadMDs6Record(body, size);
    identity.melodyDescriptionGiven = 1;
    if (TakesRhythm501(identity.activityId))
        description->rhythm = kRhythm501;
    ::SetMelodyDescription(description);
}

void Activity::ReadNewMelodyDescription(const uint8_t* body, int32_t size)
{
    // The activities of rhythm 501 get no special treatment here or in ReadOldMelodyDescription:
    // the record's own rhythm stands.
    GetMelodyDescription()->ReadNMDsRecord(body, size);
    identity.melodyDescriptionGiven = 1;
    ::SetMelodyDescription(music.melodyDescription);
}

void Activity::ReadOldMelodyDescription(const uint8_t* body, int32_t size)
{
    GetMelodyDescription()->ReadMDesRecord(body, size);
    identity.melodyDescriptionGiven = 1;
    ::SetMelodyDescription(music.melodyDescription);
}

void Activity::BuildMeterList()
{
    const MelodyDescription* description = music.melodyDescription;
    // Each of these cases keeps the present list, so a mask without meters never empties it.
    if (!description || description->CountAllowedMeters() == 0 || music.meterFixed)
        return;
    playBar.meterList.clear();
    // Meters are added in rising bit order: a mask of 0x140, bits 6 and 8, gives 2/4 and then 4/4.
    // Bit 31 is not looked at.
    for (int bit = 0; bit < 31; ++bit)
        if (description->allowedMeters & (1u << bit))
            playBar.meterList.push_back(MeterOfBit(bit));
}

void Activity::BuildAllowedKeyList()
{
    const MelodyDescription* description = music.melodyDescription;
    // There is no test for an empty mask, unlike BuildMeterList: a description that allows no key
    // leaves the key list empty.
    if (!description || music.keyFixed)
        return;
    playBar.allowedKeys.clear();
    for (int bit = 0; bit < 31; ++bit) {
        KeyDefinition key;
        // The signature is asked for only when the bit is set. A bit without a signature adds no
        // key, and the scale of an added key keeps its default.
        if ((description->allowedKeys & (1u << bit)) && MelodyDescription::KeySignatureOfBit(bit, &key.keySignature))
            playBar.allowedKeys.push_back(key);
    }
}

// ---- counterpoint style --------------------------------------------------------------

void Activity::ReadCounterpointStyle(const uint8_t* body, int32_t size)
{
    const BoundedReader r(body, BodySize(size));
    CounterpointStyleRecord record;
    for (size_t i = 0; i < CounterpointStyleRecord::kRuleWordCount; ++i)
        record.ruleWords[i] = r.U32At(4 + 4 * i);
    record.word10 = r.U32At(44);
    // The name is taken whole or not at all: its units start at 48, and the body has to reach 112,
    // 64 bytes further on.
    if (r.Has(112))
        for (size_t i = 0; i < CounterpointStyleRecord::kNameLength; ++i)
            record.name[i] = r.U16At(48 + 2 * i);
    record.activityId = GetActivityId();

    CounterpointStyle* style = GetCounterpointStyle();
    // The record is loaded first because the corrections below work on the style's rules, not on
    // the record.
    style->CopyFrom(record);
    const uint32_t id = identity.activityId;
    if (IsIn(kClearsTwoIndependenceExceptions, id)) {
        style->ClearIndependenceExceptions(0x400 | 0x80);
    } else if (IsIn(kAddsDissonanceRule, id)) {
        style->ClearIndependenceExceptions(0x400);
        style->AddDissonanceRules(0x200000);
    } else if (IsIn(kClearsOneIndependenceException, id)) {
        style->ClearIndependenceExceptions(0x400);
    }

    // The corrected rules are read back from the style, so the kept record matches what is in
    // force and not what the body stored.
    auto kept = std::make_unique<CounterpointStyleRecord>();
    style->CopyTo(kept.get());
    kept->word10 = record.word10; // the style does not carry the eleventh word
    kept->activityId = GetActivityId();
    // Loaded a second time so that the style also receives the record completed with its eleventh
    // word and activity id.
    style->CopyFrom(*kept);
    // The activity owns this record through a plain pointer. The old one is deleted only once the
    // new one is complete, and release hands over ownership so that it is not freed at the end of
    // the scope.
    delete music.counterpointStyleRecord;
    music.counterpointStyleRecord = kept.release();
}

} // namespace CantavoCore
