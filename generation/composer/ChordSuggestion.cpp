// Chords suggested for the music in a song: the key's candidate chords
// scored beat by beat against the sounding notes, refused where a chromatic
// neighbour, a missing root or third speaks against them, weighted by good
// successions and written as chord symbols.

#include "generation/composer/Composer.h"

#include "core/items/ChordMembers.h"
#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/items/chords/ChordObject.h"
#include "core/music/KeyArithmetic.h"
#include "core/music/Pitch.h"
#include "core/song/BeatTable.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

namespace CantavoCore {

namespace {

// Fills a table with a row of records for each beat and turns it into chord symbols.
// ComposeOverProgression drives the work: BuildCandidateChords makes the chords, passes over the
// notes open and score records, further passes mark records unfit, and the last picks beat by
// beat. Each pick leans on the one before it through WeightCandidates and FindPreferredSuccessor.
// Records point at the candidates, which must therefore live until the last pick, and the song
// receives clones. An unfit score stays negative, below the floor of 0 from which
// FindBestCandidate starts.
constexpr int16_t kUnfit = -100;
constexpr int kTableEntries = 60;
constexpr int kMinorLevelOneEntries = 25;

// Scores stay 16-bit: sums and products are worked out wide and truncated.
int16_t Truncated(int32_t value)
{
    // Keeps the low 16 bits, so a large product wraps instead of saturating: 40000 becomes -25536.
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(value) & 0xFFFFu));
}

// The choice made here selects the succession table in WeightCandidates; scale 8 counts as major,
// as it does in GetProgressionTable.
bool IsMinorKeyOfSuggestion(int scale)
{
    switch (scale) {
    case 2: case 3: case 4: case 6: case 9: case 10:
        return true;
    default:
        return false;
    }
}

// The classes fill the array from the front and a zero ends them, unless all 8 places are taken.
int CountClasses(const SuggestionRecord& record)
{
    int count = 0;
    while (count < 8 && record.classes[count] != 0)
        ++count;
    return count;
}

bool HoldsClass(const SuggestionRecord& record, int pitchClass)
{
    const int count = CountClasses(record);
    return std::find(record.classes, record.classes + count, pitchClass) != record.classes + count;
}

// A class already held, or a ninth one, is dropped without notice.
void AddClass(SuggestionRecord& record, int pitchClass)
{
    const int count = CountClasses(record);
    if (count < 8 && !HoldsClass(record, pitchClass))
        record.classes[count] = static_cast<uint16_t>(pitchClass);
}

int BeatOf(StaffItem* note)
{
    // The beat indexes the table's rows, so a negative beat number goes to row 0, which the passes
    // from the third on do not read.
    return std::max<int>(note->beatNumber, 0);
}

// The highest voice that a note of the staff carries: the staff's voices.
int CountVoices(const Staff& staff)
{
    int voices = 0;
    for (StaffItem* item = staff.firstItem; item; item = item->GetNext())
        for (StaffItem* member = item; member; member = member->GetNextInChord())
            if (member->kind == kStaffItemNote)
                voices = std::max(voices, member->GetVoice());
    return voices;
}

// Every voice of every sounding staff, from the voice's chord that the
// finder gives, note after note of the voice.
void ForEachVoiceNote(Song& song, const std::function<StaffItem*(Staff&, int)>& firstOfVoice,
                      const std::function<void(StaffItem*)>& visit)
{
    for (Staff* staff : song.staves) {
        if (!staff || !staff->soundOn)
            continue;
        const int voices = CountVoices(*staff);
        // Voices are numbered from 1. A number below the highest that the staff does not use gives
        // no head and is passed over.
        for (int v = 1; v <= voices; ++v) {
            StaffItem* head = firstOfVoice(*staff, v);
            for (StaffItem* note = head ? ChordMembers::NoteOfVoice(head, v) : nullptr; note;
                 note = note->NextNoteInVoice())
                visit(note);
        }
    }
}

} // namespace

// Folds the scales that share a chord vocabulary: 3 and 4 become 2, and 15 becomes 1. Without
// kScalesAreMask this also writes the key's scale into the description, so it is more than a
// getter.
uint16_t Composer::GetProgressionScale()
{
    uint16_t scale = key.scale;
    if (description.flags & MelodyDescription::kScalesAreMask)
        scale = description.GetScale();
    else
        description.allowedScales = key.scale;
    if (scale == 3 || scale == 4)
        scale = 2;
    if (scale == 15)
        scale = 1;
    return scale;
}

// Chooses the table by scale and harmonyLevel, which ComposeChordProgression sets. A level outside
// 1 to 4 falls back to the first table of the scale's group, 1 or 5; scales in neither group use
// table 1.
std::span<const Transition> Composer::GetProgressionTable()
{
    int number = 1;
    int entries = kTableEntries;
    switch (key.scale) {
    case 1: case 5: case 7: case 8: case 11: case 12: case 15:
        number = harmonyLevel >= 1 && harmonyLevel <= 4 ? harmonyLevel : 1;
        break;
    case 2: case 3: case 4: case 6: case 9: case 10:
        number = harmonyLevel == 2 ? 6 : harmonyLevel == 3 || harmonyLevel == 4 ? 7 : 5;
        if (number == 5)
            entries = kMinorLevelOneEntries;
        break;
    default:
        break;
    }
    progressionEntries = static_cast<uint16_t>(entries);
    // A span's first() requires that many entries to exist, so a table shorter than the constants
    // above would break this call.
    return ProgressionTable(number).first(static_cast<size_t>(entries));
}

// The caller owns the chords made here and gives them back through DeleteCandidateChords. They
// fill the array from the front in the order of CandidateList, so a null entry marks the end and
// index i matches the list's entry i.
void Composer::BuildCandidateChords(ChordObject* candidates[kMaxCandidates], Song* target)
{
    std::fill(candidates, candidates + kMaxCandidates, nullptr);
    const uint16_t scale = GetProgressionScale();
    KeyDefinition activeKey;
    target->GetActiveKey(&activeKey);
    tonic = static_cast<uint16_t>(GetKeyTonic(&activeKey));
    const bool minor = activeKey.scale >= 2 && activeKey.scale <= 4;
    int n = 0;
    for (const ChordName& entry : CandidateList(minor)) {
        if (n == kMaxCandidates)
            break;
        int degree = entry.degree;
        int adjustment = 0;
        // The list packs an alteration into the degree: 9 to 16 mean raised and 17 upwards
        // lowered. So 10 is degree 2 with adjustment 1, and 18 is degree 2 with adjustment -1.
        if (degree >= 17) {
            degree -= 16;
            adjustment = -1;
        } else if (degree >= 9) {
            degree -= 8;
            adjustment = 1;
        }
        auto* chord = new ChordObject(entry.type);
        chord->SetSong(target);
        chord->RealizePitches(DegreeRoot(tonic, scale, degree, adjustment));
        chord->UpdateName();
        candidates[n++] = chord;
    }
}

// Deleting null does nothing, so a partly filled array is fine, and the cleared entries make a
// second call harmless.
void Composer::DeleteCandidateChords(ChordObject* candidates[kMaxCandidates])
{
    for (int i = 0; i < kMaxCandidates; ++i) {
        delete candidates[i];
        candidates[i] = nullptr;
    }
}

// Returns how many records share the top score, less the ties settled by nonChordCount, and puts
// the chosen index in best. A result of 1 means a clear choice. Scores 6, 6, 4 with counts 1, 0, 0
// start as a tie of 2; the second record has fewer foreign classes than the first, so best is 1
// and the result 1.
int16_t Composer::FindBestCandidate(SuggestionRecord row[kRecordsPerBeat], int16_t* best)
{
    // Starting from 0 keeps negative scores out. When each score is negative nothing matches, best
    // becomes -1 and the result is 0, so callers must look at the result before using best.
    int16_t top = 0;
    for (int i = 0; i < kRecordsPerBeat; ++i)
        top = std::max(top, row[i].score);
    int first = -1;
    int16_t k = 0;
    for (int i = 0; i < kRecordsPerBeat; ++i)
        if (row[i].score == top) {
            if (first < 0)
                first = i;
            ++k;
        }
    *best = static_cast<int16_t>(first);
    if (k >= 2)
        for (int i = first + 1; i < kRecordsPerBeat; ++i)
            if (row[i].score == top && row[i].nonChordCount < row[first].nonChordCount) {
                *best = static_cast<int16_t>(i);
                --k;
            }
    return k;
}

// Multiplies the scores of records that repeat the previous chord or follow it in the succession
// table; the others keep theirs. The factor f starts at 6 and falls to 2 as records are raised, so
// earlier records gain more.
void Composer::WeightCandidates(SuggestionRecord row[kRecordsPerBeat], uint16_t previousType, int16_t previousDegree)
{
    const std::span<const Transition> table = SuggestionTable(IsMinorKeyOfSuggestion(key.scale));
    // A dominant seventh counts as the major triad when successions are compared.
    auto asTriad = [](int type) { return type == 5 ? 1 : type; };
    int f = 6;
    for (int i = 0; i < kRecordsPerBeat; ++i) {
        SuggestionRecord& record = row[i];
        if (record.type == 0)
            continue;
        if (record.type == previousType && record.degree == previousDegree) {
            // With f at 6, a score of 5 becomes 5 * 6 * 2 = 60, and after a previous type of 5, 6
            // or 7 it becomes 60 * 3 * 6 = 1080.
            int32_t score = int32_t{record.score} * f * 2;
            if (previousType == 5 || previousType == 6 || previousType == 7)
                score = int32_t{Truncated(score)} * 3 * f;
            record.score = Truncated(score);
        } else {
            const bool follows = std::any_of(table.begin(), table.end(), [&](const Transition& t) {
                return t.from.degree == previousDegree && asTriad(t.from.type) == asTriad(previousType) &&
                       t.to.degree == record.degree && asTriad(t.to.type) == asTriad(record.type);
            });
            if (!follows)
                continue;
            int32_t score = int32_t{record.score} * f * 2;
            // From degree 5 this gives (5 + 3) % 7 = 1, the tonic: a dominant seventh that
            // resolves there has a score of 5 raised to 60 and then to 60 * 2 * 6 = 720.
            if (previousType == 5 && record.degree == (previousDegree + 3) % 7)
                score = int32_t{Truncated(score)} * 2 * f;
            record.score = Truncated(score);
        }
        if (f > 2)
            --f;
    }
}

// Settles a tie by the order of the progression table: among records that reach minimumScore, the
// one whose transition from the previous chord stands earliest wins, so entry 4 beats entry 12.
// When no transition fits, the first record with enough score is taken. The result may be null, as
// an unused record has no chord; type and degree are left alone when no record reaches the score.
ChordObject* Composer::FindPreferredSuccessor(SuggestionRecord row[kRecordsPerBeat], int16_t minimumScore,
                                              uint16_t previousType, int16_t previousDegree, uint16_t* type,
                                              int16_t* degree)
{
    int result = -1;
    for (int i = 0; i < kRecordsPerBeat && result < 0; ++i)
        if (row[i].score >= minimumScore)
            result = i;
    const std::span<const Transition> table = GetProgressionTable();
    size_t bestPosition = table.size();
    for (int i = 0; i < kRecordsPerBeat; ++i) {
        const SuggestionRecord& record = row[i];
        if (record.type == 0)
            continue;
        for (size_t t = 0; t < table.size(); ++t) {
            const Transition& step = table[t];
            if (step.from.type == previousType && step.from.degree == previousDegree && step.to.type == record.type &&
                step.to.degree == record.degree) {
                if (t < bestPosition && record.score >= minimumScore) {
                    bestPosition = t;
                    result = i;
                }
                break;
            }
        }
    }
    if (result < 0)
        return nullptr;
    *type = row[result].type;
    *degree = row[result].degree;
    return row[result].chord;
}

// Replaces the song's chord symbols with suggested ones. The old symbols are removed before the
// length is tested, so a song without beats ends up with none.
void Composer::ComposeOverProgression(Song* target)
{
    song = target;
    if (!song)
        return;
    song->RelayoutAll();
    song->SelectAllChords();
    song->DeleteSelectedChords();
    song->unsaved = 1;
    song->GetActiveKey(&key);
    song->GetActiveMeter(&meter);

    int n = song->timing.songLengthBeats;
    if (n <= 0)
        return;
    // The table reaches the last beat at which a note stands, past the
    // song's beat count when a note lies beyond it.
    for (Staff* staff : song->staves)
        if (staff && staff->soundOn)
            for (StaffItem* item = staff->firstItem; item; item = item->GetNext())
                if (item->kind == kStaffItemNote)
                    n = std::max(n, BeatOf(item));

    ChordObject* candidates[kMaxCandidates];
    BuildCandidateChords(candidates, song);
    // This must be the same test that BuildCandidateChords makes, or list[i] would no longer
    // describe candidates[i].
    const bool minorList = key.scale >= 2 && key.scale <= 4;
    const std::span<const ChordName> list = CandidateList(minorList);
    // The extra row lets beat n be used as an index directly.
    std::vector<SuggestionRecord> table(static_cast<size_t>(n + 1) * kRecordsPerBeat);
    auto rowOf = [&](int beat) { return &table[static_cast<size_t>(beat) * kRecordsPerBeat]; };

    int startBeat = 1;
    if (song->beatTable) {
        // When the song begins inside a measure, pass 1 starts at the next downbeat: in 4 beats
        // with beat 1 standing fourth, startBeat is 4 - 4 + 2 = 2.
        const int p = song->beatTable->GetBeatInMeasure(1);
        if (p >= 2)
            startBeat = meter.beatsPerMeasure - p + 2;
    }

    // Pass 1: evidence from every note.
    int prev = 0;
    ForEachVoiceNote(
        *song, [&](Staff& staff, int v) { return staff.FindChordOfVoiceFromBeat(v, startBeat); },
        [&](StaffItem* note) {
            const int p = note->GetPitch();
            if (p <= 0)
                return;
            const int c = PitchSlot(p);
            const int b = BeatOf(note);
            StaffItem* next = note->NextNoteInVoice();
            const int q = next ? next->GetPitch() : 0;
            const bool onBeat = note->GetBeatOffset() == 0;
            // Weight 3 goes to a voice's first note, to a note that leaps more than 8 codes to the
            // next, and to one reached by such a leap upwards that rises again. The last note of a
            // voice has q = 0, so a pitch above 8 counts as a leap too.
            const int w = (!note->PreviousNoteInVoice() || std::abs(q - p) > 8 || (q - p > 0 && p - prev > 8)) ? 3 : 1;
            // A note of at least one beat may open 8 new records, a shorter one 4. Records already
            // open gain score regardless of this limit.
            const int limit = note->meterInForce.beatValueIn64ths <= note->GetDurationUnits() ? 8 : 4;
            SuggestionRecord* row = rowOf(b);
            int made = 0;
            bool heard = false;
            for (size_t i = 0; i < list.size() && candidates[i]; ++i) {
                ChordObject* candidate = candidates[i];
                if (!candidate->HasPitchClass(p) || candidate->FindChromaticNeighbour(p))
                    continue;
                heard = true;
                SuggestionRecord* held = std::find_if(row, row + kRecordsPerBeat,
                                                      [&](const SuggestionRecord& r) { return r.chord == candidate; });
                if (held != row + kRecordsPerBeat) {
                    held->root = static_cast<int16_t>(candidate->GetRoot());
                    // The extra point for the root is given here but not when a record is opened.
                    // A note of weight 3 on the beat opens a record at 4; a root of weight 1 off
                    // the beat then adds 2, making 6.
                    held->score = Truncated(held->score + (candidate->IsRootPitchClass(p) ? 1 : 0) + w + (onBeat ? 1 : 0));
                    ++candidatesScored;
                } else if (made < limit) {
                    // Records are taken from the front, so a row whose first record has no chord
                    // has no candidates at all. Pass 7 relies on this.
                    SuggestionRecord* unused = std::find_if(row, row + kRecordsPerBeat,
                                                            [](const SuggestionRecord& r) { return r.chord == nullptr; });
                    if (unused != row + kRecordsPerBeat) {
                        unused->chord = candidate;
                        unused->root = static_cast<int16_t>(candidate->GetRoot());
                        unused->score = static_cast<int16_t>(w + (onBeat ? 1 : 0));
                        // The degree keeps the list's packed form, with any alteration still in
                        // it, and is compared in that form with the transition tables.
                        unused->degree = list[i].degree;
                        unused->type = static_cast<uint16_t>(list[i].type);
                        ++made;
                        ++candidatesScored;
                    }
                }
            }
            // Unused records collect the classes too, so that a record opened by a later note of
            // the beat already knows what sounded before it. This is why later passes test the
            // chord as well as the class count. A note that fits no candidate leaves no class.
            if (heard)
                for (int r = 0; r < kRecordsPerBeat; ++r) {
                    row[r].lowestPitch = static_cast<int16_t>(std::min<int>(row[r].lowestPitch, p));
                    AddClass(row[r], c);
                }
            prev = p;
        });

    // Pass 2: a chord with a tone one code from a note is unfit unless the
    // note is a passing note between its tones.
    ForEachVoiceNote(
        *song, [](Staff& staff, int v) { return staff.FindChordWithVoice(v); },
        [&](StaffItem* note) {
            const int p = note->GetPitch();
            if (p <= 0)
                return;
            const int b = BeatOf(note);
            StaffItem* before = note->PreviousNoteInVoice();
            StaffItem* after = note->NextNoteInVoice();
            SuggestionRecord* row = rowOf(b);
            for (int r = 0; r < kRecordsPerBeat; ++r) {
                SuggestionRecord& record = row[r];
                if (!record.chord || !record.chord->FindChromaticNeighbour(p))
                    continue;
                bool keep = false;
                // Off the beat, the note before decides: it must be a chord tone at most 7 codes
                // away. Otherwise the note after decides under the same distance, if it falls in
                // the same beat. A note at 100 that follows a chord tone at 96 off the beat
                // passes.
                if (before && note->GetBeatOffset() != 0) {
                    const int pp = before->GetPitch();
                    keep = std::abs(pp - p) <= 7 && record.chord->HasPitchClass(pp);
                } else if (after && BeatOf(after) == b) {
                    const int q = after->GetPitch();
                    keep = record.chord->HasPitchClass(q) && std::abs(q - p) < 8;
                }
                if (!keep)
                    record.score = kUnfit;
            }
        });

    // Passes 3 to 6: beats where three or more classes sound want the root
    // and the third, and the seventh of a dominant seventh.
    bool singleLine = true;
    for (int b = 1; b <= n; ++b) {
        SuggestionRecord* row = rowOf(b);
        for (int r = 0; r < kRecordsPerBeat; ++r) {
            SuggestionRecord& record = row[r];
            if (!record.chord || CountClasses(record) < 3)
                continue;
            // Classes are gathered over the whole beat, so three quick notes of one melody also
            // end the single line. Beat 1 is exempt.
            if (b > 1)
                singleLine = false;
            if (!HoldsClass(record, PitchSlot(record.root)))
                record.score = kUnfit;
        }
    }
    for (int b = 1; b <= n; ++b) {
        SuggestionRecord* row = rowOf(b);
        for (int r = 0; r < kRecordsPerBeat; ++r) {
            SuggestionRecord& record = row[r];
            if (record.chord && CountClasses(record) >= 3 && !HoldsClass(record, PitchSlot(record.chord->GetScaleThird())))
                record.score = kUnfit;
        }
        for (int r = 0; r < kRecordsPerBeat; ++r) {
            SuggestionRecord& record = row[r];
            if (record.type != 5 || !record.chord || CountClasses(record) < 3 ||
                HoldsClass(record, PitchSlot(record.chord->GetScaleSeventh())))
                continue;
            // Without its seventh sounding, the dominant seventh becomes a major triad and keeps
            // its score. The chord is exchanged for the candidate with the same root, if there is
            // one, so that record and chord agree on the type.
            record.type = 1;
            for (int i = 0; i < kMaxCandidates && candidates[i]; ++i)
                if (candidates[i]->GetRoot() == record.chord->GetRoot() && candidates[i]->GetType() == 1) {
                    record.chord = candidates[i];
                    break;
                }
        }
        for (int r = 0; r < kRecordsPerBeat; ++r) {
            SuggestionRecord& record = row[r];
            if (record.chord && record.chord->GetScaleSeventh() != 0 && CountClasses(record) >= 3 &&
                HoldsClass(record, PitchSlot(record.lowestPitch)))
                record.score = kUnfit;
        }
    }

    // Pass 7: in a single line a dominant seventh must resolve to the chord
    // a fourth above at the next beat that has candidates.
    if (singleLine)
        for (int r = 1; r <= n - 1; ++r)
            for (int i = 0; i < kRecordsPerBeat; ++i) {
                SuggestionRecord& record = rowOf(r)[i];
                if (record.type != 5)
                    continue;
                const int resolution = (record.root + 23) % kPitchCodesPerOctave;
                // When no beat between has candidates, the last beat serves as the place of
                // resolution; if that row is empty the seventh becomes unfit.
                int j = n;
                for (int b = r + 1; b < n; ++b)
                    if (rowOf(b)[0].chord) {
                        j = b;
                        break;
                    }
                const SuggestionRecord* row = rowOf(j);
                const bool resolves = std::any_of(row, row + kRecordsPerBeat, [&](const SuggestionRecord& s) {
                    // The root alone is compared, so a chord of another type on that root resolves
                    // it as well, provided it is still above zero.
                    return s.root == resolution && s.score > 0;
                });
                if (!resolves)
                    record.score = kUnfit;
            }

    // Pass 8: the fewest sounding classes outside the chord earn 2.
    for (int b = 1; b <= n; ++b) {
        SuggestionRecord* row = rowOf(b);
        int least = -1;
        for (int r = 0; r < kRecordsPerBeat; ++r) {
            SuggestionRecord& record = row[r];
            if (!record.chord || CountClasses(record) == 0)
                continue;
            const int count = CountClasses(record);
            record.nonChordCount = static_cast<uint16_t>(std::count_if(
                record.classes, record.classes + count, [&](uint16_t c) { return !record.chord->HasPitchClassAmongFirstFive(c); }));
            // Unfit records have no say in the minimum, though they may share the bonus below:
            // -100 becomes -98 and still cannot be chosen.
            if (record.score > 0 && (least < 0 || record.nonChordCount < least))
                least = record.nonChordCount;
        }
        if (least < 0)
            continue;
        for (int r = 0; r < kRecordsPerBeat; ++r)
            if (row[r].chord && row[r].nonChordCount == least)
                row[r].score = Truncated(row[r].score + 2);
    }

    // Pass 9: the choice, beat by beat.
    auto place = [&](ChordObject* chord, int beat) {
        song->chords.currentBeat = beat;
        // The song gets a clone because the candidate is deleted at the end and may be placed
        // again at later beats.
        song->AddChord(chord->Clone());
    };
    ChordObject* previous = nullptr;
    uint16_t previousType = 0;
    int16_t previousDegree = 0;
    int repeats = 0;
    int16_t best = 0;
    // Beat 1 has no predecessor, so its scores are not weighted. An empty row still gives a result
    // above 0 here, through its unused records at score 0, hence the test for a chord below.
    if (FindBestCandidate(rowOf(1), &best) != 0) {
        const SuggestionRecord& record = rowOf(1)[best];
        previousType = record.type;
        previousDegree = record.degree;
        if (record.chord) {
            place(record.chord, 1);
            previous = record.chord;
        }
    }
    for (int b = 2; b <= n - 1; ++b) {
        SuggestionRecord* row = rowOf(b);
        int k = FindBestCandidate(row, &best);
        // Weighting changes the scores in the row, so the choice has to be made again afterwards.
        if (k >= 2 || singleLine) {
            WeightCandidates(row, previousType, previousDegree);
            k = FindBestCandidate(row, &best);
        }
        ChordObject* choice = nullptr;
        uint16_t type = 0;
        int16_t degree = 0;
        if (k >= 2) {
            const int16_t top = row[best].score;
            bool held = false;
            // In a single line a tie goes to the chord already sounding, which keeps the harmony
            // from changing without need.
            if (singleLine && previous)
                for (int r = best; r < kRecordsPerBeat && !held; ++r)
                    held = row[r].score >= top && row[r].chord == previous;
            if (held) {
                choice = previous;
                type = previousType;
                degree = previousDegree;
            } else {
                choice = FindPreferredSuccessor(row, top, previousType, previousDegree, &type, &degree);
            }
        } else if (k == 1) {
            choice = row[best].chord;
            type = row[best].type;
            degree = row[best].degree;
        }
        if (!choice) {
            // A beat without a choice breaks the run: the same chord is written again when it
            // returns. Its type and degree are kept, so the next beat is still weighted against
            // them.
            previous = nullptr;
            continue;
        }
        // A held chord is not written again until its tenth repeat in a row: the first repeat
        // finds repeats at 0 and the tenth finds it at 9.
        if (choice != previous || repeats > 8)
            place(choice, b);
        repeats = choice == previous ? repeats + 1 : 0;
        previous = choice;
        previousType = type;
        previousDegree = degree;
    }

    // A dominant seventh that ends a single line without a chord after the
    // following beat is heard as a major triad.
    if (singleLine && n >= 2)
        for (int b = 1; b <= n - 1; ++b) {
            ChordObject* chord = song->FindChordAt(b);
            if (chord && chord->GetType() == 5 && !song->FindChordAfter(b + 1)) {
                chord->SetType(1);
                // The pitches and the name follow from the type, so both are made anew after it
                // changes. This is the song's own clone, and the candidate stays as it was.
                chord->RealizePitches(chord->GetRoot());
                chord->UpdateName();
            }
        }

    // Comes last because the records, previous and choice all point at these chords.
    DeleteCandidateChords(candidates);
}

} // namespace CantavoCore
