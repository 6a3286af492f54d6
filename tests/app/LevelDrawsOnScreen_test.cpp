// The level's clef, key and meter, drawn for a question, appear on the main
// window's staves: the example staff and the student's staff below it; and a
// generated choice question shows its lettered staves.

#include "app/CantavoView.h"

#include "activity/engine/Activity.h"
#include "core/items/StaffItem.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeForwards.h"
#include "generation/description/MelodyDescription.h"
#include "hub/HeadlessSetUp.h"
#include "tests/support/TestPaths.h"
#include "notation/ui/NotationScrollView.h"
#include "notation/ui/NotationView.h"

#include <QMainWindow>

#include <gtest/gtest.h>

#include <memory>

using namespace CantavoCore;

TEST(LevelDrawsOnScreen, TheDrawnClefKeyAndMeterShowOnTheExampleAndStudentStaves)
{
    HeadlessSetUp headless(TestSupport::BuiltResourceDir());
    auto window = std::make_unique<QMainWindow>();
    auto* view = new CantavoView(window.get());
    window->setCentralWidget(view);
    window->resize(1000, 700);
    view->launchActivity();
    window->show();

    Activity* activity = ::GetCurrentActivity();
    ASSERT_NE(activity, nullptr);
    Song* song = ::GetCurrentSong();
    ASSERT_NE(song, nullptr);
    ASSERT_GE(song->staves.size(), 2u);
    // The upper staff holds the example, the lower one is the student's.
    Staff* example = song->staves[0];
    Staff* student = song->staves[1];
    example->flags &= ~static_cast<uint32_t>(kStaffEditable | kStaffStudent);
    student->flags |= kStaffEditable | kStaffStudent;
    const int studentClef = student->clef.number;
    NotationView* notation = view->notationScrollView()->notationView();
    const QImage before = notation->grab().toImage();

    MelodyDescription* description = activity->GetMelodyDescription();
    description->allowedClefs = 1u << 2;  // alto
    description->allowedKeys = 1u << 3;   // one key signature
    description->allowedMeters = 1u << 0; // one meter
    activity->identity.melodyDescriptionGiven = 1;
    activity->exercise.questionMode = 9;
    uint8_t keySignature = 0;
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
    const QImage after = notation->grab().toImage();
    EXPECT_NE(before, after) << "the new signatures are drawn";
    view->endActivity();
}

TEST(LevelDrawsOnScreen, AChoiceQuestionShowsFourLetteredStaves)
{
    HeadlessSetUp headless(TestSupport::BuiltResourceDir());
    auto window = std::make_unique<QMainWindow>();
    auto* view = new CantavoView(window.get());
    window->setCentralWidget(view);
    window->resize(1000, 700);
    view->launchActivity();
    window->show();

    Activity* activity = ::GetCurrentActivity();
    ASSERT_NE(activity, nullptr);
    Song* song = ::GetCurrentSong();
    ASSERT_NE(song, nullptr);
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
    EXPECT_GE(activity->draws.correctBox, 1);
    EXPECT_LE(activity->draws.correctBox, 4);
    const QImage shown = view->notationScrollView()->notationView()->grab().toImage();
    int dark = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            dark += qGray(shown.pixel(x, y)) < 100 ? 1 : 0;
    EXPECT_GT(dark, 400) << "four staves of music are drawn";
    view->endActivity();
}
