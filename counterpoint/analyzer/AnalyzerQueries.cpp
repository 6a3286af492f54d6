// The questions the rule checks ask of a slice: where an error goes, weak
// beats and accents, voice positions and intervals, consonance, and which
// note of a clash is to blame. None of them changes a note.

#include "counterpoint/analyzer/Analyzer.h"

#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/items/chords/IntervalCodes.h"
#include "core/music/Duration.h"
#include "core/music/IntervalArithmetic.h"
#include "core/music/MeterDefinition.h"
#include "core/music/Pitch.h"
#include "core/song/BeatTable.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "counterpoint/analyzer/ChordTones.h"
#include "counterpoint/analyzer/IntervalTable.h"
#include "counterpoint/rules/RuleTerms.h"

#include <algorithm>
#include <bit>
#include <span>
#include <cstdlib>
#include <vector>

namespace CantavoCore {

namespace {

constexpr uint16_t kPedalMark = 0x4000;       // bit 14 of the analysis-mark word
constexpr uint16_t kNonChordToneMark = 0x8000; // bit 15
constexpr uint16_t kDottedDuration = 0x2000;
constexpr int kLowestPitchCeiling = 375;

// The records set in a mask of one bit a record. The build targets no
// population-count instruction, and std::popcount then calls a library
// routine: a mask of eight bits adds up in three steps.
constexpr int CountRecords(uint32_t mask)
{
    static_assert(kSliceVoiceCount <= 8);
    mask = mask - ((mask >> 1) & 0x55u);
    mask = (mask & 0x33u) + ((mask >> 2) & 0x33u);
    return static_cast<int>((mask + (mask >> 4)) & 0x0Fu);
}

// Against a count bit by bit, for every mask of eight records.
constexpr bool CountsEveryMask()
{
    for (uint32_t mask = 0; mask < 256; ++mask) {
        int bits = 0;
        for (uint32_t rest = mask; rest != 0; rest >>= 1)
            bits += static_cast<int>(rest & 1u);
        if (CountRecords(mask) != bits)
            return false;
    }
    return true;
}
static_assert(CountsEveryMask());

int Count(const AnalyzerSlice* slice)
{
    int n = 0;
    while (n < kSliceVoiceCount && slice->voices[n].pitch != 0)
        ++n;
    return n;
}

// The pitches with the upper brought within an octave of the lower.
void ReducePair(int a, int b, int* lower, int* upper)
{
    *lower = std::min(a, b);
    *upper = std::max(a, b);
    // As many octaves off as bring it within one (an octave stays one).
    if (*upper - *lower > kPitchCodesPerOctave)
        *upper -= (*upper - *lower - 1) / kPitchCodesPerOctave * kPitchCodesPerOctave;
}

int SimpleCode(int a, int b)
{
    return PlainIntervalCode(a, b);
}

// What `read` gives of a pitch and one at most an octave above it, from a
// table made once for the pitches the pitch tables cover: the consonance
// tests ask it for every pair of notes of every slice, rule after rule.
template <class Entry, Entry (*read)(int lower, int upper)>
Entry ReadPairTable(int lower, int upper)
{
    constexpr int kSpan = kPitchCodesPerOctave + 1;
    static const std::vector<Entry> kEntries = [] {
        std::vector<Entry> entries(static_cast<size_t>(kPitchTableSize) * kSpan);
        for (int from = 0; from < kPitchTableSize; ++from)
            for (int d = 0; d < kSpan; ++d)
                entries[static_cast<size_t>(from) * kSpan + static_cast<size_t>(d)] = read(from, from + d);
        return entries;
    }();
    const int d = upper - lower;
    if (lower < 0 || upper >= kPitchTableSize || d < 0 || d >= kSpan)
        return read(lower, upper);
    return kEntries[static_cast<size_t>(lower) * kSpan + static_cast<size_t>(d)];
}

// Interval codes fit in 16 bits: half the table.
int16_t ShortCodeOfPair(int lower, int upper) { return static_cast<int16_t>(SimpleCode(lower, upper)); }

int ReducedPairCode(int lower, int upper) { return ReadPairTable<int16_t, ShortCodeOfPair>(lower, upper); }

// A record's length as its slice read it when it was built (0 without a
// note): the rules ask it again and again.
int32_t DurationOf(const SliceVoice& record)
{
    return record.item ? static_cast<int32_t>(record.durationTicks) : 0;
}

bool HasPedalMark(const StaffItem* note) { return note && (note->alternateBits & kPedalMark); }

bool CarriesNonChordMark(const StaffItem* note) { return note && (note->alternateBits & kNonChordToneMark); }

// The bass record: the lowest pitch, the first on a tie; -1 for an empty slice.
int BassRecord(const AnalyzerSlice* slice)
{
    int bass = -1;
    for (int i = 0; i < kSliceVoiceCount; ++i) {
        const int p = slice->voices[i].pitch;
        if (p != 0 && (bass < 0 || p < slice->voices[bass].pitch))
            bass = i;
    }
    return bass;
}

// The lowest pitch under the ceiling, or the ceiling itself.
int LowestPitch(const AnalyzerSlice* slice)
{
    int lowest = kLowestPitchCeiling;
    for (const SliceVoice& voice : slice->voices)
        if (voice.pitch != 0 && voice.pitch < lowest)
            lowest = voice.pitch;
    return lowest;
}

Song* SongOf(const SliceVoice& record) { return record.staff ? record.staff->song : nullptr; }

bool EnsureBeatTable(Song* song)
{
    if (!song->beatTable)
        song->RelayoutAll();
    return song->beatTable != nullptr;
}

// Ticks from the start of its measure to the note's start.
int64_t PositionInMeasure(StaffItem* note, const MeterDefinition& meter, int beatInMeasure)
{
    return int64_t{beatInMeasure - 1} * meter.BeatTicks() + note->GetBeatOffset();
}

// Interval rule of two clashing notes: the upper note is to blame for a
// third, fourth, fifth, seventh and their compounds, the lower for a second,
// sixth, octave and their compounds.
StaffItem* IntervalCulprit(StaffItem* a, StaffItem* b)
{
    if (!a || !b || a->kind != kStaffItemNote || b->kind != kStaffItemNote)
        return nullptr;
    StaffItem* lower = a->GetPitch() <= b->GetPitch() ? a : b;
    StaffItem* upper = lower == a ? b : a;
    uint16_t number = 0;
    uint16_t quality = 0;
    GetIntervalBetween(upper->GetPitch(), lower->GetPitch(), &number, &quality);
    switch (number) {
    case 3: case 4: case 5: case 7: case 10: case 11: case 12: return upper;
    case 2: case 6: case 8: case 9: case 13: return lower;
    default: return nullptr;
    }
}

} // namespace

// ---- where to report ----------------------------------------------------------

StaffItem* Analyzer::FindSoundingNote(const AnalyzerSlice* slice, Staff** staffOut) const
{
    if (staffOut)
        *staffOut = nullptr;
    if (!slice)
        return nullptr;
    for (bool attackedOnly : {true, false})
        for (const SliceVoice& voice : slice->voices) {
            if (!voice.item || !voice.staff || voice.staff->IsEditLocked())
                continue;
            if (attackedOnly && !voice.IsAttacked())
                continue;
            if (staffOut)
                *staffOut = voice.staff;
            return voice.item;
        }
    return nullptr;
}

StaffItem* Analyzer::FindSoundingNoteAt(Song* target, uint32_t tick)
{
    if (!target)
        return nullptr;
    AnalyzerSlice moment;
    uint32_t search = tick;
    BuildNextSlice(target, &search, &moment);
    // The onset found lies at or after the tick: only the moment itself counts.
    if (moment.IsEmpty() || moment.time != tick)
        return nullptr;
    return FindSoundingNote(&moment, nullptr);
}

int Analyzer::FindBassVoiceOfLowestStaff(const AnalyzerSlice* slice) const
{
    if (!slice)
        return 0;
    const Staff* lowestStaff = nullptr;
    for (const SliceVoice& voice : slice->voices)
        if (voice.IsAttacked() && voice.staff && (!lowestStaff || voice.staff->yPosition > lowestStaff->yPosition))
            lowestStaff = voice.staff;
    int found = -1;
    for (int i = 0; i < kSliceVoiceCount; ++i) {
        const SliceVoice& voice = slice->voices[i];
        if (voice.IsAttacked() && voice.staff == lowestStaff && (found < 0 || voice.pitch < slice->voices[found].pitch))
            found = i;
    }
    return std::max(found, 0);
}

void Analyzer::ReportErrorAtBassVoice(const AnalyzerSlice* slice, int voice, uint32_t markBits, uint32_t code)
{
    if (!slice || voice < 0 || voice >= kSliceVoiceCount)
        return;
    const SliceVoice& record = slice->voices[voice];
    if (!record.staff || record.staff->IsEditLocked() || !record.item)
        return;
    record.item->EditMarks().highlight |= markBits;
    if (!Reports() || code == 0)
        return;
    const SliceVoice& bass = slice->voices[FindBassVoiceOfLowestStaff(slice)];
    if (bass.item && bass.staff)
        bass.item->ReportError(code);
}

// ---- voice position and intervals ---------------------------------------------

bool Analyzer::IsInnerVoice(const AnalyzerSlice* slice, int voice)
{
    if (!slice || voice < 0 || voice >= kSliceVoiceCount)
        return false;
    const int p = slice->voices[voice].pitch;
    if (p == 0)
        return false;
    // One pass: the highest of every other record, the lowest of the
    // others up to the first empty record.
    int lowest = 0;
    int highest = 0;
    bool leading = true;
    for (int i = 0; i < kSliceVoiceCount; ++i) {
        const int q = slice->voices[i].pitch;
        leading = leading && q != 0;
        if (i == voice)
            continue;
        highest = std::max(highest, q);
        if (leading && (lowest == 0 || q < lowest))
            lowest = q;
    }
    return lowest != 0 && highest != 0 && p >= lowest && p <= highest;
}

bool Analyzer::HasThirdOrSixth(const AnalyzerSlice* slice)
{
    if (!slice)
        return false;
    const int n = Count(slice);
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            const int d = std::abs(PitchSlot(slice->voices[i].pitch) - PitchSlot(slice->voices[j].pitch));
            if (d == 15 || d == 16 || d == 38 || d == 39)
                return true;
        }
    return false;
}

bool Analyzer::HasThirdAboveBass(const AnalyzerSlice* slice, int pitch)
{
    if (!slice || pitch <= 0)
        return false;
    const int letter = (PitchLetterIndex(pitch) + 2) % 7;
    auto hasLetter = [letter](int p) { return p > 0 && PitchLetterIndex(p) % 7 == letter; };
    for (const SliceVoice& voice : slice->voices)
        if (hasLetter(voice.pitch))
            return true;
    for (const SliceVoice& voice : slice->voices) {
        Song* song = SongOf(voice);
        if (!voice.pitch || !voice.item || !song || !hasLetter(voice.pitchAfter))
            continue;
        const int64_t beat = int64_t{song->GetBeatValue(voice.item->beatNumber)} * kTicksPerSixtyFourth;
        const int64_t end = int64_t{voice.startTick} + voice.durationTicks;
        const int move = voice.intervalToNext;
        const bool stepOrRepeat = move == 4 || move == 5 || move == 6 || move == 14 || move == 15;
        if (end - int64_t{slice->time} < beat && stepOrRepeat)
            return true;
    }
    return false;
}

int Analyzer::IntervalCodeBetweenNotes(StaffItem* a, StaffItem* b)
{
    const int pa = a ? a->GetPitch() : 0;
    const int pb = b ? b->GetPitch() : 0;
    if (pa <= 0 || pb <= 0)
        return 0;
    int lower = 0;
    int upper = 0;
    ReducePair(pa, pb, &lower, &upper);
    return lower == upper ? 0 : ReducedPairCode(lower, upper);
}

int Analyzer::IntervalSizeClass(int code)
{
    switch (code) {
    case 14: case 15: return 1;
    case 16: case 24: case 25: return 2;
    case 34: case 35: return 3;
    case 42: case 43: return 4;
    case 52: case 53: case 54: return 5;
    case 62: case 63: case 64: return 6;
    case 72: return 7;
    default: return 0;
    }
}

// ---- notes around a record ------------------------------------------------------

StaffItem* Analyzer::FindMatchingNoteInSlice(const AnalyzerSlice* slice, StaffItem* note)
{
    return slice ? FindMatchingNoteInRecords(slice->voices, kSliceVoiceCount, note) : nullptr;
}

StaffItem* Analyzer::FindMatchingNoteInRecords(const SliceVoice* records, int count, StaffItem* note)
{
    if (!note || note->kind != kStaffItemNote || note->GetPitch() <= 0)
        return nullptr;
    for (const SliceVoice& voice : std::span(records, static_cast<size_t>(count)))
        if (voice.item == note)
            return note;
    if (!note->IsTiedForward())
        return nullptr;
    for (const SliceVoice& voice : std::span(records, static_cast<size_t>(count)))
        if (voice.item && voice.item->kind == kStaffItemNote && voice.item->IsTiedBackward() &&
            voice.item->GetVoice() == note->GetVoice() && voice.item->GetPitch() == note->GetPitch())
            return voice.item;
    return nullptr;
}

StaffItem* Analyzer::FindThirdFollowingNote(const AnalyzerSlice* slice, int voice)
{
    if (!slice || voice < 0 || voice >= kSliceVoiceCount)
        return nullptr;
    const SliceVoice& record = slice->voices[voice];
    if (!record.itemTwoAfter || !record.staff || !record.staff->song)
        return nullptr;
    const int32_t time = record.staff->GetItemTime(record.itemTwoAfter);
    uint32_t search = time > 0 ? static_cast<uint32_t>(time - 1) : 0;
    AnalyzerSlice later;
    BuildNextSlice(record.staff->song, &search, &later);
    for (const SliceVoice& other : later.voices)
        if (other.item == record.itemTwoAfter)
            return other.nextItem && other.nextItem->kind == kStaffItemNote ? other.nextItem : nullptr;
    return nullptr;
}

// ---- beats and accents ------------------------------------------------------------

bool Analyzer::IsWeakBeat(Staff* staff, StaffItem* item)
{
    if (!staff || !staff->song || !item)
        return false;
    const int m = staff->song->GetBeatInMeasure(item->beatNumber);
    MeterDefinition meter;
    item->GetMeter(&meter);
    switch (meter.beatsPerMeasure) {
    case 1: return true;
    case 2: return m == 2;
    case 3: return m == 2 || m == 3;
    case 4: return m == 2 || m == 4;
    case 5: return m != 1 && m != 3;
    case 6:
    case 7: return m != 1 && m != 4;
    default: return false;
    }
}

bool Analyzer::IsWeakBeatAt(Song* song, int beat)
{
    if (!song || !EnsureBeatTable(song))
        return true;
    const int b = song->beatTable->GetBeatsPerMeasure(beat);
    const int m = song->GetBeatInMeasure(static_cast<int16_t>(beat));
    if (b % 3 != 0)
        return m % 2 == 0;
    return (m - 1) % 3 != 0;
}

int32_t Analyzer::BeatTicksOf(StaffItem* note) const
{
    if (!note)
        return 0;
    if (Species() == 0)
        return note->GetBeatTicks();
    MeterDefinition meter;
    note->GetMeter(&meter);
    return meter.MeasureTicks() / 2;
}

int Analyzer::PieceVoiceCount(const AnalyzerSlice& slice) const
{
    const int sounding = slice.CountVoices();
    const bool indexed = sounding > 0 && slice.voices[0].staff && slice.voices[0].staff->song == indexedSong;
    return indexed ? std::max(indexedVoices, sounding) : sounding;
}

Analyzer::BeatPlace Analyzer::BeatPlaceOf(StaffItem* note) const
{
    BeatPlace place;
    if (!note)
        return place;
    const int16_t beatNumber = static_cast<int16_t>(std::max<int>(0, note->beatNumber));
    const bool species = Species() != 0;
    if (!species) {
        place.number = beatNumber;
        place.offset = note->GetBeatOffset();
    }
    Song* owner = note->GetSong();
    if (!owner || !EnsureBeatTable(owner))
        return place;
    const int beatInMeasure = std::max(1, owner->GetBeatInMeasure(beatNumber));
    if (!species) {
        place.inMeasure = beatInMeasure;
        return place;
    }
    // The species' beat is half the measure: its place from the measure's.
    MeterDefinition meter;
    note->GetMeter(&meter);
    const int32_t beat = BeatTicksOf(note);
    if (beat <= 0)
        return place;
    const int64_t position = PositionInMeasure(note, meter, beatInMeasure);
    place.inMeasure = static_cast<int>(position / beat) + 1;
    place.offset = static_cast<int32_t>(position % beat);
    place.number = (int64_t{note->GetTime()} - place.offset) / beat;
    return place;
}

bool Analyzer::IsConsonantWhereStruck(Song* target, StaffItem* note)
{
    if (!target || !note)
        return false;
    AnalyzerSlice moment;
    uint32_t search = static_cast<uint32_t>(std::max(0, note->GetTime()));
    BuildNextSlice(target, &search, &moment);
    for (int i = 0; i < kSliceVoiceCount; ++i)
        if (moment.voices[i].item == note)
            return IsConsonantWithAll(&moment, i);
    return false;
}

bool Analyzer::IsSpeciesAccent(const SliceVoice& record, int beatInMeasure)
{
    StaffItem* note = record.item;
    MeterDefinition meter;
    note->GetMeter(&meter);
    const int64_t position = PositionInMeasure(note, meter, beatInMeasure);
    if (position == 0)
        return true;
    const int species = Species();
    if ((species != 3 && species != 5) || 2 * position != meter.MeasureTicks())
        return false;
    // The third quarter: weak when it passes by step in one direction
    // between consonant second and fourth quarters, as Fux lets it.
    const bool rising = record.pitchBefore != 0 && record.pitchBefore < record.pitch && record.pitch < record.pitchAfter;
    const bool falling = record.pitchAfter != 0 && record.pitchBefore > record.pitch && record.pitch > record.pitchAfter;
    auto isSecond = [](int code) { return code == 14 || code == 15; };
    if (!(rising || falling) || !isSecond(record.intervalFromPrevious) || !isSecond(record.intervalToNext))
        return true;
    Song* target = SongOf(record);
    accentReadOtherNotes = true;
    return !(IsConsonantWhereStruck(target, record.previousItem) && IsConsonantWhereStruck(target, record.nextItem));
}

bool Analyzer::ReadAccent(const AnalyzerSlice* slice, int voice)
{
    const SliceVoice& record = slice->voices[voice];
    if (!record.IsAttacked())
        return false;
    // An accent reads the note's times and its neighbours, and in a species
    // the pitches around it: kept by note while the walk keeps its answers
    // (a slice of more than eight voices is read afresh, since reading it
    // tells the pass so). A move of another note changes only an answer
    // that read the slices around the note.
    KeptAccent* kept = nullptr;
    if (accentWalk != 0 && record.noteIndex != 0 && record.noteIndex <= keptAccents.size() && !outlinesLeaveVoicesOut &&
        record.staff && record.staff->song == indexedSong)
        kept = &keptAccents[record.noteIndex - 1];
    const bool species = Species() != 0;
    auto sameReading = [&](const KeptAccent& k) {
        if (k.walk != accentWalk || k.item != record.item || k.previous != record.previousItem ||
            k.staff != record.staff || k.startTick != record.startTick)
            return false;
        return !species || ((!k.readOtherNotes || k.moves == pitchMoves) && k.next == record.nextItem &&
                            k.pitches[0] == record.pitchBefore && k.pitches[1] == record.pitch &&
                            k.pitches[2] == record.pitchAfter && k.intervals[0] == record.intervalFromPrevious &&
                            k.intervals[1] == record.intervalToNext);
    };
    if (kept && sameReading(*kept))
        return kept->accented;
    accentReadOtherNotes = false;
    const bool accented = WorkOutAccent(record);
    if (kept) {
        kept->readOtherNotes = accentReadOtherNotes;
        kept->walk = accentWalk;
        kept->moves = pitchMoves;
        kept->item = record.item;
        kept->previous = record.previousItem;
        kept->next = record.nextItem;
        kept->staff = record.staff;
        kept->startTick = record.startTick;
        kept->pitches[0] = record.pitchBefore;
        kept->pitches[1] = record.pitch;
        kept->pitches[2] = record.pitchAfter;
        kept->intervals[0] = record.intervalFromPrevious;
        kept->intervals[1] = record.intervalToNext;
        kept->accented = accented;
    }
    return accented;
}

bool Analyzer::HeldIntoNextOnset(Song* target, const SliceVoice& record, int32_t beatTicks)
{
    // The slice at the next onset, as BuildNextSlice would fill it, read
    // from its outline: only its time and its notes are asked.
    if (indexedSong != target)
        BuildOnsetIndex(target);
    if (outlineSerial != indexSerial)
        BuildSliceOutlines();
    const auto at = std::upper_bound(outlineOnsets.begin(), outlineOnsets.end(), record.startTick);
    if (at == outlineOnsets.end())
        return false;
    const SliceOutline& outline = outlines[static_cast<size_t>(at - outlineOnsets.begin())];
    if (outline.voicesLeftOut)
        tooManyVoices = 1;
    if (outline.filled == 0)
        return false;
    const SliceVoice* records = &outlineRecords[outline.first];
    // An empty slice is one whose first note has no pitch.
    if (!records[0].item || records[0].item->kind != kStaffItemNote || records[0].item->GetPitch() == 0)
        return false;
    if (int64_t{outline.time} - record.startTick >= int64_t{beatTicks})
        return false;
    for (int i = 0; i < outline.filled; ++i)
        if (records[i].item == record.item)
            return true;
    return false;
}

bool Analyzer::WorkOutAccent(const SliceVoice& record)
{
    StaffItem* note = record.item;
    Song* song = SongOf(record);
    if (!note || !song || !EnsureBeatTable(song))
        return true;
    if (note->beatNumber < 0)
        note->beatNumber = 0;
    const int m = song->GetBeatInMeasure(note->beatNumber);
    // A species exercise stresses the species' units, whatever its meter:
    // the neighbours' offsets below are not read there.
    if (Species() != 0)
        return IsSpeciesAccent(record, m);
    StaffItem* prev = record.previousItem;
    StaffItem* next = note->NextNoteOrRest();
    const int32_t off = note->GetBeatOffset();
    const int32_t offPrev = prev ? prev->GetBeatOffset() : 0;
    const int32_t offNext = next ? next->GetBeatOffset() : 0;
    MeterDefinition meter;
    note->GetMeter(&meter);
    const int b = meter.beatsPerMeasure;

    if (m == 1 && off == 0)
        return true;
    if (off == 0) {
        if (next && offNext != 0)
            return true;
        if (!next && prev && offPrev != 0)
            return true;
        // Held on while another voice moves within the beat: still heard as a
        // stress. The distance is to the next onset; the first record of that
        // slice may be this very note, held.
        if (HeldIntoNextOnset(song, record, meter.BeatTicks()))
            return true;
        if (!next && !prev)
            return true;
    } else {
        if (next && offNext == 0)
            return false;
        if (!next)
            return !(prev && offPrev == 0);
        const int32_t d = note->GetDurationTicks();
        // A grace note has no length to measure the offset by.
        if (d <= 0)
            return false;
        if (!(note->GetDurationCode() & kDottedDuration)) {
            if (off < d)
                return false;
            return !(off % d == 0 && (off / d) % 2 == 1);
        }
        const int32_t t = d / 3;
        if (off <= t)
            return true;
        return !(t > 0 && off % t == 0 && (off / t) % 2 == 1);
    }
    if (b > 0 && b % 3 == 0)
        return (m - 1) % 3 == 0;
    return m % 2 == 1;
}

bool Analyzer::ReadAccentedAttack(const AnalyzerSlice* slice)
{
    if (!slice)
        return false;
    // Kept only where the accent is read from times and lengths alone: a
    // species accent also reads the pitches around the note.
    const bool walked = slice == currentSlice.get() && sliceNumber != 0 && indexedSong && Species() == 0;
    if (walked) {
        if (accentSerial != indexSerial) {
            accentAnswers.clear();
            accentSerial = indexSerial;
        }
        if (sliceNumber < accentAnswers.size()) {
            const AccentAnswer& known = accentAnswers[sliceNumber];
            if (known.accented >= 0 && known.time == slice->time)
                return known.accented != 0;
        }
    }
    // The judged slice's answer holds as its records' accents do, kept
    // while it is judged; a slice the walk keeps stands as its notes do
    // while it is kept.
    const bool judged = slice == judgedSlice;
    if (judged && judgedAccentedAttack >= 0)
        return judgedAccentedAttack != 0;
    const KeptSlice* keptSlice = !walked && !judged && !outlinesLeaveVoicesOut ? KeptSliceOf(slice) : nullptr;
    if (keptSlice && keptSlice->accentedAttack >= 0)
        return keptSlice->accentedAttack != 0;
    bool accented = false;
    for (int i = 0; i < kSliceVoiceCount && !accented; ++i)
        accented = slice->voices[i].IsAttacked() && IsAccented(slice, i);
    if (keptSlice)
        keptSlice->accentedAttack = static_cast<int8_t>(accented ? 1 : 0);
    if (judged)
        judgedAccentedAttack = static_cast<int8_t>(accented ? 1 : 0);
    if (walked) {
        if (sliceNumber >= accentAnswers.size())
            accentAnswers.resize(sliceNumber + 1);
        accentAnswers[sliceNumber] = AccentAnswer{slice->time, static_cast<int8_t>(accented ? 1 : 0)};
    }
    return accented;
}

// ---- consonance ----------------------------------------------------------------------

namespace {

PairKind KindOfCode(int code)
{
    switch (code) {
    case 5:
    case 43:
    case 72: return PairKind::kConsonant;
    case 24:
    case 25:
    case 52:
    case 53: return PairKind::kThirdOrSixth;
    case 34: return PairKind::kPerfectFourth;
    case 35:
    case 42: return PairKind::kTritone;
    default: return PairKind::kDissonant;
    }
}

PairKind KindOfPair(int lower, int upper) { return KindOfCode(SimpleCode(lower, upper)); }

} // namespace

PairKind KindOfReducedPair(int a, int b)
{
    int lower = 0;
    int upper = 0;
    ReducePair(a, b, &lower, &upper);
    return ReadPairTable<PairKind, KindOfPair>(lower, upper);
}

bool Analyzer::IsDissonantWithAny(const AnalyzerSlice* slice, int voice) const
{
    if (!slice)
        return false;
    return IsDissonantWithAnyRecord(slice->voices, kSliceVoiceCount, voice);
}

bool Analyzer::IsDissonantWithAnyRecord(const SliceVoice* records, int count, int voice) const
{
    if (voice < 0 || voice >= count)
        return false;
    // Against the lowest pitch, the first on a tie.
    int bass = -1;
    for (int i = 0; i < count; ++i)
        if (records[i].pitch != 0 && (bass < 0 || records[i].pitch < records[bass].pitch))
            bass = i;
    if (bass < 0)
        return false;
    const int p = records[voice].pitch;
    for (int i = 0; i < count; ++i)
        if (i != voice && IsDissonantPair(p, records[i].pitch, records[bass].pitch))
            return true;
    return false;
}

bool Analyzer::IsConsonantWithAll(const AnalyzerSlice* slice, int voice, uint32_t ignoredRuleBits) const
{
    if (!slice || voice < 0 || voice >= kSliceVoiceCount)
        return true;
    const int bass = BassRecord(slice);
    const int bassPitch = bass < 0 ? 0 : slice->voices[bass].pitch;
    const int p = slice->voices[voice].pitch;
    for (int i = 0; i < Count(slice); ++i)
        if (i != voice && IsDissonantPair(p, slice->voices[i].pitch, bassPitch, ignoredRuleBits))
            return false;
    return true;
}

int16_t* Analyzer::JudgedPairTable(const AnalyzerSlice* slice, bool* fresh)
{
    if (!slice || slice != judgedSlice)
        return nullptr;
    *fresh = pairTableSerial != judgedSerial;
    pairTableSerial = judgedSerial;
    return pairTable;
}

bool Analyzer::ClassifyDissonanceAnew(const AnalyzerSlice* slice, int v, StaffItem** culpritOut, bool* clashOut,
                                      uint32_t ignoredRuleBits) const
{
    if (!slice || v < 0 || v >= kSliceVoiceCount)
        return false;
    StaffItem* scratchCulprit = nullptr;
    bool scratchClash = false;
    StaffItem*& culprit = culpritOut ? *culpritOut : scratchCulprit;
    bool& clash = clashOut ? *clashOut : scratchClash;
    bool clashWritten = false;
    if (ignoredRuleBits != 0)
        return ReadDissonance(slice, v, culprit, clash, clashWritten, ignoredRuleBits);
    // Where the analyzer never kept a slice, no classification is shared.
    if (slice == judgedSlice)
        return keptSliceVersions != 0 ? ClassifyJudgedSlice(slice, v, culprit, clash)
                                      : KeptClassification<false>(slice, v, judgedDissonances[v], nullptr, culprit, clash);
    if (keptSliceVersions != 0)
        if (const KeptSlice* kept = KeptSliceOf(slice)) {
            KeptSliceDissonances& answers = keptSliceDissonances[static_cast<size_t>(kept - keptSlices.data())];
            return KeptClassification<true>(slice, v, answers.records[v], &answers, culprit, clash);
        }
    return ReadDissonance(slice, v, culprit, clash, clashWritten, ignoredRuleBits);
}

bool Analyzer::ClassifyJudgedSlice(const AnalyzerSlice* slice, int v, StaffItem*& culprit, bool& clash) const
{
    const int64_t twin = JudgedTwin(slice);
    if (twin < 0)
        return KeptClassification<false>(slice, v, judgedDissonances[v], nullptr, culprit, clash);
    KeptSliceDissonances& answers = keptSliceDissonances[static_cast<size_t>(twin)];
    const bool result = KeptClassification<true>(slice, v, answers.records[v], nullptr, culprit, clash);
    // Copied for the judged slice's own quick answer.
    judgedDissonances[v] = answers.records[v];
    return result;
}

int64_t Analyzer::JudgedTwin(const AnalyzerSlice* slice) const
{
    if (judgedTwinSerial == judgedSerial && judgedTwinMoves == pitchMoves &&
        (judgedTwin < 0 || keptSlices[static_cast<size_t>(judgedTwin)].version == judgedTwinVersion))
        return judgedTwin;
    judgedTwinSerial = judgedSerial;
    judgedTwinMoves = pitchMoves;
    judgedTwin = -1;
    // The walk's slice n stands at onset n - 1: a slice kept there, alike
    // in the chord and in every record, which the judged slice holds as its
    // outline holds them now (its pitches those of its notes, its records
    // after the outline's empty).
    const size_t onset = sliceNumber - 1;
    if (sliceNumber == 0 || onset >= keptSlices.size() || onset >= keptSliceDissonances.size())
        return -1;
    const KeptSlice& kept = keptSlices[onset];
    if (kept.version == 0 || kept.symbols != (hasChordSymbols != 0) || kept.slice.time != slice->time ||
        kept.slice.root != slice->root || kept.slice.chordType != slice->chordType ||
        kept.slice.inversion != slice->inversion)
        return -1;
    size_t read = 0;
    if (!JudgedSliceOutline(slice, &read) || read != onset || kept.filled != outlines[onset].filled)
        return -1;
    // Built from the outline as it stands, and kept from it in this walk
    // with no pitch moved since: the two differ at most in the flag the
    // chord sets. Else they are compared field by field.
    const bool fromOutline = walkBuilt.slice == slice && walkBuilt.outline == onset && walkBuilt.moves == pitchMoves &&
                             walkBuilt.pass == passSerial && passSerial != 0 && walkBuilt.index == indexSerial &&
                             kept.walk == walkSerial && kept.moves == pitchMoves;
    for (int i = 0; i < kept.filled; ++i)
        if (fromOutline ? kept.slice.voices[i].flags != slice->voices[i].flags
                        : !SameRecord(kept.slice.voices[i], slice->voices[i], 0xffff))
            return -1;
    judgedTwin = static_cast<int64_t>(onset);
    judgedTwinVersion = kept.version;
    return judgedTwin;
}

template <bool shared>
bool Analyzer::KeptClassification(const AnalyzerSlice* slice, int v, KeptDissonance& kept,
                                  KeptSliceDissonances* keptSliceAnswers, StaffItem*& culprit, bool& clash) const
{
    // The answer is kept while the words and the marks of the slice's notes
    // that the answer reads stay as they were: a slice built meanwhile at
    // another moment may classify a note held across both. The marks are
    // read again only once the analysis has changed some mark.
    const uint32_t w4 = workingWords[kDissonanceRules];
    const uint32_t w5 = workingWords[kDissonanceExceptions];
    const uint32_t w6 = workingWords[kHarmonicRules];
    constexpr uint32_t kPedalMarks = 0x5555; // the lower bit of each record's two
    const bool symbols = shared && hasChordSymbols != 0;
    // An answer shared from walk to walk also stands on the chord symbols'
    // presence, and with a pedal mark on the walk; the judged slice's own
    // lasts one CheckRules call.
    const bool wordsStand = kept.known && kept.w4 == w4 && kept.w5 == w5 && kept.w6 == w6 &&
                            (!shared || (kept.symbols == symbols &&
                                         ((kept.marks & kPedalMarks) == 0 || kept.walk == walkSerial)));
    uint32_t marks = kept.marks;
    if (!wordsStand || kept.markChanges != markChanges) {
        // Read once a mark change for all the slice's records.
        auto read = [slice] {
            uint32_t word = 0;
            for (int i = 0; i < kSliceVoiceCount; ++i)
                if (const StaffItem* item = slice->voices[i].item)
                    word |= static_cast<uint32_t>((item->alternateBits & (kPedalMark | kNonChordToneMark)) >> 14)
                            << (2 * i);
            return word;
        };
        if (shared && keptSliceAnswers) {
            if (keptSliceAnswers->marksAt != markChanges + 1) {
                keptSliceAnswers->marks = read();
                keptSliceAnswers->marksAt = markChanges + 1;
            }
            marks = keptSliceAnswers->marks;
        } else {
            if (judgedMarksSerial != judgedSerial || judgedMarksAt != markChanges) {
                judgedMarks = read();
                judgedMarksSerial = judgedSerial;
                judgedMarksAt = markChanges;
            }
            marks = judgedMarks;
        }
        kept.markChanges = markChanges;
    }
    if (!(wordsStand && kept.marks == marks)) {
        StaffItem* readCulprit = nullptr;
        bool readClash = false;
        bool clashWritten = false;
        kept.result = ReadDissonance(slice, v, readCulprit, readClash, clashWritten, 0);
        kept.culprit = readCulprit;
        kept.clash = readClash;
        kept.clashWritten = clashWritten;
        kept.marks = marks;
        kept.w4 = w4;
        kept.w5 = w5;
        kept.w6 = w6;
        if constexpr (shared) {
            kept.walk = walkSerial;
            kept.symbols = symbols;
        }
        kept.known = true;
    }
    culprit = kept.culprit;
    if (kept.clashWritten)
        clash = kept.clash;
    return kept.result;
}

bool Analyzer::ReadDissonance(const AnalyzerSlice* slice, int v, StaffItem*& culprit, bool& clash,
                              bool& clashWritten, uint32_t ignoredRuleBits) const
{
    const SliceVoice& record = slice->voices[v];
    StaffItem* note = record.item;
    const int p = record.pitch;
    const uint32_t w4 = workingWords[kDissonanceRules];
    const uint32_t w5 = workingWords[kDissonanceExceptions];

    // Which records clash, one bit a pair and both ways (bit 8 i + j): the
    // pairs of the judged slice and of a slice the walk keeps are judged
    // once for all their records, with the slice's bass, lowest pitch and
    // count, those of another slice once a call, the voice's own first.
    // The test is the same either way round.
    ClashingPairs* keptPairs = nullptr;
    if (ignoredRuleBits == 0) {
        if (slice == judgedSlice)
            keptPairs = &judgedPairs;
        else if (const KeptSlice* keptSlice = KeptSliceOf(slice))
            keptPairs = &keptSlice->pairs;
    }
    auto pairBits = [](int i, int j) { return (uint64_t{1} << (8 * i + j)) | (uint64_t{1} << (8 * j + i)); };
    // The pairs of record `with`, or all those without it.
    auto pairsWith = [&](int with, int count, int lowest) {
        uint64_t found = 0;
        const int pw = slice->voices[with].pitch;
        for (int i = 0; i < count; ++i)
            if (i != with && IsDissonantPair(pw, slice->voices[i].pitch, lowest, ignoredRuleBits))
                found |= pairBits(i, with);
        return found;
    };
    auto pairsWithout = [&](int without, int count, int lowest) {
        uint64_t found = 0;
        for (int i = 0; i < count; ++i) {
            if (i == without)
                continue;
            const int pi = slice->voices[i].pitch;
            for (int j = i + 1; j < count; ++j)
                if (j != without && IsDissonantPair(pi, slice->voices[j].pitch, lowest, ignoredRuleBits))
                    found |= pairBits(i, j);
        }
        return found;
    };
    if (keptPairs && !(keptPairs->made && keptPairs->word == w4))
        MakePairs(slice, keptPairs);

    // Against the bass.
    const int bass = keptPairs ? keptPairs->bass : BassRecord(slice);
    if (bass >= 0 && IsDissonantPair(p, slice->voices[bass].pitch, slice->voices[bass].pitch, ignoredRuleBits)) {
        StaffItem* bassNote = slice->voices[bass].item;
        if (bass == v || !note || !bassNote) {
            culprit = note;
            return true;
        }
        const int32_t mine = DurationOf(record);
        const int32_t theirs = DurationOf(slice->voices[bass]);
        if (mine == theirs) {
            culprit = nullptr;
            clash = true;
            clashWritten = true;
        } else {
            culprit = mine < theirs ? note : bassNote;
        }
        return true;
    }

    culprit = nullptr;
    clash = false;
    clashWritten = true;
    if (hasChordSymbols && (workingWords[kHarmonicRules] & kWriteToSpecifiedHarmony) && p != 0) {
        if (record.flags & kSliceNotChordTone) {
            if (IsConsonantWithAll(slice, v, ignoredRuleBits))
                return false;
            culprit = note;
            clash = true;
            return true;
        }
        if (w5 & kDissonanceEssentialsDissonateFreely)
            return false;
        const int seventh = ChordSeventhClass(PitchSlot(slice->root), slice->chordType);
        return seventh != 0 && PitchSlot(p) == seventh;
    }

    // Counting clashes against the lowest pitch.
    const int lowest = keptPairs ? keptPairs->lowest : LowestPitch(slice);
    const bool pedalExempt = (w5 & kDissonanceAllowPedalTone) != 0;
    if (!note)
        return false;
    if (pedalExempt && HasPedalMark(note) && !record.IsAttacked())
        return false;
    const int count = keptPairs ? keptPairs->count : Count(slice);
    uint64_t pairs = 0;
    const bool allPairs = keptPairs != nullptr;
    if (keptPairs)
        pairs = keptPairs->pairs;
    else
        pairs = v < count ? pairsWith(v, count, lowest) : 0;
    uint32_t leftOutRecords = 0;
    if (pedalExempt) {
        if (keptPairs && keptPairs->pedalRecordsAt == markChanges + 1) {
            leftOutRecords = keptPairs->pedalRecords;
        } else {
            for (int i = 0; i < count; ++i)
                if (HasPedalMark(slice->voices[i].item))
                    leftOutRecords |= 1u << i;
            if (keptPairs) {
                keptPairs->pedalRecords = leftOutRecords;
                keptPairs->pedalRecordsAt = markChanges + 1;
            }
        }
    }
    // The records clashing with record k that count.
    auto clashingWith = [&](int k) {
        return static_cast<uint32_t>((pairs >> (8 * k)) & 0xff) & ~leftOutRecords & ~(1u << k);
    };
    const uint32_t mine = clashingWith(v);
    if (mine == 0)
        return false;
    if (!allPairs)
        pairs |= pairsWithout(v, count, lowest);
    int n = CountRecords(mine);
    const int lastClashing = 31 - std::countl_zero(mine);
    StaffItem* other = slice->voices[lastClashing].item;
    const int32_t otherLength = DurationOf(slice->voices[lastClashing]);
    // A slice whose root is known has its chord even where the chord type
    // was left open (inside a guess's window, a root found from leaps): a
    // chord tone there is innocent when another note clashes more, so a
    // suspension is blamed for its own dissonance in either meter.
    const bool essential = (slice->chordType != 0 || slice->root != 0) && !CarriesNonChordMark(note);
    for (uint32_t rest = mine; rest != 0; rest &= rest - 1) {
        const int k = std::countr_zero(rest);
        const int theirs = CountRecords(clashingWith(k));
        if (theirs > n && essential) {
            n = 0;
        } else if (theirs == n && n > 0) {
            if (other && otherLength < DurationOf(record))
                culprit = other;
            if (record.intervalFromPrevious > 15)
                return true;
        }
    }
    if (n == 0)
        return false;

    // A held pedal note makes no dissonance, or only one on the tonic or dominant.
    auto pedalExcuses = [&](const SliceVoice& r) {
        if (!pedalExempt || r.IsAttacked() || !HasPedalMark(r.item))
            return false;
        return !(w4 & kDissonancePedalMustBe1Or5) || r.item->IsKeyTonic();
    };
    for (uint32_t rest = mine; rest != 0; rest &= rest - 1) {
        const int k = std::countr_zero(rest);
        const SliceVoice& rk = slice->voices[k];
        const bool otherEssential = !rk.item || !CarriesNonChordMark(rk.item);
        if (otherEssential && essential && (w5 & kDissonanceEssentialsDissonateFreely))
            continue;
        if (!(record.IsAttacked() && rk.IsAttacked())) {
            clash = false;
            if (!rk.item)
                return true;
            if (pedalExcuses(record) || pedalExcuses(rk))
                continue;
            const int64_t myEnd = int64_t{record.startTick} + record.durationTicks;
            const int64_t theirEnd = int64_t{rk.startTick} + rk.durationTicks;
            if (myEnd != theirEnd)
                culprit = myEnd < theirEnd ? note : rk.item;
            else if (record.startTick != rk.startTick)
                culprit = record.startTick > rk.startTick ? note : rk.item;
            else if (!culprit) {
                StaffItem* byInterval = IntervalCulprit(note, rk.item);
                culprit = byInterval ? byInterval : note;
            }
            return true;
        }
        clash = true;
        const int32_t mine = DurationOf(record);
        const int32_t theirs = DurationOf(rk);
        if (mine == theirs) {
            const bool mineNct = (record.flags & kSliceNotChordTone) != 0;
            const bool theirNct = (rk.flags & kSliceNotChordTone) != 0;
            if (mineNct != theirNct)
                culprit = mineNct ? note : rk.item;
            else if (k > v)
                culprit = IntervalCulprit(note, rk.item);
        } else {
            culprit = mine < theirs ? note : rk.item;
        }
        return true;
    }
    return false;
}

bool Analyzer::TakeKeptPairs(const AnalyzerSlice* slice, ClashingPairs* pairs) const
{
    // The step resolution has mostly made the pairs of a later slice before
    // the walk judges it: what they hold is read from the pitches and the
    // dissonance word alone, so a kept slice at the same onset with the
    // same pitches has them.
    if (walkSerial == 0 || keptPairsWalk != walkSerial || keptSlices.empty() || outlineSerial != indexSerial)
        return false;
    // The walk's slice n stands at onset n - 1 (another slice finds none).
    if (sliceNumber == 0)
        return false;
    const size_t onset = sliceNumber - 1;
    if (onset >= keptSlices.size() || onset >= outlineOnsets.size() || outlineOnsets[onset] != slice->time)
        return false;
    const KeptSlice& kept = keptSlices[onset];
    if (&kept.slice == slice || kept.walk != walkSerial || kept.moves != pitchMoves || !kept.pairs.made ||
        kept.pairs.word != workingWords[kDissonanceRules] || kept.slice.time != slice->time)
        return false;
    for (int i = 0; i < kSliceVoiceCount; ++i)
        if (kept.slice.voices[i].pitch != slice->voices[i].pitch)
            return false;
    // The pedal records read the marks: the judged slice reads them itself.
    *pairs = kept.pairs;
    pairs->pedalRecords = 0;
    pairs->pedalRecordsAt = 0;
    return true;
}

void Analyzer::MakePairs(const AnalyzerSlice* slice, ClashingPairs* pairs) const
{
    KeptClashingPairs* kept = nullptr;
    if (pairs == &judgedPairs) {
        if (TakeKeptPairs(slice, pairs))
            return;
        // A pass before judged this slice number with the same pitches and word.
        if (sliceNumber >= keptClashingPairs.size())
            keptClashingPairs.resize(sliceNumber + 1);
        kept = &keptClashingPairs[sliceNumber];
        bool same = kept->pairs.made && kept->pairs.word == workingWords[kDissonanceRules];
        for (int i = 0; i < kSliceVoiceCount; ++i)
            same = same && kept->pitches[i] == slice->voices[i].pitch;
        if (same) {
            *pairs = kept->pairs;
            return;
        }
    } else {
        keptPairsWalk = walkSerial;
    }
    ClashingPairs made;
    made.made = true;
    made.word = workingWords[kDissonanceRules];
    // One look at the pitches for the bass record (the first on a tie), the
    // lowest pitch under the ceiling, the records up to the first empty one
    // and all that sound.
    int pitch[kSliceVoiceCount];
    int sounding = 0;
    made.count = -1;
    made.lowest = kLowestPitchCeiling;
    for (int i = 0; i < kSliceVoiceCount; ++i) {
        const int p = pitch[i] = slice->voices[i].pitch;
        if (p == 0) {
            if (made.count < 0)
                made.count = i;
            continue;
        }
        ++sounding;
        if (made.bass < 0 || p < pitch[made.bass])
            made.bass = i;
        if (p < made.lowest)
            made.lowest = p;
    }
    if (made.count < 0)
        made.count = kSliceVoiceCount;
    made.packed = made.count == sounding;
    for (int i = 0; i < made.count; ++i)
        for (int j = i + 1; j < made.count; ++j)
            if (IsDissonantPair(pitch[i], pitch[j], made.lowest))
                made.pairs |= (uint64_t{1} << (8 * i + j)) | (uint64_t{1} << (8 * j + i));
    *pairs = made;
    if (kept) {
        for (int i = 0; i < kSliceVoiceCount; ++i)
            kept->pitches[i] = slice->voices[i].pitch;
        kept->pairs = made;
    }
}

uint32_t Analyzer::ReadClashingRecords(const AnalyzerSlice* slice, int voice) const
{
    if (!slice || voice < 0 || voice >= kSliceVoiceCount)
        return 0;
    // The pairs the classifications of the judged slice or of a kept one
    // work out once serve where every record is among them.
    ClashingPairs* kept = nullptr;
    if (slice == judgedSlice)
        kept = &judgedPairs;
    else if (const KeptSlice* keptSlice = KeptSliceOf(slice))
        kept = &keptSlice->pairs;
    if (kept && !(kept->made && kept->word == workingWords[kDissonanceRules]))
        MakePairs(slice, kept);
    if (kept && kept->packed)
        return static_cast<uint32_t>((kept->pairs >> (8 * voice)) & 0xff);
    const int lowest = LowestPitch(slice);
    const int p = slice->voices[voice].pitch;
    uint32_t clashing = 0;
    for (int i = 0; i < kSliceVoiceCount; ++i)
        if (slice->voices[i].pitch != 0 && IsDissonantPair(p, slice->voices[i].pitch, lowest))
            clashing |= 1u << i;
    return clashing;
}

bool Analyzer::ClassifyDissonanceOfNote(Staff* staff, StaffItem* note)
{
    if (!staff || !staff->song || !note || note->kind != kStaffItemNote)
        return false;
    AnalyzerSlice slice;
    BuildSliceAt(static_cast<uint32_t>(std::max(0, staff->GetItemTime(note))), &slice, staff->song);
    for (int i = 0; i < kSliceVoiceCount; ++i)
        if (slice.voices[i].item == note)
            return ClassifyDissonance(&slice, i, nullptr, nullptr);
    return false;
}

} // namespace CantavoCore
