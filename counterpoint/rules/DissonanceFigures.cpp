// The figures that excuse a dissonance: suspensions with their preparation
// and resolution, appoggiaturas, the cambiata and the double auxiliary, and
// the kinds of resolution the accented-dissonance rules ask about.

#include "counterpoint/rules/DissonanceRules.h"

#include "core/items/StaffItem.h"
#include "core/music/IntervalArithmetic.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "counterpoint/rules/DissonanceTerms.h"

#include <algorithm>
#include <bit>
#include <optional>

namespace CantavoCore {

using namespace DissonanceTerms;

namespace {

// The figure tests build slices of their own; the walk of the analysis must
// go on from where it stood.
class SliceStateGuard {
public:
    explicit SliceStateGuard(Analyzer& analyzer)
        : analyzer(analyzer), searchTick(analyzer.searchTick), previousSearchTick(analyzer.previousSearchTick),
          guessValidUntil(analyzer.guessValidUntil), guessRetried(analyzer.guessRetried),
          carriedRoot(analyzer.carriedRoot), voiceCount(analyzer.voiceCount)
    {
    }
    ~SliceStateGuard()
    {
        analyzer.searchTick = searchTick;
        analyzer.previousSearchTick = previousSearchTick;
        analyzer.guessValidUntil = guessValidUntil;
        analyzer.guessRetried = guessRetried;
        analyzer.carriedRoot = carriedRoot;
        analyzer.voiceCount = voiceCount;
    }
    SliceStateGuard(const SliceStateGuard&) = delete;
    SliceStateGuard& operator=(const SliceStateGuard&) = delete;

private:
    Analyzer& analyzer;
    uint32_t searchTick;
    uint32_t previousSearchTick;
    uint32_t guessValidUntil;
    uint8_t guessRetried;
    uint16_t carriedRoot;
    uint32_t voiceCount;
};

bool Valid(const AnalyzerSlice& slice, int voice)
{
    return voice >= 0 && voice < kSliceVoiceCount && slice.voices[voice].pitch != 0;
}

Song* SongOf(const StaffItem* note) { return note && note->staff ? note->staff->song : nullptr; }

int OnsetOf(StaffItem* note) { return std::max<int32_t>(0, note->GetTime()); }

} // namespace

int DissonanceFigures::SliceWhereNoteBegins(StaffItem* note, AnalyzerSlice* slice, bool withChord)
{
    slice->Clear();
    Song* song = SongOf(note);
    if (!IsNote(note) || !song)
        return -1;
    const uint32_t onset = static_cast<uint32_t>(OnsetOf(note));
    if (withChord) {
        analyzer.BuildSliceAt(onset, slice, song);
    } else {
        // A note at tick 0 is searched from 0: the tick is unsigned.
        uint32_t search = onset > 0 ? onset - 1 : 0;
        analyzer.BuildNextSlice(song, &search, slice);
    }
    return RecordOfNote(*slice, note);
}

bool DissonanceFigures::StaysDissonantWhileHeld(const AnalyzerSlice& slice, int voice)
{
    if (!Valid(slice, voice))
        return true;
    // Reading slices in place moves nothing of the walk: no guard is needed.
    StaffItem* note = slice.voices[voice].item;
    Song* song = slice.voices[voice].staff ? slice.voices[voice].staff->song : nullptr;
    if (!note || !song)
        return true;
    uint32_t search = slice.voices[voice].startTick;
    int bass = kBassCeiling;
    bool result = true;
    // Only a note tied on can be matched by another note of a later slice;
    // a rest or a note without a pitch by none.
    const bool tiedOn = note->IsTiedForward();
    const bool matches = note->kind == kStaffItemNote && note->GetPitch() > 0;
    // A note struck at the judged slice's onset is first read there: the
    // slice's own clashing records answer for that reading.
    if (matches && search == slice.time && slice.voices[0].pitch != 0) {
        size_t onset = 0;
        if (analyzer.JudgedSliceOutline(&slice, &onset)) {
            int record = 0;
            while (slice.voices[record].item != note)
                ++record;
            if ((analyzer.ClashingRecords(&slice, record) & ~(1u << record)) == 0)
                return false;
            if (!tiedOn && !analyzer.HeldIntoOutlineAfter(onset, note))
                return true;
            // Held on: the walk goes on from the next onset, as after reading this one.
            search = slice.time + 1;
            for (const SliceVoice& voice : slice.voices)
                if (voice.pitch != 0 && voice.pitch < bass)
                    bass = voice.pitch;
        }
    }
    // The later slices' records are read in place: only their pitches are asked.
    for (;;) {
        const SliceVoice* records = nullptr;
        int filled = 0;
        uint32_t time = 0;
        if (!analyzer.ReadSliceRecords(song, &search, &records, &filled, &time) || filled == 0 ||
            records[0].pitch == 0 || !matches)
            return result;
        int record = -1;
        for (int i = 0; i < filled && record < 0; ++i)
            if (records[i].item == note)
                record = i;
        if (record < 0) {
            StaffItem* found = tiedOn ? Analyzer::FindMatchingNoteInRecords(records, filled, note) : nullptr;
            if (!found)
                return result;
            for (int i = 0; i < filled && record < 0; ++i)
                if (records[i].item == found)
                    record = i;
            if (record < 0)
                return false;
        }
        for (int i = 0; i < filled; ++i)
            if (records[i].pitch != 0 && records[i].pitch < bass)
                bass = records[i].pitch;
        bool dissonant = false;
        for (int i = 0; i < filled && !dissonant; ++i)
            dissonant = i != record && analyzer.IsDissonantPair(records[record].pitch, records[i].pitch, bass);
        if (!dissonant)
            return false;
        result = true;
        // A note no later slice holds ends the walk here, as the next
        // slice's records would.
        if (!tiedOn && !analyzer.HeldIntoNextSlice(&records[record]))
            return result;
    }
}

bool DissonanceFigures::ThirdOrSixthWhileSounding(Song* song, uint32_t tick, StaffItem* note)
{
    uint32_t search = tick;
    AnalyzerSlice later;
    for (;; later.Clear()) {
        analyzer.BuildNextSlice(song, &search, &later);
        if (later.IsEmpty() || !Analyzer::FindMatchingNoteInSlice(&later, note))
            return false;
        if (Analyzer::HasThirdOrSixth(&later))
            return true;
    }
}

bool DissonanceFigures::ReachesImperfectConsonance(const AnalyzerSlice& slice, int voice)
{
    if (!Valid(slice, voice))
        return false;
    SliceStateGuard guard(analyzer);
    const SliceVoice& record = slice.voices[voice];
    Song* song = record.staff ? record.staff->song : nullptr;
    if (!record.item || !song)
        return false;
    // From the moment after this slice, while the note still sounds.
    if (ThirdOrSixthWhileSounding(song, slice.time + 1, record.item))
        return true;
    if (!IsNote(record.nextItem))
        return false;
    AnalyzerSlice atNext;
    if (SliceWhereNoteBegins(record.nextItem, &atNext, false) < 0)
        return false;
    return Analyzer::HasThirdOrSixth(&atNext);
}

int DissonanceFigures::ClassifyDissonanceResolution(const AnalyzerSlice& slice, int voice, int other)
{
    if (!Valid(slice, voice) || other < 0 || other >= kSliceVoiceCount)
        return kResolved;
    SliceStateGuard guard(analyzer);
    const SliceVoice& record = slice.voices[voice];
    const SliceVoice& partner = slice.voices[other];
    const int n = IntervalNumber(record.pitch, partner.pitch);
    const uint32_t w4 = analyzer.Word(Analyzer::kDissonanceRules);

    if (!StaysDissonantWhileHeld(slice, voice)) {
        // The other voice resolves the dissonance by moving.
        if (ReachesImperfectConsonance(slice, voice))
            return kImperfect;
        const int d = PitchClassDistance(record.pitch, partner.pitchAfter);
        if (n == 2 && d == 0)
            return kTwoToOne;
        if (n == 4 && d == 31)
            return kFourToFive;
        if (n == 7 && d == 54)
            return kSevenToEight;
        if (n == 9 && d == 54)
            return kNineToEight;
        return kResolved;
    }

    if (!IsNote(record.nextItem))
        return kIntoNonChordDissonance;
    AnalyzerSlice atNext;
    SliceWhereNoteBegins(record.nextItem, &atNext, true);
    int resolution = -1;
    for (int i = 0; i < kSliceVoiceCount; ++i)
        if (atNext.voices[i].pitch != 0 && atNext.voices[i].voiceId == record.voiceId) {
            resolution = i;
            break;
        }
    // Without a record of its own (more than eight voices there) the note of
    // resolution keeps the dissonant pitch and counts as a chord tone.
    const int resolutionPitch = resolution >= 0 ? atNext.voices[resolution].pitch : record.pitch;
    const bool resolutionNonChord = resolution >= 0 && (atNext.voices[resolution].flags & kSliceNotChordTone);
    if (ReachesImperfectConsonance(slice, voice))
        return kImperfect;

    const int bass = BassRecord(atNext);
    int result = 0;
    for (int i = 0; i < kSliceVoiceCount; ++i) {
        const SliceVoice& sounding = atNext.voices[i];
        if (sounding.pitch == 0 || i == resolution)
            continue;
        const int r = ReducedPitchDistance(resolutionPitch, sounding.pitch);
        switch (r) {
        case 15: case 16: case 38: case 39: case 69: case 70: case 92: case 93:
            if (!(w4 & kDissonance3rdAnd6thAreDissonant))
                result = kImperfect;
            continue;
        case 0:
            result = n == 2 ? kTwoToOne : (result == 0 ? kResolved : result);
            continue;
        case 31:
        case 85:
            result = n == 4 ? kFourToFive : kResolved;
            continue;
        case 54:
            if (n == 7)
                result = kSevenToEight;
            else if (n == 9)
                result = kNineToEight;
            else if (result == 0)
                result = kResolved;
            continue;
        case 23:
        case 77: {
            const bool withBass = bass >= 0 && (i == bass || (resolution >= 0 && resolution == bass));
            if (!((w4 & kDissonanceP4thWithBassIsDissonant) && withBass)) {
                result = kResolved;
                continue;
            }
            break;
        }
        default: break;
        }
        // A dissonance: into a non-chord tone it is no resolution at all.
        if (resolutionNonChord || (sounding.flags & kSliceNotChordTone))
            return kIntoNonChordDissonance;
    }
    return result;
}

int DissonanceFigures::ClassifyNextConsonance(const AnalyzerSlice& slice, int voice)
{
    if (!Valid(slice, voice))
        return 0;
    SliceStateGuard guard(analyzer);
    const SliceVoice& record = slice.voices[voice];
    if (!StaysDissonantWhileHeld(slice, voice))
        return ReachesImperfectConsonance(slice, voice) ? 2 : 1;
    if (!IsNote(record.nextItem))
        return 0;
    AnalyzerSlice atNext;
    const int next = SliceWhereNoteBegins(record.nextItem, &atNext, true);
    if (next < 0)
        return 0;
    const uint32_t w4 = analyzer.Word(Analyzer::kDissonanceRules);
    const int bassPitch = LowestPitch(atNext, kBassCeiling);
    const SliceVoice& mover = atNext.voices[next];
    int result = 0;
    for (int i = 0; i < kSliceVoiceCount; ++i) {
        const SliceVoice& sounding = atNext.voices[i];
        if (sounding.pitch == 0 || i == next)
            continue;
        const int d = PitchClassDistance(mover.pitch, sounding.pitch);
        if (d == 15 || d == 16 || d == 38 || d == 39) {
            if (!(w4 & kDissonance3rdAnd6thAreDissonant))
                result = 2;
            continue;
        }
        if (d == 31 || d == 54) {
            if (result == 0)
                result = 1;
            continue;
        }
        if (d == 23 &&
            !((w4 & kDissonanceP4thWithBassIsDissonant) && (mover.pitch == bassPitch || sounding.pitch == bassPitch))) {
            result = 1;
            continue;
        }
        if (d == 0)
            continue;
        if ((mover.flags | sounding.flags) & kSliceNotChordTone)
            return 0;
    }
    return result;
}

bool DissonanceFigures::IsAcceptableResolution(Staff* staff, StaffItem* note)
{
    if (!IsNote(note) || !staff)
        return false;
    SliceStateGuard guard(analyzer);
    const AnalyzerSlice& at = analyzer.SliceAt(static_cast<uint32_t>(OnsetOf(note)), staff->song, scratch);
    const int record = RecordOfNote(at, note);
    if (record < 0)
        return true;
    const uint32_t w5 = analyzer.Word(Analyzer::kDissonanceExceptions);
    if ((w5 & kDissonanceEssentialCanResolve) && !(at.voices[record].flags & kSliceNotChordTone))
        return true;
    if (!analyzer.ClassifyDissonance(&at, record, nullptr, nullptr))
        return true;
    return (w5 & kDissonanceAllowConsonantFourthSuspension) && IsConsonantFourthFigure(at, record);
}

void DissonanceFigures::LendSliceAt(Staff* staff, StaffItem* note)
{
    if (!IsNote(note) || !staff)
        return;
    SliceStateGuard guard(analyzer);
    analyzer.SliceAt(static_cast<uint32_t>(OnsetOf(note)), staff->song, scratch);
}

bool DissonanceFigures::IsConsonantFourthFigure(const AnalyzerSlice& slice, int voice)
{
    if (!Valid(slice, voice))
        return false;
    const SliceVoice& record = slice.voices[voice];
    const int bass = BassRecord(slice);
    if (!InStepSet(record.intervalFromPrevious) || bass < 0)
        return false;
    const SliceVoice& bassVoice = slice.voices[bass];
    if (PitchClassDistance(bassVoice.pitch, record.pitch) != 23 || bassVoice.pitchAfter != bassVoice.pitch)
        return false;
    // The figure in the records first: the accents of the moment cost more.
    return !analyzer.FindAccentedAttack(&slice);
}

bool DissonanceFigures::CheckSuspension(const AnalyzerSlice& slice, int voice, StaffItem* other, uint32_t* code)
{
    if (!Valid(slice, voice) || !slice.voices[voice].item)
        return false;
    uint32_t scratch = 0;
    uint32_t& written = code ? *code : scratch;
    const SliceVoice& record = slice.voices[voice];
    StaffItem* note = record.item;
    const uint32_t w4 = analyzer.Word(Analyzer::kDissonanceRules);
    const uint32_t w5 = analyzer.Word(Analyzer::kDissonanceExceptions);

    // 1. A note held into an accented moment, or a repeated pitch.
    bool repeated = false;
    if (analyzer.FindAccentedAttack(&slice) && (!record.IsAttacked() || note->IsTiedBackward())) {
        repeated = false;
    } else if ((w5 & kDissonanceAllowRepeatedNoteSuspension) && record.pitchBefore == record.pitch) {
        repeated = true;
    } else {
        return false;
    }
    // Most notes are no suspension by the first step; the slices built
    // from here on leave the walk as it stood.
    SliceStateGuard guard(analyzer);
    const int bass = LowestPitch(slice, kNoBass);

    // 2. The suspension ends while the note it clashes with sounds.
    if (other) {
        const int64_t end = EndOf(note);
        const bool within = end > other->GetTime() && end < EndOf(other);
        if (!within && !(w5 & kDissonanceFreeSuspensionTiming))
            return false;
    }

    // 3. It steps down out of the dissonance, or later through the note two after.
    bool late = false;
    if (!IsSecond(record.intervalToNext)) {
        if (!(w5 & kDissonanceAllowDelayedSuspensionResolution)) {
            written = DissonanceError::kResolution;
            return false;
        }
        if (!IsNote(record.itemTwoAfter) || record.pitchTwoAfter == 0)
            return false;
        const int d = PitchClassDistance(record.pitch, record.pitchTwoAfter);
        if (d != 7 && d != 8)
            return false;
        if (record.pitchTwoAfter >= record.pitch && !(w5 & kDissonanceAllowUpwardResolutionOfSuspension))
            return false;
        late = true;
    } else if (record.pitchAfter > record.pitch && !(w5 & kDissonanceAllowUpwardResolutionOfSuspension)) {
        written = DissonanceError::kSuspensionResolvesUpward;
        return false;
    }

    // 4. The preparation is consonant, or a fourth over a bass that stays.
    StaffItem* preparation = repeated ? record.previousItem : note->FirstNoteOfTieChain();
    AnalyzerSlice prepared;
    int prepRecord = SliceWhereNoteBegins(preparation, &prepared, false);
    if (prepRecord < 0)
        prepRecord = 0;
    if (analyzer.IsDissonantWithAny(&prepared, prepRecord)) {
        const int prepBass = LowestPitch(prepared, kNoBass);
        const bool consonantFourth = (w5 & kDissonanceAllowConsonantFourthSuspension) &&
                                     PitchClassDistance(prepared.voices[prepRecord].pitch, prepBass) == 23 &&
                                     bass == prepBass && PitchClassDistance(record.pitch, bass) == 23;
        if (!consonantFourth) {
            written = DissonanceError::kDissonantPreparation;
            return false;
        }
    }

    auto firstDissonantFrom = [&](int start) {
        for (int i = std::max(0, start); i < kSliceVoiceCount; ++i)
            if (i != voice && slice.voices[i].pitch != 0 &&
                analyzer.IsDissonantPair(record.pitch, slice.voices[i].pitch, bass))
                return i;
        return -1;
    };
    const int clashing = firstDissonantFrom(0);

    // 5. The suspension ends before the note it clashes with.
    if (w4 & kDissonanceRequireLongSuspensionPrep) {
        if (clashing < 0 || EndOf(note) > EndOf(slice.voices[clashing]))
            return false;
    }

    // 6. The preparation is unaccented.
    if ((w4 & kDissonanceRequireUnaccentedSuspensionPrep) && analyzer.IsAccented(&prepared, prepRecord)) {
        written = DissonanceError::kAccentedPreparation;
        return false;
    }

    // 7. The resolution reaches an imperfect consonance, or an allowed other.
    if (w4 & kDissonanceAccentedResolvesToImperfect) {
        // A chord seventh may clash with no sounding pitch: then voice 0.
        const int partner = std::max(0, firstDissonantFrom(clashing));
        if (!ResolutionKindPasses(ClassifyDissonanceResolution(slice, voice, partner), w5, &written))
            return false;
    }

    // 8. The note of resolution is consonant where it begins.
    StaffItem* resolutionNote = late ? record.itemTwoAfter : record.nextItem;
    if (!IsNote(resolutionNote))
        return false;
    AnalyzerSlice resolved;
    const int resolvedRecord = SliceWhereNoteBegins(resolutionNote, &resolved, true);
    if (resolvedRecord >= 0 && analyzer.ClassifyDissonance(&resolved, resolvedRecord, nullptr, nullptr)) {
        bool passes = false;
        if (w5 & kDissonanceEssentialCanResolve)
            passes = !(resolved.voices[resolvedRecord].flags & kSliceNotChordTone);
        else
            passes = !late && (w5 & kDissonanceAllowConsonantFourthSuspension) &&
                     IsConsonantFourthFigure(resolved, resolvedRecord);
        if (!passes) {
            written = DissonanceError::kResolution;
            return false;
        }
    }

    // 9. In a 4-3, the sixth above the bass moves on down by step. A
    // suspension that is no fourth above the bass is not tested here.
    if ((w4 & kDissonanceAvoidContinuedSixth) && SimpleIntervalCode(bass, record.pitch) == 34) {
        for (const SliceVoice& sixth : slice.voices) {
            if (sixth.pitch == 0)
                continue;
            const int above = (PitchSlot(sixth.pitch) - PitchSlot(record.pitch) + kPitchCodesPerOctave) % kPitchCodesPerOctave;
            if (above != 15 && above != 16)
                continue;
            if (!IsSecond(sixth.intervalToNext) || sixth.pitchAfter == 0 || sixth.pitchAfter >= sixth.pitch) {
                written = DissonanceError::kContinuedSixth;
                return false;
            }
            break;
        }
    }

    // 10. With fewer than four parts the note of resolution is not heard already.
    if ((w4 & kDissonanceAvoidNoteOfResolution) && slice.CountVoices() < 4) {
        const int resolutionPitch = late ? record.pitchTwoAfter : record.pitchAfter;
        for (const SliceVoice& sounding : slice.voices)
            if (sounding.pitch != 0 && resolutionPitch != 0 && PitchSlot(sounding.pitch) == PitchSlot(resolutionPitch)) {
                written = DissonanceError::kResolutionNoteSounding;
                return false;
            }
    }
    return true;
}

bool DissonanceFigures::ResolutionKindPasses(int kind, uint32_t exceptions, uint32_t* code)
{
    if (kind == kImperfect)
        return true;
    uint32_t scratch = 0;
    uint32_t& written = code ? *code : scratch;
    written = DissonanceError::kNotToImperfect;
    switch (kind) {
    case kNineToEight:
        return (exceptions & kDissonanceAllowAccented98) != 0;
    case kFourToFive:
        return (exceptions & kDissonanceAllowAccented45) != 0;
    case kTwoToOne:
        if (exceptions & kDissonanceAllowAccented21)
            return true;
        written = DissonanceError::kTwoToOne;
        return false;
    case kSevenToEight: written = DissonanceError::kSevenToEight; return false;
    default: return false;
    }
}

bool DissonanceFigures::IsIndirectFourthResolution(const AnalyzerSlice& slice, int voice, int bassPitch,
                                                   const AnalyzerSlice& next)
{
    if (!Valid(slice, voice))
        return false;
    const SliceVoice& record = slice.voices[voice];
    if (!(analyzer.Word(Analyzer::kDissonanceRules) & kDissonanceP4thWithBassIsDissonant) ||
        (record.flags & kSliceNotChordTone))
        return false;
    // The pitch class brought to the bass or above it.
    const int aboveBass = ((record.pitch - bassPitch) % kPitchCodesPerOctave + kPitchCodesPerOctave) % kPitchCodesPerOctave;
    if (aboveBass != 23)
        return false;
    const int moved = RecordOfNote(next, record.nextItem);
    if (moved < 0 || (next.voices[moved].flags & kSliceNotChordTone))
        return false;
    const int third = (PitchSlot(record.pitch) - 7 + kPitchCodesPerOctave) % kPitchCodesPerOctave;
    for (const SliceVoice& sounding : next.voices)
        if (sounding.pitch != 0 && PitchSlot(sounding.pitch) == third)
            return true;
    return false;
}

bool DissonanceFigures::AccompaniesSuspension(const AnalyzerSlice& slice, int voice, uint32_t* code)
{
    if (!Valid(slice, voice))
        return false;
    const SliceVoice& record = slice.voices[voice];
    if (!record.IsAttacked() || !record.item || record.item->IsTiedBackward())
        return false;
    const bool freeTiming = (analyzer.Word(Analyzer::kDissonanceExceptions) & kDissonanceFreeSuspensionTiming) != 0;
    // The other voices' notes held into the slice that end in time: the
    // records answer that before the accent is asked.
    uint32_t candidates = 0;
    for (uint32_t rest = analyzer.HeldRecords(&slice) & ~(1u << voice); rest != 0; rest &= rest - 1) {
        const int i = std::countr_zero(rest);
        if (freeTiming || EndOf(slice.voices[i]) < EndOf(record))
            candidates |= 1u << i;
    }
    if (candidates == 0)
        return false;
    // On the beat the accent does not matter: it is worked out only off it.
    if (record.beatOffset != 0 && !analyzer.IsAccented(&slice, voice))
        return false;
    for (uint32_t rest = candidates; rest != 0; rest &= rest - 1)
        if (CheckSuspension(slice, std::countr_zero(rest), record.item, code))
            return true;
    return false;
}

bool DissonanceFigures::CheckAppoggiatura(const AnalyzerSlice& slice, int voice, uint32_t* code)
{
    if (!Valid(slice, voice))
        return false;
    uint32_t scratch = 0;
    uint32_t& written = code ? *code : scratch;
    const SliceVoice& record = slice.voices[voice];
    const uint32_t w5 = analyzer.Word(Analyzer::kDissonanceExceptions);
    // The leap in the record first; the accent is dearer.
    const bool leap = record.intervalFromPrevious >= 16 && record.intervalFromPrevious <= 71;
    const bool fromBelow = record.pitchBefore != 0 && record.pitchBefore < record.pitch;
    if (!leap || !(fromBelow || (w5 & kDissonanceAllowInvertedAppoggiatura)))
        return false;
    if (!(w5 & kDissonanceAllowUnaccentedAppoggiatura) && !analyzer.IsAccented(&slice, voice))
        return false;
    written = DissonanceError::kAppoggiatura;
    if (!record.staff || !IsNote(record.nextItem))
        return false;
    if (!IsSecond(record.intervalToNext)) {
        // No resolution passes then: the slice there is only lent, as
        // judging the resolution would lend it, for the marks it writes.
        LendSliceAt(record.staff, record.nextItem);
        return false;
    }
    if (!IsAcceptableResolution(record.staff, record.nextItem))
        return false;
    if (fromBelow && record.pitchAfter >= record.pitch) {
        written = DissonanceError::kAppoggiaturaLeftUpward;
        return false;
    }
    if (!fromBelow && record.pitchAfter <= record.pitch) {
        written = DissonanceError::kInvertedAppoggiaturaLeftDownward;
        return false;
    }
    if ((analyzer.Word(Analyzer::kDissonanceRules) & kDissonanceAccentedResolvesToImperfect) &&
        !ReachesImperfectConsonance(slice, voice)) {
        written = DissonanceError::kNotToImperfect;
        return false;
    }
    written = DissonanceError::kAppoggiatura;
    return true;
}

// The rhythm and continuation the cambiata and the double auxiliary share:
// an unaccented note and its next note, both shorter than a beat, the next
// left by a second to a note that is not dissonant where it begins.
bool DissonanceFigures::IsShortFigure(const AnalyzerSlice& slice, int voice)
{
    const SliceVoice& record = slice.voices[voice];
    StaffItem* note = record.item;
    if (!record.staff || !record.staff->song || !note || !IsNote(record.nextItem))
        return false;
    if (!IsShorterThanBeat(analyzer, note) || !IsShorterThanBeat(analyzer, record.nextItem))
        return false;
    // The accent after the lengths: it costs more to work out.
    if (record.beatOffset == 0 && analyzer.IsAccented(&slice, voice))
        return false;
    SliceStateGuard guard(analyzer);
    AnalyzerSlice atNext;
    const int next = SliceWhereNoteBegins(record.nextItem, &atNext, false);
    if (next < 0 || !IsSecond(atNext.voices[next].intervalToNext) || !IsNote(atNext.voices[next].nextItem))
        return false;
    AnalyzerSlice atAfter;
    const int after = SliceWhereNoteBegins(atNext.voices[next].nextItem, &atAfter, true);
    return after < 0 || !analyzer.ClassifyDissonance(&atAfter, after, nullptr, nullptr);
}

bool DissonanceFigures::IsCambiataFigure(const AnalyzerSlice& slice, int voice)
{
    if (!Valid(slice, voice))
        return false;
    const SliceVoice& record = slice.voices[voice];
    const bool stepDown = IsSecond(record.intervalFromPrevious) && record.pitchBefore > record.pitch;
    if (!stepDown || !IsThird(record.intervalToNext))
        return false;
    return IsShortFigure(slice, voice);
}

bool DissonanceFigures::IsDoubleAuxiliaryFigure(const AnalyzerSlice& slice, int voice)
{
    if (!Valid(slice, voice))
        return false;
    const SliceVoice& record = slice.voices[voice];
    if (!IsSecond(record.intervalFromPrevious) || !IsThird(record.intervalToNext))
        return false;
    if (record.pitchBefore == 0 || record.pitchAfter == 0 || record.pitchTwoAfter == 0)
        return false;
    const bool above = record.pitch > record.pitchBefore && record.pitch > record.pitchAfter;
    const bool below = record.pitch < record.pitchBefore && record.pitch < record.pitchAfter;
    if (above ? record.pitchTwoAfter <= record.pitchAfter : (!below || record.pitchTwoAfter >= record.pitchAfter))
        return false;
    return IsShortFigure(slice, voice);
}

} // namespace CantavoCore
