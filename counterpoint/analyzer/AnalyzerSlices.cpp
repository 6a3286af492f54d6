// Slices and slice chords: the notes sounding at each note onset with their
// melodic surroundings, the chord of each slice from the chord symbols (or
// a guess), and the chord-tone classification the rules read.

#include "counterpoint/analyzer/Analyzer.h"

#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/items/chords/ChordIdentifier.h"
#include "core/items/chords/ChordObject.h"
#include "core/items/chords/ChordTypes.h"
#include "core/items/chords/IntervalCodes.h"
#include "core/music/ChordArithmetic.h"
#include "core/music/IntervalArithmetic.h"
#include "core/music/Pitch.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "counterpoint/analyzer/IntervalTable.h"
#include "counterpoint/rules/RuleTerms.h"

#include <algorithm>
#include <array>
#include <memory>
#include <utility>
#include <vector>

namespace CantavoCore {

namespace {

// A chord symbol whose pitches were set by hand, not derived from its name.
constexpr uint32_t kChordOwnPitches = 0x400;
// Bit 15 of the analysis-mark word: the note is no tone of its slice's chord.
constexpr uint16_t kNonChordToneMark = 0x8000;
// Chord identifier answers that name no chord: nothing matched, or two pitches.
constexpr int kNoChordMatched = 58;
constexpr int kMiddleOctaves = 3 * kPitchCodesPerOctave;

uint16_t PitchOf(const StaffItem* item)
{
    return item && item->kind == kStaffItemNote ? static_cast<uint16_t>(const_cast<StaffItem*>(item)->GetPitch()) : 0;
}

uint16_t IntervalBetween(uint16_t a, uint16_t b)
{
    if (a == 0 || b == 0)
        return 0;
    int code = PlainIntervalCode(a, b);
    return static_cast<uint16_t>(std::max(0, code));
}

int16_t BeatOf(StaffItem* item)
{
    if (item->beatNumber < 0)
        item->beatNumber = 0;
    return item->beatNumber;
}

// The note of a voice sounding at the tick, with its tie state (1 when it
// sounds on from before the tick or is tied from the note before).
const Analyzer::VoiceNote* NoteSoundingAt(const std::vector<Analyzer::VoiceNote>& notes, uint32_t tick, bool* held)
{
    auto after = std::upper_bound(notes.begin(), notes.end(), tick,
                                  [](uint32_t t, const Analyzer::VoiceNote& note) { return t < note.start; });
    if (after == notes.begin())
        return nullptr;
    const Analyzer::VoiceNote& note = *(after - 1);
    if (note.start == tick) {
        *held = note.tiedBackward;
        return &note;
    }
    if (note.end > tick) {
        *held = true;
        return &note;
    }
    return nullptr;
}

StaffItem* JoiningOf(const Analyzer::VoiceNote& entry)
{
    if (!entry.joiningKnown) {
        entry.joining = entry.note->FindJoiningItemInVoice();
        entry.joiningKnown = true;
    }
    return entry.joining;
}

StaffItem* FollowingOf(const Analyzer::VoiceNote& entry)
{
    if (!entry.followingKnown) {
        entry.following = entry.note->FindFollowingNoteInVoice();
        entry.followingKnown = true;
    }
    return entry.following;
}

// GetIntervalBetween(pc, root) of a class placed at or above a root placed
// in the middle octaves, as CompleteSliceChord places them: it reads the two
// classes alone, so a table made once for every two serves each record of
// every slice.
// The pitch slots of a chord type's tones over a root, as IsPitchInChordType
// tests a pitch against them: bit s for slot s. They read the type and the
// root's slot alone, so each is worked out once, when first asked, into
// `known` (by type and slot; the bit above the slots tells one made).
uint64_t ChordToneSlots(int chordType, int root, std::vector<uint64_t>& known)
{
    static_assert(kPitchCodesPerOctave < 64, "a slot a bit, and one over");
    constexpr uint64_t kMade = uint64_t{1} << kPitchCodesPerOctave;
    if (chordType < 1 || chordType > kChordTypeCount)
        return 0; // no offsets: no tone
    if (known.empty())
        known.assign(static_cast<size_t>(kChordTypeCount + 1) * kPitchCodesPerOctave, 0);
    const int rootSlot = PitchSlot(root);
    uint64_t& entry = known[static_cast<size_t>(chordType) * kPitchCodesPerOctave + static_cast<size_t>(rootSlot)];
    if (!(entry & kMade)) {
        uint64_t slots = 0;
        if (const int16_t* offsets = ChordTypeOffsets(chordType))
            for (int i = 0; i < 6; ++i)
                slots |= uint64_t{1} << PitchSlot(TransposeSpelled(rootSlot, offsets[i]));
        entry = slots | kMade;
    }
    return entry & ~kMade;
}

// Whether a class is a tone of a chord known by its root alone: the root,
// or a third or fifth above it by letter, or with the sevenths counted
// essential a minor or diminished seventh. It reads the two classes and the
// word's bit alone: a table made once for every two serves every record.
bool IsTypelessChordTone(int slot, int rootClass, bool sevenths)
{
    auto workOut = [](int slot, int rootClass, bool sevenths) {
        int pc = slot;
        if (rootClass == 0)
            return false;
        if (pc == rootClass)
            return true;
        while (pc < rootClass)
            pc += kPitchCodesPerOctave;
        const int steps = (LetterOfSlot(PitchSlot(pc)) - LetterOfSlot(rootClass) + 7) % 7;
        if (steps == 2 || steps == 4)
            return true;
        const int distance = pc - rootClass;
        return sevenths && (distance == 46 || distance == 45);
    };
    static const auto kTable = [&workOut] {
        std::array<std::array<uint64_t, kPitchCodesPerOctave>, 2> table{};
        for (int withSevenths = 0; withSevenths < 2; ++withSevenths)
            for (int r = 0; r < kPitchCodesPerOctave; ++r)
                for (int c = 0; c < kPitchCodesPerOctave; ++c)
                    if (workOut(c, r, withSevenths != 0))
                        table[static_cast<size_t>(withSevenths)][static_cast<size_t>(r)] |= uint64_t{1} << c;
        return table;
    }();
    return (kTable[sevenths ? 1 : 0][static_cast<size_t>(rootClass)] >> slot) & 1;
}

struct IntervalAboveRoot {
    uint16_t number = 0;
    uint16_t quality = 0;
};

IntervalAboveRoot IntervalOfClassAboveRoot(int pc, int root)
{
    static const std::vector<IntervalAboveRoot> kTable = [] {
        std::vector<IntervalAboveRoot> table(static_cast<size_t>(kPitchCodesPerOctave) * kPitchCodesPerOctave);
        for (int r = 0; r < kPitchCodesPerOctave; ++r)
            for (int c = 0; c < kPitchCodesPerOctave; ++c) {
                const int placedRoot = r + kMiddleOctaves;
                int placed = c + kMiddleOctaves;
                while (placed < placedRoot)
                    placed += kPitchCodesPerOctave;
                IntervalAboveRoot& entry = table[static_cast<size_t>(r) * kPitchCodesPerOctave + static_cast<size_t>(c)];
                GetIntervalBetween(placed, placedRoot, &entry.number, &entry.quality);
            }
        return table;
    }();
    const int r = root - kMiddleOctaves;
    const int c = PitchSlot(pc);
    if (r < 0 || r >= kPitchCodesPerOctave || pc < root || pc - root >= kPitchCodesPerOctave) {
        IntervalAboveRoot direct;
        GetIntervalBetween(pc, root, &direct.number, &direct.quality);
        return direct;
    }
    return kTable[static_cast<size_t>(r) * kPitchCodesPerOctave + static_cast<size_t>(c)];
}

} // namespace

void Analyzer::ClearOnsetIndex()
{
    // The lists keep their room: a long song's pass after pass would give
    // the memory back and ask for it again each time.
    for (StaffIndex& entry : onsetIndex) {
        entry.staff = nullptr;
        entry.sounding = false;
        entry.voices = 0;
        for (std::vector<VoiceNote>& notes : entry.notes)
            notes.clear();
    }
    outlines.clear();
    outlineOnsets.clear();
    outlineRecords.clear();
    outlineTwoBefore.clear();
    outlineSerial = 0;
}

void Analyzer::BuildOnsetIndex(Song* target)
{
    ClearOnsetIndex();
    ++indexSerial;
    // What the walk kept was read from the notes as they were indexed.
    const bool keptAccentsBefore = accentWalk != 0;
    accentWalk = 0;
    if (walkSerial != 0)
        StartKeepingWalkAnswers();
    else if (keptAccentsBefore)
        StartKeepingAccents();
    indexedVoices = 0;
    harmonyWindows.clear();
    beatToneWindows.clear();
    indexedSong = target;
    const std::vector<Staff*> staves = StavesFromTop(target);
    onsetIndex.resize(staves.size());
    uint32_t notes = 0;
    for (size_t i = 0; i < staves.size(); ++i) {
        StaffIndex& entry = onsetIndex[i];
        entry.staff = staves[i];
        entry.sounding = staves[i]->soundOn != 0;
        entry.voices = std::clamp<int32_t>(staves[i]->highestVoice, 0, 8);
        if (!entry.sounding || entry.voices == 0)
            continue;
        staves[i]->ForEachVoiceNote([&entry, &notes](StaffItem* note, uint32_t start, uint32_t end, uint16_t measure) {
            const int voice = note->GetVoice();
            if (voice < 1 || voice > 8)
                return;
            VoiceNote indexed{note, start, end, measure, note->IsTiedBackward()};
            indexed.index = notes++;
            entry.notes[voice].push_back(indexed);
        });
        for (int voice = 1; voice <= entry.voices; ++voice)
            if (!entry.notes[voice].empty())
                ++indexedVoices;
    }
    indexedNotes = notes;
    if (walkSerial != 0)
        SizeWalkAnswers();
}

uint32_t Analyzer::CountSliceOnsets() const
{
    // The onsets BuildNextSlice steps through: every start of a note of the
    // voices it reads.
    std::vector<uint32_t> starts;
    for (const StaffIndex& entry : onsetIndex) {
        if (!entry.sounding)
            continue;
        for (int voice = 1; voice <= entry.voices; ++voice)
            for (const VoiceNote& note : entry.notes[voice])
                starts.push_back(note.start);
    }
    std::sort(starts.begin(), starts.end());
    return static_cast<uint32_t>(std::unique(starts.begin(), starts.end()) - starts.begin());
}

void Analyzer::BuildNextSlice(Song* target, uint32_t* search, AnalyzerSlice* slice)
{
    if (!slice)
        return;
    const SliceVoice* records = nullptr;
    int filled = 0;
    uint32_t time = 0;
    if (!ReadSliceRecords(target, search, &records, &filled, &time))
        return;
    for (int i = 0; i < filled; ++i)
        slice->voices[i] = records[i];
    slice->time = time;
    slice->root = slice->chordType = slice->inversion = 0;
}

bool Analyzer::ReadSliceRecords(Song* target, uint32_t* search, const SliceVoice** records, int* filled,
                                uint32_t* time)
{
    if (!target || !search)
        return false;
    if (indexedSong != target)
        BuildOnsetIndex(target);
    if (outlineSerial != indexSerial)
        BuildSliceOutlines();

    // The slice at the first onset at or after the search tick: its outline,
    // with the pitches its notes hold now.
    const auto at = std::lower_bound(outlineOnsets.begin(), outlineOnsets.end(), *search);
    if (at == outlineOnsets.end())
        return false;
    SliceOutline& outline = outlines[static_cast<size_t>(at - outlineOnsets.begin())];
    // Read in this pass and no pitch moved since: the records stand as they are.
    const bool standing = passSerial != 0 && outline.readInPass == passSerial && outline.readAtMoves == pitchMoves;
    for (int i = 0; i < outline.filled && !standing; ++i) {
        // The outline keeps the pitches it last gave with their intervals:
        // most notes have not moved since.
        SliceVoice& kept = outlineRecords[outline.first + static_cast<size_t>(i)];
        const uint16_t pitch = PitchOf(kept.item);
        const uint16_t before = PitchOf(kept.previousItem);
        const uint16_t after = PitchOf(kept.nextItem);
        if (pitch != kept.pitch || before != kept.pitchBefore)
            kept.intervalFromPrevious = IntervalBetween(before, pitch);
        if (pitch != kept.pitch || after != kept.pitchAfter)
            kept.intervalToNext = IntervalBetween(pitch, after);
        kept.pitch = pitch;
        kept.pitchBefore = before;
        kept.pitchAfter = after;
        kept.pitchTwoBefore = PitchOf(outlineTwoBefore[outline.first + static_cast<size_t>(i)]);
        kept.pitchTwoAfter = PitchOf(kept.itemTwoAfter);
    }
    outline.readInPass = passSerial;
    outline.readAtMoves = pitchMoves;
    lastReadOutline = static_cast<size_t>(at - outlineOnsets.begin());
    if (outline.voicesLeftOut)
        tooManyVoices = 1;
    *records = outlineRecords.data() + outline.first;
    *filled = outline.filled;
    *time = outline.time;
    *search = outline.time + 1;
    return true;
}

void Analyzer::BuildSliceOutlines()
{
    outlines.clear();
    outlineOnsets.clear();
    outlineRecords.clear();
    outlineTwoBefore.clear();
    outlineSerial = indexSerial;
    outlinesLeaveVoicesOut = false;
    const uint8_t keptTooMany = tooManyVoices;
    uint32_t search = 0;
    // Only the records a slice fills are kept, one after the other.
    AnalyzerSlice slice;
    std::array<StaffItem*, kSliceVoiceCount> twoBefore{};
    for (;;) {
        slice.Clear();
        twoBefore.fill(nullptr);
        tooManyVoices = 0;
        int filled = 0;
        if (!BuildSliceFromIndex(&search, &slice, &twoBefore, &filled))
            break;
        SliceOutline outline;
        outline.time = slice.time;
        outline.first = outlineRecords.size();
        outline.filled = filled;
        outline.voicesLeftOut = tooManyVoices != 0;
        // Its pitches are read here.
        outline.readInPass = passSerial;
        outline.readAtMoves = pitchMoves;
        for (int i = 0; i < filled; ++i) {
            outlineRecords.push_back(slice.voices[i]);
            outlineTwoBefore.push_back(twoBefore[static_cast<size_t>(i)]);
        }
        outlineOnsets.push_back(outline.time);
        outlines.push_back(outline);
        outlinesLeaveVoicesOut = outlinesLeaveVoicesOut || outline.voicesLeftOut;
    }
    tooManyVoices = keptTooMany;
    if (walkSerial != 0)
        SizeWalkAnswers();
}

bool Analyzer::HeldIntoNextSlice(const SliceVoice* record) const
{
    // Told for a record of the outline ReadSliceRecords gave last.
    if (outlinesLeaveVoicesOut || outlineSerial != indexSerial || lastReadOutline >= outlines.size())
        return true;
    const SliceOutline& outline = outlines[lastReadOutline];
    const SliceVoice* records = outlineRecords.data() + outline.first;
    if (record < records || record >= records + outline.filled)
        return true;
    return HeldIntoOutlineAfter(lastReadOutline, record->item);
}

bool Analyzer::HeldIntoOutlineAfter(size_t outline, const StaffItem* note) const
{
    if (outline + 1 >= outlines.size())
        return false;
    const SliceOutline& next = outlines[outline + 1];
    const SliceVoice* held = outlineRecords.data() + next.first;
    for (int i = 0; i < next.filled; ++i)
        if (held[i].item == note)
            return true;
    return false;
}

uint32_t Analyzer::ReadHeldRecords(const AnalyzerSlice* slice) const
{
    if (!slice)
        return 0;
    const bool judged = slice == judgedSlice;
    if (judged && heldRecordsSerial == judgedSerial)
        return heldRecords;
    uint32_t held = 0;
    for (int i = 0; i < kSliceVoiceCount; ++i) {
        const SliceVoice& record = slice->voices[i];
        if (record.pitch != 0 && record.item && (!record.IsAttacked() || record.item->IsTiedBackward()))
            held |= 1u << i;
    }
    if (judged) {
        heldRecordsSerial = judgedSerial;
        heldRecords = held;
    }
    return held;
}

bool Analyzer::FindJudgedSliceOutline(const AnalyzerSlice* slice, size_t* outline) const
{
    if (!slice || slice != judgedSlice || walkSerial == 0 || sliceNumber == 0 || outlineSerial != indexSerial ||
        outlinesLeaveVoicesOut)
        return false;
    if (judgedOutlineSerial != judgedSerial || judgedOutlineMoves != pitchMoves) {
        judgedOutlineSerial = judgedSerial;
        judgedOutlineMoves = pitchMoves;
        judgedOutline = -1;
        // The walk's slice n stands at onset n - 1.
        const size_t onset = sliceNumber - 1;
        if (onset >= outlines.size() || outlineOnsets[onset] != slice->time)
            return false;
        const SliceOutline& read = outlines[onset];
        if (read.readInPass != passSerial || read.readAtMoves != pitchMoves)
            return false;
        const SliceVoice* records = outlineRecords.data() + read.first;
        for (int i = 0; i < kSliceVoiceCount; ++i) {
            const SliceVoice& voice = slice->voices[i];
            const bool same = i < read.filled ? voice.item == records[i].item && voice.pitch == records[i].pitch
                                              : voice.item == nullptr && voice.pitch == 0;
            if (!same)
                return false;
        }
        judgedOutline = static_cast<int64_t>(onset);
    }
    if (judgedOutline < 0)
        return false;
    *outline = static_cast<size_t>(judgedOutline);
    return true;
}

bool Analyzer::BuildSliceFromIndex(uint32_t* search, AnalyzerSlice* slice,
                                   std::array<StaffItem*, kSliceVoiceCount>* twoBeforeItems, int* filledRecords)
{
    // The onset: the earliest note start at or after the search tick.
    bool found = false;
    uint32_t onset = 0;
    for (const StaffIndex& entry : onsetIndex) {
        if (!entry.sounding)
            continue;
        for (int voice = 1; voice <= entry.voices; ++voice) {
            const std::vector<VoiceNote>& notes = entry.notes[voice];
            auto first = std::lower_bound(notes.begin(), notes.end(), *search,
                                          [](const VoiceNote& note, uint32_t t) { return note.start < t; });
            if (first != notes.end() && (!found || first->start < onset)) {
                onset = first->start;
                found = true;
            }
        }
    }
    if (!found)
        return false;

    int filled = 0;
    for (size_t position = 0; position < onsetIndex.size(); ++position) {
        const StaffIndex& entry = onsetIndex[position];
        if (!entry.sounding)
            continue;
        for (int voice = 1; voice <= entry.voices; ++voice) {
            bool held = false;
            const VoiceNote* sounding = NoteSoundingAt(entry.notes[voice], onset, &held);
            if (!sounding)
                continue;
            if (filled == kSliceVoiceCount) {
                // Later staves are still asked, only to know that a voice is left out.
                tooManyVoices = 1;
                continue;
            }
            SliceVoice& record = slice->voices[filled++];
            StaffItem* note = sounding->note;
            record.pitch = PitchOf(note);
            record.flags = note->IsFirstNoteOrRestInMeasure() ? kSliceFirstInMeasure : 0;
            record.attackCode = held ? 0 : note->GetDurationCode();
            record.measureNumber = sounding->measureNumber;
            record.startTick = sounding->start;
            record.durationTicks = static_cast<uint32_t>(std::max(0, note->GetDurationTicks()));
            record.beatOffset = static_cast<uint16_t>(std::max(0, note->GetBeatOffset()));
            record.item = note;
            record.staff = entry.staff;
            record.voiceId = static_cast<uint16_t>(100 * (position + 1) + voice);
            record.noteIndex = sounding->index + 1;

            // The neighbours of the voice's notes before and after this one
            // are asked of their own entries.
            const std::vector<VoiceNote>& voiceNotes = entry.notes[voice];
            const VoiceNote* previousEntry = sounding != voiceNotes.data() ? sounding - 1 : nullptr;
            const VoiceNote* nextEntry = sounding + 1 != voiceNotes.data() + voiceNotes.size() ? sounding + 1 : nullptr;
            StaffItem* before = JoiningOf(*sounding);
            record.previousItem = before;
            record.pitchBefore = PitchOf(before);
            StaffItem* twoBefore = nullptr;
            if (before)
                twoBefore = previousEntry && previousEntry->note == before ? JoiningOf(*previousEntry)
                                                                           : before->FindJoiningItemInVoice();
            (*twoBeforeItems)[static_cast<size_t>(filled - 1)] = twoBefore;
            if (twoBefore) {
                record.pitchTwoBefore = PitchOf(twoBefore);
                if (twoBefore->flags & kItemMeasureFiller)
                    record.flags |= kSliceTwoBeforeAutomatic;
            }
            if (!before && record.startTick != 0)
                record.flags |= kSliceNothingBefore;
            StaffItem* after = FollowingOf(*sounding);
            record.nextItem = after;
            record.pitchAfter = PitchOf(after);
            if (after)
                record.itemTwoAfter = nextEntry && nextEntry->note == after ? FollowingOf(*nextEntry)
                                                                            : after->FindFollowingNoteInVoice();
            record.pitchTwoAfter = PitchOf(record.itemTwoAfter);
            record.intervalFromPrevious = IntervalBetween(record.pitchBefore, record.pitch);
            record.intervalToNext = IntervalBetween(record.pitch, record.pitchAfter);
        }
    }
    // Every slice's time is its onset, also one of held and tied notes only.
    slice->time = onset;
    slice->root = slice->chordType = slice->inversion = 0;
    *filledRecords = filled;
    *search = onset + 1;
    return true;
}

void Analyzer::IdentifyChords(Song* target)
{
    carriedRoot = 0;
    song = target;
    searchTick = previousSearchTick = guessValidUntil = 0;
    currentSlice->Clear();
    previousSlice->Clear();
    // No note moves and no symbol changes in this pass: a symbol read once
    // serves every slice under it.
    rememberSymbolChord = true;
    symbolChord = SymbolChord{};
    beatWindows.clear();
    guessesWalk = true;
    BuildNextSlice(target, &searchTick, currentSlice.get());
    filledChordRows = 1;
    ++chordRowsSerial;
    for (uint32_t n = 1; !currentSlice->IsEmpty(); ++n) {
        IdentifySliceChord(currentSlice.get());
        if (n < sliceChords.size()) {
            filledChordRows = n + 1;
            SliceChordInfo& row = sliceChords[n];
            row.root = currentSlice->root;
            row.chordType = currentSlice->chordType;
            row.inversion = currentSlice->inversion;
            row.measureNumber = currentSlice->voices[0].measureNumber;
            row.time = searchTick;
            row.beatNumber = 1;
            for (const SliceVoice& voice : currentSlice->voices)
                if (voice.pitch != 0 && voice.startTick >= currentSlice->time) {
                    row.beatNumber = static_cast<uint16_t>(BeatOf(voice.item));
                    break;
                }
        }
        previousSearchTick = searchTick;
        // The slice walked becomes the previous one; the other buffer takes the next.
        std::swap(previousSlice, currentSlice);
        currentSlice->Clear();
        BuildNextSlice(target, &searchTick, currentSlice.get());
    }
    ++chordRowsSerial;
    rememberSymbolChord = false;
    symbolChord = SymbolChord{};
    guessesWalk = false;
    beatWindows.clear();
}

Analyzer::IdentifiedPitches Analyzer::IdentifySymbolPitches(const uint16_t pitches[6])
{
    // The identification depends on the pitches and the interval mode alone;
    // the same symbols come back pass after pass.
    ChordIdentifier* identifier = GetChordIdentifier();
    std::array<uint16_t, 7> key{};
    std::copy(pitches, pitches + 6, key.begin());
    key[6] = identifier->intervalMode;
    if (const auto known = identifiedPitches.find(key); known != identifiedPitches.end())
        return known->second;
    uint16_t sorted[6];
    std::copy(pitches, pitches + 6, sorted);
    IdentifiedPitches identified;
    identified.code = identifier->IdentifyWithoutDescription(sorted);
    identified.root = identifier->GetRoot();
    identified.inversion = identifier->GetInversion();
    identifiedPitches.emplace(key, identified);
    return identified;
}

Analyzer::IdentifiedPitches Analyzer::ReadSymbol(const ChordObject& symbol)
{
    const bool ownPitches = (symbol.flags & kChordOwnPitches) && symbol.pitches[0] != 0;
    // A name that starts with a letter names its pitches whatever the key (a
    // numeral reads the key at the symbol): such a symbol, or one with its
    // own pitches, is read once while it stays as it is.
    const uint16_t first = symbol.uniName[0];
    const bool kept = ownPitches || (first >= u'A' && first <= u'G') || (first >= u'a' && first <= u'g');
    SymbolReading reading;
    std::copy(std::begin(symbol.uniName), std::end(symbol.uniName), reading.name.begin());
    std::copy(std::begin(symbol.pitches), std::end(symbol.pitches), reading.pitches.begin());
    reading.root = symbol.GetRoot();
    reading.chordType = symbol.GetType();
    reading.ownPitches = ownPitches;
    reading.intervalMode = GetChordIdentifier()->intervalMode;
    if (kept)
        if (const auto known = symbolReadings.find(&symbol); known != symbolReadings.end() && known->second.SameSymbol(reading))
            return known->second.identified;

    uint16_t pitches[6];
    if (ownPitches) {
        std::copy(std::begin(symbol.pitches), std::end(symbol.pitches), pitches);
    } else {
        // Deriving the pitches from the name must not change the song's chord.
        std::unique_ptr<ChordObject> chord(symbol.Clone());
        std::fill(std::begin(chord->pitches), std::end(chord->pitches), uint16_t{0});
        chord->flags &= ~kChordOwnPitches;
        chord->ParseName();
        std::copy(std::begin(chord->pitches), std::end(chord->pitches), pitches);
    }
    reading.identified = IdentifySymbolPitches(pitches);
    if (kept)
        symbolReadings[&symbol] = reading;
    return reading.identified;
}

void Analyzer::IdentifySliceChord(AnalyzerSlice* slice)
{
    const uint32_t sliceTime = searchTick > 0 ? searchTick - 1 : 0;
    const SliceVoice* chosen = &slice->voices[0];
    for (const SliceVoice& voice : slice->voices)
        if (voice.pitch != 0 && voice.startTick >= sliceTime) {
            chosen = &voice;
            break;
        }
    int beat = 1;
    int offset = 0;
    if (chosen->item) {
        beat = BeatOf(chosen->item);
        offset = chosen->item->GetBeatOffset();
    }
    KeyDefinition key = pieceKey;
    if (key.scale == 0 && chosen->item)
        chosen->item->GetKeyDefinition(&key);
    Song* owner = chosen->staff ? chosen->staff->song : nullptr;

    if (owner && hasChordSymbols) {
        ChordObject* symbol = ChordSymbolAtOrBefore(owner, beat);
        if (symbol && symbol == symbolChord.symbol) {
            // The slices under one symbol read the same chord from it.
            slice->chordType = symbolChord.chordType;
            slice->root = symbolChord.root;
            slice->inversion = symbolChord.inversion;
            carriedRoot = static_cast<uint16_t>(slice->root % kPitchCodesPerOctave);
        } else if (symbol) {
            const IdentifiedPitches identified = ReadSymbol(*symbol);
            const int code = identified.code;
            const bool named = code != kNoChordMatched && code <= kIntervalCodeOffset;
            slice->chordType = static_cast<uint16_t>(named ? code : 0);
            slice->root = identified.root;
            slice->inversion = static_cast<uint16_t>(std::max<int16_t>(0, identified.inversion));
            carriedRoot = static_cast<uint16_t>(slice->root % kPitchCodesPerOctave);
            if (rememberSymbolChord)
                symbolChord = SymbolChord{symbol, slice->chordType, slice->root, slice->inversion};
        }
    } else if (owner) {
        if (const int leapRoot = FindRootFromLeaps(slice)) {
            carriedRoot = static_cast<uint16_t>(leapRoot);
            slice->chordType = 0;
        } else if (searchTick >= guessValidUntil) {
            if (guessValidUntil < slice->time)
                guessValidUntil = slice->time;
            if (offset == 0)
                guessRetried = 0;
            const uint32_t validBefore = guessValidUntil;
            Guess guess = GuessChord(owner, key, beat, offset);
            if (!guess.root && !guessRetried) {
                guessRetried = 1;
                guessValidUntil = validBefore;
                guess = GuessChord(owner, key, beat, offset);
            }
            slice->chordType = guess.chordCode;
            if (guess.root)
                carriedRoot = guess.root;
        }
    }
    slice->root = carriedRoot;
    CompleteSliceChord(slice);
}

void Analyzer::CompleteSliceChord(AnalyzerSlice* slice)
{
    voiceCount = static_cast<uint32_t>(slice->CountVoices());
    if (slice->root == 0)
        return;
    const int c = slice->chordType;
    const bool symbols = hasChordSymbols != 0;
    auto in = [c](std::initializer_list<int> codes) { return std::find(codes.begin(), codes.end(), c) != codes.end(); };
    // Numbers 3 and 5 for chord codes that the table does not name.
    const bool otherCase = !symbols;
    ChordTonePass pass;
    for (SliceVoice& voice : slice->voices) {
        if (voice.pitch == 0)
            continue;
        // Root and class placed in a middle octave, where every code spells a note.
        const int root = PitchSlot(slice->root) + kMiddleOctaves;
        int pc = PitchSlot(voice.pitch) + kMiddleOctaves;
        while (pc < root)
            pc += kPitchCodesPerOctave;
        // The helper measures from its second pitch up to its first.
        const IntervalAboveRoot interval = IntervalOfClassAboveRoot(pc, root);
        const uint16_t number = interval.number;
        const uint16_t quality = interval.quality;
        bool chordTone = false;
        switch (number) {
        case 1: chordTone = quality == kQualityPerfect; break;
        case 3:
        case 10:
            if (in({2, 3, 6, 7, 11}))
                chordTone = quality == kQualityMinor;
            else if (in({1, 4, 5, 9}))
                chordTone = quality == kQualityMajor;
            else
                chordTone = otherCase;
            break;
        case 5:
        case 12:
            if (in({1, 2, 5, 6, 9}))
                chordTone = quality == kQualityPerfect;
            else if (in({3, 7, 11}))
                chordTone = quality == kQualityDiminished;
            else if (c == 4)
                chordTone = quality == kQualityAugmented;
            else
                chordTone = otherCase;
            break;
        case 6: chordTone = !symbols && in({0, 1, 2, 3}); break;
        case 7: {
            const int distance = pc - root;
            if (c == 0)
                chordTone = (workingWords[kDissonanceRules] & kDissonanceMinAndDim7AreEssential) &&
                            (distance == 46 || distance == 45);
            else if (in({5, 6, 11}))
                chordTone = quality == kQualityMinor;
            else if (c == 7)
                chordTone = quality == kQualityDiminished;
            else if (c == 9)
                chordTone = quality == kQualityMajor;
            else if (c == 8 || c == 10 || c > 11)
                chordTone = !symbols && (workingWords[kDissonanceExceptions] & kDissonanceAccentedUnder1BeatIfWeak) &&
                            (quality == kQualityMinor || quality == kQualityDiminished);
            break;
        }
        case 2:
        case 4:
        case 8:
        case 9:
        case 11: chordTone = false; break;
        default: chordTone = otherCase; break;
        }
        if (InRepairMode() && RepairRecordChordTone(slice, static_cast<int>(&voice - slice->voices), number, quality,
                                                    chordTone, &pass))
            chordTone = true;
        if (chordTone)
            voice.flags &= static_cast<uint16_t>(~kSliceNotChordTone);
        else
            voice.flags |= kSliceNotChordTone;
        MarkChordTone(voice, chordTone);
    }
    if (InRepairMode())
        RepairSliceChord(slice);
}

void Analyzer::MarkNonChordTones(AnalyzerSlice* slice, uint32_t number)
{
    if (number >= sliceChords.size())
        return;
    const SliceChordInfo& row = sliceChords[number];
    for (SliceVoice& voice : slice->voices) {
        if (voice.pitch == 0)
            continue;
        if (IsChordTone(voice.pitch, row.root, row.chordType))
            voice.flags &= static_cast<uint16_t>(~kSliceNotChordTone);
        else
            voice.flags |= kSliceNotChordTone;
    }
}

bool Analyzer::IsChordTone(int pitch, int root, int chordCode) const
{
    if (chordCode != 0)
        return (ChordToneSlots(chordCode, root, chordToneSlots) >> PitchSlot(pitch)) & 1;
    const bool sevenths = (workingWords[kDissonanceRules] & kDissonanceMinAndDim7AreEssential) != 0;
    return IsTypelessChordTone(PitchSlot(pitch), PitchSlot(root), sevenths);
}

void Analyzer::RecordSlicePitchClasses(const AnalyzerSlice* slice)
{
    for (const SliceVoice& voice : slice->voices) {
        if (voice.pitch == 0)
            continue;
        if (static_cast<int>(voice.measureNumber) > pitchTableMeasure) {
            std::copy(std::begin(currentMeasurePitches), std::end(currentMeasurePitches), previousMeasurePitches);
            std::fill(std::begin(currentMeasurePitches), std::end(currentMeasurePitches), uint16_t{0});
            previousMeasureClasses = currentMeasureClasses;
            currentMeasureClasses = 0;
            pitchTableMeasure = static_cast<int16_t>(voice.measureNumber);
        }
        currentMeasurePitches[PitchSlot(voice.pitch)] = voice.pitch;
        currentMeasureClasses |= uint64_t{1} << PitchSlot(voice.pitch);
    }
}

void Analyzer::BuildSliceAt(uint32_t tick, AnalyzerSlice* slice, Song* target)
{
    if (const KeptSlice* kept = KeepSliceAt(tick, target)) {
        *slice = kept->slice;
        return;
    }
    BuildSliceAfresh(tick, slice, target);
}

Analyzer::KeptSlice* Analyzer::KeepSliceAt(uint32_t tick, Song* target)
{
    // While the walk keeps its answers, a slice built here before at the
    // same onset, with the same row and no pitch moved, is the same: only
    // what building it writes into the notes is done again.
    if (walkSerial == 0 || !target || target != indexedSong || outlineSerial != indexSerial || sliceChords.empty())
        return nullptr;
    // Asked again at the tick of the last lend with nothing changed since:
    // the same slice, and its marks stand.
    const uint32_t w4Now = workingWords[kDissonanceRules];
    const uint32_t w5Now = workingWords[kDissonanceExceptions];
    if (lastLend.walk == walkSerial && lastLend.tick == tick && lastLend.moves == pitchMoves &&
        lastLend.marks == markChanges && lastLend.chords == chordRowsSerial && lastLend.w4 == w4Now &&
        lastLend.w5 == w5Now && lastLend.onset < keptSlices.size()) {
        KeptSlice& kept = keptSlices[lastLend.onset];
        if (kept.walk == walkSerial && kept.moves == pitchMoves) {
            if (outlines[lastLend.onset].voicesLeftOut)
                tooManyVoices = 1;
            voiceCount = kept.voiceCount;
            return &kept;
        }
    }
    const auto at = std::lower_bound(outlineOnsets.begin(), outlineOnsets.end(), tick > 0 ? tick - 1 : 0);
    const size_t onset = static_cast<size_t>(at - outlineOnsets.begin());
    if (onset >= outlines.size() || onset >= keptSlices.size())
        return nullptr;
    KeptSlice& kept = keptSlices[onset];
    // The lends of a slice mostly ask at one tick: its row is found once.
    if (kept.rowWalk != walkSerial || kept.rowChords != chordRowsSerial || kept.rowTick != tick) {
        kept.askedRow = ChordRowAt(tick);
        kept.rowTick = tick;
        kept.rowWalk = walkSerial;
        kept.rowChords = chordRowsSerial;
    }
    const size_t row = kept.askedRow;
    const uint32_t w4 = workingWords[kDissonanceRules];
    const uint32_t w5 = workingWords[kDissonanceExceptions];
    bool current = kept.walk == walkSerial && kept.moves == pitchMoves && kept.row == row && kept.w4 == w4 && kept.w5 == w5;
    // Built in an earlier walk, or before a pitch moved: kept on while what
    // it was built from stands. What its accent read besides is not known.
    if (!current && kept.walk != 0 && kept.w4 == w4 && kept.w5 == w5 && KeptSliceStands(kept, onset, row, target)) {
        kept.walk = walkSerial;
        kept.moves = pitchMoves;
        kept.row = row;
        kept.accentedAttack = -1;
        current = true;
    }
    if (current) {
        if (outlines[onset].voicesLeftOut)
            tooManyVoices = 1;
        voiceCount = kept.voiceCount;
        if (kept.slice.root != 0 && (kept.marksWalk != walkSerial || kept.marksAt != markChanges)) {
            for (const SliceVoice& voice : kept.slice.voices)
                if (voice.pitch != 0)
                    MarkChordTone(voice, (voice.flags & kSliceNotChordTone) == 0);
            kept.marksWalk = walkSerial;
            kept.marksAt = markChanges;
        }
        lastLend = LastLend{walkSerial, tick, pitchMoves, markChanges, chordRowsSerial, w4, w5, onset};
        return &kept;
    }
    // A rule still reads the slice kept here: it stays as the rule was given it.
    if (kept.lentIn == judgedSerial)
        return nullptr;
    BuildSliceAfresh(tick, &kept.slice, target, row);
    kept.voiceCount = voiceCount;
    kept.filled = outlines[onset].filled;
    kept.symbols = hasChordSymbols != 0;
    kept.marksWalk = walkSerial;
    kept.marksAt = markChanges;
    lastLend = LastLend{walkSerial, tick, pitchMoves, markChanges, chordRowsSerial, w4, w5, onset};
    kept.walk = walkSerial;
    kept.moves = pitchMoves;
    kept.row = row;
    kept.w4 = w4;
    kept.w5 = w5;
    kept.accentedAttack = -1;
    kept.pairs.made = false;
    keptSliceDissonances[onset] = KeptSliceDissonances{};
    kept.version = ++keptSliceVersions;
    return &kept;
}

bool Analyzer::KeptSliceStands(const KeptSlice& kept, size_t onset, size_t row, Song* target)
{
    const SliceOutline& outline = outlines[onset];
    if (kept.symbols != (hasChordSymbols != 0) || kept.filled != outline.filled || kept.slice.time != outline.time)
        return false;
    // The outline's records hold their notes' pitches as they are now once
    // read in this pass with no pitch moved since; else they are read now,
    // as building the slice would read them.
    if (passSerial == 0 || outline.readInPass != passSerial || outline.readAtMoves != pitchMoves) {
        uint32_t search = outline.time;
        const SliceVoice* read = nullptr;
        int filled = 0;
        uint32_t time = 0;
        if (!ReadSliceRecords(target, &search, &read, &filled, &time) || time != outline.time)
            return false;
    }
    const SliceVoice* records = outlineRecords.data() + outline.first;
    for (int i = 0; i < outline.filled; ++i)
        if (!SameRecord(records[i], kept.slice.voices[i], static_cast<uint16_t>(~kSliceNotChordTone)))
            return false;
    uint16_t root = 0;
    uint16_t chordType = 0;
    uint16_t inversion = 0;
    if (row < sliceChords.size()) {
        root = sliceChords[row].root;
        chordType = sliceChords[row].chordType;
        inversion = sliceChords[row].inversion;
    }
    return kept.slice.root == root && kept.slice.chordType == chordType && kept.slice.inversion == inversion;
}

const AnalyzerSlice& Analyzer::SliceAt(uint32_t tick, Song* target, std::optional<AnalyzerSlice>& scratch)
{
    if (KeptSlice* kept = KeepSliceAt(tick, target)) {
        kept->lentIn = judgedSerial;
        return kept->slice;
    }
    scratch.emplace();
    BuildSliceAfresh(tick, &*scratch, target);
    return *scratch;
}

const Analyzer::KeptSlice* Analyzer::KeptSliceOf(const AnalyzerSlice* slice) const
{
    if (keptSlices.empty() || walkSerial == 0)
        return nullptr;
    const auto address = reinterpret_cast<uintptr_t>(slice);
    const auto first = reinterpret_cast<uintptr_t>(keptSlices.data());
    const auto last = reinterpret_cast<uintptr_t>(keptSlices.data() + keptSlices.size());
    if (address < first || address >= last)
        return nullptr;
    const KeptSlice& kept = keptSlices[(address - first) / sizeof(KeptSlice)];
    if (&kept.slice != slice || kept.walk != walkSerial || kept.moves != pitchMoves)
        return nullptr;
    return &kept;
}

void Analyzer::BuildSliceAfresh(uint32_t tick, AnalyzerSlice* slice, Song* target)
{
    BuildSliceAfresh(tick, slice, target, sliceChords.empty() ? 0 : ChordRowAt(tick));
}

void Analyzer::BuildSliceAfresh(uint32_t tick, AnalyzerSlice* slice, Song* target, size_t row)
{
    const uint16_t keptRoot = carriedRoot;
    const uint32_t keptSearch = searchTick;
    const uint32_t keptValid = guessValidUntil;
    const uint8_t keptRetried = guessRetried;
    slice->Clear();
    uint32_t local = tick > 0 ? tick - 1 : 0;
    BuildNextSlice(target, &local, slice);
    searchTick = guessValidUntil = tick;
    if (!sliceChords.empty()) {
        if (row < sliceChords.size()) {
            slice->root = sliceChords[row].root;
            slice->chordType = sliceChords[row].chordType;
            slice->inversion = sliceChords[row].inversion;
        }
    }
    CompleteSliceChord(slice);
    carriedRoot = keptRoot;
    searchTick = keptSearch;
    guessValidUntil = keptValid;
    guessRetried = keptRetried;
}

size_t Analyzer::ChordRowAt(uint32_t tick) const
{
    // The rows IdentifyChords filled rise in time; those after them are
    // empty (time 0), so only a slice at tick 0 can stop at one.
    const size_t filled = std::clamp<size_t>(filledChordRows, 1, sliceChords.size());
    size_t row = static_cast<size_t>(
        std::partition_point(sliceChords.begin() + 1, sliceChords.begin() + static_cast<std::ptrdiff_t>(filled),
                             [tick](const SliceChordInfo& info) { return info.time < tick; }) -
        sliceChords.begin());
    if (row == filled && tick > 0)
        row = sliceChords.size();
    return row;
}

void Analyzer::MarkChordTone(const SliceVoice& voice, bool chordTone)
{
    const uint16_t before = voice.item->alternateBits;
    if (chordTone)
        voice.item->alternateBits &= static_cast<uint16_t>(~kNonChordToneMark);
    else if (!voice.staff || !voice.staff->IsEditLocked())
        voice.item->alternateBits |= kNonChordToneMark;
    if (voice.item->alternateBits != before)
        ++markChanges;
}

void Analyzer::StartKeepingWalkAnswers()
{
    walkSerial = InRepairMode() ? 0 : ++walkSerials;
    if (walkSerial != 0)
        SizeWalkAnswers();
    if (accentWalk == 0)
        accentWalk = walkSerial;
}

void Analyzer::StartKeepingAccents()
{
    accentWalk = InRepairMode() ? 0 : ++walkSerials;
    if (accentWalk != 0 && keptAccents.size() < indexedNotes)
        keptAccents.resize(indexedNotes);
}

void Analyzer::SizeWalkAnswers()
{
    // Made only for walks that keep answers (never in repair mode), and
    // never while a rule reads a kept slice. The answers of a walk over an
    // earlier index are told apart by their walk's serial.
    if (keptAccents.size() < indexedNotes)
        keptAccents.resize(indexedNotes);
    if (outlineSerial == indexSerial && keptSlices.size() < outlines.size())
        keptSlices.resize(outlines.size());
    if (keptSliceDissonances.size() < keptSlices.size())
        keptSliceDissonances.resize(keptSlices.size());
}

const Analyzer::VoiceNote* Analyzer::IndexedNeighbour(const SliceVoice& record, int offset, const StaffItem* item)
{
    if (!item || record.noteIndex == 0 || !record.staff || record.staff->song != indexedSong)
        return nullptr;
    if (notesSerial != indexSerial) {
        notesByIndex.assign(indexedNotes, IndexedEntry{});
        for (const StaffIndex& staffEntry : onsetIndex)
            for (const std::vector<VoiceNote>& notes : staffEntry.notes)
                for (const VoiceNote& note : notes)
                    if (note.index < notesByIndex.size())
                        notesByIndex[note.index] = IndexedEntry{&note, notes.data() + notes.size(), notes.data()};
        notesSerial = indexSerial;
    }
    if (record.noteIndex > notesByIndex.size())
        return nullptr;
    const IndexedEntry& indexed = notesByIndex[record.noteIndex - 1];
    if (!indexed.entry || indexed.entry->note != record.item)
        return nullptr;
    const std::ptrdiff_t place = (indexed.entry - indexed.begin) + offset;
    if (place < 0 || place >= indexed.end - indexed.begin)
        return nullptr;
    const VoiceNote* neighbour = indexed.begin + place;
    return neighbour->note == item ? neighbour : nullptr;
}

StaffItem* Analyzer::JoiningOfPrevious(const SliceVoice& record)
{
    if (!record.previousItem)
        return nullptr;
    if (const VoiceNote* before = IndexedNeighbour(record, -1, record.previousItem))
        return JoiningOf(*before);
    return record.previousItem->FindJoiningItemInVoice();
}

StaffItem* Analyzer::FollowingOfTwoAfter(const SliceVoice& record)
{
    if (!record.itemTwoAfter)
        return nullptr;
    if (const VoiceNote* twoAfter = IndexedNeighbour(record, 2, record.itemTwoAfter))
        return FollowingOf(*twoAfter);
    return record.itemTwoAfter->FindFollowingNoteInVoice();
}

void Analyzer::BuildSliceAtNote(AnalyzerSlice* slice, Staff* staff, StaffItem* note)
{
    slice->Clear();
    if (!staff || !note || note->kind != kStaffItemNote || !staff->song)
        return;
    const int32_t time = staff->GetItemTime(note);
    uint32_t local = time > 0 ? static_cast<uint32_t>(time - 1) : 0;
    BuildNextSlice(staff->song, &local, slice);
}

} // namespace CantavoCore
