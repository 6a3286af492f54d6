// Each note off of a song of several staves ends its own note. The staves
// are built one after another, so a later staff's note may fall at a time
// of its own (a slot made late) before one that shares an earlier staff's
// time (a slot made early); a note off that took the wrong note of its pitch
// would stop that one again and leave its own sounding to the end.

#include "core/music/Pitch.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/resources/MidiResource.h"
#include "playback/PlayRecord.h"
#include "tests/support/GeneratedScore.h"
#include "tests/support/StaffFixture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace CantavoCore;

namespace {

// When each note started and ended, by handle, and the stops of notes that
// were not sounding.
struct NoteTimes {
    struct Note {
        int32_t midiNote;
        uint32_t on;
        int64_t off = -1;
    };
    std::map<uint32_t, Note> notes;
    int strayStops = 0;
};

class TimingSampler : public AppEngine::MidiResource {
public:
    const PlayRecord* record = nullptr;
    NoteTimes heard;
    uint32_t next = 1;

    uint32_t StartNote(int32_t midiNote, int32_t, int32_t, int32_t, int32_t) override
    {
        heard.notes[next] = NoteTimes::Note{midiNote, record->now};
        return next++;
    }
    void StopChannelNote(uint32_t handle, int32_t, int32_t) override
    {
        auto found = heard.notes.find(handle);
        if (found == heard.notes.end() || found->second.off >= 0) {
            ++heard.strayStops;
            return;
        }
        found->second.off = record->now;
    }
    void StopNote(uint32_t handle) override { StopChannelNote(handle, 0, 0); }
};

struct PlayRecordNoteOff : TestSupport::StaffFixture {
    // Plays the song's record through in 1 ms steps, up to its end event.
    static NoteTimes Play(Song& played)
    {
        played.SetTempoPeriod(1000);
        played.RelayoutAll();
        PlayRecord record;
        TimingSampler sampler;
        sampler.record = &record;
        record.Build(&played, kPlayModeNormal);
        record.synth = &sampler;
        record.offLine = 1;
        record.Reset();
        for (uint32_t elapsed = 0; elapsed < 10'000'000 && !record.Advance(elapsed, 1); ++elapsed) {
        }
        record.synth = nullptr;
        return sampler.heard;
    }
};

} // namespace

TEST_F(PlayRecordNoteOff, EveryNoteEndsWhenItsOwnSoundDoes)
{
    // At 1000 ms a quarter; each staff keeps to one note value, and its
    // pitches are its own.
    struct Case {
        const char* name;
        std::vector<const char*> staves;
        std::map<int, int64_t> soundByPitch; // pitch code -> ms from note on to note off
    } cases[] = {
        {"eighths of one pitch under quarters",
         {"clef 4/4 q@180 q@188 q@180 q@188 |", "clef 4/4 e@126 e@126 e@126 e@126 e@126 e@126 e@126 e@126 |"},
         {{180, 999}, {188, 999}, {126, 499}}},
        {"quarters of one pitch under halves",
         {"clef 4/4 h@180 h@188 |", "clef 4/4 q@126 q@126 q@126 q@126 |"},
         {{180, 1999}, {188, 1999}, {126, 999}}},
        {"three staves, the last on the offbeats",
         {"clef 4/4 h@180 h@188 |", "clef 4/4 q@126 q@126 q@126 q@126 |",
          "clef 4/4 -e e@234 -e e@234 -e e@234 -e e@234 |"},
         {{180, 1999}, {188, 1999}, {126, 999}, {234, 499}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Song played;
        TestSupport::AppendScoredStaves(played, {c.staves.begin(), c.staves.end()});
        const NoteTimes heard = Play(played);
        EXPECT_EQ(heard.strayStops, 0) << "no note is stopped twice";
        std::map<int32_t, int64_t> soundByMidiNote;
        for (const auto& [pitch, ms] : c.soundByPitch)
            soundByMidiNote[PitchToMidiNote(static_cast<uint16_t>(pitch))] = ms;
        ASSERT_EQ(soundByMidiNote.size(), c.soundByPitch.size()) << "distinct MIDI notes";
        ASSERT_FALSE(heard.notes.empty());
        for (const auto& [handle, note] : heard.notes) {
            SCOPED_TRACE("MIDI note " + std::to_string(note.midiNote) + " at " + std::to_string(note.on));
            ASSERT_EQ(soundByMidiNote.count(note.midiNote), 1u) << "a pitch of the score";
            EXPECT_EQ(note.off - note.on, soundByMidiNote[note.midiNote]);
        }
    }
}

TEST_F(PlayRecordNoteOff, AGeneratedScoreOfFourStavesLeavesNoNoteHanging)
{
    Song generated;
    TestSupport::FillGeneratedScore(generated, 4, 21);
    const NoteTimes heard = Play(generated);
    EXPECT_EQ(heard.strayStops, 0);
    ASSERT_GT(heard.notes.size(), 100u);
    for (const auto& [handle, note] : heard.notes) {
        SCOPED_TRACE("note " + std::to_string(note.midiNote) + " at " + std::to_string(note.on));
        // Nothing in the score is longer than a dotted half.
        EXPECT_GE(note.off, 0);
        EXPECT_LE(note.off - note.on, 2999);
    }
}
