#pragma once
// What the song reads of and does to the play record it holds, its cached
// performance (playback/PlayRecord.h). The record stands above the song, so
// the song reaches it here. Playback implements PlayRecordAnswers and
// installs it as it makes a record, so every record a song can hold has its
// answers; with none installed a record reads as all zero and nothing is done.

#include "framework/system/InstalledSeam.h"

#include <cstdint>

namespace CantavoCore {

class PlayRecord;

// What recording reads of the run: the recording driver's fields.
struct PlayRecordClock {
    int32_t playMode = 0;
    int32_t countInMs = 0;            // length of the count-in
    uint64_t startTime = 0;           // ms when the run started
    int32_t beatPeriod = 0;           // the accent interval
    int32_t currentBeatInMeasure = 0;
    int32_t beatsPerMeasure = 0;
    uint64_t lastBeatTick = 0;        // the machine clock in ms at the last accent
    int32_t alignment = 0;            // 0: time 0 moves back to the start of its measure
    uint8_t alignmentFlag = 0;
};

class PlayRecordAnswers {
public:
    virtual ~PlayRecordAnswers() = default;
    virtual PlayRecordClock Clock(const PlayRecord&) const { return {}; }
    // Ends the run, as the end of the music does.
    virtual void Stop(PlayRecord&) const {}
    // Stops the clock of the count-in.
    virtual void StopRunning(PlayRecord&) const {}
    // Hides the view the record shows until the first recorded note.
    virtual void HideAttachedView(PlayRecord&) const {}
    // Frees the record.
    virtual void Dispose(PlayRecord*) const {}

    // The installed answers, else the empty ones. Any thread.
    static const PlayRecordAnswers& Installed() { return ::InstalledSeam<PlayRecordAnswers>::Get(); }
    static void Install(const PlayRecordAnswers* answers) { ::InstalledSeam<PlayRecordAnswers>::Install(answers); }
};

namespace HeldPlayRecord {

inline PlayRecordClock Clock(const PlayRecord& record) { return PlayRecordAnswers::Installed().Clock(record); }
inline void Stop(PlayRecord& record) { PlayRecordAnswers::Installed().Stop(record); }
inline void StopRunning(PlayRecord& record) { PlayRecordAnswers::Installed().StopRunning(record); }
inline void HideAttachedView(PlayRecord& record) { PlayRecordAnswers::Installed().HideAttachedView(record); }
inline void Dispose(PlayRecord* record) { PlayRecordAnswers::Installed().Dispose(record); }

} // namespace HeldPlayRecord
} // namespace CantavoCore
