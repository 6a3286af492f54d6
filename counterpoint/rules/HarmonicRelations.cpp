// The harmonic checks of w6 bits 11 to 17: chromatic cross relations, the
// tritone false relation between two parts, perfect consonances on the
// beat, writing to the chord symbols, remaining in the mode, and two chord
// changes a measure. Only the chord-change rule leaves an evaluation mark;
// in repair mode only a note outside the mode moves.

#include "counterpoint/rules/HarmonicRules.h"

#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/items/chords/ChordObject.h"
#include "core/music/KeyArithmetic.h"
#include "core/music/MeterDefinition.h"
#include "core/music/Pitch.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "counterpoint/analyzer/ChordTones.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace CantavoCore {
namespace Harmonic {

namespace {

constexpr uint16_t kChordToneEntry = 0x200; // CollectNotesBetween: no non-chord-tone mark
constexpr uint32_t kChordOwnPitches = 0x400;

uint32_t Exceptions(const Analyzer& analyzer) { return analyzer.Word(Analyzer::kHarmonicExceptions); }

int PitchOf(StaffItem* item) { return item && item->kind == kStaffItemNote ? item->GetPitch() : 0; }

// The pitch a measure table holds at a class; classes outside 1 to 53 hold none.
int MeasurePitch(const uint16_t table[kPitchCodesPerOctave], int pitchClass)
{
    return pitchClass >= 1 && pitchClass < kPitchCodesPerOctave ? table[pitchClass] : 0;
}

bool IsChromaticNeighbour(int a, int b) { return a != 0 && b != 0 && std::abs(a - b) == 1; }

// The alteration lies within the voice: its note before is the neighbour.
bool AlteredWithinVoice(const SliceVoice& voice, int pitchClass)
{
    return voice.pitchBefore != 0 && IsChromaticNeighbour(PitchSlot(voice.pitchBefore), pitchClass);
}

struct Relation {
    int code = 0;
    int voice = -1;
    int pitchClass = 0;
    int related = 0;
    bool adjacent = false;
};

// A voice against a measure table: the chromatic neighbour above it, else
// the one below, heard there earlier.
// `classes`: those of the records up to the first empty one, `sounding`
// of them; `tableClasses` the classes the table holds a pitch at, as bits.
void FindMeasureRelations(const AnalyzerSlice& slice, const int* classes, int sounding,
                          const uint16_t table[kPitchCodesPerOctave], uint64_t tableClasses, int code,
                          bool firstVoiceCode, Relation* found)
{
    // Classes 1 to 53 are read, class 0 never.
    tableClasses &= ~uint64_t{1};
    for (int b = 0; b < kSliceVoiceCount; ++b) {
        const SliceVoice& voice = slice.voices[b];
        if (voice.pitch == 0)
            continue;
        const int p = b < sounding ? classes[b] : PitchSlot(voice.pitch);
        // Neither chromatic neighbour heard in the measure: no relation.
        const uint64_t beside = (uint64_t{1} << (p + 1)) | (p != 0 ? uint64_t{1} << (p - 1) : 0);
        if ((beside & tableClasses) == 0)
            continue;
        int heard = MeasurePitch(table, p + 1);
        if (heard == 0)
            heard = MeasurePitch(table, p - 1);
        if (heard == 0 || AlteredWithinVoice(voice, p))
            continue;
        *found = Relation{b == 0 && firstVoiceCode ? HarmonicError::kCrossRelationFirstVoice : code, b, p,
                          PitchSlot(heard), false};
    }
}

bool IsTritoneApart(int a, int b)
{
    const int d = std::abs(PitchSlot(a) - PitchSlot(b));
    return d == 24 || d == 30;
}

// The mode's degrees of the mode rule by scale code, as 0-based scale
// entries: two goals besides the tonic, the lowered and the raised degree
// the mode allows; -1 where it has none.
struct ModeDegrees {
    int goals[2] = {-1, -1};
    int lowered = -1;
    int raised = -1;
};

ModeDegrees DegreesOfMode(int scale)
{
    switch (scale) {
    case kScaleMajor: return {{4, 5}, 6, 3};
    case kScaleDorian: return {{4, 2}, 5, 2};
    case kScalePhrygian: return {{3, 2}, 4, 1};
    case kScaleLydian: return {{4, 5}, 3, 0};
    case kScaleMixolydian: return {{4, 3}, 2, 6};
    case kScaleAeolian: return {{3, 2}, 1, 5};
    default: return {};
    }
}

} // namespace

void CheckCrossRelation(Analyzer& analyzer, AnalyzerSlice& slice)
{
    const AnalyzerSlice& before = *analyzer.previousSlice;
    // The classes of the sounding records, to the first empty one.
    int classes[kSliceVoiceCount];
    int formerClasses[kSliceVoiceCount];
    // As bits: the former classes of those records, and the chromatic
    // neighbours of their classes now. Without a bit in common no voice's
    // former class stands beside another's now, and the pairs go unread.
    uint64_t former = 0;
    uint64_t neighbours = 0;
    // The classes a measure table is read at for these records (a class
    // of 0 reads only the class above it).
    uint64_t measureNeighbours = 0;
    int sounding = 0;
    while (sounding < kSliceVoiceCount && slice.voices[sounding].pitch != 0) {
        const int p = PitchSlot(slice.voices[sounding].pitch);
        const int q = before.voices[sounding].pitch != 0 ? PitchSlot(before.voices[sounding].pitch) : 0;
        classes[sounding] = p;
        formerClasses[sounding] = q;
        if (p != 0)
            neighbours |= (uint64_t{1} << (p + 1)) | (uint64_t{1} << (p - 1));
        measureNeighbours |= (uint64_t{1} << (p + 1)) | (p != 0 ? uint64_t{1} << (p - 1) : 0);
        if (q != 0)
            former |= uint64_t{1} << q;
        ++sounding;
    }
    // Whether a measure table can hold a relation for a record: unread
    // only when no record sounds past the first empty one.
    const bool noneBeyond = analyzer.RecordEnd(&slice) <= sounding;
    auto mayRelate = [&](uint64_t tableClasses) {
        return !noneBeyond || (measureNeighbours & tableClasses & ~uint64_t{1}) != 0;
    };
    Relation found;
    // With the slice before: a voice's former class beside another voice's class now.
    for (int i = 0; i < sounding && (former & neighbours) != 0; ++i) {
        const int q = formerClasses[i];
        // No class now beside this former one: no record to walk.
        if (q == 0 || ((neighbours >> q) & 1) == 0)
            continue;
        for (int j = 0; j < sounding; ++j) {
            const int p = classes[j];
            if (j == i || !IsChromaticNeighbour(p, q) || AlteredWithinVoice(slice.voices[j], p))
                continue;
            found = Relation{HarmonicError::kCrossRelation, i, p, q, true};
        }
    }
    if (found.code == 0 && mayRelate(analyzer.currentMeasureClasses))
        FindMeasureRelations(slice, classes, sounding, analyzer.currentMeasurePitches,
                             analyzer.currentMeasureClasses, HarmonicError::kCrossRelation, before.IsEmpty(), &found);
    if (found.code == 0 && !(Exceptions(analyzer) & kCrossRelationOKIfNotSameMeasure) &&
        mayRelate(analyzer.previousMeasureClasses))
        FindMeasureRelations(slice, classes, sounding, analyzer.previousMeasurePitches,
                             analyzer.previousMeasureClasses, HarmonicError::kCrossRelationPreviousMeasure, false,
                             &found);
    if (found.code == 0)
        return;
    const uint32_t w7 = Exceptions(analyzer);
    if (w7 & kCrossRelationOKForMinorForms) {
        // The key is read only for a relation found: most slices have none.
        const KeyDefinition key = KeyOfFirstRecord(slice);
        if (key.scale == kScaleNaturalMinor || key.scale == kScaleHarmonicMinor || key.scale == kScaleMelodicMinor) {
            const int sixth = PitchOfDegreeInKey(&key, 6);
            const int seventh = PitchOfDegreeInKey(&key, 7);
            for (int pc : {found.pitchClass, found.related})
                if (pc == PitchSlot(sixth) || pc == PitchSlot(seventh))
                    return;
        }
    }
    if ((w7 & kCrossRelationOKIfNotAdjacent) && !found.adjacent)
        return;
    ReportAtVoice(analyzer, slice, found.voice, found.code);
}

void CheckTritoneCrossRelation(Analyzer& analyzer, AnalyzerSlice& slice)
{
    // The piece's tonic is left as the mode found it: the relation needs no
    // tonic, and the mode rule after it measures the leading tone against
    // the mode's final, not the key signature's major tonic.
    if (slice.CountVoices() > 2)
        return;
    const SliceVoice* cantus = nullptr;
    for (const SliceVoice& voice : slice.voices)
        if (voice.item && voice.staff && voice.staff->IsLockedWithNotes()) {
            cantus = &voice;
            break;
        }
    if (!cantus)
        return;
    StaffItem* c = cantus->item;
    const uint32_t w7 = Exceptions(analyzer);
    for (const SliceVoice& voice : slice.voices) {
        StaffItem* x = voice.item;
        if (voice.pitch == 0 || !x || voice.staff == cantus->staff)
            continue;
        int code = 0;
        if (x->IsFirstNoteOrRestInMeasure()) {
            const int t = PitchOf(c->PreviousNoteOrRest());
            if (t != 0 && IsTritoneApart(t, voice.pitch))
                code = HarmonicError::kTritoneAcrossBar;
        } else if (x->IsLastBeforeBar()) {
            const int t = PitchOf(c->GetNextNote());
            if (t != 0 && IsTritoneApart(t, voice.pitch))
                code = HarmonicError::kTritoneBeforeBar;
        }
        if (code == 0)
            continue;
        const bool together = cantus->startTick == voice.startTick && cantus->durationTicks == voice.durationTicks;
        if ((w7 & kTTCrossRelationOKWithLeap) && together && voice.intervalFromPrevious > 15)
            return;
        if ((w7 & kTTCrossRelationOKIfUnessential) && voice.intervalFromPrevious <= 15 && voice.intervalToNext <= 15)
            return;
        if (!(voice.staff && voice.staff->IsEditLocked()))
            ReportAt(analyzer, x, code);
        return;
    }
}

void CheckAccentedHarmonies(Analyzer& analyzer, AnalyzerSlice& slice)
{
    if (slice.voices[0].pitch == 0 || slice.voices[0].beatOffset != 0 || slice.CountVoices() < 2)
        return;
    auto perfect = [](int a, int b) {
        const int lower = std::min(a, b);
        const int upper = std::max(a, b);
        const int code = lower == upper ? 5 : CodeAboveBass(lower, upper);
        return code == 0 || code == 5 || code == 34 || code == 43 || code == 72;
    };
    for (int i = 0; i < kSliceVoiceCount; ++i) {
        if (slice.voices[i].pitch == 0)
            continue;
        const int a = PitchSlot(slice.voices[i].pitch);
        for (int j = 0; j < kSliceVoiceCount; ++j) {
            if (j == i || slice.voices[j].pitch == 0 || perfect(a, PitchSlot(slice.voices[j].pitch)))
                continue;
            if (slice.voices[i].item)
                ReportAt(analyzer, slice.voices[i].item, HarmonicError::kImperfectOnBeat);
            else
                ReportAtSoundingNote(analyzer, slice, HarmonicError::kImperfectOnBeat);
            return;
        }
    }
}

void CheckSpecifiedHarmony(Analyzer& analyzer, AnalyzerSlice& slice)
{
    const SliceVoice& first = slice.voices[0];
    Song* song = first.staff ? first.staff->song : nullptr;
    if (!analyzer.hasChordSymbols || !song)
        return;
    // The leading attacked records; the last of them that began on a beat.
    int leading = 0;
    while (leading < kSliceVoiceCount && slice.voices[leading].pitch != 0 && slice.voices[leading].IsAttacked())
        ++leading;
    const SliceVoice* reference = nullptr;
    for (int i = 0; i < leading; ++i)
        if (slice.voices[i].beatOffset == 0 && slice.voices[i].item)
            reference = &slice.voices[i];
    if (!reference)
        return;
    const int voices = song->CountSoundingVoices();
    StaffItem* note = reference->item;
    if (note->beatNumber < 0)
        note->beatNumber = 0;
    const int64_t beatTicks = note->GetBeatTicks();
    ChordObject* symbol = analyzer.ChordSymbolAt(song, note->beatNumber);
    if (!symbol)
        return;
    uint16_t pitches[6];
    symbol->GetPitches(pitches);
    if (pitches[0] == 0) {
        // Reading the tones from the name must leave the song's chord as it is.
        std::unique_ptr<ChordObject> named(symbol->Clone());
        named->flags &= ~kChordOwnPitches;
        named->ParseName();
        named->GetPitches(pitches);
    }
    const int root = PitchSlot(symbol->GetRoot());
    const int chordCode = symbol->GetType();
    slice.root = static_cast<uint16_t>(symbol->GetRoot());
    slice.chordType = static_cast<uint16_t>(chordCode);

    const int64_t t = analyzer.searchTick > 0 ? int64_t{analyzer.searchTick} - 1 : 0;
    const int64_t next = analyzer.NextChordSymbolTime(song, static_cast<uint32_t>(t)); // 0: none, as if infinitely far
    int64_t end = t + 2 * beatTicks;
    if (next != 0 && next <= end)
        end = next;
    Staff::NoteWindowRecord heard[Staff::kNoteWindowRecords];
    // The count reads the pitches and the chord-tone flag only.
    song->CollectNotesBetween(static_cast<int32_t>(t), static_cast<int32_t>(end), heard, &analyzer.harmonyWindows,
                              Staff::WindowFlags::kWithoutNeighbours);
    int entries = 0;
    int chordTones = 0;
    for (const Staff::NoteWindowRecord& entry : heard) {
        if (entry.pitch == 0)
            break;
        ++entries;
        if (entry.flags & kChordToneEntry)
            ++chordTones;
    }
    const int others = entries - chordTones;
    int code = (next != 0 && next <= t + beatTicks) || chordTones > others ? HarmonicError::kNotTheWrittenChord
                                                                            : HarmonicError::kMostlyNonChordTones;
    const ChordToneDistances tones = ChordTonesOfCode(chordCode);
    const int third = tones.third ? PitchSlot(root + tones.third) : 0;
    const int fifth = tones.fifth ? PitchSlot(root + tones.fifth) : 0;
    const int seventh = tones.seventh ? PitchSlot(root + tones.seventh) : 0;
    auto heardClass = [&](int pc) {
        if (pc == 0)
            return false;
        for (int i = 0; i < entries; ++i)
            if (PitchSlot(heard[i].pitch) == pc)
                return true;
        return false;
    };
    bool fits = false;
    if (entries < 2) {
        fits = chordTones > others;
    } else if (heardClass(root)) {
        fits = chordTones > others;
        if (fits && entries > 2 && voices > 2) {
            const int fourth = PitchSlot(pitches[3]);
            fits = heardClass(PitchSlot(pitches[1])) || heardClass(PitchSlot(pitches[2])) ||
                   (fourth != root && heardClass(fourth));
        }
    } else {
        fits = voices <= 2 && heardClass(third);
    }
    if (fits && seventh != 0 && !heardClass(seventh)) {
        fits = false;
        code = HarmonicError::kMissingSeventh;
    }
    if (fits) {
        slice.root = static_cast<uint16_t>(root);
        const int bass = BassRecord(slice);
        int tone = -1;
        switch (slice.inversion) {
        case 0: tone = root; break;
        case 1: tone = third; break;
        case 2: tone = fifth; break;
        case 3: tone = seventh; break;
        default: break;
        }
        if (tone <= 0 || bass < 0 || PitchSlot(slice.voices[bass].pitch) == tone)
            return;
        code = HarmonicError::kWrongInversion;
    }
    for (int i = 0; i < leading; ++i)
        if (slice.voices[i].flags & kSliceNotChordTone) {
            ReportAtVoice(analyzer, slice, i, code);
            return;
        }
    ReportAtSoundingNote(analyzer, slice, code);
}

void CheckRemainInMode(Analyzer& analyzer, AnalyzerSlice& slice)
{
    // The scale's classes, and those a chromatic step above and below
    // them, as bits (a class is below 54), made with the scale: every voice
    // of every slice is looked up, and most stand in the scale.
    const Analyzer::ScaleClassTable& table = analyzer.scaleClasses;
    auto inScale = [&](int pc) { return pc >= 0 && pc < 64 && ((table.inScale >> pc) & 1) != 0; };
    // The first record outside the scale: those before it stand in it.
    int firstOutside = 0;
    while (firstOutside < kSliceVoiceCount && slice.voices[firstOutside].pitch != 0 &&
           inScale(PitchSlot(slice.voices[firstOutside].pitch)))
        ++firstOutside;
    if (firstOutside == kSliceVoiceCount || slice.voices[firstOutside].pitch == 0)
        return;
    const uint8_t* scale = table.classes;
    const int degrees = table.count;
    const uint64_t raisedClasses = table.raised;
    const uint64_t loweredClasses = table.lowered;
    const ModeDegrees mode = DegreesOfMode(analyzer.pieceKey.scale);
    auto degreeClass = [&](int entry) { return entry >= 0 && entry < degrees ? int{scale[entry]} : 0; };
    const int tonic = DegreeClass(analyzer, 0);
    auto isGoal = [&](int pitch) {
        const int pc = PitchSlot(pitch);
        return pitch != 0 && (pc == tonic || pc == degreeClass(mode.goals[0]) || pc == degreeClass(mode.goals[1]));
    };
    // The scale class that the class raises (or lowers); -1 when none.
    auto altered = [&](int pc, int by) {
        for (int i = 0; i < degrees; ++i)
            if (PitchSlot(scale[i] + by) == pc)
                return i;
        return -1;
    };
    const int loweredDegree = mode.lowered >= 0 ? PitchSlot(degreeClass(mode.lowered) - 1) : -1;
    const int raisedDegree = mode.raised >= 0 ? PitchSlot(degreeClass(mode.raised) + 1) : -1;
    const uint32_t w6 = analyzer.Word(Analyzer::kHarmonicRules);
    const uint32_t w7 = Exceptions(analyzer);

    for (int v = firstOutside; v < kSliceVoiceCount && slice.voices[v].pitch != 0; ++v) {
        const SliceVoice& voice = slice.voices[v];
        const int p = voice.pitch;
        const int x = PitchSlot(p);
        const int a = voice.pitchBefore;
        const int n = voice.pitchAfter;
        const int m = voice.pitchTwoAfter;
        if (inScale(x))
            continue;
        const int raisedFrom = ((raisedClasses >> x) & 1) != 0 ? altered(x, 1) : -1;
        const bool raised = raisedFrom >= 0;
        const bool lowered = ((loweredClasses >> x) & 1) != 0;
        int code = HarmonicError::kOutsideMode;
        bool excused = false;
        if (raised || lowered) {
            // 1. Raised, resolving up a chromatic step to a goal.
            if (raised && n != 0 && n - p == 7 && isGoal(n)) {
                const bool leapedInto = a != 0 && a < p && voice.intervalFromPrevious >= 16;
                if (!leapedInto || (voice.intervalFromPrevious == 16 && (w7 & kAscendingThirdToLTOK)))
                    excused = true;
                else
                    code = HarmonicError::kRaisedByLeap;
            }
            // 2. Lowered upper neighbour.
            if (!excused && lowered && a != 0 && n != 0 && p - a == 7 && n == a)
                excused = true;
            // 3. The lowered degree of the mode.
            if (!excused && lowered && x == loweredDegree)
                excused = true;
            // 4. The raised degree of the mode, not falling.
            if (!excused && raised && n != 0 && n >= p && x == raisedDegree)
                excused = true;
            // 5. The raised mediant, at an opening.
            if (!excused && raised && x == PitchSlot(analyzer.scaleDegrees[2] + 1) &&
                (!(w6 & kBeginAndEndWithPerfect) || (w7 & kAllowImperfectDelayedStart))) {
                if (a == 0 && !(w6 & kBeginAndEndWithPerfect))
                    excused = true;
                else if ((w7 & kAllowImperfectDelayedStart) && (a == 0 || a == p))
                    excused = true;
            }
            // 6. A raised last note, the major third over a voice.
            if (!excused && raised && n == 0) {
                for (const SliceVoice& other : slice.voices)
                    if (other.pitch != 0 && PitchSlot(other.pitch + 16) == x)
                        excused = true;
            }
            // 7. A chain of raised degrees a whole step apart, by class.
            if (!excused && raised && n != 0) {
                const int s = scale[raisedFrom];
                auto chained = [&](int neighbour) {
                    if (neighbour == 0 || altered(PitchSlot(neighbour), 1) < 0)
                        return false;
                    const int wanted = neighbour > p ? s + 9 : s - 9 + kPitchCodesPerOctave;
                    return PitchSlot(neighbour) == PitchSlot(wanted);
                };
                excused = chained(n) || chained(a);
            }
            // 8. Raised figures: down a step and back, or on to a goal.
            if (!excused && raised && n != 0 && m != 0) {
                if (p - n == 8 && (m == p || (m - p == 15 && isGoal(m)))) {
                    excused = true;
                } else if (p - n == 16 && p - m == 8 && voice.itemTwoAfter) {
                    StaffItem* third = voice.itemTwoAfter->FindFollowingNoteInVoice();
                    StaffItem* fourth = third ? third->FindFollowingNoteInVoice() : nullptr;
                    const int after = PitchOf(fourth);
                    excused = PitchOf(third) == p && after != 0 && after - p == 7 && isGoal(after);
                }
            }
            // An excused alteration left by leap is still a fault.
            if (excused && n != 0 && voice.intervalToNext >= 16 &&
                !(n < p && (voice.intervalToNext == 24 || voice.intervalToNext == 25)) && x != loweredDegree) {
                excused = false;
                code = HarmonicError::kAlteredLeftByLeap;
            }
        }
        if (excused)
            continue;
        if (analyzer.InRepairMode())
            analyzer.RepairNote(&slice, v, code);
        else
            ReportAtVoice(analyzer, slice, v, code);
    }
}

void CheckChordChanges(Analyzer& analyzer, AnalyzerSlice& slice)
{
    const SliceVoice& first = slice.voices[0];
    Song* song = first.staff ? first.staff->song : nullptr;
    const SliceChordInfo* row = CurrentRow(analyzer);
    if (!song || !row)
        return;
    const std::vector<SliceChordInfo>& rows = analyzer.sliceChords;
    const size_t last = std::min<size_t>(analyzer.sliceRowCount, rows.size());
    const int measure = row->measureNumber;
    size_t start = 1;
    while (start < last && rows[start].measureNumber != measure)
        ++start;
    int rootBefore = start > 1 && start - 1 < rows.size() ? rows[start - 1].root : 0;
    int inversionBefore = 0;
    int changes = 0;
    for (size_t r = start; r < last && rows[r].measureNumber <= measure; ++r) {
        if (rows[r].root != rootBefore)
            ++changes;
        else if (rows[r].inversion == 2 && inversionBefore != 2)
            ++changes;
        rootBefore = rows[r].root;
        inversionBefore = rows[r].inversion;
    }
    int reference = 0;
    for (int i = 0; i < kSliceVoiceCount; ++i)
        if (slice.voices[i].pitch != 0 && slice.voices[i].startTick >= slice.time) {
            reference = i;
            break;
        }
    int beatsPerMeasure = 4;
    if (StaffItem* note = slice.voices[reference].item) {
        MeterDefinition meter;
        note->GetMeter(&meter);
        beatsPerMeasure = meter.beatsPerMeasure;
    }
    if (changes > 1 || (changes >= 1 && beatsPerMeasure < 4) || analyzer.ChordSymbolAt(song, row->beatNumber))
        return;
    // Once a beat: the first slice of the beat carries the fault.
    const int beat = row->beatNumber;
    if (beat < analyzer.beatCount && static_cast<size_t>(beat) < analyzer.beatFlags.size()) {
        if (analyzer.beatFlags[beat] & 1)
            return;
        analyzer.beatFlags[beat] |= 1;
    }
    analyzer.ReportErrorAtBassVoice(&slice, reference, kChordChangeMark, HarmonicError::kTooFewChordChanges);
}

} // namespace Harmonic
} // namespace CantavoCore
