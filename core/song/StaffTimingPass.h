#pragma once
// The staff timing pass (Staff::RecalculateTiming): one walk from the
// staff's timing start that gives every item its time in ticks, beat
// number, offset in its beat, measure number and the clef, key and meter in
// force, and the staff its beat count, pickup and accidental state; the
// song's beat table learns the measures and meters of the active staff.
// Each voice keeps its own clock (time, beat reached, ticks filled in that
// beat); a chord starts when its latest voice is free.

#include "core/items/ChordMembers.h"
#include "core/song/BeatTable.h"
#include "core/song/PassObject.h"

#include <cstdint>

namespace CantavoCore {

class StaffTimingPass : PassObject {
public:
    StaffTimingPass(Staff& staff, int first, int last);

    void Run();

private:
    // Voices of the working arrays are 0 to 8; anything else counts as voice 1.
    static constexpr int kVoices = 9;

    // The running state of the pass: per voice the time, the beat reached,
    // the ticks filled in that beat and the beat of its member in the
    // previous chord; the latest beat and offset over voices 0 to 7.
    struct VoiceClock {
        int64_t time[kVoices] = {};
        int beat[kVoices] = {};
        int64_t offset[kVoices] = {};
        int previousBeat[kVoices] = {};
        int maxBeat = 0;
        int64_t maxOffset = 0;

        void ComputeMaxima();
        void RestartVoices(int first, int lastVoice, int atBeat);
        // Adds ticks to a voice's offset and moves it on by the whole beats filled.
        void Advance(int voice, int64_t ticks, int beatTicks);
        void FillTimes(uint32_t out[kVoices]) const;
    };

    // The item walked: the chain item, its chord head, the item that
    // stands for it (a glyphless head's first member), and their kind and
    // voice.
    struct Timed {
        StaffItem* x = nullptr;
        StaffItem* head = nullptr;
        StaffItem* item = nullptr;
        int16_t kind = 0;
        int v = 0;
    };

    // The context and the running values from the start item.
    void SetUp();
    void Walk();
    // The item rules, inline in the walk.
    [[gnu::always_inline]] inline void SystemBreaks(StaffItem* x);
    [[gnu::always_inline]] inline void DoubledBarLines(StaffItem* x);
    [[gnu::always_inline]] inline void Context(Timed& timed);
    [[gnu::always_inline]] inline void BeatOfHead(Timed& timed);
    [[gnu::always_inline]] inline void Time(const Timed& timed);
    [[gnu::always_inline]] inline void ByKind(const Timed& timed);
    [[gnu::always_inline]] inline void NoteOrRest(const Timed& timed);
    [[gnu::always_inline]] inline void ClefOrKey(const Timed& timed);
    void TimeSignature(const Timed& timed);
    // Notes the step's item and chord head in m_passed.
    void StepBeats(StaffItem* x, StaffItem* head);
    [[gnu::always_inline]] inline void BarLine(const Timed& timed);
    // The maxima again, a bar line's restart, the beat count; false when
    // the walk ends at the item.
    [[gnu::always_inline]] inline bool AfterItem(StaffItem* x);
    // The staff's and the song's values at the end of the walk.
    void Finish();

    [[gnu::always_inline]] inline static int VoiceOf(StaffItem* item);

    Staff& m_staff;
    const int m_first;
    const int m_last;
    Song* m_owner = nullptr;
    BeatTable* m_table = nullptr;
    bool m_firstStaff = false;
    bool m_activeStaff = false;

    StaffItem* m_start = nullptr;
    int m_measure = 1;
    int m_beatTicks = 0;
    VoiceClock m_clock;
    ChordMembers::VoiceLookback m_lookback;
    bool m_seenNoteOrRest = false;
    StaffItem* m_lastTimed = nullptr;
    // The beats given or met, for the beat table's walk of the active
    // staff's meters to go on over a time signature's rewrite.
    PassedBeats m_passed;
};

} // namespace CantavoCore
