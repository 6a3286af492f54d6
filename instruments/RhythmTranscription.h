#pragma once
// Rhythm transcription of one beat: the rhythm patterns a beat's onsets can
// make, and the choice among them by onset count, quantising grid, beat
// length and tolerance templates. The staff's TranscribeBeat writes the
// chosen pattern (RhythmTranscription.cpp).

#include <cstdint>
#include <vector>

namespace CantavoCore {

// One value of a pattern; tiedForward joins it to the next entry as one note.
struct TranscriptionEntry {
    uint16_t durationCode = 0; // 0 ends the pattern
    bool tiedForward = false;
};

// Up to nine values, ended by an empty entry; a triplet pattern plays all
// its values as three in the time of two.
struct TranscriptionPattern {
    static constexpr int kMaxEntries = 9;
    TranscriptionEntry entries[kMaxEntries + 1]{};
    bool triplet = false;

    int Count() const;
    // The written length in ticks, triplet values counted at two thirds.
    int32_t Ticks() const;
    // Onset positions in ticks from the beat start: one per entry that is
    // not the continuation of a tie.
    std::vector<int32_t> OnsetTicks() const;
};

// The five beats that are transcribed, recognised by their length in ms.
enum TranscriptionBeat : int8_t {
    kNoTranscribedBeat = -1,
    kEighthBeat = 0,
    kQuarterBeat,
    kDottedQuarterBeat,
    kHalfBeat,
    kDottedHalfBeat,
    kTranscribedBeatCount
};

// The beat whose span (ms) equals spanMs at msPerQuarter; none otherwise.
TranscriptionBeat TranscriptionBeatForSpan(int32_t spanMs, int32_t msPerQuarter);
// The length of a beat in ticks.
int32_t TranscriptionBeatTicks(TranscriptionBeat beat);
// The grid step in ticks of a quantising code (bit 0x40 ignored); 0 for a
// code other than 3 to 6.
int32_t TranscriptionGridStep(int32_t gridCode);

// The template test of the transcription: every onset slot of the mask lies
// in the template, and the onsets, adjacent slots counted as one point, fall
// into the template's windows (its runs of set bits) in order. Slot k is bit
// 31 - k. Unlike the generators' IsOnsetPatternWithinMask, a window need not
// begin with an onset: it is a tolerance range.
bool IsOnsetMaskWithinTemplate(uint32_t tolerance, uint32_t mask);

// The pattern for n onsets (the beat's own value for one, the tables for
// more), or null when nothing is to be written.
const TranscriptionPattern* ChooseTranscriptionPattern(int n, int32_t gridCode, TranscriptionBeat beat,
                                                       uint32_t mask);

// One written value of a file's beat as its onsets stand: a note or rest
// of `durationCode`, a triplet value when `triplet` (the first and last of
// a triplet group marked), `continued` when it is tied on from the value
// before (the same note held over a quarter's edge or past a value no
// single note has).
struct ExactPiece {
    uint16_t durationCode = 0;
    bool triplet = false;
    bool tupletStart = false;
    bool tupletEnd = false;
    bool continued = false;
};

// The values that write a beat's onsets where they stand. Onsets are tick
// positions from the beat start, ascending, each on the straight grid of
// `step` or on its triplet grid (four thirds of the step). A first onset
// after the beat start takes values for the time before it. Each quarter
// (or each eighth) of the beat is straight or a triplet group; a beat whose
// onsets all lie on its own triplet grid may be one triplet group. Empty
// when the onsets fit none of these.
std::vector<ExactPiece> ExactBeatPieces(const std::vector<int32_t>& onsets, int32_t beatTicks, int32_t step);

// The tables as data, for checks of their properties.
struct TranscriptionTemplate {
    uint32_t tolerance = 0;
    TranscriptionPattern pattern;
};
struct TranscriptionTemplateGroup {
    int onsets = 0; // 8 stands for 8 or more
    int grid = 0;
    TranscriptionBeat beat = kNoTranscribedBeat;
    std::vector<TranscriptionTemplate> templates;
    TranscriptionPattern fallback;
};
struct TranscriptionFixedCell {
    int onsets = 0;
    int grid = 0;
    TranscriptionBeat beat = kNoTranscribedBeat;
    TranscriptionPattern pattern;
};
// Every fixed pattern of the table by onset count, grid and beat.
const std::vector<TranscriptionFixedCell>& TranscriptionFixedCells();
// Every template group, one for each grid it serves.
const std::vector<TranscriptionTemplateGroup>& TranscriptionTemplateGroups();

} // namespace CantavoCore
