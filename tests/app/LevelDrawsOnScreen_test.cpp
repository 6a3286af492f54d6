// The level's clef, key and meter, drawn for a question, appear on the main
// window's staves: the example staff and the student's staff below it; and a
// generated choice question shows its lettered staves; a stored example read
// through the example list is set up for its activity before it shows.

#include "app/CantavoView.h"

#include "activity/engine/Activity.h"
#include "core/items/StaffItem.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeForwards.h"
#include "generation/description/MelodyDescription.h"
#include "hub/HeadlessSetUp.h"
#include "tests/support/ScoreScript.h"
#include "tests/support/TestPaths.h"
#include "notation/ui/NotationScrollView.h"
#include "notation/ui/NotationView.h"

#include <QMainWindow>

#include <gtest/gtest.h>

#include <memory>

using namespace CantavoCore;

namespace {

// Counts the pixels whose gray value is under 100 on the 0 to 255 scale, so black ink counts and
// white paper or pale tints do not. An image without pixels gives 0, since neither loop runs.
int DarkPixels(const QImage& image)
{
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            dark += qGray(image.pixel(x, y)) < 100 ? 1 : 0;
    return dark;
}

// The main window with the built-in activity running in it.
struct LevelDrawsOnScreen : ::testing::Test {
    // Declared first so that it is set up before the window and the view, and torn down after
    // them, members being destroyed in reverse order.
    HeadlessSetUp headless{TestSupport::BuiltResourceDir()};
    std::unique_ptr<QMainWindow> window = std::make_unique<QMainWindow>();
    // A plain pointer without a delete: the window is the view's parent and destroys it.
    CantavoView* view = new CantavoView(window.get());

    LevelDrawsOnScreen()
    {
        window->setCentralWidget(view);
        window->resize(1000, 900);
        view->launchActivity();
        window->show();
    }
    // The activity ends in the destructor's body, while the window and the view still exist; the
    // members go after it.
    ~LevelDrawsOnScreen() override { view->endActivity(); }
    // The grab renders the notation view afresh on each call, so two pictures taken around a
    // change can be compared without waiting for a paint event.
    QImage Shown() const { return view->notationScrollView()->notationView()->grab().toImage(); }
};

} // namespace

TEST_F(LevelDrawsOnScreen, TheDrawnClefKeyAndMeterShowOnTheExampleAndStudentStaves)
{
    Activity* activity = ::GetCurrentActivity();
    ASSERT_NE(activity, nullptr);
    Song* song = ::GetCurrentSong();
    ASSERT_NE(song, nullptr);
    ASSERT_GE(song->staves.size(), 2u);
    // The upper staff holds the example, the lower one is the student's.
    Staff* example = song->staves[0];
    Staff* student = song->staves[1];
    // The two roles are opposites: the example loses both flags and the student staff gets both.
    // The clef check at the end relies on the draw telling the staves apart.
    example->flags &= ~static_cast<uint32_t>(kStaffEditable | kStaffStudent);
    student->flags |= kStaffEditable | kStaffStudent;
    // Kept from before the draws, because the student's clef is later expected to be unchanged.
    const int studentClef = student->clef.number;
    const QImage before = Shown();

    MelodyDescription* description = activity->GetMelodyDescription();
    // Each mask has a single bit set, so each draw has one possible result. Bit 2 here is clef
    // number 3 in the checks below: the bits count from 0, the clef numbers from 1.
    description->allowedClefs = 1u << 2;  // alto
    description->allowedKeys = 1u << 3;   // one key signature
    description->allowedMeters = 1u << 0; // one meter
    activity->identity.melodyDescriptionGiven = 1;
    activity->exercise.questionMode = 9;
    uint8_t keySignature = 0;
    // The expected key signature comes from the same bit number as the mask above, 3, so the two
    // have to be changed together.
    ASSERT_TRUE(MelodyDescription::KeySignatureOfBit(3, &keySignature));
    // In the order the example generation draws them.
    activity->DrawKey();
    activity->DrawMeter();
    activity->DrawClef();
    song->RelayoutAll();

    EXPECT_EQ(activity->draws.exampleClef.number, 3);
    EXPECT_EQ(example->clef.number, 3);
    ASSERT_NE(example->FindClefItemAt(1), nullptr);
    ClefDefinition shownClef;
    example->FindClefItemAt(1)->GetClef(&shownClef);
    EXPECT_EQ(shownClef.number, 3);
    // The meter is compared with what the activity recorded as drawn, so the test proves that both
    // staves agree with the draw, not which meter bit 0 stands for.
    const MeterDefinition meter = activity->draws.exampleMeter;
    for (Staff* staff : {example, student}) {
        StaffItem* keyItem = staff->FindKeyItemAt(1);
        ASSERT_NE(keyItem, nullptr);
        KeyDefinition shownKey;
        keyItem->GetKey(&shownKey);
        EXPECT_EQ(shownKey.keySignature, keySignature);
        StaffItem* meterItem = staff->FindMeterItemAt(1);
        ASSERT_NE(meterItem, nullptr);
        MeterDefinition shownMeter;
        meterItem->GetMeter(&shownMeter);
        EXPECT_EQ(shownMeter.numerator, meter.numerator);
        EXPECT_EQ(shownMeter.denominator, meter.denominator);
    }
    EXPECT_EQ(student->clef.number, studentClef) << "the clef is the example's alone";
    EXPECT_EQ(::GetCurrentSong(), song) << "the window still shows the activity's song";
    const QImage after = Shown();
    EXPECT_NE(before, after) << "the new signatures are drawn";
}

TEST_F(LevelDrawsOnScreen, AChoiceQuestionShowsFourLetteredStaves)
{
    Activity* activity = ::GetCurrentActivity();
    ASSERT_NE(activity, nullptr);
    Song* song = ::GetCurrentSong();
    ASSERT_NE(song, nullptr);
    // Tops the song up to four staves but removes none; the count of exactly four is asserted
    // after the example is made.
    while (song->staves.size() < 4)
        song->AddStaff(0);
    // Four edit-locked staves: the model and the three variants.
    for (Staff* staff : song->staves)
        staff->flags &= ~static_cast<uint32_t>(kStaffEditable | kStaffStudent);
    activity->identity.activityType = 33;
    activity->exercise.questionMode = 9;
    activity->settings.variationKind = 4;
    activity->MakeExample();

    EXPECT_EQ(::GetCurrentSong(), song);
    ASSERT_EQ(song->staves.size(), 4u);
    const wchar_t* letters[] = {L"A", L"B", L"C", L"D"};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(song->staves[i]->label, letters[i]);
        EXPECT_GT(song->staves[i]->CountNotes(), 0) << i;
    }
    // The correct box counts from 1, so 1 to 4 match the letters A to D, while the staves are
    // indexed from 0.
    EXPECT_GE(activity->draws.correctBox, 1);
    EXPECT_LE(activity->draws.correctBox, 4);
    const QImage shown = Shown();
    EXPECT_GT(DarkPixels(shown), 400) << "four staves of music are drawn";
}

TEST_F(LevelDrawsOnScreen, AStoredOneLineExampleShowsEachLineAboveAGuidedStudentStaff)
{
    Activity* activity = ::GetCurrentActivity();
    ASSERT_NE(activity, nullptr);
    // A rhythm-reading activity whose stored examples hold three staves.
    activity->identity.activityId = 0x359000D7;
    activity->identity.activityType = 0;
    Song stored;
    // The staves hold three, two and one notes, so a student staff paired with the wrong example
    // would fail the note count below.
    TestSupport::AppendScoredStaves(
        stored, {"clef key 4/4 q@196 q@188 h@180 |", "clef key 4/4 h@142 h@150 |", "clef:bass key 4/4 w@72 |"});
    auto entry = std::make_unique<ExampleEntry>();
    entry->id = 41;
    entry->name = L"Three lines";
    // The entry gets the song as bytes, so loading has to read it back and cannot lean on the
    // local song.
    entry->songBytes = stored.WriteToData();
    ASSERT_FALSE(entry->songBytes.empty());
    activity->songs.exampleList.push_back(std::move(entry));

    const QImage before = Shown();
    activity->LoadExample(41);

    Song* song = ::GetCurrentSong();
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(song, activity->songs.song) << "the window shows the example's song";
    ASSERT_EQ(song->staves.size(), 6u);
    // The three stored staves become six: examples at 0 to 2, their student staves at 3 to 5.
    // Staff 1, for instance, is paired with staff 4.
    for (size_t i = 0; i < 3; ++i) {
        Staff* example = song->staves[i];
        Staff* student = song->staves[i + 3];
        EXPECT_EQ(example->GetLineCount(), 1) << i;
        EXPECT_TRUE(example->flags & kStaffExample) << i;
        EXPECT_TRUE(example->IsEditLocked()) << i;
        EXPECT_TRUE(student->flags & kStaffStudent) << i;
        EXPECT_TRUE(student->HasGuideStaff()) << i;
        EXPECT_EQ(student->guideStaff, example) << i;
        EXPECT_EQ(student->yPosition, example->yPosition + 100) << i;
        EXPECT_EQ(student->CountNoteItems(), example->CountNoteItems()) << i;
    }
    // One bracket from the top example to the last student staff.
    EXPECT_EQ(song->staves[0]->connections & 0x1E, 2u);
    EXPECT_EQ(song->staves[5]->connections & 0x1E, 4u);

    const QImage shown = Shown();
    EXPECT_NE(shown, before);
    EXPECT_GT(DarkPixels(shown), 400) << "six staves of music are drawn";
}
