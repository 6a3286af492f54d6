// A point on the score: which staff band holds it, which item it names,
// where input goes, and which pitch its height stands for.

#include "core/items/notes/StaffItemNote.h"
#include "core/items/rests/StaffItemRest.h"
#include "core/items/signs/StaffItemBar.h"
#include "core/items/signs/StaffItemClef.h"
#include "core/items/signs/StaffItemKeySignature.h"
#include "core/music/Pitch.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeHub.h"
#include "tests/support/RecordingHub.h"

#include <gtest/gtest.h>

#include <climits>

using namespace CantavoCore;
using TestSupport::RecordingHub;

namespace {

// The first number turns a staff position into a letter index: offset + position - 1. The bottom
// line is position 13, so treble gives 14 + 13 - 1 = 26, the E with pitch code 196, and bass gives
// 2 + 13 - 1 = 14, the G with code 103.
constexpr ClefDefinition kTreble{14, 1};
constexpr ClefDefinition kBass{2, 6};
// The second number is the signature: 0 for none, 1 for one sharp. The MIDI test further down
// writes 2 for two sharps and 8 | 5 for five flats.
constexpr KeyDefinition kCMajor{1, 0, 0, 0};
constexpr KeyDefinition kGMajor{1, 1, 0, 0};

// The scene is one staff at y 100 in a single system with an advance of 0. Its five lines then run
// from y 9 (top) to y 57 (bottom), 12 units from line to line and 6 from pitch to pitch. The
// heights in the tests are worked out from this, so a change to yPosition or to the advance shifts
// them all.
class StaffHitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        staff = new Staff;
        staff->yPosition = 100;
        song.AppendStaff(staff);
        song.layout.systemHeights = {0};
    }

    // An item at a frame left (and layout x), in a system.
    template <class Item>
    Item* Place(Item* item, double frameLeft, int32_t system = 0)
    {
        // The frame and layoutX get the same left edge, so a case holds whichever of the two a
        // lookup reads. Items go to the end of the chain, so within a system they must be placed
        // from left to right: the scans walk the chain and stop at an item right of the point.
        item->SetMark(&StaffItemMarks::frameRect, Platform::MakeCGRect(frameLeft, 80, 12, 12));
        item->layoutX = static_cast<int32_t>(frameLeft);
        item->systemIndex = system;
        staff->AppendItem(item);
        return item;
    }
    // The default pitch 180 is middle C. Pass 0 for a note without a pitch.
    StaffItemNote* Note(double frameLeft, int32_t pitch = 180, int32_t system = 0)
    {
        return Place(new StaffItemNote(3, pitch, 0, staff), frameLeft, system);
    }

    // Members are destroyed in reverse order, so the song goes first, while the hub is still
    // installed, and the hub object goes last. Keep the three in this order.
    RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
    Song song;
    Staff* staff = nullptr;
};

} // namespace

TEST_F(StaffHitTest, StaffBandInPanorama)
{
    // Both edges belong to the band: 9 and 57 are in, one unit further is out.
    struct Case {
        double y;
        bool inside;
    } cases[] = {{9, true}, {57, true}, {33, true}, {8, false}, {58, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(staff->ContainsY(0, c.y), c.inside) << c.y;
        EXPECT_EQ(staff->ContainsPoint(Point2D{0, static_cast<float>(c.y)}), c.inside) << c.y;
    }
    // The band becomes 30 + 9 = 39 to 30 + 57 = 87, so the old top edge at 9 falls outside.
    song.layout.systemHeights = {30};
    EXPECT_TRUE(staff->ContainsY(0, 39)) << "the first system's advance moves the band";
    EXPECT_FALSE(staff->ContainsY(0, 9));

    song.layout.systemHeights = {0};
    staff->flags |= kStaffEditLocked;
    EXPECT_FALSE(staff->ContainsY(0, 9));
    EXPECT_FALSE(staff->ContainsY(0, 57));
    // The lock is lifted before the editable flag is cleared, so the last check depends on that
    // flag alone.
    staff->flags &= ~kStaffEditLocked;
    staff->flags &= ~kStaffEditable;
    EXPECT_FALSE(staff->ContainsY(0, 33)) << "a staff that is not editable is locked too";
}

TEST_F(StaffHitTest, StaffBandInPageViewEndsWithThePage)
{
    song.layout.viewMode = 2;
    song.layout.pageHeight = 792; // 1584 in view units at 100 %
    song.layout.systemHeights = {100, 150, 100};
    // Each entry is the index of a page's first system, so the first page holds systems 0 and 1.
    // That alone keeps y 380 out, for it lies within system 2's band of 359 to 407.
    song.layout.pageFirstSystems = {0, 2};
    // System tops 100, 250, 350: bands [109, 157], [259, 307], [359, 407].
    struct Case {
        double y;
        bool inside;
    } cases[] = {
        {109, true}, {157, true}, {259, true}, {307, true},
        {108, false}, {200, false},
        {380, false},  // system 2 starts the next page
        {1000, false}, // below the last system of the page: the walk returns
        {1e9, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(staff->ContainsY(0, c.y), c.inside) << c.y;

    song.layout.pageFirstSystems = {0};
    EXPECT_TRUE(staff->ContainsY(0, 380)) << "one page holds all three systems";
    EXPECT_FALSE(staff->ContainsY(0, 5000)) << "past the song's last system";

    // A song not yet broken into systems: system 0 under its default advance, 250.
    song.layout.systemHeights.clear();
    EXPECT_TRUE(staff->ContainsY(0, 259)) << "a song not yet broken into systems";
    EXPECT_FALSE(staff->ContainsY(0, 9));
    EXPECT_FALSE(staff->ContainsY(0, 500));

    // A system taller than its page: the staves below the paper's edge are
    // the page's still, printed on its next sheet.
    song.layout.pageHeight = 20; // 40 in view units: the staff's bottom line lies below the page
    EXPECT_TRUE(staff->ContainsY(0, 259));
}

TEST_F(StaffHitTest, BandAboveTheStaff)
{
    // This band is the staff's own, widened by 60 units on each side: 9 - 60 = -51 and 57 + 60 =
    // 117, both included.
    struct Case {
        float y;
        bool inside;
    } panorama[] = {{-51, true}, {117, true}, {-52, false}, {118, false}};
    for (const Case& c : panorama)
        EXPECT_EQ(staff->AboveStaffContainsY(Point2D{0, c.y}), c.inside) << c.y;

    song.layout.viewMode = 2;
    song.layout.pageHeight = 400; // 800 in view units
    song.layout.systemHeights = {100, 200};
    // Bands [49, 217], [249, 417], then 250 down each: [499, 667]; [749, 917] reaches the page end.
    const Case page[] = {{49, true}, {217, true}, {48, false}, {300, true}, {600, true}, {800, false}};
    for (const Case& c : page)
        EXPECT_EQ(staff->AboveStaffContainsY(Point2D{0, c.y}), c.inside) << c.y;

    staff->flags |= kStaffEditLocked;
    EXPECT_FALSE(staff->AboveStaffContainsY(Point2D{0, 100}));
}

TEST_F(StaffHitTest, PitchAtClick)
{
    // The cases fit v = 123 - y, divided by 6 and rounded to the nearest step, with 15 added for
    // the treble clef. For y 53, v = 70 = 11 x 6 + 4 rounds up to 12, and 12 + 15 = 27 is F. For y
    // -81, 204 / 6 = 34 gives step 49, and -87 gives 35 and so step 50.
    struct Case {
        double y;
        uint16_t pitch;
    } cases[] = {
        {57, 196},  // E on the bottom line
        {55, 196},  // v = 68, r = 2 rounds down
        {53, 203},  // v = 70, r = 4 rounds up to F
        {51, 203},
        {9, 257},   // F on the top line
        {-81, 373}, // step 49, the highest in the table's range
        {-87, 0},   // step 50 lies above the highest pitch
        {-300, 0},  // far above: outside the steps
        {1000, 0},  // far below
    };
    for (const Case& c : cases)
        EXPECT_EQ(staff->PitchAtClick(nullptr, 0, c.y), c.pitch) << c.y;
    // Clicks that give pitch 0 count here as well.
    EXPECT_EQ(bridge.CountOf("UnselectModifier"), std::size(cases)) << "every click unselects the modifier";
    // Without an item before the click, the staff's own context is set to treble clef and C major.
    EXPECT_EQ(staff->clef.offset, 14);
    EXPECT_EQ(staff->key, kCMajor);
}

TEST_F(StaffHitTest, PitchAtClickUsesThePendingAccidentalOnce)
{
    // Code 2 is a sharp, one above the natural's 196. The first click uses it up, so the same
    // click gives the plain E again.
    song.input.pendingAccidental = 2;
    EXPECT_EQ(staff->PitchAtClick(nullptr, 0, 57), 197);
    EXPECT_EQ(song.input.pendingAccidental, 0);
    EXPECT_EQ(staff->PitchAtClick(nullptr, 0, 57), 196);
    // Code 4 adds two: 373 + 2 = 375.
    song.input.pendingAccidental = 4;
    EXPECT_EQ(staff->PitchAtClick(nullptr, 0, -81), 375) << "G double sharp is the highest pitch";
}

TEST_F(StaffHitTest, PitchAtClickTakesTheContextOfTheItemBefore)
{
    // Each item supplies its context differently. The clef item gives its own clef, the key item
    // its own key with the clef in force at it, and the note both values in force. The fields in
    // force are set by hand here.
    auto* clef = Place(new StaffItemClef(kBass), 10);
    auto* key = Place(new StaffItemKeySignature(kGMajor, staff), 30);
    key->clefInForce = kTreble;
    StaffItemNote* note = Note(60);
    note->clefInForce = kTreble;
    note->keyInForce = kGMajor;

    EXPECT_EQ(staff->PitchAtClick(clef, 0, 57), 103) << "G on the bass staff's bottom line";
    EXPECT_EQ(staff->clef.offset, 2);
    EXPECT_EQ(staff->PitchAtClick(key, 0, 51), 204) << "F sharp of the key signature item itself";
    EXPECT_EQ(staff->key, kGMajor);
    EXPECT_EQ(staff->PitchAtClick(note, 0, 51), 204) << "the note's key in force";
    EXPECT_EQ(staff->PitchAtClick(nullptr, 0, 51), 203) << "no item: treble clef, C major";
}

TEST_F(StaffHitTest, PitchAtHeightAndStaffPosition)
{
    // Dragging reads 12 units higher than a click.
    EXPECT_EQ(staff->PitchAtYForKey(kCMajor, kTreble, 45), 196);
    // Height 39 reads as a click at 51, the F space, and the one sharp of G major raises 203 to
    // 204.
    EXPECT_EQ(staff->PitchAtYForKey(kGMajor, kTreble, 39), 204);
    EXPECT_EQ(staff->PitchAtYForKey(kCMajor, kTreble, -93), 373);
    EXPECT_EQ(staff->PitchAtYForKey(kCMajor, kTreble, -99), 0) << "step 50";
    EXPECT_EQ(staff->PitchAtYForKey(kCMajor, kTreble, -1000), 0);
    EXPECT_EQ(staff->clef.offset, 14) << "the staff's own context stays";

    // Letter indexes 1 to 49 have a pitch. In treble, position 36 gives 14 + 36 - 1 = 49 and -12
    // gives 1, while 37 and -13 fall just outside and give 0. INT_MIN / 2 leaves room for adding
    // the offset without overflow.
    struct Case {
        int position;
        KeyDefinition key;
        ClefDefinition clef;
        int pitch;
    } cases[] = {
        {13, kCMajor, kTreble, 196}, {14, kGMajor, kTreble, 204}, {13, kCMajor, kBass, 103},
        {36, kCMajor, kTreble, 373}, {37, kCMajor, kTreble, 0},   {-12, kCMajor, kTreble, 3},
        {-13, kCMajor, kTreble, 0},  {60, kCMajor, kTreble, 0},   {INT_MIN / 2, kCMajor, kTreble, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(staff->PitchAtStaffPositionForKey(c.position, c.key, c.clef), c.pitch) << c.position;

    // Under the staff's own clef and accidentals in force.
    staff->clef = kTreble;
    Staff::ResetAccidentalTable(kGMajor, staff->accidentalState.data());
    EXPECT_EQ(staff->PitchAtStaffPosition(14), 204);
    // The index is the letter index of position 14: 14 + 14 - 1 = 27. The accidental in force
    // there overrides the key's sharp, so the pitch drops from 204 to 203.
    staff->accidentalState[27] = 1; // a natural shown on that F
    EXPECT_EQ(staff->PitchAtStaffPosition(14), 203);
    EXPECT_EQ(staff->PitchAtStaffPosition(37), 0);
}

TEST_F(StaffHitTest, LedgerLines)
{
    // The lines are positions 13 to 21, and 12 and 22 are the spaces touching them. Beyond that,
    // each two positions add a line: 28 gives (28 - 21) / 2 = 3 and 5 gives (13 - 5) / 2 = 4.
    struct Case {
        int position;
        int lines;
    } cases[] = {{13, 0}, {21, 0}, {22, 0}, {12, 0}, {23, 1}, {11, 1}, {24, 1}, {28, 3}, {29, 4}, {5, 4}, {6, 3}};
    staff->clef = kTreble;
    for (const Case& c : cases) {
        // The position goes to a pitch under the same clef the staff holds. CountLedgerLines has
        // to undo that step, so the two clefs must agree.
        const int pitch = LetterIndexToPitch(kTreble.offset + c.position - 1);
        EXPECT_EQ(staff->CountLedgerLines(pitch), c.lines) << "position " << c.position;
    }
}

TEST_F(StaffHitTest, PitchFromMidiNote)
{
    staff->BuildKeySpelling(kCMajor);
    // The spelling table runs from 1 for A to 12 for the semitone below the next A, and each
    // octave adds 54. Note 60 is 39 semitones above 21, three octaves and a minor third. The notes
    // 0 and 20, below the lowest A, both take entry 12, a negative note gives 0, and high values
    // stop at 375.
    struct Case {
        int note;
        int pitch;
    } cases[] = {
        {21, staff->spelling[1]}, {20, staff->spelling[12]}, {60, 180}, {127, 375},
        {0, staff->spelling[12]}, {-1, 0}, {INT_MIN, 0}, {INT_MAX, 375},
    };
    EXPECT_EQ(staff->spelling[1], 3);
    for (const Case& c : cases)
        EXPECT_EQ(staff->PitchFromMidiNote(c.note), c.pitch) << c.note;
}

TEST_F(StaffHitTest, TheSongSpellsMidiNotesAsItsActiveStaff)
{
    // Pitch codes by hand: octave x 54 from A, C4 = 180, a sharp one slot up
    // and a flat one down from its letter (F4 203, G4 211).
    Song empty;
    EXPECT_EQ(empty.PitchFromMidiNote(66), 0) << "no active staff";
    song.SetActiveStaff(staff);
    const struct {
        KeyDefinition key;
        int note;
        int pitch;
    } cases[] = {
        {KeyDefinition{1, 2, 0, 0}, 66, 204},  // D major: F#4
        {KeyDefinition{1, 8 | 5, 0, 0}, 66, 210}, // D-flat major: Gb4
        {KeyDefinition{1, 2, 0, 0}, 60, 180},  // C4 in either
        {KeyDefinition{1, 8 | 5, 0, 0}, 60, 180},
    };
    for (const auto& c : cases) {
        // The spelling must be built on the active staff before the song is asked, since the song
        // answers from that staff's table.
        staff->BuildKeySpelling(c.key);
        EXPECT_EQ(song.PitchFromMidiNote(c.note), c.pitch) << int(c.key.keySignature) << " note " << c.note;
    }
}

TEST_F(StaffHitTest, ItemAtPointHitWindow)
{
    Place(new StaffItemClef(kTreble), 20);
    StaffItemNote* note = Note(100);
    StaffItemNote* far = Note(200);
    // A note is hit from 1 unit left of its frame's left edge to 9 units right of it, so the note
    // at 100 answers from 99 to 109. The clef at 20 is no answer even when the point is on its
    // edge.
    struct Case {
        double x;
        StaffItem* item;
    } cases[] = {{99, note}, {104, note}, {109, note}, {98, nullptr}, {110, nullptr}, {199, far}, {20, nullptr}};
    for (const Case& c : cases) {
        // Set anew in each round, because the call moves the insertion item and keeps the old one
        // as the previous.
        staff->insertionItem = far;
        EXPECT_EQ(staff->ItemAtPoint(c.x, 50), c.item) << c.x;
        EXPECT_EQ(staff->previousInsertionItem, far) << "the insertion item before the click";
        if (c.item) {
            EXPECT_EQ(staff->insertionItem, c.item) << c.x;
        }
    }
    // A note more than 20 right of the point ends the scan: the insertion
    // point stays after the note before it.
    staff->ItemAtPoint(110, 50);
    EXPECT_EQ(staff->insertionItem, note);
    // Positions count from the item the scan starts at (the clef here).
    staff->ItemAtPoint(99, 50);
    EXPECT_EQ(staff->insertionIndex, 1u);
}

TEST_F(StaffHitTest, ItemAtPointRefusals)
{
    Place(new StaffItemClef(kTreble), 20);
    StaffItemNote* note = Note(100);

    // The point 104 would hit the note, so each null below comes from the one condition set just
    // before it. Each condition is undone before the next is tried.
    staff->connections = 1u << 8;
    EXPECT_EQ(staff->ItemAtPoint(104, 50), nullptr);
    EXPECT_EQ(staff->insertionItem, note) << "the insertion point still moves";
    staff->connections = 0;
    staff->voiceLock = 1;
    EXPECT_EQ(staff->ItemAtPoint(104, 50), nullptr);
    staff->voiceLock = 0;

    StaffItemNote other(3, 200, 0, nullptr);
    // Point 500 is far from the staff's items, so the answer can come only from the student's
    // note.
    song.input.studentNote = &other;
    EXPECT_EQ(staff->ItemAtPoint(500, 50), &other) << "the student's note wins";
    song.input.studentNote = nullptr;

    staff->flags |= kStaffEditLocked;
    EXPECT_EQ(staff->ItemAtPoint(104, 50), nullptr);
}

TEST_F(StaffHitTest, ItemAtPointInRangeMode)
{
    Place(new StaffItemClef(kTreble), 20);
    // Pitch 0 makes this the unpitched note. The point 150 used below lies outside both notes' hit
    // windows, so the answer comes from range mode and not from a hit.
    StaffItemNote* unpitched = Note(100, 0);
    Note(200);
    staff->rangeMode = 1;
    EXPECT_EQ(staff->ItemAtPoint(150, 50), unpitched) << "no note says yes: the unpitched one stands in";
    EXPECT_EQ(staff->insertionItem, unpitched);
    staff->connections = 1u << 8;
    EXPECT_EQ(staff->ItemAtPoint(150, 50), unpitched) << "the voice-one connection does not refuse in range mode";
}

TEST_F(StaffHitTest, NoteNearALine)
{
    Place(new StaffItemClef(kTreble), 20);
    StaffItemNote* note = Note(100);
    // This window runs from 2 units left of the note's edge to 8 right, one unit further left than
    // that of ItemAtPoint.
    struct Case {
        int x;
        StaffItem* item;
    } cases[] = {{98, note}, {108, note}, {97, nullptr}, {109, nullptr}};
    for (const Case& c : cases)
        EXPECT_EQ(staff->FindNoteNearLine(c.x), c.item) << c.x;

    staff->connections = 1u << 8;
    bridge.ClearCalls();
    EXPECT_EQ(staff->FindNoteNearLine(103), nullptr);
    EXPECT_EQ(staff->insertionItem, note);
    EXPECT_EQ(staff->insertionIndex, 1u);
    EXPECT_EQ(bridge.CountOf("UnselectCurrentTool"), 1u);

    staff->connections = 0;
    // With the connection gone, the placeholder flag is the only reason for the null, and this
    // refusal leaves the current tool selected.
    note->flags |= kItemMeasureFiller;
    bridge.ClearCalls();
    EXPECT_EQ(staff->FindNoteNearLine(103), nullptr) << "a placeholder is never the answer";
    EXPECT_EQ(bridge.CountOf("UnselectCurrentTool"), 0u);
}

TEST_F(StaffHitTest, ItemBeforePoint)
{
    EXPECT_EQ(staff->ItemBeforePoint(100, 50), nullptr) << "an empty staff";
    StaffItem* clef = Place(new StaffItemClef(kTreble), 20);
    StaffItemNote* a = Note(100);
    StaffItemNote* b = Note(200);

    // A value no case here produces, so that the 0 below shows the call wrote it.
    staff->insertionIndex = 7;
    EXPECT_EQ(staff->ItemBeforePoint(10, 50), nullptr);
    EXPECT_EQ(staff->insertionIndex, 0u);
    EXPECT_EQ(staff->ItemBeforePoint(150, 50), a);
    EXPECT_EQ(staff->insertionIndex, 1u);
    // The clef's left edge is exactly 20: in this view an item at the point itself counts as
    // before it.
    EXPECT_EQ(staff->ItemBeforePoint(20, 50), clef);
    EXPECT_EQ(staff->insertionIndex, 0u);
    EXPECT_EQ(staff->ItemBeforePoint(500, 50), b) << "off the end of the chain";
    EXPECT_EQ(staff->insertionIndex, 0u) << "left as it was";

    // The hidden width is added to the point: 50 + 100 = 150, which lies between the notes at 100
    // and 200.
    bridge.Script("GetLeftHidden", int32_t{100});
    EXPECT_EQ(staff->ItemBeforePoint(50, 50), a) << "the scroll offset counts";
    bridge.Script("GetLeftHidden", int32_t{0});

    // A guided staff with the note palette puts input before its music.
    staff->flags |= kStaffGuided;
    bridge.Script("GetSelectedToolSet", int32_t{2004});
    EXPECT_EQ(staff->ItemBeforePoint(20, 50), clef) << "the clef stands before the first note";
    EXPECT_EQ(staff->ItemBeforePoint(10, 50), clef) << "nothing before the point";
    EXPECT_EQ(staff->ItemBeforePoint(150, 50), a);
    staff->flags &= ~kStaffGuided;

    auto* second = new Staff;
    song.AppendStaff(second);
    song.activeStaff = second;
    EXPECT_EQ(staff->ItemBeforePoint(150, 50), nullptr) << "not the active staff";
}

TEST_F(StaffHitTest, ItemBeforePointInPageView)
{
    song.layout.viewMode = 2;
    // The advances add up to tops at 0, 200 and 420, so y 50 falls in system 0 and y 250 in system
    // 1, whose band is 209 to 257.
    song.layout.systemHeights = {0, 200, 220};
    song.layout.pageFirstSystems = {0};
    StaffItem* clef = Place(new StaffItemClef(kTreble), 20);
    StaffItemNote* a = Note(100);
    StaffItemNote* b = Note(200);
    StaffItemNote* c = Note(100, 180, 1);
    // Unlike in panorama, an item whose edge equals the point stops the walk, so x 100 gives the
    // clef and not the note. The answer is the item before in the chain, even if it stands on an
    // earlier system, as b does for the point (50, 250).
    struct Case {
        double x, y;
        StaffItem* item;
    } cases[] = {
        {10, 50, clef},  // the start item itself stops the walk
        {100, 50, clef}, // a stops: the item before it
        {150, 50, a},
        {300, 50, c},    // nothing on system 0 stops: the last item
        {50, 250, b},    // c stops on system 1
        {500, 250, c},
    };
    for (const Case& k : cases)
        EXPECT_EQ(staff->ItemBeforePoint(k.x, k.y), k.item) << k.x << "," << k.y;

    staff->pageBreaks = {nullptr, b};
    song.layout.currentPage = 2;
    EXPECT_EQ(staff->ItemBeforePoint(50, 250), c) << "page 2 starts after b";
    // The break names the last item of the chain, so no item follows it for page 2 to start with.
    staff->pageBreaks = {nullptr, c};
    EXPECT_EQ(staff->ItemBeforePoint(50, 250), nullptr) << "the page has no items";
}

TEST_F(StaffHitTest, PageStartItems)
{
    StaffItem* a = Note(100);
    StaffItem* b = Note(200);
    // Entry page - 1 holds the item a page starts after, so page 2 starts after a, with b. A null
    // start has two meanings: up to page 1 the first item is the staff's first, while past the
    // last entry there is none.
    staff->pageBreaks = {nullptr, a, b};
    struct Case {
        int page;
        StaffItem* start;
        StaffItem* first;
    } cases[] = {
        {0, nullptr, a}, {1, nullptr, a}, {2, a, b}, {3, b, nullptr}, {4, nullptr, nullptr}, {-5, nullptr, a},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(staff->GetPageStartItem(c.page), c.start) << c.page;
        EXPECT_EQ(staff->GetFirstItemOfPage(c.page), c.first) << c.page;
    }
}

TEST_F(StaffHitTest, AllNotesPitched)
{
    EXPECT_FALSE(staff->AllNotesPitched()) << "outside range mode";
    staff->rangeMode = 1;
    EXPECT_TRUE(staff->AllNotesPitched()) << "no notes";
    // The rest has no pitch to check and must not turn the answer to false.
    Place(new StaffItemRest(3, false, staff), 50);
    Note(100);
    StaffItemNote* last = Note(200);
    EXPECT_TRUE(staff->AllNotesPitched());
    last->SetPitch(0);
    EXPECT_FALSE(staff->AllNotesPitched());
}
