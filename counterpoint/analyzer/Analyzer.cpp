// The analysis pass: the piece key and its mode, the slice walk with the
// rule dispatch, the end pass, the whole-staff checks and the interval
// labels against the bass.

#include "counterpoint/analyzer/Analyzer.h"

#include "core/items/StaffItem.h"
#include "core/items/chords/ChordIdentifier.h"
#include "core/music/IntervalArithmetic.h"
#include "core/music/KeyArithmetic.h"
#include "core/music/Pitch.h"
#include "core/song/BeatTable.h"
#include "core/song/RunningActivity.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "counterpoint/rules/RuleTerms.h"

#include <algorithm>
#include <climits>
#include <iterator>
#include <utility>

namespace CantavoCore {

namespace {

// The working words of the families in dispatch order.
constexpr Analyzer::WorkingWord kFamilyWords[kRuleFamilyCount] = {
    Analyzer::kMelodicRules, Analyzer::kDissonanceRules, Analyzer::kIndependenceRules, Analyzer::kHarmonicRules,
    Analyzer::kRhythmicRules};

// Style words w0 to w9 by working word.
constexpr int kStyleWordOfWorking[Analyzer::kWorkingWordCount] = {0, 1, 8, 9, 2, 3, 4, 5, 6, 7};

constexpr uint32_t kRangeBits = kMelodicTessituraOctave | kMelodicTessituraTenth | kMelodicTessituraTwelfth;
constexpr uint32_t kDrawEvaluationMarks = 1u << 6;
constexpr uint16_t kNonChordToneMark = 0x8000; // bit 15 of the analysis-mark word

Staff* LastEditLockedStaff(Song* song)
{
    Staff* last = nullptr;
    for (Staff* staff : song->staves)
        if (staff && staff->IsEditLocked())
            last = staff;
    return last;
}

bool KeyAtBeatOne(Staff* staff, KeyDefinition* key)
{
    StaffItem* item = staff ? staff->FindKeyItemAt(1) : nullptr;
    if (!item)
        return false;
    item->GetKey(key);
    return true;
}

} // namespace

std::vector<Staff*> Analyzer::StavesFromTop(Song* target)
{
    std::vector<Staff*> staves;
    for (Staff* staff : target->staves)
        if (staff)
            staves.push_back(staff);
    std::stable_sort(staves.begin(), staves.end(),
                     [](const Staff* a, const Staff* b) { return a->yPosition < b->yPosition; });
    return staves;
}

Analyzer::Analyzer(Activity* owner)
    : activity(owner), currentSlice(std::make_unique<AnalyzerSlice>()), previousSlice(std::make_unique<AnalyzerSlice>())
{
    if (activity)
        RunningActivity::CopyCounterpointStyleRecord(*activity, &style);
    GetChordIdentifier();
    SetWorkingWords();
    style.activityId = activity ? RunningActivity::Id(*activity) : 0;
    for (const RuleEntry& entry : RegisteredRuleChecks())
        SetRuleCheck(entry.family, entry.bit, entry.check);
    voiceRangeCheck = RegisteredVoiceRangeCheck();
}

Analyzer::~Analyzer() = default;

ChordIdentifier* Analyzer::GetChordIdentifier()
{
    if (!chordIdentifier) {
        chordIdentifier = std::make_unique<ChordIdentifier>(activity);
        chordIdentifier->intervalMode = 1; // intervals in pitch codes
    }
    return chordIdentifier.get();
}

void Analyzer::SetRuleCheck(RuleFamily family, int bit, RuleCheck check)
{
    const int f = static_cast<int>(family);
    if (f < 0 || f >= kRuleFamilyCount || bit < 0 || bit >= kDispatchedBitCount)
        return;
    checks[f][bit] = check;
    dispatchValid = false;
}

void Analyzer::SetWorkingWords()
{
    for (int i = 0; i < kWorkingWordCount; ++i)
        workingWords[i] = style.ruleWords[kStyleWordOfWorking[i]];
}

void Analyzer::SetStyle(const CounterpointStyle& from)
{
    from.CopyTo(&style);
    SetStyleRecord(&style);
}

void Analyzer::SetStyleRecord(const CounterpointStyleRecord* record)
{
    if (!record)
        return;
    if (record != &style)
        style = *record;
    SetWorkingWords();
}

void Analyzer::ClearSongMarks(Song* target)
{
    if (target)
        target->ClearMarks();
}

// ---- piece key -----------------------------------------------------------------

void Analyzer::FindPieceKey(Song* target)
{
    pieceKey = KeyDefinition{};
    bool lastLockedHadKey = false;
    for (Staff* staff : target->staves) {
        if (!staff || !staff->IsEditLocked())
            continue;
        KeyDefinition key;
        lastLockedHadKey = KeyAtBeatOne(staff, &key);
        if (lastLockedHadKey)
            pieceKey = key;
    }
    if (lastLockedHadKey)
        return;
    KeyDefinition key;
    if (KeyAtBeatOne(target->FindLongestStaff(), &key))
        pieceKey = key;
}

void Analyzer::DetectModeFromFirstChord(Song* target)
{
    AnalyzerSlice slice;
    searchTick = 0;
    BuildNextSlice(target, &searchTick, &slice);
    IdentifySliceChord(&slice);
    if (slice.root % kPitchCodesPerOctave == 0 || pieceKey.keySignature >= 16 || pieceKey.keySignature == 8)
        return;
    KeyDefinition major;
    major.keySignature = pieceKey.keySignature;
    uint16_t scale[12] = {static_cast<uint16_t>(GetKeyTonic(&major))};
    FillScaleFromTonic(kScaleMajor, scale);
    static constexpr uint8_t kModeOfDegree[6] = {kScaleMajor,    kScaleDorian,     kScalePhrygian,
                                                 kScaleLydian,   kScaleMixolydian, kScaleAeolian};
    for (int degree = 0; degree < 6; ++degree) {
        if (scale[degree] != 0 && PitchSlot(scale[degree]) == slice.root % kPitchCodesPerOctave) {
            pieceKey.scale = kModeOfDegree[degree];
            return;
        }
    }
}

void Analyzer::DetectMode(Song* target)
{
    Staff* locked = LastEditLockedStaff(target);
    int final = 0;
    if (locked) {
        if (StaffItem* last = locked->LastNote())
            final = last->GetPitch();
    } else {
        DetectModeFromFirstChord(target);
        final = GetKeyTonic(&pieceKey);
    }
    if (pieceKey.scale >= 5 || hasChordSymbols)
        return;
    if (locked && pieceKey.keySignature == 0) {
        const int letter = LetterOfSlot(PitchSlot(final));
        if (final <= 0 || letter < 0 || PitchSlot(final) != NaturalSlotOfLetter(letter))
            return;
        // A 0 ... G 6.
        static constexpr uint8_t kModeOfLetter[7] = {kScaleNaturalMinor, 0,           kScaleMajor, kScaleDorian,
                                                     kScalePhrygian,     kScaleLydian, kScaleMixolydian};
        if (kModeOfLetter[letter] != 0)
            pieceKey.scale = kModeOfLetter[letter];
        return;
    }
    if (final <= 0)
        return; // no final, no mode
    // One entry more than the staves fill, so the list always ends in 0.
    uint16_t classes[13] = {static_cast<uint16_t>(PitchSlot(final))};
    if (locked) {
        locked->AddPitchesToList(classes);
    } else {
        for (Staff* staff : target->staves)
            if (staff)
                staff->AddPitchesToList(classes);
    }
    auto has = [&classes](int interval) { return HasIntervalFromFirst(classes, interval); };
    if (has(15)) {
        if (has(7) && !has(8))
            pieceKey.scale = kScalePhrygian;
        else if (!has(39) || has(38))
            pieceKey.scale = kScaleAeolian;
        else
            pieceKey.scale = kScaleDorian;
    } else if (has(24) && !has(23)) {
        pieceKey.scale = kScaleLydian;
    } else if (has(46) && !has(47)) {
        pieceKey.scale = kScaleMixolydian;
    }
}

void Analyzer::BuildScaleTables()
{
    std::fill(std::begin(scalePitches), std::end(scalePitches), uint16_t{0});
    std::fill(std::begin(scaleDegrees), std::end(scaleDegrees), uint16_t{0});
    const int tonic = GetKeyTonic(&pieceKey);
    scalePitches[0] = static_cast<uint16_t>(tonic);
    FillScaleFromTonic(pieceKey.scale, scalePitches);
    scaleDegrees[0] = static_cast<uint16_t>(tonic);
    scaleDegrees[1] = static_cast<uint16_t>(PitchSlot(scalePitches[1]));
    scaleDegrees[2] = static_cast<uint16_t>(PitchSlot(scalePitches[2]));
    scaleDegrees[3] = static_cast<uint16_t>(tonic + 23);
    scaleDegrees[4] = static_cast<uint16_t>(tonic + 31);
    scaleDegrees[5] = scalePitches[5];
    switch (pieceKey.scale) {
    case kScaleMajor:
    case kScaleHarmonicMinor:
    case kScaleMelodicMinor:
    case kScaleLydian:
        scaleDegrees[6] = scaleDegrees[7] = scalePitches[6];
        break;
    case kScaleNaturalMinor:
    case kScaleDorian:
    case kScaleMixolydian:
        scaleDegrees[6] = static_cast<uint16_t>(scalePitches[6] + 1);
        scaleDegrees[7] = scalePitches[6];
        break;
    case kScalePhrygian:
        scaleDegrees[6] = scalePitches[1];
        scaleDegrees[7] = scalePitches[6];
        break;
    default:
        break;
    }
    scaleClasses = ScaleClassTable{};
    for (uint16_t pitch : scalePitches) {
        if (pitch == 0)
            break;
        const int pc = PitchSlot(pitch);
        scaleClasses.classes[scaleClasses.count++] = static_cast<uint8_t>(pc);
        scaleClasses.inScale |= uint64_t{1} << pc;
        scaleClasses.raised |= uint64_t{1} << PitchSlot(pc + 1);
        scaleClasses.lowered |= uint64_t{1} << PitchSlot(pc - 1);
    }
}

// ---- the pass ------------------------------------------------------------------

void Analyzer::Prepare(Song* target)
{
    StopKeepingWalkAnswers();
    song = target;
    voiceCount = 0;
    hasChordSymbols = 0;
    std::fill(std::begin(scaleDegrees), std::end(scaleDegrees), uint16_t{0});
    hasChordSymbols = target->CountChords() > 0 ? 1 : 0;
    // While the times stand, the notes and symbols stand where the last pass
    // indexed them.
    const bool indexStands = timesStand && indexedSong == target && symbolIndex.Covers(target);
    if (!indexStands)
        symbolIndex.Build(target);
    target->ClearMarks();
    ++markChanges;
    // The last analysis's non-chord-tone marks go; the pedal and fixed marks
    // the score keeps beside them in the same word stay. A kept resolution
    // excuses a doubling in this analysis only.
    for (Staff* staff : target->staves)
        for (StaffItem* item = staff ? staff->firstItem : nullptr; item; item = item->GetNext())
            for (StaffItem* member = item; member; member = member->GetNextInChord()) {
                member->alternateBits &= static_cast<uint16_t>(~kNonChordToneMark);
                if (member->kind == kStaffItemNote)
                    member->flags &= ~kNoteKeptResolution;
            }
    if (!indexStands) {
        BuildOnsetIndex(target);
        indexedOnsets = CountSliceOnsets();
    }

    FindPieceKey(target);
    DetectMode(target);
    BuildScaleTables();

    // The bar lines stand with the index.
    if (!indexStands)
        indexedBars = target->CountBars();
    rhythmAllowance = static_cast<uint32_t>(indexedBars / 8 + 1);
    std::copy(std::begin(currentMeasurePitches), std::end(currentMeasurePitches), previousMeasurePitches);
    std::fill(std::begin(currentMeasurePitches), std::end(currentMeasurePitches), uint16_t{0});
    previousMeasureClasses = currentMeasureClasses;
    currentMeasureClasses = 0;
    changed = 0;
    carriedRoot = 0;
    pitchTableMeasure = 0;
    searchTick = previousSearchTick = guessValidUntil = 0;
    guessRetried = 0;

    // Count the slices: one at each distinct onset, so the index counts
    // them without building each.
    sliceRowCount = indexedOnsets + 1;
    sliceChords.assign(sliceRowCount + 1, SliceChordInfo{});
    filledChordRows = 1;

    beatCount = static_cast<int16_t>(std::clamp<int32_t>(target->timing.songLengthBeats, 0, INT16_MAX));
    beatFlags.assign(static_cast<size_t>(beatCount), 0);

    // The chord guesses ask accents that the rules ask again, where some rule
    // is on. Outside a species the accents read times and lengths alone; in a
    // species they read pitches too, which the kept accent holds with what
    // they were read from. In the first species every note starts its
    // measure: its accent costs less to work out than to keep.
    const bool rulesOn = (workingWords[kMelodicRules] | workingWords[kIndependenceRules] |
                          workingWords[kRhythmicRules] | workingWords[kDissonanceRules] |
                          workingWords[kHarmonicRules]) != 0;
    if (rulesOn && Species() != 1)
        StartKeepingAccents();
    IdentifyChords(target);

    sliceNumber = 1;
    currentSlice->Clear();
    previousSlice->Clear();
    searchTick = previousSearchTick = guessValidUntil = 0;
    BuildWalkSlice(target);
    std::fill(std::begin(rapidAllowanceCounters), std::end(rapidAllowanceCounters), 0);
    std::fill(std::begin(rapidAllowanceVoices), std::end(rapidAllowanceVoices), uint16_t{0});
    std::fill(std::begin(rapidAllowanceMeasures), std::end(rapidAllowanceMeasures), uint16_t{0});
}

void Analyzer::SetTimesStand(bool stand)
{
    timesStand = stand;
    if (!stand)
        timedSong = nullptr; // the next pass that stands times the song first
    if (!stand && !song) {
        // The index a standing pass kept points at notes the song may lose.
        ClearOnsetIndex();
        harmonyWindows.clear();
        beatToneWindows.clear();
        indexedSong = nullptr;
        symbolIndex.Clear();
    }
}

void Analyzer::RetimeChangedSong()
{
    if (!song)
        return;
    judgedSlice = nullptr;
    judgedPairs.made = false;
    for (KeptDissonance& kept : judgedDissonances)
        kept.known = false;
    RetimeSong(song);
    BuildOnsetIndex(song);
    indexedOnsets = CountSliceOnsets();
    indexedBars = song->CountBars();
    // The index's beat times are those of the song timed again.
    if (symbolIndex.Covers(song))
        symbolIndex.Build(song);
}

void Analyzer::RetimeSong(Song* target)
{
    // Repair and silent runs place no marker and read no position: the
    // times and beat numbers are all they need, and the caller lays the
    // song out once at the end. So do the reporting runs of a caller that
    // lays the song out itself: the markers they place go with the next
    // pass, before anything shows them.
    target->timing.timingMaximum = 0;
    if (target->beatTable)
        target->beatTable->Reinitialize(target);
    target->RecalculateTiming(0, Song::kWholeRange);
    if (target->beatTable)
        target->beatTable->RecomputeTimes();
    timedSong = target;
}

void Analyzer::Analyze(Song* target)
{
    if (!target)
        return;
    song = target;
    if ((workingWords[kRhythmicRules] & (kRhythmicFourthSpeciesRhythm | kRhythmicFifthSpeciesRhythm)) == 0)
        style.ruleWords[5] |= kDissonanceFreeSuspensionTiming;
    workingWords[kDissonanceExceptions] = style.ruleWords[5];
    if (workingWords[kHarmonicRules] & kRequireThreePitchClassesIn4Parts)
        workingWords[kHarmonicRules] |= kRequireTwoPitchClassesIn3Parts;

    const bool laysOut = Reports() && !layoutLeftToCaller;
    if (laysOut)
        target->RelayoutAll();
    else if (!timesStand || timedSong != target)
        RetimeSong(target);
    passSerial = InRepairMode() ? 0 : ++passSerials;
    Prepare(target);
    StartKeepingWalkAnswers();

    // Interval labels are written by the end of a pass: a pass that writes
    // them goes to its end.
    Staff* const stopStaff = Reports() && !target->layout.showIntervalsWithBass ? stopOnceMarked : nullptr;
    // The staff is counted at slices 4, 8, 16 and every 16th after: a mark
    // is found within 16 slices of the one that made it, for counts of a
    // sixteenth of the staff a slice.
    uint32_t nextCount = 4;
    bool stoppedMarked = false;
    while (!currentSlice->IsEmpty()) {
        if (sliceNumber < sliceChords.size()) {
            const SliceChordInfo& row = sliceChords[sliceNumber];
            currentSlice->root = row.root;
            currentSlice->chordType = row.chordType;
            currentSlice->inversion = row.inversion;
        }
        RecordSlicePitchClasses(currentSlice.get());
        MarkNonChordTones(currentSlice.get(), sliceNumber);
        CheckRules(currentSlice.get());
        // A rule that changed the rhythm may have deleted items the next
        // slice would read: the walk ends before building it.
        if (stopRequested) {
            stopRequested = 0;
            Prepare(target);
            break;
        }
        if (stopStaff && sliceNumber == nextCount) {
            nextCount += std::min<uint32_t>(nextCount, 16);
            if (stopStaff->CountMarkedItems() != 0) {
                stoppedMarked = true;
                break;
            }
        }
        previousSearchTick = searchTick;
        // The slice walked becomes the previous one; the other buffer takes the next.
        std::swap(previousSlice, currentSlice);
        currentSlice->Clear();
        BuildWalkSlice(target);
        ++sliceNumber;
    }

    if (!stoppedMarked) {
        // The end pass: rules that judge the ending know it by slice number 0.
        MarkNonChordTones(currentSlice.get(), sliceNumber);
        sliceNumber = 0;
        CheckRules(previousSlice.get());
        stopRequested = 0; // nothing is left to stop after the end pass
        StopKeepingWalkAnswers();

        CheckWholeStaves(target);
        if (activity && RunningActivity::IsInAnalyzerExceptionSet(*activity))
            restPenalty = 0;
        if (target->layout.showIntervalsWithBass)
            LabelIntervalsWithBass(target);
    }

    StopKeepingWalkAnswers();
    passSerial = 0;
    // Repairs move pitches, never times (a rhythm repair retimes at once):
    // a caller that lays the song out itself needs no retiming here, the
    // next pass retimes as it starts.
    if (laysOut) {
        target->RelayoutAll();
        target->Refresh();
        timedSong = nullptr;
    } else if (!layoutLeftToCaller) {
        RetimeSong(target);
    }
    if (tooManyVoices && activity)
        RunningActivity::ShowAnalyzerMessage(*activity, L"Can't analyze more than 8 voices");
    DropSongState();
}

void Analyzer::DropSongState()
{
    // The buffers point at items the user may delete before the next pass;
    // while the caller says the times stand, nothing is deleted and the
    // index serves the next pass.
    currentSlice->Clear();
    previousSlice->Clear();
    harmonyWindows.clear();
    beatToneWindows.clear();
    song = nullptr;
    if (timesStand)
        return;
    ClearOnsetIndex();
    indexedSong = nullptr;
    symbolIndex.Clear();
}

ChordObject* Analyzer::ChordSymbolAt(Song* target, int32_t beat) const
{
    return symbolIndex.Covers(target) ? symbolIndex.At(beat) : target->FindChordAt(beat);
}

ChordObject* Analyzer::ChordSymbolAtOrBefore(Song* target, int32_t beat) const
{
    return symbolIndex.Covers(target) ? symbolIndex.AtOrBefore(beat) : target->FindChordAtOrBefore(beat);
}

uint32_t Analyzer::NextChordSymbolTime(Song* target, uint32_t tick) const
{
    return symbolIndex.Covers(target) ? symbolIndex.NextChordTime(tick) : target->GetNextChordTime(tick);
}

void Analyzer::CheckWholeStaves(Song* target)
{
    restPenalty = 0;
    const int staffCount = static_cast<int>(std::count_if(target->staves.begin(), target->staves.end(),
                                                          [](const Staff* staff) { return staff != nullptr; }));
    for (Staff* staff : StavesFromTop(target)) {
        if ((workingWords[kMelodicRules] & kRangeBits) && staff->soundOn && voiceRangeCheck)
            voiceRangeCheck(*this, staff);
        const int bars = staff->CountBars();
        const int rests = staff->CountWholeMeasureRests();
        if (rests != 0 && (bars == 0 || static_cast<float>(rests) / static_cast<float>(bars) > 0.125f)) {
            // Each further staff allows one rest more before the penalty.
            const int allowed = staffCount == 4 ? 3 : staffCount == 3 ? 2 : staffCount == 2 ? 1 : -1;
            if (allowed > 0 && rests >= allowed)
                restPenalty += rests - allowed;
        }
        staff->displayFlags |= kDrawEvaluationMarks;
    }
}

void Analyzer::CheckRules(AnalyzerSlice* slice)
{
    // The count of sounding records and the place after the last, in one look.
    int sounding = 0;
    int recordEnd = 0;
    for (int v = 0; v < kSliceVoiceCount; ++v)
        if (slice->voices[v].pitch != 0) {
            ++sounding;
            recordEnd = v + 1;
        }
    voiceCount = static_cast<uint32_t>(sounding);
    // The list of a pass is made once: its words do not change while it walks.
    bool sameWords = dispatchValid;
    for (int family = 0; family < kRuleFamilyCount && sameWords; ++family)
        sameWords = dispatchedWords[family] == workingWords[kFamilyWords[family]];
    if (!sameWords) {
        dispatched.clear();
        for (int family = 0; family < kRuleFamilyCount; ++family) {
            const uint32_t word = workingWords[kFamilyWords[family]];
            dispatchedWords[family] = word;
            const bool rhythmic = static_cast<RuleFamily>(family) == RuleFamily::kRhythmic;
            for (int bit = 0; bit < kDispatchedBitCount; ++bit)
                if ((word & (1u << bit)) && (checks[family][bit] || rhythmic))
                    dispatched.push_back(DispatchedCheck{checks[family][bit], rhythmic});
        }
        dispatchValid = true;
    }
    ++judgedSerial;
    judgedSlice = InRepairMode() ? nullptr : slice;
    judgedRecordEnd = recordEnd;
    std::fill(std::begin(judgedAccents), std::end(judgedAccents), int8_t{-1});
    judgedAccentedAttack = -1;
    judgedPairs.made = false;
    for (KeptDissonance& kept : judgedDissonances)
        kept.known = false;
    for (const DispatchedCheck& entry : dispatched) {
        if (entry.check)
            entry.check(*this, *slice);
        if (entry.rhythmic && stopRequested)
            break;
    }
    judgedSlice = nullptr;
}

// ---- interval labels -----------------------------------------------------------

void Analyzer::LabelIntervalsWithBass(Song* target)
{
    target->RemoveIntervalLabels();
    Staff* bass = target->GetBottomStaff();
    if (!bass)
        return;
    for (Staff* staff : StavesFromTop(target)) {
        if (staff == bass)
            break;
        AnalyzerSlice slice;
        uint32_t tick = 0;
        for (BuildNextSlice(target, &tick, &slice); !slice.IsEmpty(); slice.Clear(), BuildNextSlice(target, &tick, &slice)) {
            const SliceVoice* upper = nullptr;
            const SliceVoice* lower = nullptr;
            for (const SliceVoice& voice : slice.voices) {
                if (voice.pitch == 0 || (voice.staff != staff && voice.staff != bass))
                    continue;
                Staff* other = voice.staff == staff ? bass : staff;
                const SliceVoice* partner = nullptr;
                for (const SliceVoice& candidate : slice.voices)
                    if (candidate.pitch != 0 && candidate.staff == other &&
                        (candidate.IsAttacked() || voice.IsAttacked())) {
                        partner = &candidate;
                        break;
                    }
                if (partner) {
                    upper = voice.staff == staff ? &voice : partner;
                    lower = voice.staff == staff ? partner : &voice;
                    break;
                }
            }
            if (!upper)
                continue;
            StaffItem* label = staff->CreateItem(kStaffItemPerformanceDirection, 415, 0);
            if (!label)
                continue;
            label->SetLabelText(std::to_wstring(IntervalNumber(lower->pitch, upper->pitch)));
            label->SetLabelFontSize(22);
            label->SetVerticalOffset(-36);
            label->horizontalOffset = 0;
            if (!upper->IsAttacked())
                label->horizontalOffset = static_cast<float>(static_cast<int32_t>(lower->item->layoutX) -
                                                             static_cast<int32_t>(upper->item->layoutX));
            StaffItem* after = upper->item->GetChordHead() ? upper->item->GetChordHead() : upper->item;
            staff->InsertItemAfter(after, label);
        }
    }
}

} // namespace CantavoCore
