#pragma once
// The staff timing pass (Staff::RecalculateTiming): one walk from the
// staff's timing start that gives every item its time in ticks, beat
// number, offset in its beat, measure number and the clef, key and meter in
// force, and the staff its beat count, pickup and accidental state; the
// song's beat table learns the measures and meters of the active staff.
// Each voice keeps its own clock (time, beat reached, ticks filled in that
// beat); a chord starts when its latest voice is free.

#include "core/items/ChordMembers.h"
#include "core/music/AccidentalTable.h"
#include "core/music/KeyDefinition.h"
#include "core/song/BeatTable.h"
#include "core/song/PassObject.h"

#include <cstdint>

namespace CantavoCore {

class StaffTimingPass : PassObject {
public:
    StaffTimingPass(Staff& staff, int first, int last);

    void Run();

    // Voices of the working arrays are 0 to 8; anything else counts as voice 1.
    static constexpr int kVoices = 9;

    // The running state of the pass: per voice the time, the beat reached,
    // the ticks filled in that beat and the beat of its member in the
    // previous chord; the latest beat and offset over voices 0 to 7.
    struct VoiceClock {
        int64_t time[kVoices] = {};
        // The times as the voice ends take them, kept with `time` by SetTime.
        uint32_t endTimes[kVoices] = {};
        int beat[kVoices] = {};
        int64_t offset[kVoices] = {};
        int previousBeat[kVoices] = {};
        // A bit (1 << voice) for every voice whose previous beat stands;
        // any other voice's reads as 0.
        uint32_t previousKept = 0;
        int maxBeat = 0;
        int64_t maxOffset = 0;
        // A bit (1 << voice) for every voice whose time may not be 0.
        uint32_t placed = 0;

        // Voice 8 keeps its clock but stays out of the two maxima.
        [[gnu::always_inline]] void ComputeMaxima()
        {
            // The latest beat over a block of eight, which the compiler takes
            // a vector at a time; then the offsets of the voices at it.
            int latest = 0;
            for (int v = 0; v < 8; ++v)
                latest = latest < beat[v] ? beat[v] : latest;
            int64_t latestOffset = 0;
            for (int v = 0; v < 8; ++v)
                if (beat[v] == latest && offset[v] > latestOffset)
                    latestOffset = offset[v];
            maxBeat = latest;
            maxOffset = latestOffset;
        }
        // After the voice (0 to 7) alone moved from the beat and offset
        // given, with the maxima taken before: the maxima brought up to
        // date and true, or false where only ComputeMaxima can tell them.
        [[gnu::always_inline]] bool FollowVoice(int voice, int beatBefore, int64_t offsetBefore)
        {
            const int b = beat[voice];
            const int64_t o = offset[voice];
            if (b > maxBeat) {
                maxBeat = b;
                maxOffset = o > 0 ? o : 0;
                return true;
            }
            if (b == maxBeat && (beatBefore != maxBeat || o >= offsetBefore)) {
                maxOffset = o > maxOffset ? o : maxOffset;
                return true;
            }
            // Only a voice that left the latest beat, or fell back in it,
            // asks for them all.
            return b < maxBeat && beatBefore != maxBeat;
        }
        [[gnu::always_inline]] void RestartVoices(int first, int lastVoice, int atBeat)
        {
            for (int v = first; v <= lastVoice; ++v) {
                offset[v] = 0;
                beat[v] = atBeat;
            }
        }
        // The maxima once voices 1 to 7 have restarted at the beat (offset
        // 0): only voice 0 may stand elsewhere.
        [[gnu::always_inline]] void MaximaAfterRestart(int atBeat)
        {
            int latest = atBeat > 0 ? atBeat : 0;
            latest = beat[0] > latest ? beat[0] : latest;
            maxBeat = latest;
            maxOffset = beat[0] == latest && offset[0] > 0 ? offset[0] : 0;
        }
        // Voices 0 to 7 restarted at the latest beat, with the maxima taken
        // before: they stay that beat, at offset 0.
        [[gnu::always_inline]] void RestartAtLatest()
        {
            RestartVoices(0, 7, maxBeat);
            maxOffset = 0;
        }
        // Adds ticks to a voice's offset and moves it on by the whole beats filled.
        void Advance(int voice, int64_t ticks, int beatTicks);
        void SetTime(int voice, int64_t ticks);
        // The previous beats of the voices not among the bits (1 << voice) set to 0.
        void KeepPreviousBeats(uint32_t voices) { previousKept &= voices; }
        int PreviousBeat(int voice) const { return previousKept >> voice & 1 ? previousBeat[voice] : 0; }
        void SetPreviousBeat(int voice, int b)
        {
            previousBeat[voice] = b;
            previousKept |= 1u << voice;
        }
    };

private:

    // The item walked: the chain item, its chord head, the item that
    // stands for it (a glyphless head's first member), and their kind and
    // voice. A note or rest that heads its own chord (the usual chain item)
    // has its fields read once through `own`; for any other item it is
    // empty and the walk asks the item.
    struct Timed {
        StaffItem* x = nullptr;
        StaffItem* head = nullptr;
        StaffItem* item = nullptr;
        int16_t kind = 0;
        int v = 0;
        struct Own {
            StaffItem* item = nullptr;
            int32_t* beatOffset = nullptr;
            uint32_t* voiceEnds = nullptr;
            // The voice as stored, and whether members follow in the chord.
            int voice = 0;
            bool alone = false;
            // The length, once the walk has read it.
            int32_t duration = 0;
            bool durationRead = false;
        } own;

        bool IsOwn(const StaffItem* member) const { return member == own.item; }
    };

    // The context and the running values from the start item.
    void SetUp();
    void Walk();
    // The item rules, inline in the walk. Those after Identify take the
    // class of the walked item: StaffItemNote or StaffItemRest for a note
    // or rest alone heading its own chord (the usual chain item: every
    // member the rules meet is the item itself, read through `own`, and its
    // calls are bound to its class), StaffItem for any other item.
    [[gnu::always_inline]] inline void SystemBreaks(StaffItem* x);
    [[gnu::always_inline]] inline void DoubledBarLines(StaffItem* x);
    // The measure number, the chord head and the own fields.
    [[gnu::always_inline]] inline void Identify(Timed& timed);
    // The rules after Identify; false when the walk ends at the item.
    template <class Own>
    [[gnu::always_inline]] inline bool Step(Timed& timed);
    template <class Own>
    [[gnu::always_inline]] inline void Context(Timed& timed);
    template <class Own>
    [[gnu::always_inline]] inline void BeatOfHead(Timed& timed);
    template <class Own>
    [[gnu::always_inline]] inline void Time(Timed& timed);
    template <class Own>
    [[gnu::always_inline]] inline void ByKind(Timed& timed);
    template <class Own>
    [[gnu::always_inline]] inline void NoteOrRest(Timed& timed);
    [[gnu::always_inline]] inline void ClefOrKey(const Timed& timed);
    // Out of line, and given the item alone, so the walked item's record stays in registers.
    void TimeSignature(StaffItem* item);
    // Notes the step's item and chord head in m_passed.
    void StepBeats(StaffItem* x, StaffItem* head);
    [[gnu::always_inline]] inline void BarLine(const Timed& timed);
    // The maxima again, a bar line's restart, the beat count; false when
    // the walk ends at the item.
    template <class Own>
    [[gnu::always_inline]] inline bool AfterItem(const Timed& timed);
    // The staff's accidentals reset to the key in force, as at a bar line;
    // its spelling built from that key, as at a key signature.
    [[gnu::always_inline]] inline void ResetAccidentals();
    [[gnu::always_inline]] inline void BuildKeySpelling();
    // The tables of the key in force, worked out when the key is not the one kept.
    [[gnu::always_inline]] inline void KeepKeyTables();
    // The staff's and the song's values at the end of the walk.
    void Finish();

    [[gnu::always_inline]] inline static int VoiceOf(StaffItem* item);
    [[gnu::always_inline]] inline static int VoiceIndex(int voice);
    // The walked note's or rest's own fields when it heads its own chord.
    template <class Own>
    [[gnu::always_inline]] inline static void ReadOwnFields(Own* own, Timed& timed);
    // Whether the member is the walked item read through `own`; whether
    // that item is alone in its chord; the kind of the walked chord.
    template <class Own>
    [[gnu::always_inline]] inline static bool IsOwn(const Timed& timed, const StaffItem* member);
    template <class Own>
    [[gnu::always_inline]] inline static bool OwnAlone(const Timed& timed);
    template <class Own>
    [[gnu::always_inline]] inline static int16_t KindOf(const Timed& timed);
    // The item as its class, whose calls bind to it where the class is
    // final (a note's); any other stays virtual.
    template <class Own>
    [[gnu::always_inline]] inline static Own* Bound(StaffItem* item);
    // A member's values, from the read fields where the member is the walked item.
    template <class Own>
    [[gnu::always_inline]] inline static int MemberVoice(const Timed& timed, StaffItem* member);
    template <class Own>
    [[gnu::always_inline]] inline static StaffItem* NextMember(const Timed& timed, StaffItem* member);
    template <class Own>
    [[gnu::always_inline]] inline static int32_t OffsetOf(const Timed& timed, StaffItem* member);
    template <class Own>
    [[gnu::always_inline]] inline static void SetOffset(const Timed& timed, StaffItem* member, int64_t offset);
    template <class Own>
    [[gnu::always_inline]] inline static int32_t DurationOf(Timed& timed, StaffItem* member);
    // The voice ends of `item` (the walked item or its head) from the voices' times.
    template <class Own>
    [[gnu::always_inline]] inline void FillVoiceEnds(Timed& timed, StaffItem* item);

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
    // Whether a voice's beat or offset may have changed since the maxima were taken.
    bool m_clockMoved = true;
    StaffItem* m_lastTimed = nullptr;
    // The accidentals and spelling of the key last asked for, and that
    // key: a bar line or key signature of the same key copies them.
    struct KeyTables {
        KeyDefinition key{};
        bool kept = false;
        AccidentalTable accidentals{};
        uint16_t spelling[13] = {};
    } m_keyTables;
    // The beats given or met, for the beat table's walk of the active
    // staff's meters to go on over a time signature's rewrite.
    PassedBeats m_passed;
};

} // namespace CantavoCore
