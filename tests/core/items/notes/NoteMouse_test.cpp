// Gesture scripts on notes: press, drags and release, checking the pitch,
// the ties, the axis chosen and the sampler calls of the entry sound.

#include "core/items/notes/StaffItemNote.h"
#include "core/items/Tuplet.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeHub.h"
#include "framework/resources/MidiResource.h"
#include "tests/support/RecordingHub.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace CantavoCore;
using TestSupport::RecordingHub;

namespace {

constexpr int kC4 = 180, kE4 = 196, kF4 = 203, kG4 = 211;

// A sampler that logs what it is asked to do.
class LoggingSampler : public AppEngine::MidiResource {
public:
    std::vector<std::string> log;
    uint32_t nextHandle = 7;
    uint32_t StartNote(int32_t note, int32_t velocity, int32_t cents, int32_t instrument, int32_t channel) override
    {
        log.push_back("start " + std::to_string(note) + " " + std::to_string(velocity) + " " + std::to_string(cents) +
                      " " + std::to_string(instrument) + " " + std::to_string(channel));
        return nextHandle++;
    }
    void StopChannelNote(uint32_t handle, int32_t instrument, int32_t channel) override
    {
        log.push_back("stop " + std::to_string(handle) + " " + std::to_string(instrument) + " " +
                      std::to_string(channel));
    }
};

struct Line {
    Song song;
    Staff* staff = new Staff;
    Line()
    {
        song.AppendStaff(staff);
        staff->yPosition = 100;
    }
    // A quarter note laid out as drawing places it: head top at
    // staff y + 29 - 6 x position, 40 apart from the previous note.
    StaffItemNote* Add(int pitch, int x)
    {
        auto* note = new StaffItemNote(3, pitch, 3, staff);
        note->ComputeStaffPosition();
        note->layoutX = x;
        note->SetFrame(x, staff->yPosition + 29 - 6.0 * note->staffPosition, 12, 12);
        note->SetStemDirection(-1);
        staff->AppendItem(note);
        return note;
    }
};

} // namespace

TEST(NoteMouse, VerticalDragStepsThePitch)
{
    Line line;
    StaffItemNote* note = line.Add(kE4, 100);
    ASSERT_TRUE(note->MouseDown(104, note->Marks().frameRect.origin.y + 6));
    EXPECT_TRUE(note->Rare().hitParts[kHitHead]);

    line.song.changed = 0;
    note->MouseDragged(3, 3); // equal amounts: no axis, nothing changes
    EXPECT_EQ(note->Rare().dragAxis, 0);
    EXPECT_EQ(note->GetPitchCode(), kE4);
    note->MouseDragged(0, -5);
    EXPECT_EQ(note->Rare().dragAxis, 2);
    EXPECT_EQ(note->GetPitchCode(), kE4);
    note->MouseDragged(0, -2); // seven points up in all: one step
    EXPECT_EQ(note->GetPitchCode(), kF4);
    EXPECT_FLOAT_EQ(note->Rare().dragY, 0);
    EXPECT_TRUE(line.song.changed);
    note->MouseDragged(4, 0); // the axis stays vertical: no sideways move
    EXPECT_EQ(note->horizontalOffset, 0);
    note->MouseUp();
    EXPECT_EQ(note->Rare().dragAxis, 0);
    EXPECT_FALSE(note->Rare().hitParts[kHitHead]);
}

TEST(NoteMouse, DragBeyondTheStaffKeepsThePitchAndTheDistance)
{
    Line line;
    StaffItemNote* note = line.Add(kE4, 100);
    note->SetFrame(100, 5000, 12, 12); // far below any line or space
    note->RareForWrite().hitParts[kHitHead] = true;
    note->MouseDragged(0, 8);
    EXPECT_EQ(note->GetPitchCode(), kE4);
    EXPECT_FLOAT_EQ(note->Rare().dragY, 8); // restarts only when the pitch changes
}

TEST(NoteMouse, GuideLockedStaffKeepsThePitchAndTheReleaseLeavesTheGesture)
{
    Line line;
    line.staff->voiceLock = 1;
    StaffItemNote* note = line.Add(kE4, 100);
    ASSERT_TRUE(note->MouseDown(104, note->Marks().frameRect.origin.y + 6));
    note->MouseDragged(0, -20);
    EXPECT_EQ(note->Rare().dragAxis, 0);
    EXPECT_EQ(note->GetPitchCode(), kE4);
    EXPECT_FLOAT_EQ(note->Rare().dragY, 0);
    note->MouseDragged(5, -1); // sideways still moves it
    EXPECT_EQ(note->Rare().dragAxis, 1);
    EXPECT_EQ(note->GetX(), 5);
    // The release of a guide-locked staff only frees the axis.
    note->MouseUp();
    EXPECT_EQ(note->Rare().dragAxis, 0);
    EXPECT_TRUE(note->Rare().hitParts[kHitHead]);
    EXPECT_FLOAT_EQ(note->Rare().dragX, 5);
}

TEST(NoteMouse, WhileAControlIsSelectedOnlyTheNotesHandlesAnswer)
{
    RecordingHub bridge;
    ScopedBridgeHub installed(&bridge);
    bridge.Script("GetControlSelected", true);
    Line line;
    StaffItemNote* note = line.Add(kE4, 100);
    const double headY = note->Marks().frameRect.origin.y + 6;
    EXPECT_FALSE(note->MouseDown(104, headY)); // the head is not taken
    EXPECT_FALSE(note->Rare().hitParts[kHitHead]);

    note->AttachTuplet(0x0203);
    note->GetTupletObject()->numberHandle = Platform::MakeCGRect(100, 300, 10, 10);
    ASSERT_TRUE(note->MouseDown(105, 305));
    EXPECT_TRUE(note->Rare().hitParts[kHitTuplet]);
    EXPECT_TRUE(note->IsHandleGrabbed());
    EXPECT_EQ(bridge.CountOf("SetControlSelectedState"), 1u);
    note->ShowInfoPanel();
    EXPECT_EQ(bridge.CountOf("NotationViewShowTupletInfo"), 1u);

    // With no control selected the same press on the head takes the head.
    bridge.Script("GetControlSelected", false);
    ASSERT_TRUE(note->MouseDown(104, headY));
    EXPECT_TRUE(note->Rare().hitParts[kHitHead]);
    EXPECT_FALSE(note->Rare().hitParts[kHitTuplet]);
}

TEST(NoteMouse, KeyOfTheNoteSpellsTheNewPitch)
{
    Line line;
    StaffItemNote* note = line.Add(kE4, 100);
    note->keyInForce = KeyDefinition{1, 1, 0, 0}; // G major: F is sharp
    note->MouseDown(104, note->Marks().frameRect.origin.y + 6);
    note->MouseDragged(0, -7);
    EXPECT_EQ(note->GetPitchCode(), kF4 + 1);
    note->MouseDragged(0, 14); // two steps below where the head was drawn
    EXPECT_EQ(note->GetPitchCode(), kC4);
}

TEST(NoteMouse, StemLengthHasAFloor)
{
    Line line;
    StaffItemNote* note = line.Add(kE4, 100);
    note->stemLength = 20;
    const Platform::CGRect f = note->Marks().frameRect;
    ASSERT_TRUE(note->MouseDown(f.origin.x + 15, f.origin.y - 10)); // on the up stem
    EXPECT_TRUE(note->Rare().hitParts[kHitStem]);
    EXPECT_TRUE(note->IsHandleGrabbed());
    note->MouseDragged(0, 30); // toward the head
    EXPECT_EQ(note->stemLength, 16);
    note->MouseDragged(0, -30);
    EXPECT_EQ(note->stemLength, 46);
    note->MouseUp();
    EXPECT_FALSE(note->IsHandleGrabbed());
}

TEST(NoteMouse, TieBendIsClamped)
{
    RecordingHub bridge;
    ScopedBridgeHub installed(&bridge);
    bridge.Script("GetShiftState", true);
    Line line;
    StaffItemNote* note = line.Add(kE4, 100);
    note->TieForWrite().tieFrame = Platform::MakeCGRect(60, 120, 40, 15);
    ASSERT_TRUE(note->MouseDown(70, 125));
    EXPECT_TRUE(note->Rare().hitParts[kHitTie]);
    EXPECT_TRUE(note->Tie().tieSelected);
    EXPECT_EQ(bridge.CountOf("SetTieHandleNote"), 1u);
    note->MouseDragged(0, 40);
    EXPECT_FLOAT_EQ(note->tieDirection, 30);
    note->MouseDragged(0, -100);
    EXPECT_FLOAT_EQ(note->tieDirection, -30);
    note->ShowInfoPanel();
    EXPECT_EQ(bridge.CountOf("ShowTieInfo"), 1u);
}

TEST(NoteMouse, AccidentalOffsetStaysInItsRange)
{
    Line line;
    StaffItemNote* note = line.Add(kF4 + 1, 100); // F sharp in C major shows its sharp
    note->accidentalOffset = 4;
    const Platform::CGRect f = note->Marks().frameRect;
    ASSERT_TRUE(note->MouseDown(f.origin.x - 6, f.origin.y + 6));
    EXPECT_TRUE(note->Rare().hitParts[kHitAccidental]);
    note->MouseDragged(-10, 0);
    EXPECT_EQ(note->accidentalOffset, 14);
    note->MouseDragged(-11, 0); // 25: refused
    EXPECT_EQ(note->accidentalOffset, 14);
    note->MouseDragged(17, 0); // -3: refused
    EXPECT_EQ(note->accidentalOffset, 14);
    note->MouseDragged(16, 0);
    EXPECT_EQ(note->accidentalOffset, -2);
    note->MouseUp();
    EXPECT_TRUE(note->Rare().hitParts[kHitAccidental]); // survives the release
}

TEST(NoteMouse, SidewaysDragIsLimitedAndSharedByTime)
{
    Line line;
    StaffItemNote* note = line.Add(kE4, 100);
    note->time = 15120;
    note->RareForWrite().hitParts[kHitHead] = true;
    note->MouseDragged(60, 0);
    EXPECT_EQ(note->GetX(), 60);
    EXPECT_EQ(line.song.GetKeyedValue(15120), 60);
    note->MouseDragged(70, 0);
    EXPECT_EQ(note->GetX(), 100); // at most 100 points
    EXPECT_EQ(line.song.GetKeyedValue(15120), 100);
    note->MouseDragged(-500, 0);
    EXPECT_EQ(note->GetX(), 0); // nothing before it: back to the start
    EXPECT_EQ(line.song.GetKeyedValue(15120), 0);

    Line graceLine;
    StaffItemNote* grace = graceLine.Add(kE4, 100);
    grace->MakeGrace();
    grace->time = 15120;
    grace->RareForWrite().hitParts[kHitHead] = true;
    grace->MouseDragged(30, 0);
    EXPECT_EQ(grace->GetX(), 30);
    EXPECT_TRUE(graceLine.song.layout.keyedOffsets.empty());
}

TEST(NoteMouse, ReleaseAtAnotherPitchBreaksTheTies)
{
    struct Case {
        int newPitchSteps; // steps dragged
        bool rangeMode;
        bool tieKept;
    } cases[] = {{0, false, true}, {1, false, false}, {1, true, true}};
    for (const Case& c : cases) {
        Line line;
        StaffItemNote* first = line.Add(kE4, 100);
        StaffItemNote* second = line.Add(kE4, 140);
        line.staff->rangeMode = c.rangeMode;
        first->SetTieForward();
        second->SetTiedBackward(true);
        first->MouseDown(104, first->Marks().frameRect.origin.y + 6);
        first->MouseDragged(0, -7.0 * c.newPitchSteps);
        first->MouseUp();
        EXPECT_EQ(first->IsTiedForward(), c.tieKept) << c.newPitchSteps << c.rangeMode;
        EXPECT_EQ(second->IsTiedBackward(), c.tieKept) << c.newPitchSteps << c.rangeMode;
    }
    // A backward tie without a previous note is dropped on release.
    Line line;
    StaffItemNote* lone = line.Add(kE4, 100);
    lone->SetTiedBackward(true);
    lone->MouseUp();
    EXPECT_FALSE(lone->IsTiedBackward());
}

TEST(NoteMouse, EntrySoundFollowsThePitch)
{
    RecordingHub bridge;
    ScopedBridgeHub installed(&bridge);
    LoggingSampler sampler;
    bridge.Script("GetMusicSynth", static_cast<AppEngine::MidiResource*>(&sampler));
    bridge.Script("SoundNotesAtEntry", true);
    Line line;
    line.staff->volume = 90;
    line.staff->instrument = 41;
    line.staff->midiChannel = 3;
    StaffItemNote* note = line.Add(kE4, 100);
    note->RareForWrite().cents = -7;
    note->PlayNote();
    note->MouseDown(104, note->Marks().frameRect.origin.y + 6);
    EXPECT_EQ(note->Rare().soundHandle, 0u); // the press forgets the handle; the sampler keeps sounding it
    note->RareForWrite().soundHandle = 7;
    note->MouseDragged(0, -7);
    note->MouseUp();
    EXPECT_EQ(sampler.log, (std::vector<std::string>{"start 64 90 -7 41 3", "stop 7 41 3", "start 65 90 -7 41 3",
                                                     "stop 8 41 3"}));
    EXPECT_EQ(note->Rare().soundHandle, 0u);

    // Range mode and a silent staff play nothing.
    sampler.log.clear();
    line.staff->rangeMode = 1;
    note->PlayNote();
    line.staff->rangeMode = 0;
    line.staff->soundOn = 0;
    note->PlayNote();
    EXPECT_TRUE(sampler.log.empty());
}

TEST(NoteMouse, WithoutASamplerNothingSounds)
{
    Line line;
    StaffItemNote* note = line.Add(kE4, 100);
    note->PlayNote();
    EXPECT_EQ(note->Rare().soundHandle, 0u);
}

TEST(NoteMouse, MovingByStaffPositions)
{
    Line line;
    StaffItemNote* note = line.Add(kE4, 100);
    note->accidentalState.Set(PitchLetterIndex(kG4), 2); // G sharp in force
    note->MoveByStaffPositions(2);
    EXPECT_EQ(note->GetPitchCode(), kG4 + 1);
    note->MoveByStaffPositions(-2);
    EXPECT_EQ(note->GetPitchCode(), kE4);
    note->MoveByStaffPositions(-40); // below the lowest step: no pitch
    EXPECT_EQ(note->GetPitchCode(), 0);

    StaffItemNote* high = line.Add(kC4, 140);
    high->staffPosition = 60; // step 73 lies past the table
    high->MoveByStaffPositions(0);
    EXPECT_EQ(high->GetPitchCode(), 0);
    high->staffPosition = 49; // step 62: C above the highest octave
    high->MoveByStaffPositions(0);
    EXPECT_LE(high->GetPitchCode(), 375);
    EXPECT_GT(high->GetPitchCode(), 0);

    StaffItemNote* stepped = line.Add(kC4, 180);
    line.song.changed = 0;
    stepped->keyInForce = KeyDefinition{1, 9, 0, 0}; // F major: B is flat
    stepped->staffPosition = 16;                     // A
    stepped->MoveBySteps(1);
    EXPECT_EQ(stepped->GetPitchCode(), 227 - 1);
    EXPECT_TRUE(line.song.changed);
}

TEST(NoteMouse, PitchlessNoteIsFoundByX)
{
    Line line;
    StaffItemNote* note = line.Add(kE4, 100);
    EXPECT_FALSE(note->HitTestX(105));
    note->SetPitch(0);
    EXPECT_TRUE(note->HitTestX(100));
    EXPECT_TRUE(note->HitTestX(111));
    EXPECT_FALSE(note->HitTestX(112));
}

TEST(NoteMouse, RemovingTiesAndSlurs)
{
    Line line;
    StaffItemNote* a = line.Add(kE4, 100);
    StaffItemNote* b = line.Add(kE4, 140);
    StaffItemNote* c = line.Add(kE4, 180);
    StaffItemNote* d = line.Add(kE4, 220);
    a->SetTieForward();
    b->SetTiedBackward(true);
    b->RemoveTie();
    EXPECT_FALSE(a->IsTiedForward());
    EXPECT_FALSE(b->IsTiedBackward());

    a->flags |= kItemSlurStart;
    b->flags |= kItemSlurContinue;
    c->flags |= kItemSlurEnd;
    d->flags |= kItemSlurEnd; // another slur's end, left alone
    a->RemoveSlur();
    EXPECT_FALSE(a->flags & kItemSlurStart);
    EXPECT_FALSE(b->flags & kItemSlurContinue);
    EXPECT_FALSE(c->flags & kItemSlurEnd);
    EXPECT_TRUE(d->flags & kItemSlurEnd);
}

TEST(NoteMouse, AChordsStemIsGrabbedAtTheMemberItIsDrawnFrom)
{
    // Two voices in one chord: the lowest note's stem points down, the
    // middle one's up. The up stem is drawn from the middle note, the
    // lowest of the up stems, and is grabbed there.
    struct Case {
        const char* name;
        int8_t lowStem, middleStem, highStem;
        bool middleUpGrabbed;
    } cases[] = {
        {"lowest stem down, middle up", 1, -1, -1, true},
        {"all up: only the lowest carries", -1, -1, -1, false},
        {"middle alone down: the highest down stem", -1, 1, -1, true},
    };
    for (const Case& c : cases) {
        Line line;
        StaffItemNote* low = line.Add(kC4, 100);
        auto* middle = new StaffItemNote(3, kE4, 3, line.staff);
        auto* high = new StaffItemNote(3, kG4, 3, line.staff);
        low->AddToChord(middle);
        low->AddToChord(high);
        for (StaffItemNote* n : {middle, high}) {
            n->ComputeStaffPosition();
            n->SetFrame(100, line.staff->yPosition + 29 - 6.0 * n->staffPosition, 12, 12);
        }
        low->SetStemDirection(c.lowStem);
        middle->SetStemDirection(c.middleStem);
        high->SetStemDirection(c.highStem);
        const Platform::CGRect f = middle->Marks().frameRect;
        // A point on the stem above (stem up) or below (stem down) the head.
        const double y = c.middleStem == -1 ? f.origin.y - 10 : f.origin.y + 20;
        const double x = c.middleStem == -1 ? f.origin.x + 15 : f.origin.x - 2;
        middle->MouseDown(x, y);
        EXPECT_EQ(middle->Rare().hitParts[kHitStem], c.middleUpGrabbed) << c.name;
    }
}
