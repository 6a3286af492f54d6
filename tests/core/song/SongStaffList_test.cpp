// The song's staff list: making, appending and removing staves, the active
// staff and its flag, the searches by list place, id, role and position, and
// merging one staff into another as voices.

#include "activity/engine/Activity.h"
#include "core/items/StaffItem.h"
#include "core/items/chords/ChordObject.h"
#include "core/music/Duration.h"
#include "core/song/GuideStaff.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeHub.h"
#include "tests/support/ChainChecker.h"
#include "tests/support/GeneratedScore.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScoreScript.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace CantavoCore;

namespace {

// Exactly the active staff carries the active bit.
void ExpectOnlyActiveFlagged(const Song& song)
{
    // Each staff's bit is compared with whether it is the active one. With no active staff, none
    // may carry the bit.
    for (Staff* staff : song.staves)
        EXPECT_EQ((staff->flags & kStaffActive) != 0, staff == song.activeStaff) << "staff " << staff->staffId;
}

// Gives a staff a chosen height. The position can be set before appending because AppendStaff
// leaves it as it is, while AddStaff picks the next free place itself.
Staff* StaffAt(Song& song, int32_t y)
{
    auto* staff = new Staff(&song);
    staff->SetYPosition(y);
    song.AppendStaff(staff);
    return staff;
}

} // namespace

TEST(SongStaffList, AddStaffNumbersPlacesAndActivates)
{
    Song song;
    // The stamp is compared as greater, not as one more: adding a staff may raise it by any
    // amount.
    const uint64_t before = song.undo.structureStamp;
    Staff* first = song.AddStaff(0);
    EXPECT_EQ(first->staffId, 1);
    EXPECT_EQ(first->yPosition, 130);
    EXPECT_EQ(song.activeStaff, first);
    EXPECT_EQ(song.document.activeStaffId, 1u);
    EXPECT_GT(song.undo.structureStamp, before);
    Staff* second = song.AddStaff(4);
    EXPECT_EQ(second->staffId, 2);
    // Staves made by AddStaff are 100 apart: 130, then 230, and 330 stands ready for the next. Ids
    // count up from 1.
    EXPECT_EQ(second->yPosition, 230);
    EXPECT_EQ(song.activeStaff, second);
    EXPECT_EQ(song.nextStaffY, 330);
    EXPECT_EQ(second->song, &song);
    ExpectOnlyActiveFlagged(song);
}

TEST(SongStaffList, GuideFlagsMakeAGuideStaff)
{
    Song song;
    // Either of the bits 0x20 and 0x40 is enough to make a guide staff, and so are both together.
    // The flags in the second loop contain neither, and there the cast gives null.
    for (uint32_t flags : {0x20u, 0x40u, 0x60u})
        EXPECT_NE(dynamic_cast<GuideStaff*>(song.AddStaff(flags)), nullptr) << flags;
    for (uint32_t flags : {0u, 4u, 0x10u, 0x80u})
        EXPECT_EQ(dynamic_cast<GuideStaff*>(song.AddStaff(flags)), nullptr) << flags;
    // The staff at the front is the one made first, with flags 0x20, and so a guide staff.
    EXPECT_EQ(song.staves.front()->keptSettingF, 348);
}

TEST(SongStaffList, AppendingAClonedActiveStaffKeepsOneActiveFlag)
{
    Song song;
    song.AddStaff(0);
    auto* clone = new Staff(&song);
    clone->flags = song.activeStaff->flags;  // a clone copies the flags, the active bit too
    clone->SetYPosition(500);
    song.AppendStaff(clone);
    EXPECT_EQ(clone->staffId, 2);
    EXPECT_EQ(clone->yPosition, 500) << "an appended staff keeps its place";
    // AddStaff moved this from 130 to 230. Appending a staff at 500 does not move it on.
    EXPECT_EQ(song.nextStaffY, 230);
    // Appending makes the staff active. The old active staff must lose its bit, otherwise both
    // would carry it.
    EXPECT_EQ(song.activeStaff, clone);
    ExpectOnlyActiveFlagged(song);
}

TEST(SongStaffList, RemovingTheActiveStaffForgetsIt)
{
    Song song;
    Staff* first = song.AddStaff(0);
    Staff* second = song.AddStaff(0);
    first->layoutWidth = 10;
    second->layoutWidth = 900;
    // The search also leaves its result in the song's longestStaff, which is why removing that
    // staff has to clear it.
    EXPECT_EQ(song.FindLongestStaff(), second);
    // The second staff is active because it was added last. After its removal the remaining staff
    // takes over, but the document keeps the id 2.
    song.RemoveActiveStaff();
    ASSERT_EQ(song.staves.size(), 1u);
    EXPECT_EQ(song.activeStaff, first);
    EXPECT_EQ(song.longestStaff, nullptr) << "the removed staff is no longer named";
    EXPECT_EQ(song.document.activeStaffId, 2u) << "the id stays as it was";
    ExpectOnlyActiveFlagged(song);
    song.RemoveActiveStaff();
    EXPECT_TRUE(song.staves.empty());
    EXPECT_EQ(song.activeStaff, nullptr);
    song.RemoveActiveStaff();  // nothing left: nothing happens
    EXPECT_EQ(song.activeStaff, nullptr);
}

TEST(SongStaffList, DroppingStudentStavesKeepsThemAlive)
{
    Song song;
    Staff* plain = song.AddStaff(0);
    Staff* student = song.AddStaff(0);
    student->flags |= kStaffStudent;
    song.DropStudentStavesFromList();
    EXPECT_EQ(song.staves, std::vector<Staff*>{plain});
    // Dropping takes the staff off the list without freeing it, so the song will no longer do that
    // and the test has to.
    delete student;  // the caller owns it now
}

TEST(SongStaffList, ListPlaceAndIdLookups)
{
    Song song;
    Staff* a = song.AddStaff(0);
    Staff* b = song.AddStaff(0);
    // Belongs to no song, to show that a staff missing from the list has no successor.
    Staff outside;
    EXPECT_EQ(song.GetStaff(0), a);
    EXPECT_EQ(song.GetStaff(1), b);
    // List places run from 0 to 1 here; a place past the end or below zero gives null. Ids are
    // something else: they start at 1, so id 2 is the staff at place 1.
    EXPECT_EQ(song.GetStaff(2), nullptr);
    EXPECT_EQ(song.GetStaff(-1), nullptr);
    EXPECT_EQ(song.GetStaffById(2), b);
    EXPECT_EQ(song.GetStaffById(7), nullptr);
    EXPECT_EQ(song.GetStaffAfter(a), b);
    EXPECT_EQ(song.GetStaffAfter(b), nullptr);
    EXPECT_EQ(song.GetStaffAfter(&outside), nullptr);
    EXPECT_EQ(song.GetStaffAfter(nullptr), nullptr);
}

TEST(SongStaffList, VerticalSearchesGoByPosition)
{
    Song song;
    // The staves are added in the order 400, 100, 250, 250, so that list order and vertical order
    // differ and a search by list place would fail.
    Staff* low = StaffAt(song, 400);
    Staff* top = StaffAt(song, 100);
    Staff* tieA = StaffAt(song, 250);
    // The second staff at 250 is needed only as a rival for tieA; it comes later in the list and
    // must lose each tie.
    StaffAt(song, 250);
    EXPECT_EQ(song.GetTopStaff(), top);
    EXPECT_EQ(song.GetBottomStaff(), low);
    EXPECT_EQ(song.GetLowestY(), 400);
    EXPECT_EQ(song.GetStaffBelow(top), tieA) << "a tie goes to the staff earlier in the list";
    EXPECT_EQ(song.GetNextStaff(240), tieA);
    EXPECT_EQ(song.GetNextStaff(0), top);
    EXPECT_EQ(song.GetStaffBelow(low), nullptr);
    EXPECT_EQ(top->GetStaffBelow(), tieA) << "the staff asks its song";
    EXPECT_EQ(song.GetStaffAbove(low), tieA);
    EXPECT_EQ(song.GetStaffAbove(top), nullptr);
    EXPECT_EQ(song.GetStaffAbove(nullptr), low) << "with null: the staff with no staff below it";
}

TEST(SongStaffList, VerticalSearchesStopAtTheBound)
{
    Song song;
    Staff* top = StaffAt(song, 100);
    // The distance is exactly the bound, the first that is too far.
    Staff* far = StaffAt(song, 100 + Song::kStaffSearchBound);
    EXPECT_EQ(song.GetStaffBelow(top), nullptr) << "10000 or more below is never found";
    // Two rules meet here. The staff at 100 is passed over because a staff at the given height is
    // not below it, and the other is 10000 away. From 101 the distance is 9999, and the staff is
    // found.
    EXPECT_EQ(song.GetNextStaff(100), nullptr);
    EXPECT_EQ(song.GetNextStaff(101), far);
    EXPECT_EQ(top->GetStaffBelow(), nullptr);
    // The search for the bottom staff has no such bound.
    EXPECT_EQ(song.GetBottomStaff(), far);
}

TEST(SongStaffList, EmptySongDefaults)
{
    Song song;
    EXPECT_EQ(song.GetTopStaff(), nullptr);
    EXPECT_EQ(song.GetBottomStaff(), nullptr);
    EXPECT_EQ(song.GetLowestY(), song.chords.chordLineY);
    MeterDefinition meter;
    // The meter, clef and key are each given another value first, so that the call has to write
    // the default over it.
    meter.numerator = 3;
    song.GetActiveMeter(&meter);
    EXPECT_EQ(meter, MeterDefinition{});  // 4/4, 4 beats of 16 sixty-fourths
    ClefDefinition clef;
    clef.number = 5;
    song.GetActiveClef(&clef);
    EXPECT_EQ(clef.Value(), 270);
    KeyDefinition key;
    key.keySignature = 3;
    song.GetActiveKey(&key);
    EXPECT_EQ(key.scale, 1);
    EXPECT_EQ(key.keySignature, 0);
    EXPECT_EQ(song.GetActiveStaffFirstNote(), nullptr);
    EXPECT_EQ(song.GetScoreWidth(), 0);
}

TEST(SongStaffList, RoleSearches)
{
    TestSupport::RecordingHub bridge;
    // Installs the recording hub for the length of this test. It is declared before the song, so
    // the song is destroyed while the hub is still in place.
    ScopedBridgeHub installed(&bridge);
    Song song;
    Staff* plain = song.AddStaff(0);
    Staff* student = song.AddStaff(0);
    student->flags |= kStaffStudent;
    Staff* lockedStudent = song.AddStaff(0);
    lockedStudent->flags |= kStaffStudent | kStaffEditLocked;
    EXPECT_EQ(song.FindStudentStaffBelow(0), student);
    // Below the first student staff only the locked one is left, and a locked staff counts as
    // read-only instead. That is why the next two checks find it.
    EXPECT_EQ(song.FindStudentStaffBelow(student->yPosition), nullptr) << "a locked student staff is not found";
    EXPECT_EQ(song.CountReadOnlyStaves(), 1);
    EXPECT_EQ(song.FindReadOnlyStaffBelow(0), lockedStudent);
    plain->soundOn = 0;
    EXPECT_EQ(song.FindFirstSoundingStaff(), student);
}

TEST(SongStaffList, ReadOnlyFallbackDependsOnNoActivityVersion)
{
    // Without a running activity the version reads 0: an old activity's rule.
    Song song;
    Staff* first = song.AddStaff(0);
    song.AddStaff(0);
    // No staff is locked here, yet a search from 0 gives the first staff. From 5 it gives null
    // although both staves lie further down, so this answer does not go by position.
    EXPECT_EQ(song.FindReadOnlyStaffBelow(0), first);
    EXPECT_EQ(song.FindReadOnlyStaffBelow(5), nullptr);
}

TEST(SongStaffList, SetActiveStaffMovesTheFlagAndTellsTheHeader)
{
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed(&bridge);
    Song song;
    Staff* a = song.AddStaff(0);
    Staff* b = song.AddStaff(0);
    // Adding staves makes calls of its own, so the counts below start from here.
    bridge.ClearCalls();
    a->MakeActive();
    EXPECT_EQ(song.activeStaff, a);
    EXPECT_EQ(song.document.activeStaffId, 1u);
    ExpectOnlyActiveFlagged(song);
    EXPECT_EQ(bridge.CountOf("SetActiveStaff"), 1u);
    EXPECT_EQ(bridge.CountOf("NotationViewRequestRedraw"), 1u);
    // Null is ignored: the active staff stays, it is not cleared.
    song.SetActiveStaff(nullptr);
    EXPECT_EQ(song.activeStaff, a);
    (void)b;
}

TEST(SongStaffList, JoinedStavesFollowTheOneLineGuide)
{
    Song song;
    Staff* guide = song.AddStaff(0x20);
    Staff* below = song.AddStaff(0);
    Staff* other = song.AddStaff(0);
    // A value left over from before, which the update has to take back, since this staff is not
    // the one right under the guide.
    other->rangeMode = 1;
    guide->flags |= Staff::kOneLineGuide;
    song.UpdateJoinedStaves();
    EXPECT_EQ(below->rangeMode, 1);
    EXPECT_EQ(other->rangeMode, 0);
    EXPECT_EQ(guide->rangeMode, 0);
}

TEST(SongStaffList, MergeCopiesNotesAsFurtherVoices)
{
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed(&bridge);
    Song song;
    Staff* target = song.AddStaff(0);
    TestSupport::AppendStaffHeader(target, 0);
    TestSupport::AppendMeasure(target, 0, 180);  // four quarters
    Staff* source = song.AddStaff(0);
    TestSupport::AppendStaffHeader(source, 0);
    TestSupport::AppendMeasure(source, 2, 200);  // dotted half, quarter
    // A merge takes two steps. This one names the target, marks the merge as pending and shows a
    // message; making another staff active then names the source, carries out the merge and ends
    // the message.
    song.BeginStaffMerge(target);
    EXPECT_EQ(bridge.CountOf("ShowMessage"), 1u);
    source->MakeActive();
    EXPECT_EQ(song.selection.staffMergePending, 0);
    EXPECT_EQ(bridge.CountOf("EndMessage"), 1u);
    // Beat 1 and beat 4 of the target gain a voice-2 member.
    int members = 0;
    // The inner loop starts behind the first chord member, so it sees added members only. The
    // source notes begin on beats 1 and 4, where the target has quarters, so each copy joins a
    // chord.
    for (StaffItem* item = target->firstItem; item; item = item->GetNext())
        for (StaffItem* m = item->GetNextInChord(); m; m = m->GetNextInChord()) {
            EXPECT_EQ(m->GetVoice(), 2);
            ++members;
        }
    EXPECT_EQ(members, 2);
    EXPECT_EQ(source->itemCount, 6u) << "the source keeps its items";
    EXPECT_EQ(TestSupport::ChainFault(*target), "");
    EXPECT_EQ(TestSupport::ChainFault(*source), "");
}

TEST(SongStaffList, MergedCopiesGoIntoTheNewVoiceAndTheMergeCanBeUndone)
{
    // Each source has a note that matches nothing after one that matched a
    // rest or a note of the target; the target's own music keeps its times.
    struct Case {
        const char* what;
        const char* target;
        const char* source;
        // Each source note is to be copied once. In the first two cases the second eighth starts
        // half a beat in, where the target has nothing. In the third the eighth starts after one
        // and a half beats, inside the target's quarter, which lasts from 1 to 2.
        int copies;
    } cases[] = {
        {"after a rest", "clef key 4/4 -q q q q |", "clef key 4/4 e e q q q |", 5},
        {"after a note", "clef key 4/4 q q q q |", "clef key 4/4 e e q q q |", 5},
        {"after a chord whose own note is shorter", "clef key 4/4 e e q h |", "clef key 4/4 q. e h |", 3},
    };
    for (const Case& c : cases) {
        TestSupport::RecordingHub bridge;
        ScopedBridgeHub installed(&bridge);
        Song song;
        Staff* target = TestSupport::AppendScoredStaff(song, c.target, 0);
        Staff* source = TestSupport::AppendScoredStaff(song, c.source, 150);
        const std::string before = TestSupport::DescribeVoices(*target);
        // Remembers the target's own items by address together with their times. This later tells
        // them from the copies and shows that none was moved.
        std::vector<std::pair<StaffItem*, int32_t>> own;
        for (StaffItem* item = target->firstItem; item; item = item->GetNext())
            own.emplace_back(item, item->time);
        const int snapshots = song.undo.undoCount;

        song.BeginStaffMerge(target);
        source->MakeActive();

        // The whole merge makes one snapshot, however many notes it copies.
        EXPECT_EQ(song.undo.undoCount, snapshots + 1) << c.what;
        for (const auto& [item, time] : own) {
            EXPECT_EQ(item->time, time) << c.what;
            EXPECT_EQ(item->GetVoice(), 1) << c.what;
        }
        int copies = 0;
        // Here the inner loop starts with the item itself, because a copy that matches nothing
        // stands as an item of its own and not as a chord member. Items remembered from before are
        // skipped.
        for (StaffItem* item = target->firstItem; item; item = item->GetNext())
            for (StaffItem* m = item; m; m = m->GetNextInChord()) {
                if (std::find_if(own.begin(), own.end(), [m](const auto& o) { return o.first == m; }) != own.end())
                    continue;
                EXPECT_EQ(m->GetVoice(), 2) << c.what;
                ++copies;
            }
        EXPECT_EQ(copies, c.copies) << c.what;
        EXPECT_EQ(TestSupport::ChainFault(*target), "") << c.what;

        song.Undo();
        // Undo replaces the staves, so the target is fetched again from the song; the old pointer
        // must not be used.
        Staff* restored = song.staves.front();
        EXPECT_EQ(TestSupport::DescribeVoices(*restored), before) << c.what;
    }
}

TEST(SongStaffList, MakingAStaffActiveKeysTheActivitysChordPaletteToIt)
{
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed(&bridge);
    Activity activity;
    std::vector<std::unique_ptr<ChordObject>> palette;
    for (int i = 0; i < 8; ++i) {
        palette.push_back(std::make_unique<ChordObject>());
        // The activity gets plain pointers; the chords stay owned by the palette vector of this
        // test.
        activity.playBar.chordPalette.push_back(palette.back().get());
    }
    Song song;
    Staff* inC = song.AddStaff(0);
    Staff* inG = song.AddStaff(0);
    inG->key.keySignature = 1;
    Song other;
    Staff* elsewhere = other.AddStaff(0);
    elsewhere->key.keySignature = 2;
    activity.songs.song = &song;
    bridge.SetCurrentActivity(&activity);
    struct Case {
        const char* what;
        Song* song;
        Staff* staff;
        int32_t chordTool;
        int tonic; // the first palette chord's root
    } cases[] = {
        {"G major", &song, inG, 0, 49},
        {"C major", &song, inC, 0, 18},
        {"with a chord tool selected", &song, inG, 3, 18},
        {"a song not the activity's", &other, elsewhere, 0, 18},
        {"G major again", &song, inG, 0, 49},
    };
    // The rows build on each other. C major leaves the root at 18, and the next two rows must
    // leave it there: one has a chord tool selected, the other makes a staff active in a song that
    // is not the activity's. The last row shows that G major still brings 49.
    for (const Case& c : cases) {
        bridge.Script("GetSelectedChordTool", c.chordTool);
        c.song->SetActiveStaff(c.staff);
        EXPECT_EQ(palette.front()->GetRoot(), c.tonic) << c.what;
    }
    // The palette and the song are declared after the activity and so destroyed before it. Its
    // pointers to them must be gone by then.
    activity.playBar.chordPalette.clear();
    activity.songs.song = nullptr; // the test's song, not the activity's
    bridge.SetCurrentActivity(nullptr);
}

TEST(SongStaffList, SettingEveryStaffsVolumeMarksTheSongChanged)
{
    Song song;
    song.AddStaff(0);
    song.AddStaff(0);
    // Adding staves may mark the song as well, so the mark is cleared before the call under test.
    song.changed = 0;
    song.SetVolumeOfAllStaves(42);
    for (const Staff* staff : song.staves)
        EXPECT_EQ(staff->volume, 42);
    EXPECT_EQ(song.changed, 1);
}

TEST(SongStaffList, MergePastEightVoicesIsRefused)
{
    Song song;
    Staff* target = song.AddStaff(0);
    Staff* source = song.AddStaff(0);
    for (Staff* staff : {target, source}) {
        TestSupport::AppendStaffHeader(staff, 0);
        TestSupport::AppendMeasure(staff, 1, 180);  // eight eighths
    }
    // Reformat counts the voices again: give the notes the voices to count.
    auto giveVoices = [](Staff* staff, int voices) {
        int v = 0;
        for (StaffItem* item = staff->firstItem; item; item = item->GetNext())
            if (item->kind == kStaffItemNote)
                item->SetVoice(1 + (v++ % voices));
    };
    giveVoices(target, 4);
    giveVoices(source, 5);
    const uint32_t before = target->itemCount;
    // 4 and 5 voices would make 9, one more than the eight allowed, so the target must stay
    // untouched.
    song.MergeStaffInto(source, target);
    EXPECT_EQ(target->itemCount, before);
    // Copies can come as items of their own or as chord members, so the item count and the chords
    // are both checked.
    for (StaffItem* item = target->firstItem; item; item = item->GetNext())
        EXPECT_EQ(item->GetNextInChord(), nullptr);
    EXPECT_EQ(TestSupport::ChainFault(*target), "");
}

TEST(SongStaffList, TheActiveStaffsNotesAreWalkedFromAnItemIndex)
{
    Song song;
    Staff* first = TestSupport::AppendScoredStaff(song, "clef key 4/4 q@180 -q | h@196 |");
    Staff* second = TestSupport::AppendScoredStaff(song, "clef q@211 |", 200);
    song.activeStaff = first;
    // Items: clef 1, key 2, meter 3, note 4, rest 5, bar 6, note 7, bar 8.
    std::vector<std::pair<int, int>> walked; // index, pitch
    int index = 0;
    // The index goes in and out. Each call searches behind the item it names, counted from 1, and
    // stores the place of the note found, so 0 starts at the beginning. The rest at 5 and the bar
    // line at 6 are passed over on the way from 4 to 7.
    while (StaffItem* note = song.NextActiveStaffNoteFromIndex(&index))
        walked.emplace_back(index, note->GetPitch());
    EXPECT_EQ(walked, (std::vector<std::pair<int, int>>{{4, 180}, {7, 196}}));
    EXPECT_EQ(index, 8) << "the end leaves the index at the item count";

    // Item 4 is a note itself, but the search begins behind it and so finds item 7.
    index = 4;
    ASSERT_NE(song.NextActiveStaffNoteFromIndex(&index), nullptr);
    EXPECT_EQ(index, 7);

    song.activeStaff = second;
    // The index belongs to the caller, not to the song, so it has to be set back to 0 for another
    // staff.
    index = 0;
    StaffItem* note = song.NextActiveStaffNoteFromIndex(&index);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->GetPitch(), 211);
    EXPECT_EQ(song.NextActiveStaffNoteFromIndex(nullptr), nullptr);

    Song empty;
    index = 0;
    // A song without staves has no active staff to walk, and the answer is null as at the end of a
    // staff.
    EXPECT_EQ(empty.NextActiveStaffNoteFromIndex(&index), nullptr);
}
