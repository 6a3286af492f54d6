// The short checks of the dissonance family: no dissonance at all, tones
// struck together, non-chord-tone dissonance, upper neighbours, dissonance
// resolved by another voice, and the resolution of accented sevenths.

#include "counterpoint/rules/DissonanceRules.h"

#include "core/items/StaffItem.h"
#include "core/song/Staff.h"
#include "core/music/IntervalArithmetic.h"
#include "counterpoint/rules/DissonanceTerms.h"

#include <algorithm>
#include <bit>

namespace CantavoCore {

using namespace DissonanceTerms;

namespace {

// Tests one slice, the voices sounding at one moment, against single dissonance rules, and leaves
// the outcome on the notes as highlight bits and error codes. Each check takes the analyzer and
// the slice, skips records whose pitch is 0, and excuses what its option bits allow. Most verdicts
// come from ClassifyDissonance; the seventh check measures the pairs itself. Findings go through
// ReportDissonanceAtVoice or ReportDissonanceWithTarget, which move them off edit-locked staves,
// though CheckNoDissonance handles a locked voice itself. DissonanceRuleChecks ties each check to
// its rule bit, and the checks keep no state between calls.
bool EditLocked(const SliceVoice& voice) { return voice.staff && voice.staff->IsEditLocked(); }

// The voice's note and staff, writable by the student.
bool Editable(const SliceVoice& voice) { return voice.item && voice.staff && !voice.staff->IsEditLocked(); }

// ClassifyDissonance, with the voice responsible: no culprit, or its own note.
bool ResponsibleDissonance(const Analyzer& analyzer, const AnalyzerSlice& slice, int voice, StaffItem** culprit,
                           bool* clash)
{
    // Locals receive the answer because the verdict below needs the blamed note even when the
    // caller passes null for it.
    StaffItem* blamed = nullptr;
    bool flagged = false;
    const bool dissonant = analyzer.ClassifyDissonance(&slice, voice, &blamed, &flagged);
    // Both outputs are written before the verdict, so they are filled in even when the result is
    // false.
    if (culprit)
        *culprit = blamed;
    if (clash)
        *clash = flagged;
    // A clash blamed on another voice's note gives false here, so a caller walking the voices does
    // not charge this voice with it.
    return dissonant && (!blamed || blamed == slice.voices[voice].item);
}

} // namespace

// Mark and error may land on different notes. The mark goes to the target if markTarget allows it,
// while the error goes to the voice's own note or, on a locked staff, to the note FindSoundingNote
// returns. The voice index must be valid, as it is not checked here.
void ReportDissonanceWithTarget(Analyzer& analyzer, const AnalyzerSlice& slice, int voice, StaffItem* target,
                                bool markTarget, uint32_t code, uint32_t markBit)
{
    const SliceVoice& record = slice.voices[voice];
    bool marked = false;
    if (markTarget && target) {
        target->EditMarks().highlight |= markBit;
        marked = true;
    }
    StaffItem* item = EditLocked(record) ? analyzer.FindSoundingNote(&slice, nullptr) : record.item;
    // With no note to carry the error the call ends here, but a mark already set on the target
    // stays.
    if (!item)
        return;
    // The fallback keeps a finding visible: when the target was null or not to be marked, the note
    // that takes the error takes the mark too.
    if (!marked)
        item->EditMarks().highlight |= markBit;
    // Only the error depends on Reports(); the highlight bits are set either way.
    if (analyzer.Reports())
        item->ReportError(code);
}

// The voice's own note is the target, marked only if its staff can be edited. For a locked voice
// both mark and error therefore move to the substitute note.
void ReportDissonanceAtVoice(Analyzer& analyzer, const AnalyzerSlice& slice, int voice, uint32_t code,
                             uint32_t markBit)
{
    const SliceVoice& record = slice.voices[voice];
    ReportDissonanceWithTarget(analyzer, slice, voice, record.item, Editable(record), code, markBit);
}

void CheckNoDissonance(Analyzer& analyzer, AnalyzerSlice& slice)
{
    const int bass = LowestPitch(slice, kNoBass);
    for (int v = 0; v < kSliceVoiceCount; ++v) {
        const SliceVoice& record = slice.voices[v];
        // Only a note struck in this slice is charged, so one held through several slices is not
        // reported again at each of them.
        if (record.pitch == 0 || !record.IsAttacked() || !ResponsibleDissonance(analyzer, slice, v, nullptr, nullptr))
            continue;
        if (!EditLocked(record)) {
            ReportDissonanceAtVoice(analyzer, slice, v, DissonanceError::kNoDissonance, kDissonanceMark);
            continue;
        }
        // A given part cannot change: its partner carries the mark, and the
        // error goes where the student writes. A chord seventh may clash with
        // no sounding pitch at all; then only the report remains.
        const SliceVoice* partner = nullptr;
        // The loop does not stop at the first match, so with several dissonant partners the last
        // in voice order gets the mark.
        for (const SliceVoice& other : slice.voices)
            if (other.pitch != 0 && analyzer.IsDissonantPair(record.pitch, other.pitch, bass))
                partner = &other;
        if (partner && partner->item)
            partner->item->EditMarks().highlight |= kDissonanceMark;
        StaffItem* item = analyzer.FindSoundingNote(&slice, nullptr);
        if (item && analyzer.Reports())
            item->ReportError(DissonanceError::kNoDissonance);
    }
}

void CheckSimultaneousDissonance(Analyzer& analyzer, AnalyzerSlice& slice)
{
    const bool shortNotesFree =
        (analyzer.Word(Analyzer::kDissonanceExceptions) & kDissonanceAllowShortSimultaneous) != 0;
    // Unlike its neighbours, this check does not require an attack or ask who is to blame: the
    // clash flag alone decides, so both voices of a pair can be reported.
    for (int v = 0; v < kSliceVoiceCount; ++v) {
        const SliceVoice& record = slice.voices[v];
        if (record.pitch == 0)
            continue;
        StaffItem* culprit = nullptr;
        bool clash = false;
        if (!analyzer.ClassifyDissonance(&slice, v, &culprit, &clash) || !clash)
            continue;
        uint32_t code = DissonanceError::kSimultaneous;
        if (shortNotesFree) {
            // With the exception on, notes shorter than a beat pass, and the longer ones get a
            // different error code.
            if (IsShorterThanBeat(analyzer, record.item))
                continue;
            code = DissonanceError::kSimultaneousLong;
        }
        ReportDissonanceAtVoice(analyzer, slice, v, code, kDissonanceMark);
    }
}

void CheckOnlyEssentialDissonance(Analyzer& analyzer, AnalyzerSlice& slice)
{
    for (int v = 0; v < kSliceVoiceCount; ++v) {
        const SliceVoice& record = slice.voices[v];
        if (record.pitch == 0 || !record.IsAttacked())
            continue;
        StaffItem* culprit = nullptr;
        if (!ResponsibleDissonance(analyzer, slice, v, &culprit, nullptr))
            continue;
        // ResponsibleDissonance has already ruled out a foreign culprit, so either way this is the
        // voice's own note.
        const StaffItem* judged = culprit ? culprit : record.item;
        if (judged && (judged->alternateBits & kNonChordToneMark))
            ReportDissonanceAtVoice(analyzer, slice, v, DissonanceError::kOnlyEssential, kDissonanceMark);
    }
}

void CheckUpperNeighbour(Analyzer& analyzer, AnalyzerSlice& slice)
{
    const bool longReturn =
        (analyzer.Word(Analyzer::kDissonanceExceptions) & kDissonanceAllowUpperAuxiliaryIfLongReturn) != 0;
    for (int v = 0; v < kSliceVoiceCount; ++v) {
        const SliceVoice& record = slice.voices[v];
        // Editable also guarantees a non-null item, which the duration comparison further down
        // relies on.
        if (record.pitch == 0 || !record.IsAttacked() || !Editable(record))
            continue;
        // The figure first: it reads the record alone, the classification
        // and the accent much more.
        const bool upperNeighbour = record.intervalFromPrevious <= 15 && record.intervalToNext <= 15 &&
                                    record.pitchBefore != 0 && record.pitchAfter != 0 &&
                                    record.pitch > record.pitchBefore && record.pitch > record.pitchAfter;
        if (!upperNeighbour || !ResponsibleDissonance(analyzer, slice, v, nullptr, nullptr) ||
            analyzer.IsAccented(&slice, v))
            continue;
        if (!longReturn) {
            ReportDissonanceAtVoice(analyzer, slice, v, DissonanceError::kUpperNeighbour, kDissonanceMark);
            continue;
        }
        StaffItem* next = record.nextItem;
        // The return must be strictly longer: after a neighbour of 240 ticks, a next note of 480
        // passes, while one of 240 is reported. A missing next note is reported as well.
        if (IsNote(next) && next->GetDurationTicks() > record.item->GetDurationTicks())
            continue;
        ReportDissonanceAtVoice(analyzer, slice, v, DissonanceError::kUpperNeighbourReturn, kDissonanceMark);
    }
}

void CheckResolutionByOtherVoice(Analyzer& analyzer, AnalyzerSlice& slice)
{
    // Only moments without an accented attack are judged here; CheckSeventhResolution has the
    // opposite gate.
    if (analyzer.FindAccentedAttack(&slice))
        return;
    // The next slice's records as last read: the voices of one moment mostly
    // ask for the same one, and nothing here changes them.
    Song* readSong = nullptr;
    uint32_t readFrom = 0;
    bool readFound = false;
    const SliceVoice* next = nullptr;
    int filled = 0;
    for (int v = 0; v < kSliceVoiceCount; ++v) {
        const SliceVoice& record = slice.voices[v];
        if (record.pitch == 0 || !record.item)
            continue;
        StaffItem* culprit = nullptr;
        if (!analyzer.ClassifyDissonance(&slice, v, &culprit, nullptr))
            continue;
        StaffItem* target = culprit ? culprit : record.item;
        // The blamed note may have no record in this slice; the search then gives a negative index
        // and the voice under test stands in.
        int k = culprit ? RecordOfNote(slice, culprit) : v;
        if (k < 0)
            k = v;
        const SliceVoice& held = slice.voices[k];
        Song* song = held.staff ? held.staff->song : nullptr;
        if (!song)
            continue;
        // The next moment at which anything moves, whether the target was
        // struck here or is held from before.
        const int64_t from = std::max<int64_t>(target->GetTime(), slice.time);
        // Clamping at 0 comes before the unsigned cast, and adding 1 steps past the current
        // moment. A target struck at 240 and judged in a slice at 480 is searched from 481.
        uint32_t search = static_cast<uint32_t>(std::max<int64_t>(0, from) + 1);
        // Its records are read in place: only their pitches and voices are asked.
        if (!readSong || readSong != song || readFrom != search) {
            readSong = song;
            // The key is saved before the call, which gets search by pointer and may change it.
            readFrom = search;
            uint32_t time = 0;
            readFound = analyzer.ReadSliceRecords(song, &search, &next, &filled, &time);
        }
        if (!readFound)
            continue;
        int same = -1;
        for (int i = 0; i < filled; ++i)
            if (next[i].pitch != 0 && next[i].voiceId == held.voiceId) {
                same = i;
                break;
            }
        // The voice must keep its pitch and be free of dissonance in the next slice. Only then did
        // the dissonance vanish through movement elsewhere.
        if (same < 0 || next[same].pitch != held.pitch || analyzer.IsDissonantWithAnyRecord(next, filled, same))
            continue;
        const SliceVoice& owner = record.staff ? record : held;
        ReportDissonanceWithTarget(analyzer, slice, k, target, owner.staff && !owner.staff->IsEditLocked(),
                                   DissonanceError::kResolvedByOtherVoice, kDissonanceMotionMark);
    }
}

void CheckSeventhResolution(Analyzer& analyzer, AnalyzerSlice& slice)
{
    if (!analyzer.FindAccentedAttack(&slice))
        return;
    const uint32_t w4 = analyzer.Word(Analyzer::kDissonanceRules);
    const uint32_t w5 = analyzer.Word(Analyzer::kDissonanceExceptions);
    // The sounding records as bits: each ordered pair of them in turn.
    uint32_t sounding = 0;
    for (int i = 0; i < kSliceVoiceCount; ++i)
        if (slice.voices[i].pitch != 0)
            sounding |= 1u << i;
    // The interval of each pair, read once for both its orders; only the
    // pairs a seventh or a second apart are judged, each record's as bits.
    int codes[kSliceVoiceCount][kSliceVoiceCount] = {};
    uint32_t judged[kSliceVoiceCount] = {};
    for (uint32_t as = sounding; as != 0; as &= as - 1) {
        const int a = std::countr_zero(as);
        // Taking only bits above a visits each unordered pair once: with records 0, 1 and 3
        // sounding, the pairs are 0-1, 0-3 and 1-3.
        for (uint32_t bs = as & (as - 1); bs != 0; bs &= bs - 1) {
            const int b = std::countr_zero(bs);
            const int code = SimpleIntervalCode(slice.voices[a].pitch, slice.voices[b].pitch);
            if (code != 61 && code != 62 && code != 15 && code != 16)
                continue;
            codes[a][b] = codes[b][a] = code;
            judged[a] |= 1u << b;
            judged[b] |= 1u << a;
        }
    }
    // Walks the judged pairs in both orders, by a and then by b, using the stored codes instead of
    // measuring again.
    for (uint32_t as = sounding; as != 0; as &= as - 1)
        for (uint32_t bs = judged[std::countr_zero(as)]; bs != 0; bs &= bs - 1) {
            const int a = std::countr_zero(as);
            const int b = std::countr_zero(bs);
            const SliceVoice& first = slice.voices[a];
            const SliceVoice& second = slice.voices[b];
            const int lower = std::min(first.pitch, second.pitch);
            const int upper = std::max(first.pitch, second.pitch);
            const int code = codes[a][b];
            int resolving = -1;
            uint32_t error = 0;
            if (code == 61 || code == 62) {
                // The upper note of a seventh has to resolve, but in a second it is the lower one.
                // The match is by semitone class, not exact pitch.
                resolving = HaveSameSemitoneClass(first.pitch, upper) ? a : b;
                error = DissonanceError::kSeventhResolution;
            } else if (code == 15 || code == 16) {
                resolving = HaveSameSemitoneClass(first.pitch, lower) ? a : b;
                error = DissonanceError::kSecondResolution;
            } else {
                continue;
            }
            const SliceVoice& mover = slice.voices[resolving];
            const SliceVoice& other = slice.voices[resolving == a ? b : a];
            const bool bothRepeat = first.pitchAfter == first.pitch && second.pitchAfter == second.pitch;
            bool fault = false;
            // If the mover outlasts the other note, a second passes and a seventh is at fault
            // unless both voices repeat their pitches. If it ends earlier or together, it must go
            // down by step; having no following pitch counts as a fault.
            if (EndOf(mover) > EndOf(other))
                fault = error == DissonanceError::kSeventhResolution && !bothRepeat;
            else
                fault = !bothRepeat && !(mover.pitchAfter != 0 && mover.pitchAfter < mover.pitch &&
                                         InStepSet(mover.intervalToNext));
            // A pedal mark on either note of the pair is enough to excuse it.
            if (fault && (w5 & kDissonanceAllowPedalTone) &&
                ((mover.item && (mover.item->alternateBits & kPedalMark)) ||
                 (other.item && (other.item->alternateBits & kPedalMark))))
                fault = false;
            if (fault && (w4 & kDissonanceMinAndDim7AreEssential) && (mover.flags & kSliceNotChordTone))
                fault = false;
            // The opening gate only showed that some attack is accented; here the resolving voice
            // itself must be. It comes last so that the accent is worked out only for pairs still
            // at fault.
            if (fault && !analyzer.IsAccented(&slice, resolving))
                fault = false;
            if (fault)
                ReportDissonanceAtVoice(analyzer, slice, resolving, error, kDissonanceResolutionMark);
        }
}

std::vector<RuleEntry> DissonanceRuleChecks()
{
    // A check runs for a rule only through its row here, so a new check needs one, with the same
    // two-parameter signature.
    return {
        {RuleFamily::kDissonance, BitIndex(kDissonanceNoDissonance), CheckNoDissonance},
        {RuleFamily::kDissonance, BitIndex(kDissonanceNoLeapToDissonance), CheckLeapToDissonance},
        {RuleFamily::kDissonance, BitIndex(kDissonanceNoSimultaneousDissonance), CheckSimultaneousDissonance},
        {RuleFamily::kDissonance, BitIndex(kDissonanceAvoidAccentedDissonance), CheckAccentedDissonance},
        {RuleFamily::kDissonance, BitIndex(kDissonanceResolveByStep), CheckStepResolution},
        {RuleFamily::kDissonance, BitIndex(kDissonance7thsMustResolveDownward), CheckSeventhResolution},
        {RuleFamily::kDissonance, BitIndex(kDissonanceAllowOnlyEssentialDissonance), CheckOnlyEssentialDissonance},
        {RuleFamily::kDissonance, BitIndex(kDissonanceAvoidUpperAuxiliary), CheckUpperNeighbour},
        {RuleFamily::kDissonance, BitIndex(kDissonanceAvoidUnaccentedResolutionByOtherVoice),
         CheckResolutionByOtherVoice},
    };
}

} // namespace CantavoCore
