// The interval written onto the staves: together or one after the other, the
// student's answer chord of the types that play the answer, the contrasting
// voicing of type 34, and the name label of an interval series.

#include "activity/engine/Activity.h"
#include "core/items/StaffItem.h"
#include "core/items/signs/StaffItemLabel.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/system/Random.h"
#include "tests/support/StaffFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace CantavoCore;

namespace {

// P5 and M3 in interval codes; C, G and E in one octave.
constexpr int kFifth = 43;
constexpr int kMajorThird = 25;
// From kC the fifth reaches kG (126 to 157) and the major third reaches kE (126 to 142), so a
// wrong interval shows up as a wrong second number in the expected chords.
constexpr int kC = 126, kE = 142, kG = 157;

// An edit-locked example staff above the student's staff, both holding music.
struct Examples : TestSupport::StaffFixture {
    Activity activity;
    Staff* student = nullptr;
    Examples()
    {
        Write("clef q@180 q@188 |");
        // Clearing this flag is what makes the upper staff the example staff. The last test swaps
        // the flags and the example then lands on the lower one.
        staff->flags &= ~static_cast<uint32_t>(kStaffEditable);
        student = AddStaffAt(200, "clef q@196 |");
        // A plain assignment, so whatever flags the staff was created with are replaced and only
        // these two remain.
        student->flags = kStaffEditable | kStaffStudent;
        activity.songs.song = &song;
        activity.settings.exampleNoteCode = 33;
        activity.question.startPitch = kC;
        activity.question.secondPitch = kG;
        // Presentation 1 writes both pitches as one chord, 2 writes them as two notes in a row.
        // Tests that need the other form set it before writing.
        activity.draws.intervalPresentation = 1;
    }
    // This body runs before the members are destroyed, so the activity is already without a song
    // when its own destructor runs. The song is only lent to it by address.
    ~Examples() override { activity.songs.song = nullptr; }
    void AddInterval(int code, const wchar_t* name)
    {
        auto entry = std::make_unique<IntervalListEntry>();
        entry->name = name;
        entry->intervalCode = static_cast<int16_t>(code);
        activity.question.intervalList.push_back(std::move(entry));
    }
};

// Per note or rest of the chain, its chord's pitches (a rest as {-1}).
std::vector<std::vector<int>> Music(const Staff& staff)
{
    // The outer loop follows the chain and the inner one the chord hanging from each note. Items
    // that are neither notes nor rests, such as clefs and bar lines, leave no entry. A chord of C
    // and G, a rest and a chord of C and E thus read {126, 157}, {-1}, {126, 142}.
    std::vector<std::vector<int>> music;
    for (StaffItem* item = staff.firstItem; item; item = item->GetNext()) {
        if (item->kind == kStaffItemRest) {
            // A rest gets -1 because 0 is taken: it is the pitch of the student's empty notes.
            music.push_back({-1});
        } else if (item->kind == kStaffItemNote) {
            std::vector<int> chord;
            for (StaffItem* member = item; member; member = member->GetNextInChord())
                chord.push_back(member->GetPitch());
            music.push_back(chord);
        }
    }
    return music;
}

using Chords = std::vector<std::vector<int>>;

} // namespace

TEST_F(Examples, TheIntervalReplacesTheMusicTogetherOrOneAfterTheOther)
{
    struct Case {
        int presentation;
        Chords example;
    } cases[] = {
        {1, {{kC, kG}}},
        {2, {{kC}, {kG}}},
    };
    // Both cases write to the same staves without clearing them, so the second also proves that
    // the chord of the first is replaced and not added to.
    for (const Case& c : cases) {
        activity.draws.intervalPresentation = c.presentation;
        activity.WriteIntervalExample();
        EXPECT_EQ(Music(*staff), c.example) << c.presentation;
        EXPECT_TRUE(Music(*student).empty()) << "the student staff is emptied";
        // The walk takes in whatever follows the first note, so a leftover item with another code
        // would fail here too.
        for (StaffItem* note = staff->FirstNote(); note; note = note->GetNext())
            EXPECT_EQ(note->itemCode, 33);
        EXPECT_FALSE(Called("SetKeyboardLatch")) << "only the types that play the answer latch";
    }
}

TEST_F(Examples, TheTypesThatPlayTheAnswerGiveTheStudentEmptyNotes)
{
    struct Case {
        uint16_t type;
        int presentation;
        Chords student;
    } cases[] = {
        {13, 1, {{0, 0}}},
        {14, 2, {{0}, {0}}},
        {15, 1, {{0, 0}}},
    };
    for (const Case& c : cases) {
        // Calls pile up in the bridge over the loop, and the exact count of one below holds only
        // if each case starts from none.
        bridge.ClearCalls();
        activity.identity.activityType = c.type;
        activity.draws.intervalPresentation = c.presentation;
        activity.WriteIntervalExample();
        // The answer copies the shape of the example, one chord or two notes, but with pitch 0 in
        // place of each pitch.
        EXPECT_EQ(Music(*student), c.student) << c.type;
        EXPECT_EQ(song.GetStudentNote(), student->FirstNote()) << c.type;
        ASSERT_EQ(bridge.CountOf("SetKeyboardLatch"), 1u);
        EXPECT_EQ(bridge.CallsTo("SetKeyboardLatch")[0].args[0], "1");
        // The example keeps its pitches: the copy is the student's alone.
        EXPECT_EQ(Music(*staff).front().front(), kC);
    }
}

TEST_F(Examples, TypeThirtyFourAddsTheContrastingVoicingAfterARest)
{
    activity.identity.activityType = 34;
    activity.exercise.questionMode = 2;
    AddInterval(kFifth, L"P5");
    AddInterval(kMajorThird, L"M3");
    // One of the two entries equals the expected code, which leaves the major third as the only
    // contrasting interval.
    activity.question.expectedIntervalCode = kFifth;
    // With direction 1 the contrasting voicing goes up from the start pitch, from 126 to 142.
    activity.question.answerDirection = 1;
    for (int presentation : {1, 2}) {
        activity.draws.intervalPresentation = presentation;
        activity.WriteIntervalExample();
        const Chords together = {{kC, kG}, {-1}, {kC, kE}};
        const Chords apart = {{kC}, {kG}, {-1}, {kC}, {kE}};
        EXPECT_EQ(Music(*staff), presentation == 1 ? together : apart);
        StaffItem* rest = staff->firstItem;
        // The null check lets a missing rest end in the assertion below and not in a crash.
        while (rest && rest->kind != kStaffItemRest)
            rest = rest->GetNext();
        ASSERT_NE(rest, nullptr);
        EXPECT_EQ(rest->itemCode, 179);
        // Between two chords the rest is hidden, but between two pairs of single notes it stays
        // visible.
        EXPECT_EQ((rest->flags & kItemHidden) != 0, presentation == 1) << presentation;
    }
}

TEST_F(Examples, TheSeriesLabelNamesTheDrawnEntry)
{
    bridge.Script("GetNumberOfMatchingBox", int32_t{2});
    AddInterval(kMajorThird, L"M3");
    AddInterval(kFifth, L"P5");
    // The index counts from 0, so 1 picks P5, the second entry added.
    activity.question.chosenEntryIndex = 1;
    // The labelled writer appends, so without this the two notes from the fixture would stand
    // before the series.
    staff->ClearMusic();
    activity.WriteLabelledIntervalExample();
    // Only the start pitch moves. The second pitch is still kG, which gives {142, 157} as the
    // second chord.
    activity.question.startPitch = kE;
    activity.WriteLabelledIntervalExample();
    EXPECT_EQ(Music(*staff), (Chords{{kC, kG}, {kE, kG}})) << "a series appends";
    StaffItem* first = staff->FirstNote();
    ASSERT_NE(first->Marks().label, nullptr);
    const StaffItemLabel& label = *first->Marks().label;
    EXPECT_EQ(label.text, L"");
    EXPECT_EQ(label.text2, L"P5");
    // The mask also holds 0x4, which the expected value lacks, so that bit must be clear. Bits
    // outside the mask are not checked.
    EXPECT_EQ(label.flags & 0x500D, 0x5009u) << "box, centred below, placeholder, fixed size; not hidden";
    EXPECT_EQ(label.box.size.width, 50);
    EXPECT_EQ(label.box.size.height, 20);
    // Half of the width of 50, to the left, which centres the box.
    EXPECT_EQ(label.offset.x, -25.0);
    EXPECT_EQ(label.kind, 2u);
    ASSERT_GE(bridge.CountOf("GetNumberOfMatchingBox"), 1u);
    EXPECT_EQ(bridge.CallsTo("GetNumberOfMatchingBox")[0].args[0], "P5");
}

TEST_F(Examples, BadIndexesAndMissingStavesWriteWhatTheyCan)
{
    // An entry index past a shorter list of a new section: an empty name.
    activity.question.chosenEntryIndex = 7;
    // The interval list is still empty here, so index 7 lies past its end. The chord and its label
    // are written all the same.
    staff->ClearMusic();
    activity.WriteLabelledIntervalExample();
    ASSERT_NE(staff->FirstNote(), nullptr);
    ASSERT_NE(staff->FirstNote()->Marks().label, nullptr);
    EXPECT_EQ(staff->FirstNote()->Marks().label->text2, L"");
    // A negative index has no expectation of its own. The call only has to return.
    activity.question.chosenEntryIndex = -1;
    activity.WriteLabelledIntervalExample();

    // Type 34 with an interval code that has no distance: the voicing's zeros.
    activity.identity.activityType = 34;
    activity.exercise.questionMode = 2;
    AddInterval(30000, L"");
    activity.WriteIntervalExample();
    // Both pitches of the failed voicing are 0, so not even the start pitch is kept, while the
    // chord before the rest is unharmed.
    EXPECT_EQ(Music(*staff), (Chords{{kC, kG}, {-1}, {0, 0}}));

    // Without an example staff nothing is written; without a student staff
    // the example still is.
    staff->flags |= kStaffEditable;
    // The staves trade roles: the lower one becomes the example, and with its student flag gone as
    // well type 13 finds no staff for the answer.
    student->flags &= ~static_cast<uint32_t>(kStaffEditable);
    student->flags &= ~static_cast<uint32_t>(kStaffStudent);
    activity.identity.activityType = 13;
    activity.WriteIntervalExample();
    EXPECT_EQ(Music(*student), (Chords{{kC, kG}})) << "the lower staff is now the example";
    // Now both staves are editable and none can serve as the example. The two calls below only
    // have to return.
    student->flags |= kStaffEditable;
    activity.WriteIntervalExample();
    activity.WriteLabelledIntervalExample();
}
