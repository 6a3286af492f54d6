// Notes entered with the note tool from the instruments, as a user enters
// them into a new song's grand staff: letters typed on the computer
// keyboard, the on-screen piano under the mouse, and MIDI in. Each path
// fills the treble's measures in turn, its notes taking the rests' places,
// so its bar lines stay in line with the bass staff's.

#include "instruments/ui/KeyboardView.h"

#include "activity/engine/Activity.h"
#include "activity/engine/EditionActivity.h"
#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "instruments/Key.h"
#include "instruments/Keyboard.h"
#include "platform/dispatch/MainQueue.h"
#include "playback/ExternalMIDI.h"
#include "tests/instruments/KeyboardTestSupport.h"
#include "tests/support/FakeMidiPorts.h"
#include "tests/support/ScoreScript.h"
#include "tests/support/TestClock.h"

#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace CantavoCore;

namespace {

constexpr int32_t kToolQuarterNote = 921;

// MIDI note numbers of a melody going up from C4 and down again, twice,
// and the pitch codes the treble spells them with (C4 180, D4 188, E4 196,
// F4 203, G4 211).
const std::vector<int32_t> kMelodyNotes = {60, 62, 64, 65, 67, 65, 64, 62, 60, 62, 64, 65, 67, 65, 64, 62};
const std::vector<int> kMelodyPitches = {180, 188, 196, 203, 211, 203, 196, 188,
                                         180, 188, 196, 203, 211, 203, 196, 188};

// One way of playing a note into the song.
struct Path {
    const char* what;
    std::function<void(int32_t)> play;
};

struct InstrumentEntry : ::testing::Test {
    TestSupport::InstalledManualClock clock;
    Platform::PumpedMainQueue queue;
    Platform::ScopedMainQueue queued{&queue};
    KeyboardTests::Bench bench;
    TestSupport::RecordingHub& bridge = bench.bridge;
    KeyboardTests::RecordingSampler sampler;
    Activity activity; // owns the song
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    KeyboardView* view = nullptr;
    Song* song = new Song;

    InstrumentEntry()
    {
        bridge.Script("GetMusicSynth", static_cast<AppEngine::MidiResource*>(&sampler));
        bridge.Script("GetActivityTaskTimer", static_cast<AppEngine::Timer*>(nullptr));
        bridge.Script("GetSelectedNoteTool", kToolQuarterNote);
        bridge.SetCurrentActivity(&activity);
        activity.songs.song = song;
        BuildBlankGrandStaffSong(*song);
        bridge.SetCurrentSong(song);
        window->resize(1400, 300);
        view = new KeyboardView(QRect(0, 40, 1400, 150), window.get());
        window->show();
        // The keys take their places when the view first paints.
        view->grab();
    }
    ~InstrumentEntry() override
    {
        window.reset();
        bridge.SetCurrentSong(nullptr);
        bridge.SetCurrentActivity(nullptr);
        activity.Stop();
    }

    std::shared_ptr<TestSupport::FakeMidiState> midiState;

    // One key after the other, never within the chord window.
    void Pause() { clock.Advance(400ULL * 1'000'000ULL); }
    std::vector<Path> Paths();
    // A new blank song in place of the last, its caret where the song put it.
    void NewSong()
    {
        bridge.SetCurrentSong(nullptr);
        activity.songs.song = nullptr;
        delete song;
        song = new Song;
        activity.songs.song = song;
        BuildBlankGrandStaffSong(*song);
        bridge.SetCurrentSong(song);
    }

    static std::vector<int32_t> BarXs(const Staff& staff)
    {
        std::vector<int32_t> xs;
        for (const StaffItem* item = staff.firstItem; item; item = item->next)
            if (item->kind == kStaffItemBar)
                xs.push_back(item->layoutX);
        return xs;
    }
};

Qt::Key LetterOfNote(int32_t note)
{
    // The letter row from A: C D E F G in the keyboard's third octave.
    switch (note) {
    case 60: return Qt::Key_A;
    case 62: return Qt::Key_S;
    case 64: return Qt::Key_D;
    case 65: return Qt::Key_F;
    case 67: return Qt::Key_G;
    default: return Qt::Key_unknown;
    }
}

} // namespace

// Typed letters, the piano under the mouse and MIDI in from a source over fake ports.
std::vector<Path> InstrumentEntry::Paths()
{
    midiState = std::make_shared<TestSupport::FakeMidiState>();
    midiState->sources = {"Keys A"};
    auto handler = std::make_unique<ExternalMIDI>(std::make_unique<TestSupport::FakeMidiPorts>(midiState));
    handler->initMIDI();
    handler->setChosenSourceIndex(1); // the first source
    bridge.setMIDIHandler(std::move(handler));
    return {
        {"letters typed on the computer keyboard",
         [this](int32_t note) { QTest::keyClick(view, LetterOfNote(note)); }},
        {"the piano under the mouse",
         [this](int32_t note) {
             Key* key = view->keyboard()->KeyForNoteNumber(note, 1);
             ASSERT_NE(key, nullptr) << note;
             const QPoint on(static_cast<int>(key->rect.origin.x) + 6, 140);
             QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, on);
             QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, on);
         }},
        {"MIDI in",
         [this](int32_t note) {
             midiState->Deliver({0x90, static_cast<uint8_t>(note), 90});
             midiState->Deliver({0x80, static_cast<uint8_t>(note), 0});
             queue.Pump();
         }},
    };
}

TEST_F(InstrumentEntry, EveryInstrumentFillsTheMeasuresInTurnInLineWithTheBass)
{
    const std::vector<Path> paths = Paths();
    for (const Path& path : paths) {
        SCOPED_TRACE(path.what);
        Staff* treble = song->staves.front();
        treble->ClearMusic();
        TestSupport::WriteScore(*treble, "-w | -w | -w | -w |");
        treble->Reformat();
        treble->insertionItem = treble->GetItemAtIndex(2);
        for (int32_t note : kMelodyNotes) {
            Pause();
            path.play(note);
        }
        EXPECT_EQ(TestSupport::Describe(*treble), "clef key 4/4 q q q q | q q q q | q q q q | q q q q |");
        EXPECT_EQ(TestSupport::NotePitches(*treble), kMelodyPitches);
        song->RelayoutAll();
        EXPECT_EQ(BarXs(*treble), BarXs(*song->staves.back()));
    }
}

TEST_F(InstrumentEntry, ANewSongsFirstNotesOpenMeasureOneAndUndoAndRedoKeepTheCaretAtTheChange)
{
    const std::vector<Path> paths = Paths();
    for (const Path& path : paths) {
        SCOPED_TRACE(path.what);
        NewSong();
        Staff* treble = song->staves.front();
        Staff* bass = song->staves.back();
        const std::string bassBefore = TestSupport::Describe(*bass);
        // No click first: the new song's caret is before measure 1's rest.
        for (int32_t note : {60, 62}) {
            Pause();
            path.play(note);
        }
        EXPECT_EQ(TestSupport::Describe(*treble), "clef key 4/4 q q -h | -w | -w | -w |");
        // Undo takes the D back; the next note goes where it was.
        song->Undo();
        treble = song->staves.front();
        EXPECT_EQ(TestSupport::Describe(*treble), "clef key 4/4 q -q -h | -w | -w | -w |");
        EXPECT_EQ(song->activeStaff, treble);
        Pause();
        path.play(64);
        EXPECT_EQ(TestSupport::Describe(*treble), "clef key 4/4 q q -h | -w | -w | -w |");
        EXPECT_EQ(TestSupport::NotePitches(*treble), (std::vector<int>{180, 196}));
        // Undo, redo: the caret before the redone E, the next note after C.
        song->Undo();
        song->Redo();
        treble = song->staves.front();
        EXPECT_EQ(TestSupport::Describe(*treble), "clef key 4/4 q q -h | -w | -w | -w |");
        Pause();
        path.play(65);
        EXPECT_EQ(TestSupport::Describe(*treble), "clef key 4/4 q q q -q | -w | -w | -w |");
        EXPECT_EQ(TestSupport::NotePitches(*treble), (std::vector<int>{180, 203, 196}));
        EXPECT_EQ(TestSupport::Describe(*song->staves.back()), bassBefore);
        song->RelayoutAll();
        EXPECT_EQ(BarXs(*treble), BarXs(*song->staves.back()));
    }
}
