#pragma once
// The song's table of beats: per beat its place in the measure, the meter
// and tempo in force, its horizontal position and width, its system and its
// start in milliseconds and ticks. Record 0 stands just before beat 1; beat
// numbers index records directly. A beat number is 16-bit, so the table
// holds at most 32767 records. Queries and setters grow the table on demand;
// the position queries that do not grow extrapolate with the default width.

#include "core/song/StaffContext.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace AppEngine {
class PDFResource;
}
namespace Platform {
class DrawingContext;
}
struct MeterDefinition;

namespace CantavoCore {

class Song;
class Staff;
class StaffItem;

// The beat numbers a timing pass of the active staff has given or met so
// far: the lowest and the highest (a time signature counted one beat on,
// as a walk of the meters stops at it a beat earlier), and the chord (or
// single item) of the step under way, whose beats may change yet.
struct PassedBeats {
    int lowest = INT32_MAX;
    int highest = INT32_MIN;
    StaffItem* item = nullptr;  // the step under way: its item and chord head
    StaffItem* step = nullptr;
    // From the staff's first item, each chord walked from its head with its
    // members right after it: the items before the step under way are the
    // items passed, and those after its chord are untouched.
    bool inOrder = true;
    // The last time signature rewritten at and the beats passed before it.
    struct Rewrite {
        StaffItem* at = nullptr;
        int lowest = INT32_MAX;
        int highest = INT32_MIN;
    } rewrite;

    void Pass(const StaffItem* item);
    // The item and the members of its chord.
    void PassChord(const StaffItem* head);
    // Whether every beat passed, the step's as they stand now, lies from 0 to `beat`.
    bool Within(int beat) const;
    // Whether a walk from the first item would come to the last time
    // signature rewritten at, passing every item before it, for `beat`.
    bool BeforeRewriteWithin(int beat) const;
};

enum BeatFlags : uint16_t {
    kBeatJustified = 0x02,     // received its share of a system's spare width
    kBeatFixed = 0x08,         // pinned by an item; free beats spread between pinned ones
    kBeatTempoChange = 0x10,   // a tempo change takes effect here
    kBeatMeasureStart = 0x20,  // a measure begins here; counting restarts at 1
    kBeatBarInside = 0x40,     // a bar line stands inside the beat, after its start
};

struct BeatRecord {
    uint8_t beatInMeasure = 0;
    uint8_t beatsPerMeasure = 0;
    uint16_t flags = 0;
    int32_t x = 0;
    int16_t tempoPeriod = 0;  // milliseconds per quarter
    int16_t beatValue = 0;    // sixty-fourths
    uint32_t startMs = 0;
    uint32_t startTick = 0;
    int16_t leadInWidth = 0;
    uint32_t systemIndex = 0;
    int32_t widthPerMille = 1000;
    int32_t extraSpace = 0;
    int32_t clefSpace = 0;
    int32_t meterSpace = 0;
    int32_t keySpace = 0;
    uint32_t auxValue = 0;  // page view: the x the beat's system starts from
};

class BeatTable {
public:
    static constexpr int kMaxRecords = 32767;
    static constexpr int kGlyphCount = 12;  // beat-in-measure numbers 1 to 12

    // Twelve records from the song's meter, first beat and tempo; a null
    // song gives 4/4 at 600 ms per quarter.
    explicit BeatTable(Song* owner);
    ~BeatTable();
    BeatTable(const BeatTable&) = delete;
    BeatTable& operator=(const BeatTable&) = delete;

    int16_t defaultBeatWidth = 35;
    // A default width of 0 or less becomes 35.
    void RepairDefaultBeatWidth();
    int FirstRecordRightOf(int x) const;
    uint16_t firstBeatPartial = 0;
    Song* song = nullptr;
    std::vector<AppEngine::PDFResource*> glyphs;  // not owned; loaded on first draw
    std::vector<BeatRecord> records;

    // ---- bulk operations ------------------------------------------------------
    // Appends records, each continuing the last, until the table holds
    // beat + 2 (never more than kMaxRecords); returns the count. A negative
    // beat grows nothing.
    // Inline where the table holds them already, as the layout asks per note.
    int EnsureBeats(int beat);
    // Rewrites every record from the song's meter, tempo and spacing.
    void Reinitialize(Song* owner);
    void CopyRecordsFrom(const BeatTable& other);
    // Restarts the meter at the beat: counting, values and positions from
    // there on are rewritten; the beat starts a measure. The walk of the
    // active staff's meters is dropped, unless the timing pass under way
    // rewrites at a time signature (`byPass`): see BeginTimingPass.
    void RewriteFromBeat(int beat, const MeterDefinition& meter, bool byPass = false);
    void ApplyMeterAtBeat(const MeterDefinition& meter, int beat, bool byPass = false);
    // Between the two, a timing pass of the active staff walks its chain
    // and keeps `passed` up to date, so that the walk of the meters after a
    // rewrite at a time signature comes where a walk from the first item
    // would, without walking from there: a tune with a meter change every
    // few bars would else walk the staff at each. A walk started during the
    // pass goes on when, at the next growth, every beat the pass has given
    // or met lies from 0 to the beat asked: the walk stands after items
    // whose beats were at most a beat asked before, and the pass changed no
    // other. Else it starts again at the time signature when every item
    // before it lies so. And a walk of the pass that has passed every item
    // stands for the items the pass has not come to: a walk that comes to
    // them takes its place.
    void BeginTimingPass(const PassedBeats* passed);
    void EndTimingPass();
    // Mode 0 marks a tempo change, 1 marks it and stores the period at the
    // beat, 2 stores the period from the beat on without a mark. A period of
    // 0 or less stores nothing; one above 32767 is held there.
    void ApplyTempoAtBeat(int tempoPeriod, int beat, int mode);
    // Start times and ticks as running sums (tempo and beat value changes
    // followed), and the beat-in-measure numbers.
    void RecomputeTimes();
    void SpaceFreeBeats();
    void JustifyBeats(int firstBeat, int lastBeat, int delta);

    // ---- per-beat setters (all grow) -------------------------------------------
    void SetBeatInMeasure(int beat, int value);
    void SetBeatValue(int beat, int sixtyFourths);
    void SetBeatLeadIn(int beat, int width);
    // Beats below 1 address beat 1.
    void SetBeatSystem(int system, int beat);
    // The same for every beat from `from` up to `to`, in order.
    void SetBeatSystems(int system, int from, int to);
    void MarkMeasureStart(int beat);
    void AddBeatFlags(int beat, int flags);
    void AddExtraSpace(int beat, int dx);
    // Each keeps the larger of the stored and the given width.
    void NoteClefSpace(int beat, int width);
    void NoteMeterSpace(int beat, int width);
    void NoteKeySpace(int beat, int width);
    // Stores the factor; when it changes, the later beats shift by the
    // change of this beat's width (which may already hold a factor).
    void SetBeatWidthFactor(int beat, int perMille);
    // The same for every beat from first to last in turn, in one pass: the
    // beats after a changed one all move by the change, so the moves run on
    // instead of rewriting the rest of the table at each beat.
    void SetBeatWidthFactors(int first, int last, int perMille);
    // Does not grow: pins the beat and shifts it and every later beat by dx.
    void FixBeatPosition(int beat, int dx);
    // Between the two, FixBeatPosition and JustifyBeats keep the shift of
    // the later beats pending (positions read through GetBeatPosition
    // include it), so that a staff layout that pushes beat after beat, or a
    // breaking that justifies system after system, does not rewrite the rest
    // of the table each time. Every operation that reads or moves positions
    // otherwise applies the pending shift first; the end applies it.
    void BeginDeferredShifts();
    void EndDeferredShifts();
    // Defers the shifts for its lifetime; nested in another, it leaves the
    // outer one to end them.
    class DeferredShifts {
    public:
        explicit DeferredShifts(BeatTable* table);
        ~DeferredShifts();
        DeferredShifts(const DeferredShifts&) = delete;
        DeferredShifts& operator=(const DeferredShifts&) = delete;

    private:
        BeatTable* m_table;
    };

    // ---- per-beat queries (grow unless said) -------------------------------------
    // Does not grow: 0 below beat 1; past the end extrapolated by the default width.
    int GetBeatPosition(int beat) const;
    int16_t GetBeatWidth(int beat);
    int GetBeatWidthFactor(int beat);
    // Does not grow: 0 below beat 1, the last record's system past the end.
    int GetBeatSystem(int beat) const;
    // Does not grow: false below beat 1 and past the end.
    bool IsBeatFixed(int beat) const;
    // Does not grow: 0 past the end.
    int16_t GetBeatFlagsWord(int beat) const;
    bool HasTempoChange(int beat);
    int GetBeatInMeasure(int beat);
    int GetBeatsPerMeasure(int beat);
    // The stored beat value, or the song's meter's at the beat when 0.
    int GetBeatValue(int beat);
    int GetBeatTicks(int beat);
    int GetTempoPeriod(int beat);
    // Tempo period x beat value / 16, truncated.
    int GetBeatPeriod(int beat);
    // The beat period in thirds for a beat value divisible by 3, else halves.
    int GetDividedTickPeriod(int beat);
    int GetBeatStartMs(int beat);
    int GetBeatStartTick(int beat);
    // Does not grow: 0 past the end.
    int16_t GetLeadInWidth(int beat) const;
    // Neither grows: a beat below 1 or past the end is ignored (reads 0).
    void SetBeatAuxValue(uint32_t value, int beat);
    uint32_t GetBeatAuxValue(int beat) const;
    // Does not grow: clef + meter + key space; 0 past the end.
    int GetSignatureSpace(int beat) const;
    // Does not grow: the room before the beat's first note that a page's
    // system opening at the beat keeps after its header's clef and key (a
    // meter change, grace notes); 0 past the end.
    int GetSystemLeadIn(int beat) const;
    // Milliseconds of a length that starts offsetTicks into the beat and may
    // run over later beats, each beat's part under its own tempo.
    int GetLengthMs(int beat, int offsetTicks, int ticks);
    int ComputeLengthMs(int beat, int offsetTicks, int ticks);
    // Milliseconds from the reference beat's start to ticksInBeat into the
    // beat; never negative.
    int GetElapsedMs(int beat, int ticksInBeat, int referenceBeat);
    int GetElapsedMsForPlay(int beat, int ticksInBeat, int referenceBeat);

    // ---- position searches (do not grow) ---------------------------------------
    int FindBeatAtPosition(int x);
    int FindNearestBeat(int x);
    int FindBeatAtPositionInSystem(int x, int system);
    int GetSystemAtPosition(int x);
    int FindBeatAtTick(int tick) const;

    // ---- drawing ------------------------------------------------------------------
    // The beat-in-measure numbers above the chord row: panorama view, and one
    // system of the page view.
    void DrawBeatNumbers(Platform::DrawingContext* context);
    void DrawBeatNumbersForPage(Platform::DrawingContext* context, int systemTop, int firstBeat, int lastBeat);

private:
    // Applies the pending shifts to the records.
    void Settle();
    void SettleFixedShift();

    // The moves of the later beats made by a run of width changes, as one:
    // each move adds its amount and holds the position at the type's ends,
    // and a run of such moves is again an addition held between two bounds.
    class HeldShift {
    public:
        int32_t Apply(int32_t x) const;
        bool Moves() const;
        void Then(int64_t dx);
        void Then(const HeldShift& after);

    private:
        int64_t m_add = 0;
        int64_t m_low = INT32_MIN;
        int64_t m_high = INT32_MAX;
    };
    // While the shifts are deferred, the moves of width changes wait per
    // block of records: a change costs a block and a pass over the blocks,
    // not the rest of the table, so reading a song whose notes and bar lines
    // carry spacings stays linear.
    static constexpr size_t kMoveBlock = 256;
    std::vector<HeldShift> m_blockMoves;  // the records of block b lack m_blockMoves[b]
    size_t m_firstMovedBlock = SIZE_MAX;
    int32_t MovedX(size_t k) const;
    void SettleBlock(size_t block);
    void SettleBlocks();
    // Moves record k and every later one.
    void MoveFrom(size_t k, const HeldShift& move);
    // Moves the x of the beat and every later record by dx, leaving the move
    // of the records past the first pending.
    void DeferShiftFrom(int beat, int dx);
    bool m_deferShifts = false;
    int m_pendingFrom = -1;   // records from here on lack m_pendingShift; -1 none
    int m_pendingShift = 0;

    // The walk of the active staff's meters that growing goes on with while
    // that staff's chain is unchanged but for items appended at its end: a
    // layout, or a song file being read, grows the table a beat or two at a
    // time, and a walk from the first item each time would make a long
    // staff's first layout and reading quadratic. Rewriting the records
    // drops it.
    struct KeptMeterWalk {
        const Staff* staff = nullptr;
        const StaffItem* first = nullptr;
        uint64_t generationBeforeAppends = 0;
        int beat = -1;
        uint64_t start = 0;      // the count of walk starts that started it
        bool rewritten = false;  // a timing pass rewrote since it was last asked
        MeterWalk walk{nullptr};
    };
    KeptMeterWalk m_keptWalk;
    uint64_t m_meterWalkStarts = 0;
    // The timing pass under way and the count of walk starts when it began.
    const PassedBeats* m_pass = nullptr;
    uint64_t m_startsBeforePass = 0;
    // A walk of the pass under way that has passed every item.
    KeptMeterWalk m_aheadWalk;
    // The first item after the pass's step under way, when m_aheadWalk
    // stands for it and the items after it.
    const StaffItem* AheadHorizon() const;

public:
    // The staff, whose generation before appends was `generationBefore`,
    // took the item out of its chain from between `before` and `after`. An
    // item that is no time signature changes no meter, so the kept walk of
    // the staff's meters goes on past it: the bar lines the timing pass
    // drops would each start it again from the first item.
    void KeepMeterWalkOver(const Staff& staff, const StaffItem* item, StaffItem* before, StaffItem* after,
                           uint64_t generationBefore);

private:
    // The kept walk, started again unless it can go on to the beat.
    MeterWalk& MeterWalkFor(int beat);

    // EnsureBeats where records are to be appended.
    int GrowToBeat(int beat);
    // The record of the beat after growing to it; null for a negative beat
    // or one the table cannot hold. Inline for a record the table holds.
    BeatRecord* Grown(int beat);
    BeatRecord* GrownPastEnd(int beat);
    // GetBeatPosition for a beat past the last record.
    int PositionPastEnd(int beat) const;
    const BeatRecord* Existing(int beat) const;
    // A 64-bit sum held to the int range.
    static int SaturatedInt(int64_t value);
    // The record a new one continues from: beat-in-measure counted on under
    // the meter, position one default width on.
    BeatRecord Continue(const BeatRecord& last, const MeterDefinition& meter) const;
    // Moves the x of the beat and every later record by dx.
    void ShiftFrom(int beat, int dx);
    // The width a record's factor gives the default beat width: the step
    // from its x to the next record's when positions are rewritten.
    int ScaledWidth(const BeatRecord& record) const;
    // Draws beat-in-measure number centred at x; loads the glyphs on first use.
    void DrawNumber(Platform::DrawingContext* context, int number, double x, double y);
};

// The queries and setters the layout makes per item read or write the
// record in place; only a beat past the end goes out of line.
inline int32_t BeatTable::HeldShift::Apply(int32_t x) const
{
    return static_cast<int32_t>(std::clamp(x + m_add, m_low, m_high));
}

inline int32_t BeatTable::MovedX(size_t k) const
{
    const size_t block = k / kMoveBlock;
    const int32_t x = records[k].x;
    return block >= m_firstMovedBlock && block < m_blockMoves.size() ? m_blockMoves[block].Apply(x) : x;
}

inline int BeatTable::GetBeatPosition(int beat) const
{
    if (beat < 1)
        return 0;
    const auto k = static_cast<size_t>(beat);
    if (k >= records.size())
        return PositionPastEnd(beat);
    return MovedX(k) + (m_pendingFrom >= 0 && beat >= m_pendingFrom ? m_pendingShift : 0);
}

inline int BeatTable::SaturatedInt(int64_t value)
{
    return static_cast<int>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

inline const BeatRecord* BeatTable::Existing(int beat) const
{
    const auto k = static_cast<size_t>(beat);
    return beat >= 0 && k < records.size() ? &records[k] : nullptr;
}

inline int16_t BeatTable::GetLeadInWidth(int beat) const
{
    const BeatRecord* record = Existing(beat);
    return record ? record->leadInWidth : 0;
}

inline int BeatTable::GetSignatureSpace(int beat) const
{
    const BeatRecord* record = Existing(beat);
    return record ? SaturatedInt(static_cast<int64_t>(record->clefSpace) + record->meterSpace + record->keySpace) : 0;
}

inline int BeatTable::EnsureBeats(int beat)
{
    const auto count = static_cast<int>(records.size());
    return beat < 0 || count >= std::min(beat + 2, kMaxRecords) ? count : GrowToBeat(beat);
}

inline BeatRecord* BeatTable::Grown(int beat)
{
    const auto k = static_cast<size_t>(beat);
    return beat >= 0 && k < records.size() ? &records[k] : GrownPastEnd(beat);
}

inline int BeatTable::GetBeatWidthFactor(int beat)
{
    const BeatRecord* record = Grown(beat);
    return record ? record->widthPerMille : 1000;
}

inline void BeatTable::MarkMeasureStart(int beat)
{
    if (BeatRecord* record = Grown(beat))
        record->flags |= kBeatMeasureStart;
}

inline void BeatTable::AddBeatFlags(int beat, int flags)
{
    if (BeatRecord* record = Grown(beat))
        record->flags = static_cast<uint16_t>(record->flags | flags);
}

// The widest run of items other than notes and rests over the song's staves
// (Song::GetWidestNonNoteRun) for ranges of beats asked in rising order, as
// spacing the free beats asks them: each staff's walk goes on from where the
// last range left it instead of from its first item. A range that starts
// before the last one starts the walks again.
class WidestRunCursor {
public:
    explicit WidestRunCursor(const Song* song);
    int32_t Widest(int from, int to);

private:
    const Song* m_song;
    std::vector<StaffItem*> m_cursors;
    int m_lastFrom = 0;
};

// The tempo period held to 1 to 32767 ms per quarter; 600 for 0 or less.
int ValidTempoPeriod(int tempoPeriod);

} // namespace CantavoCore
