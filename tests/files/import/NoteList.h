#pragma once
// What a song holds and what it plays, as lists a test writes by hand from
// a score: each note by its sounding pitch, its onset and its length.
//   "C4@0:1"      middle C at the start, a quarter note long
//   "F#4@3/2:1/2" F sharp at one and a half quarters, an eighth long
//   "Bb3@2:1"     flats and sharps alike ("Bb3" and "A#3" are one note)
//   "r@4:4"       a rest, where a list has them
// Onsets and lengths are quarter notes, whole or as fractions, counted
// from the first written note or rest of the song; notes tied on sound as one, and
// grace notes take no time of their own and are left out.
// NoteListOf reads a staff's notes where the song places them; PlayedOf
// steps the song's play record and lists the notes in the order they
// sound, through repeats and endings.

#include "core/items/StaffItem.h"
#include "core/music/Duration.h"
#include "core/music/Pitch.h"
#include "core/song/BeatTable.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/resources/MidiResource.h"
#include "playback/PlayRecord.h"
#include "tests/support/RecordingHub.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <numeric>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace NoteList {


struct Note {
    int64_t onset = 0;   // ticks
    int midi = 0;
    int64_t length = 0;  // ticks; 0 when only the onset counts
    bool operator<(const Note& other) const { return std::tie(onset, midi) < std::tie(other.onset, other.midi); }
};

inline std::string Name(int midi)
{
    if (midi < 0)
        return "r";
    static const char* const kNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    return kNames[((midi % 12) + 12) % 12] + std::to_string(midi / 12 - 1);
}

// "C4" 60, "Bb3" 58, "F##4" 67.
inline int MidiOf(const std::string& name)
{
    static const int kSemitones[7] = {9, 11, 0, 2, 4, 5, 7}; // A to G
    int midi = kSemitones[name.at(0) - 'A'];
    size_t at = 1;
    for (; at < name.size() && (name[at] == '#' || name[at] == 'b'); ++at)
        midi += name[at] == '#' ? 1 : -1;
    return midi + 12 * (std::stoi(name.substr(at)) + 1);
}

inline std::string Quarters(int64_t ticks)
{
    const int64_t q = kTicksPerQuarter;
    const int64_t divisor = std::gcd(ticks < 0 ? -ticks : ticks, q);
    if (divisor == q || ticks == 0)
        return std::to_string(ticks / q);
    return std::to_string(ticks / divisor) + "/" + std::to_string(q / divisor);
}

inline int64_t TicksOf(const std::string& quarters)
{
    const size_t slash = quarters.find('/');
    if (slash == std::string::npos)
        return std::stoll(quarters) * kTicksPerQuarter;
    return std::stoll(quarters.substr(0, slash)) * kTicksPerQuarter / std::stoll(quarters.substr(slash + 1));
}

inline std::string Format(std::vector<Note> notes)
{
    std::stable_sort(notes.begin(), notes.end());
    std::string out;
    for (const Note& note : notes) {
        out += (out.empty() ? "" : " ") + Name(note.midi) + "@" + Quarters(note.onset);
        if (note.length > 0)
            out += ":" + Quarters(note.length);
    }
    return out;
}

// A list written by hand, in the form the readers give.
inline std::string Canonical(const std::string& written)
{
    std::vector<Note> notes;
    std::istringstream words(written);
    for (std::string word; words >> word;) {
        const size_t at = word.find('@');
        const size_t colon = word.find(':', at);
        Note note;
        note.midi = word[0] == 'r' ? -1 : MidiOf(word.substr(0, at));
        note.onset = TicksOf(word.substr(at + 1, colon == std::string::npos ? std::string::npos : colon - at - 1));
        if (colon != std::string::npos)
            note.length = TicksOf(word.substr(colon + 1));
        notes.push_back(note);
    }
    return Format(notes);
}

// Where an item starts, in ticks from the song's first beat.
inline int64_t OnsetOf(CantavoCore::Song& song, CantavoCore::StaffItem* item)
{
    return song.beatTable->GetBeatStartTick(item->beatNumber) + item->GetBeatOffset();
}

// The first note or rest of the song that is written (the rests that only
// bring a voice up to its next note are not): the lists count from it.
inline int64_t OriginOf(CantavoCore::Song& song)
{
    using namespace CantavoCore;
    int64_t origin = std::numeric_limits<int64_t>::max();
    for (Staff* staff : song.staves)
        for (StaffItem* item = staff->firstItem; item; item = item->GetNext())
            for (StaffItem* member = item; member; member = member->GetNextInChord())
                if (IsNoteOrRestKind(member->kind) && !member->IsGrace()
                    && !(member->kind == kStaffItemRest && (member->flags & kItemMeasureFiller) && (member->flags & kItemHidden)))
                    origin = std::min(origin, OnsetOf(song, member));
    return origin == std::numeric_limits<int64_t>::max() ? 0 : origin;
}

// With rests, each written rest reads "r@onset:length".
inline std::string NoteListOf(CantavoCore::Song& song, CantavoCore::Staff& staff, bool withRests = false)
{
    using namespace CantavoCore;
    constexpr int kRest = -1;
    struct Held {
        Note note;
        int voice;
        bool tiesOn;
    };
    std::vector<Held> held;
    for (StaffItem* item = staff.firstItem; item; item = item->GetNext())
        for (StaffItem* member = item; member; member = member->GetNextInChord()) {
            if (member->IsGrace())
                continue;
            if (member->kind == kStaffItemNote)
                held.push_back({{OnsetOf(song, member),
                                 PitchToMidiNote(static_cast<uint16_t>(member->GetPitch() + staff.transposition)),
                                 member->GetDurationTicks()},
                                member->GetVoice(),
                                member->IsTiedForward()});
            else if (withRests && member->kind == kStaffItemRest
                     && !((member->flags & kItemMeasureFiller) && (member->flags & kItemHidden)))
                held.push_back({{OnsetOf(song, member), kRest, member->GetDurationTicks()}, member->GetVoice(), false});
        }
    std::stable_sort(held.begin(), held.end(), [](const Held& a, const Held& b) { return a.note.onset < b.note.onset; });
    // A tie goes on in its voice, at its pitch, where the note before ends.
    std::vector<Held> sounded;
    for (const Held& each : held) {
        auto open = std::find_if(sounded.rbegin(), sounded.rend(), [&](const Held& before) {
            return before.tiesOn && before.voice == each.voice && before.note.midi == each.note.midi
                   && before.note.onset + before.note.length == each.note.onset;
        });
        if (open != sounded.rend()) {
            open->note.length += each.note.length;
            open->tiesOn = each.tiesOn;
        } else {
            sounded.push_back(each);
        }
    }
    const int64_t origin = OriginOf(song);
    std::vector<Note> notes;
    for (Held& each : sounded) {
        each.note.onset -= origin;
        notes.push_back(each.note);
    }
    return Format(notes);
}

// Logs the notes a play record starts, at the step the player is at.
class NoteLog : public AppEngine::MidiResource {
public:
    const int* step = nullptr;
    const int* jumps = nullptr;
    std::vector<std::pair<int, int>> started;  // ms of performance, MIDI note
    uint32_t StartNote(int32_t midiNote, int32_t velocity, int32_t, int32_t, int32_t) override
    {
        // Without a velocity no device sounds the note (a cue note).
        if (velocity < 1)
            return 0;
        // The step that carries out a jump plays nothing of its own.
        started.emplace_back(*step - *jumps, midiNote);
        return static_cast<uint32_t>(started.size());
    }
    void StopChannelNote(uint32_t, int32_t, int32_t) override {}
};

// The song played from its start at a quarter note of 960 ms, 1 ms a step:
// the notes in the order they sound, by their onsets in the performance
// (jumps take no time), counted from the first note.
inline std::string PlayedOf(CantavoCore::Song& song, TestSupport::RecordingHub& bridge)
{
    using namespace CantavoCore;
    constexpr int kQuarterMs = 960;
    // Milliseconds are whole: onsets are read to the 240th of a quarter.
    constexpr int kGrain = kQuarterMs / 240;
    song.SetTempoPeriod(kQuarterMs);
    song.RelayoutAll();
    PlayRecord record;
    NoteLog log;
    int step = 0;
    int jumps = 0;
    log.step = &step;
    log.jumps = &jumps;
    record.Build(&song, 1);
    record.synth = &log;
    record.Reset();
    size_t restarts = bridge.CountOf("SetNotationPlayTime");
    uint32_t elapsed = 0;
    for (; step < 2000000 && !record.Advance(elapsed, 1); ++step) {
        const std::vector<TestSupport::BridgeCall> calls = bridge.CallsTo("SetNotationPlayTime", restarts);
        if (!calls.empty()) {
            // A jump: the play clock follows the record, as the driver's does.
            restarts += calls.size();
            ++jumps;
            elapsed = static_cast<uint32_t>(std::stoll(calls.back().args[0]));
        } else {
            ++elapsed;
        }
    }
    record.synth = nullptr;
    std::vector<Note> notes;
    const int first = log.started.empty() ? 0 : log.started.front().first;
    for (const auto& [at, midi] : log.started) {
        const int64_t grains = (at - first + kGrain / 2) / kGrain;
        notes.push_back({grains * kTicksPerQuarter / 240, midi, 0});
    }
    return Format(notes);
}

} // namespace NoteList
