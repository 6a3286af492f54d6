// The harmonic checks of w6 bits 0 to 10 and 18: perfect intervals at the
// beginning and the end, fifths and thirds below the cantus firmus, empty
// fifths and fourths, the closing third, the fifth in fuller textures,
// doubling, pitch-class counts and the leading tone. They report at a
// note's beat and leave no evaluation mark; in repair mode only doubling
// and the doubled leading tone change a note, through a chord tone.

#include "counterpoint/rules/HarmonicRules.h"

#include "core/items/StaffItem.h"
#include "core/music/ChordArithmetic.h"
#include "core/music/IntervalArithmetic.h"
#include "core/music/KeyArithmetic.h"
#include "core/music/Pitch.h"
#include "core/music/PitchLists.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"

#include <algorithm>

namespace CantavoCore {
namespace Harmonic {

namespace {

constexpr int kTerminalSonorityVoices = 6;
constexpr int kPhrygian = 10;

uint32_t Rules(const Analyzer& analyzer) { return analyzer.Word(Analyzer::kHarmonicRules); }
uint32_t Exceptions(const Analyzer& analyzer) { return analyzer.Word(Analyzer::kHarmonicExceptions); }

// The voices' pitches in record order, empty records skipped.
int Pitches(const AnalyzerSlice& slice, int pitches[kSliceVoiceCount])
{
    int n = 0;
    for (const SliceVoice& voice : slice.voices)
        if (voice.pitch != 0)
            pitches[n++] = voice.pitch;
    return n;
}

// A voice that enters here: struck, after nothing or a rest, and not after
// a measure the bar filling made.
bool Enters(const SliceVoice& voice)
{
    return voice.pitch != 0 && voice.IsAttacked() && voice.pitchBefore == 0 &&
           !(voice.flags & kSliceTwoBeforeAutomatic);
}

bool IsSecond(int code) { return code == 14 || code == 15; }

// The beat test of the empty-fifth exception: whether a pitch some letter
// steps above the bass is heard in the beat of the slice, or a voice
// sharing the class of one of the first two voices is a non-chord tone.
// The second holds for any degree and is read first; the beat's notes,
// dear to collect, are collected once for both degrees the check asks.
class BeatTones {
public:
    BeatTones(Analyzer& analyzer, const AnalyzerSlice& slice, int bassPitch)
        : analyzer_(analyzer), slice_(slice), bassPitch_(bassPitch)
    {
    }

    bool Heard(int degree)
    {
        if (RepeatedAsNonChordTone())
            return true;
        if (!collected_)
            Collect();
        return hasReference_ && ChordHasDegree(list_, degree);
    }

private:
    bool RepeatedAsNonChordTone() const
    {
        const int first = PitchSlot(slice_.voices[0].pitch);
        const int second = PitchSlot(slice_.voices[1].pitch);
        for (const SliceVoice& voice : slice_.voices) {
            if (voice.pitch == 0 || !(voice.flags & kSliceNotChordTone))
                continue;
            const int pc = PitchSlot(voice.pitch);
            if ((first != 0 && pc == first) || (second != 0 && pc == second))
                return true;
        }
        return false;
    }

    void Collect()
    {
        collected_ = true;
        const SliceVoice* reference = &slice_.voices[0];
        for (const SliceVoice& voice : slice_.voices)
            if (voice.pitch != 0 && voice.startTick >= slice_.time) {
                reference = &voice;
                break;
            }
        Song* song = reference->staff ? reference->staff->song : nullptr;
        if (!reference->item || !song)
            return;
        hasReference_ = true;
        StaffItem* note = reference->item;
        if (note->beatNumber < 0)
            note->beatNumber = 0;
        const int32_t from = song->GetBeatTime(note->beatNumber);
        Staff::NoteWindowRecord heard[Staff::kNoteWindowRecords];
        song->CollectNotesBetween(from, from + note->GetBeatTicks(), heard, &analyzer_.beatToneWindows,
                                  Staff::WindowFlags::kWithoutNeighbours);
        list_[0] = static_cast<uint16_t>(bassPitch_);
        int n = 1;
        for (const Staff::NoteWindowRecord& entry : heard) {
            if (entry.pitch == 0)
                break;
            list_[n++] = entry.pitch;
        }
        list_[n] = 0;
    }

    Analyzer& analyzer_;
    const AnalyzerSlice& slice_;
    int bassPitch_;
    bool collected_ = false;
    bool hasReference_ = false;
    uint16_t list_[Staff::kNoteWindowRecords + 2] = {};
};

// A voice that only passes through the empty interval: it moves on as a
// passing tone and is gone before the bass, or comes late off the beat.
bool PassesThrough(const SliceVoice& voice, const SliceVoice& bass)
{
    const int code = CodeAboveBass(bass.pitch, voice.pitch);
    const int next = voice.intervalToNext;
    const bool down = voice.pitchAfter != 0 && voice.pitchAfter < voice.pitch;
    const bool up = voice.pitchAfter != 0 && voice.pitchAfter > voice.pitch;
    bool moves = false;
    switch (code) {
    case 14: moves = next == 15; break;
    case 15: moves = IsSecond(next); break;
    case 16: moves = next == 14; break;
    case 63: moves = next == 15; break;
    case 34:
    case 62: moves = IsSecond(next) && down; break;
    case 43: moves = IsSecond(next) && up; break;
    default: break;
    }
    const uint64_t end = uint64_t{voice.startTick} + voice.durationTicks;
    const uint64_t bassEnd = uint64_t{bass.startTick} + bass.durationTicks;
    if (moves && end < bassEnd)
        return true;
    switch (code) {
    case 14: case 15: case 16: case 34: case 43: case 62: case 63:
        return voice.beatOffset != 0 && voice.startTick > bass.startTick;
    default:
        return false;
    }
}

} // namespace

void CheckPerfectAtTerminals(Analyzer& analyzer, AnalyzerSlice& slice)
{
    int pitches[kSliceVoiceCount];
    const int n = Pitches(slice, pitches);
    if (n < 2)
        return;
    const bool entering = std::any_of(std::begin(slice.voices), std::end(slice.voices), Enters);
    const uint32_t number = analyzer.sliceNumber;
    // The beginning, a late entry at the second slice, or the end.
    if (number != 0 && (number >= 3 || !entering))
        return;
    std::sort(pitches, pitches + n);
    bool imperfect = false;
    bool notMajor = false;
    bool dissonant = false; // neither perfect nor a third or sixth
    for (int i = 0; i < std::min(n, kTerminalSonorityVoices); ++i) {
        switch (CodeAboveBass(pitches[0], pitches[i])) {
        case 0: case 5: case 43: case 72: break;
        case 24: case 53: notMajor = true; imperfect = true; break;
        case 25: case 52: imperfect = true; break;
        default: imperfect = true; dissonant = true; break;
        }
    }
    if (!imperfect)
        return;
    const bool opening = number == 1 || (number >= 2 && entering);
    int code = opening ? HarmonicError::kImperfectBeginning : HarmonicError::kImperfectEnd;
    // A voice that enters late is one of the piece's voices from the first
    // sonority on; the closing sonority counts those that sound in it.
    const int voices = opening ? analyzer.PieceVoiceCount(slice) : n;
    const uint32_t w7 = Exceptions(analyzer);
    if (w7 & kAllowTerminalTriadIf3PartsPlus) {
        if (opening) {
            // The triad exception speaks of the closing sonority. Three or
            // more voices may open on any consonance over the bass (D-F-A
            // in Dorian); a faulty opening keeps the opening's own text.
            if (voices >= 3 && !dissonant)
                return;
        } else if (n < 3) {
            code = HarmonicError::kImperfectTerminalTwoVoices;
        } else if (!notMajor) {
            return; // a major triad in root position
        } else {
            code = HarmonicError::kTerminalNotMajorTriad;
        }
    }
    if ((w7 & kAllowImperfectDelayedStart) && entering && voices >= 3 && number >= 2)
        return;
    ReportAtSoundingNote(analyzer, slice, code);
}

void CheckFifthBelowCantusFirmus(Analyzer& analyzer, AnalyzerSlice& slice)
{
    // Only the first slice and the end.
    if (analyzer.sliceNumber > 1 || slice.voices[0].pitch == 0)
        return;
    int cantus = 0;
    for (const SliceVoice& voice : slice.voices) {
        if (voice.pitch == 0)
            break;
        if (voice.staff && voice.staff->IsEditLocked()) {
            cantus = voice.pitch;
            break;
        }
    }
    if (cantus == 0)
        return;
    int code = HarmonicError::kFifthBelowCantus;
    bool found = false;
    for (const SliceVoice& voice : slice.voices) {
        if (voice.pitch == 0)
            break;
        const int p = voice.pitch;
        if (p >= cantus)
            continue;
        switch (CodeAboveBass(p, cantus)) {
        case 23: case 24: case 25: case 26:
            code = HarmonicError::kThirdBelowCantus;
            found = true;
            break;
        case 43:
            code = HarmonicError::kFifthBelowCantus;
            found = true;
            break;
        default:
            if (!found)
                continue;
            break;
        }
        ReportAtSoundingNote(analyzer, slice, code);
    }
}

void CheckEmptyFifths(Analyzer& analyzer, AnalyzerSlice& slice)
{
    Song* song = analyzer.song;
    if (!song || song->CountSoundingVoices() < 3 || slice.IsEmpty())
        return;
    const int bassIndex = BassRecord(slice);
    const SliceVoice& bass = slice.voices[bassIndex];
    const uint32_t w7 = Exceptions(analyzer);
    // The intervals over the bass of the voices taken: a fifth, a fourth,
    // a third, a seventh.
    bool fifth = false;
    bool fourth = false;
    bool third = false;
    bool seventh = false;
    const SliceVoice* fourthVoice = nullptr;
    int taken = 0;
    for (const SliceVoice& voice : slice.voices) {
        if (voice.pitch == 0 || taken == kTerminalSonorityVoices)
            continue;
        ++taken;
        const int code = CodeAboveBass(bass.pitch, voice.pitch);
        if (code == 43) {
            fifth = true;
        } else if (code == 34) {
            fourth = true;
            fourthVoice = &voice;
        }
        third = third || (code >= 23 && code <= 26);
        seventh = seventh || (code >= 51 && code <= 54);
    }
    if (!fifth && !fourth)
        return;
    // A fourth over a fifth that falls by step is a passing 6-4.
    if (fifth && fourth && IsSecond(fourthVoice->intervalToNext) && fourthVoice->pitchAfter != 0 &&
        fourthVoice->pitchAfter < fourthVoice->pitch)
        return;
    if (seventh)
        return; // the sonority is complete
    for (const SliceVoice& voice : slice.voices)
        if (voice.pitch != 0 && PassesThrough(voice, bass))
            return;
    // The first slice and the last slice of the walk, then the end pass.
    if ((w7 & kAllowEmptyFifthsAtStartOrEnd) &&
        (analyzer.sliceNumber < 2 || analyzer.sliceNumber + 1 == analyzer.sliceRowCount))
        return;
    if (PitchSlot(bass.pitch) != slice.root)
        return;
    // Last, as it reads the notes of the whole beat: whether the third (or
    // the sixth over a fourth) is heard elsewhere in the beat.
    const bool allowed = (w7 & kAllowEmptyFifthsIfThirdInBeat) != 0;
    BeatTones beatTones(analyzer, slice, bass.pitch);
    const bool emptyFifth = fifth && !(allowed && beatTones.Heard(3));
    const bool emptyFourth = fourth && !(allowed && beatTones.Heard(6));
    if (!emptyFifth && !emptyFourth)
        return;
    if (third && emptyFifth)
        return; // the sonority is complete
    ReportAtVoice(analyzer, slice, bassIndex, HarmonicError::kEmptyFifth);
}

void CheckThirdInClosing(Analyzer& analyzer, AnalyzerSlice& slice)
{
    if (analyzer.sliceNumber == 0 && !Analyzer::HasThirdOrSixth(&slice))
        ReportAtSoundingNote(analyzer, slice, HarmonicError::kNoClosingThird);
}

void CheckFifthOrFourthPresent(Analyzer& analyzer, AnalyzerSlice& slice)
{
    int pitches[kSliceVoiceCount];
    const int n = Pitches(slice, pitches);
    if (n < 3)
        return;
    bool present = false;
    if (slice.root != 0) {
        const int root = PitchSlot(slice.root);
        if (slice.chordType != 0) {
            uint16_t tones[6] = {slice.root, 0, 0, 0, 0, 0};
            BuildChordPitches(slice.chordType, tones);
            present = tones[2] != 0 && SoundsClass(slice, PitchSlot(tones[2]));
        } else {
            // A root without a chord type: any fifth above it, as the
            // chord-tone test counts one.
            const int letter = LetterOfSlot(root);
            for (int i = 0; i < n && letter >= 0; ++i) {
                const int other = LetterOfSlot(PitchSlot(pitches[i]));
                present = present || (other >= 0 && (other - letter + 7) % 7 == 4);
            }
        }
    } else {
        std::sort(pitches, pitches + n);
        for (int i = 0; i < n && !present; ++i)
            for (int j = i + 1; j < n && !present; ++j) {
                const int code = CodeAboveBass(pitches[i], pitches[j]);
                present = code == 43 || code == 34;
            }
    }
    if (!present)
        ReportAtSoundingNote(analyzer, slice, HarmonicError::kNoFifthOrFourth);
}

void CheckDoubling(Analyzer& analyzer, AnalyzerSlice& slice)
{
    const int bass = BassRecord(slice);
    int firstOfClass[kPitchCodesPerOctave];
    std::fill(std::begin(firstOfClass), std::end(firstOfClass), -1);
    int voices = 0;
    int doublings = 0;
    int blamed = -1;
    for (int i = 0; i < kSliceVoiceCount; ++i) {
        if (slice.voices[i].pitch == 0)
            continue;
        ++voices;
        const int pc = PitchSlot(slice.voices[i].pitch);
        if (firstOfClass[pc] < 0) {
            firstOfClass[pc] = i;
            continue;
        }
        ++doublings;
        // The bass keeps its tone: the upper voice of the pair is to blame.
        blamed = i == bass ? firstOfClass[pc] : i;
    }
    if (doublings == 0)
        return;
    int code = HarmonicError::kDoubling;
    bool allowed = false;
    if (Exceptions(analyzer) & kAllowDoublingIn3VoicesPlus) {
        if (voices >= 3)
            allowed = true;
        else
            code = HarmonicError::kDoublingInTwoVoices;
    }
    if (analyzer.InRepairMode()) {
        if (doublings > 1)
            analyzer.SetVoiceToChordTone(&slice, blamed);
        return;
    }
    if (!allowed)
        ReportAtVoice(analyzer, slice, blamed, code);
}

void CheckDoubledMajorThird(Analyzer& analyzer, AnalyzerSlice& slice)
{
    int classes[kSliceVoiceCount];
    const int n = Pitches(slice, classes);
    if (n < 2)
        return;
    for (int i = 0; i < n; ++i)
        classes[i] = PitchSlot(classes[i]);
    auto sounds = [&](int pc) { return std::find(classes, classes + n, PitchSlot(pc)) != classes + n; };
    int third = 0;
    for (int i = 0; i < n && third == 0; ++i) {
        const int x = classes[i];
        if (!sounds(x - 16 + kPitchCodesPerOctave))
            continue; // its root is silent
        bool qualifies = n == 2;
        if (n >= 3) {
            if (sounds(x + 15))
                qualifies = n == 3 || !sounds(x + 23);
            else
                qualifies = sounds(x + 30) || sounds(x + 31);
        }
        if (qualifies)
            third = x;
    }
    if (third == 0 || std::count(classes, classes + n, third) < 2)
        return;
    int blamed = -1;
    for (int i = 0; i < kSliceVoiceCount; ++i)
        if (slice.voices[i].pitch != 0 && PitchSlot(slice.voices[i].pitch) == third)
            blamed = i;
    if ((Exceptions(analyzer) & kDoubledMaj3rdOKIfNotExposed) && Analyzer::IsInnerVoice(&slice, blamed))
        return;
    ReportAtVoice(analyzer, slice, blamed, HarmonicError::kDoubledMajorThird);
}

void CheckPitchClassCount(Analyzer& analyzer, AnalyzerSlice& slice)
{
    bool seen[kPitchCodesPerOctave] = {};
    int voices = 0;
    int classes = 0;
    int repeating = -1;
    for (int i = 0; i < kSliceVoiceCount; ++i) {
        if (slice.voices[i].pitch == 0)
            continue;
        ++voices;
        const int pc = PitchSlot(slice.voices[i].pitch);
        if (seen[pc]) {
            repeating = i;
        } else {
            seen[pc] = true;
            ++classes;
        }
    }
    const uint32_t w6 = Rules(analyzer);
    int code = 0;
    if (voices >= 4 && (w6 & kRequireThreePitchClassesIn4Parts)) {
        if (classes < 3)
            code = HarmonicError::kFewPitchClasses;
    } else if (classes <= 1 && voices >= 3 && (w6 & kRequireTwoPitchClassesIn3Parts)) {
        code = HarmonicError::kSinglePitchClass;
    }
    if (code == 0 || repeating < 0)
        return;
    const SliceVoice& remembered = slice.voices[repeating];
    if (Exceptions(analyzer) & kTwoClassesAllowedAtTerminals) {
        code = voices > 3 ? HarmonicError::kFewPitchClassesInside : HarmonicError::kSinglePitchClassInside;
        if (analyzer.sliceNumber < 2)
            return;
        // The end: no note begins anywhere after the remembered one.
        if (remembered.item && remembered.staff && remembered.staff->song) {
            AnalyzerSlice ahead;
            uint32_t tick = static_cast<uint32_t>(std::max(0, remembered.staff->GetItemTime(remembered.item))) + 1;
            analyzer.BuildNextSlice(remembered.staff->song, &tick, &ahead);
            if (ahead.IsEmpty())
                return;
        }
    }
    StaffItem* note = remembered.item;
    for (const SliceVoice& voice : slice.voices)
        if (voice.item && voice.staff && !voice.staff->IsEditLocked()) {
            note = voice.item;
            break;
        }
    ReportAt(analyzer, note, code);
}

void CheckDoubledLeadingTone(Analyzer& analyzer, AnalyzerSlice& slice)
{
    const int leading = DegreeClass(analyzer, 6);
    if (leading == 0)
        return;
    int first = -1;
    int last = -1;
    int count = 0;
    for (int i = 0; i < kSliceVoiceCount; ++i) {
        if (slice.voices[i].pitch == 0 || PitchSlot(slice.voices[i].pitch) != leading)
            continue;
        if (first < 0)
            first = i;
        last = i;
        ++count;
    }
    if (count < 2)
        return;
    const SliceChordInfo* row = CurrentRow(analyzer);
    const int currentRoot = row ? row->root : 0;
    // The next harmony: the first root after this row that differs from
    // it. A slice without a root before any change keeps the harmony; no
    // further slice at all means none.
    int nextRoot = 0;
    const size_t here = row ? static_cast<size_t>(row - analyzer.sliceChords.data()) : 0;
    for (size_t r = here + 1;; ++r) {
        const int root = r < analyzer.sliceRowCount && r < analyzer.sliceChords.size() ? analyzer.sliceChords[r].root : 0;
        if (root == 0) {
            nextRoot = r == here + 1 ? 0 : currentRoot;
            break;
        }
        if (root != currentRoot) {
            nextRoot = root;
            break;
        }
    }
    const int tonic = DegreeClass(analyzer, 0);
    if (nextRoot != 0 && PitchSlot(nextRoot) != tonic)
        return;
    const uint32_t w7 = Exceptions(analyzer);
    if (w7 & kDoubledLeadingOKIfNotDominant) {
        const int firstClass = PitchSlot(slice.voices[first].pitch);
        const bool subdominant = SoundsClass(slice, DegreeClass(analyzer, 3));
        const bool dominant = firstClass == PitchSlot(currentRoot + 16) || (firstClass == currentRoot && subdominant);
        if (!dominant)
            return;
    }
    if ((w7 & kDoubledLeadingOKIfSyncopated) && slice.voices[first].startTick != slice.voices[last].startTick)
        return;
    if (analyzer.InRepairMode()) {
        analyzer.SetVoiceToChordTone(&slice, last);
        return;
    }
    if (slice.voices[last].item)
        ReportAt(analyzer, slice.voices[last].item, HarmonicError::kDoubledLeadingTone);
    else
        ReportAtSoundingNote(analyzer, slice, HarmonicError::kDoubledLeadingTone);
}

void CheckLeadingToneResolution(Analyzer& analyzer, AnalyzerSlice& slice)
{
    const int leading = DegreeClass(analyzer, 6);
    if (leading == 0)
        return;
    const uint32_t w7 = Exceptions(analyzer);
    const int tonic = DegreeClass(analyzer, 0);
    const int submediant = DegreeClass(analyzer, 5);
    for (int i = 0; i < kSliceVoiceCount; ++i) {
        const SliceVoice& voice = slice.voices[i];
        if (voice.pitch == 0 || PitchSlot(voice.pitch) != leading || voice.pitchAfter == 0)
            continue;
        const int p = PitchSlot(voice.pitch);
        const int q = PitchSlot(voice.pitchAfter);
        if (q == tonic && voice.intervalToNext == 14)
            continue; // resolved
        if (PitchSlot(slice.root) != DegreeClass(analyzer, 4) &&
            (SoundsClass(slice, DegreeClass(analyzer, 2)) || analyzer.pieceKey.scale == kPhrygian))
            continue;
        if ((w7 & kUnresolvedLeadingOKIfNoSubdominant) && !SoundsClass(slice, DegreeClass(analyzer, 3)))
            continue;
        if ((w7 & kUnresolvedLeadingOKIfInner) && Analyzer::IsInnerVoice(&slice, i))
            continue;
        if ((w7 & kAllowLeadingToneToSubmediant) &&
            ((q == submediant && voice.intervalToNext == 15) ||
             (q == p && voice.pitchTwoAfter != 0 && PitchSlot(voice.pitchTwoAfter) == submediant)))
            continue;
        ReportAtVoice(analyzer, slice, i, HarmonicError::kUnresolvedLeadingTone);
    }
}

} // namespace Harmonic
} // namespace CantavoCore
