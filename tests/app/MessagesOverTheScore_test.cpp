// The messages over the score: a message goes when it is clicked or when the
// song it was told about is left, and the place it took is the score's
// again; an exercise's question stays when its background is clicked, and
// an answer's feedback while the example is heard again; and an exercise's
// messages stand clear of its staves and of the message strip.

#include "tests/app/LaunchedView.h"
#include "tests/app/ScriptedPanels.h"

#include "activity/engine/Activity.h"
#include "activity/questions/ui/ChoiceBoxesView.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "core/items/chords/ChordObject.h"
#include "counterpoint/markers/ErrorView.h"
#include "framework/bridge/BridgeForwards.h"
#include "notation/ui/NotationScrollView.h"
#include "tests/support/TestPdf.h"

#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using CantavoCore::Activity;

namespace {

constexpr const wchar_t* kImportMessage = L"Two notes of the first measure were left out.";
constexpr const wchar_t* kNoSound = L"No sound output device was found; the score plays silently.";

struct Messages : ::testing::Test {
    std::string folder = TestSupport::FreshTempFolder("messages");
    LaunchedView launched{TestSupport::BuiltResourceDir()};
    TestSupport::ScriptedPanels handler;

    Messages()
    {
        launched.headless.hub().setFileHandler(&handler);
        launched.window->show();
        // The start screen has slid away: the score shows.
        launched.view->notationScrollView()->show();
        QCoreApplication::processEvents();
    }
    ~Messages() override
    {
        launched.view->endActivity();
        launched.headless.hub().setFileHandler(nullptr);
    }
    ChoiceBoxesView* Box() const { return launched.view->getChoiceBoxesView(); }
    ChoiceBoxesView* Strip() const { return launched.view->smallMessageView(); }
    static bool Shown(const QWidget* view) { return view && view->isVisible(); }
    void Run(uint32_t task)
    {
        ::GetCurrentActivity()->QueueTask(static_cast<int32_t>(task));
        Settle(launched);
    }
    // A click inside the view, away from its close button and its text's middle.
    static void ClickOn(QWidget* view) { QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(view->width() - 30, view->height() - 6)); }
};

// The rows of the score's visible part, seen without the overlays, that a
// staff line or a note darkens between the columns `left` and `right`.
std::vector<int> DarkRows(QWidget* viewport, int left, int right)
{
    const QImage image = viewport->grab().toImage().convertToFormat(QImage::Format_RGB32);
    std::vector<int> rows;
    for (int y = 0; y < image.height(); ++y) {
        int dark = 0;
        for (int x = std::max(0, left); x < std::min(image.width(), right); ++x)
            dark += qGray(image.pixel(x, y)) < 170 ? 1 : 0;
        if (dark >= 40)
            rows.push_back(y);
    }
    return rows;
}

} // namespace

TEST_F(Messages, AMessageGoesWhenClickedOrWhenItsSongIsLeft)
{
    const std::string mine = folder + "Mine.mv4";
    TestSupport::WriteSongFile(mine, TestSupport::kFourQuarters);
    struct Case {
        const char* name;
        std::function<void(Messages&)> act;
        bool boxGoes;
        bool stripGoes;
    } cases[] = {
        {"a click on the message", [](Messages& t) { ClickOn(t.Box()); }, true, false},
        {"a click on the strip", [](Messages& t) { ClickOn(t.Strip()); }, false, true},
        {"a new song", [](Messages& t) { t.Run(Activity::kTaskNewFile); }, true, true},
        {"another song opened",
         [&mine](Messages& t) {
             ::SetSongToOpen(mine);
             t.Run(Activity::kTaskOpenFromFinder);
         },
         true, true},
        {"another tab chosen",
         [](Messages&) {
             std::vector<TitleTabView*> tabs = TestSupport::Tabs();
             ASSERT_GE(tabs.size(), 2u);
             for (TitleTabView* tab : tabs)
                 if (tab->getSong() != ::GetCurrentSong()) {
                     QTest::mouseClick(tab, Qt::LeftButton, {}, QPoint(20, 10));
                     break;
                 }
         },
         true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::ShowMessage(kImportMessage);
        ::ShowSmallMessage(kNoSound);
        ASSERT_TRUE(Shown(Box()));
        ASSERT_TRUE(Shown(Strip()));
        const QRect boxPlace = Box()->geometry();
        c.act(*this);
        QCoreApplication::processEvents();
        EXPECT_EQ(!Shown(Box()), c.boxGoes);
        EXPECT_EQ(!Shown(Strip()), c.stripGoes);
        // Gone for good: the next showing of the activity's panel does not bring it back.
        ::ShowChoiceBoxes();
        QCoreApplication::processEvents();
        EXPECT_EQ(!Shown(Box()), c.boxGoes);
        if (c.boxGoes) {
            // The place it took is the score's again, as far as the score
            // still reaches there (a new song opens the bottom panel).
            QWidget* scrollView = launched.view->notationScrollView();
            const QRect still = boxPlace.intersected(scrollView->rect());
            ASSERT_FALSE(still.isEmpty());
            QWidget* under = scrollView->childAt(still.center());
            EXPECT_TRUE(under && under != Box() && !Box()->isAncestorOf(under));
        }
        ::EndMessage();
        ::EndSmallMessage();
    }
}

TEST_F(Messages, AQuestionStaysWhenItsBackgroundIsClicked)
{
    Activity* exercise = OpenExercise(launched, "NameTheInterval");
    ASSERT_NE(exercise, nullptr);
    ASSERT_TRUE(Shown(Box()));
    ASSERT_GT(Box()->getBoxCount(), 0);
    ClickOn(Box());
    QCoreApplication::processEvents();
    EXPECT_TRUE(Shown(Box())) << "the answer boxes stay";
    EXPECT_EQ(Box()->title(), "Which interval do you hear? Choose its name.");
}

TEST_F(Messages, AnAnswersFeedbackStaysWhileTheExampleIsHeardAgain)
{
    Activity* exercise = OpenExercise(launched, "MelodicDictation");
    ASSERT_NE(exercise, nullptr);
    exercise->DoTask(Activity::kTaskEvaluate);
    Settle(launched);
    ASSERT_TRUE(Shown(Box()));
    const QString feedback = Box()->title();
    ASSERT_FALSE(feedback.isEmpty());
    // Heard again by the user's replay, as the question's own play after its
    // short delay would, while the feedback is read.
    Run(Activity::kTaskPlayExample);
    EXPECT_TRUE(Shown(Box())) << "the feedback stays";
    EXPECT_EQ(Box()->title(), feedback);
}

TEST_F(Messages, AnExercisesMessagesStandClearOfItsStavesAndOfTheStrip)
{
    // The window the issue was seen in, so that there is room beside the staves.
    launched.window->resize(1600, 1000);
    QCoreApplication::processEvents();
    QWidget* viewport = launched.view->notationScrollView()->viewport();
    for (const char* file : {"BuildTheChord", "MelodicDictation", "AddTheBarLines", "BeamTheNotes",
                             "TransposeTheMelody", "FirstSpecies"}) {
        SCOPED_TRACE(file);
        Activity* exercise = OpenExercise(launched, file);
        ASSERT_NE(exercise, nullptr);
        ::ShowSmallMessage(kNoSound);
        for (const char* moment : {"the question", "the feedback"}) {
            SCOPED_TRACE(moment);
            if (std::string(moment) == "the feedback") {
                exercise->DoTask(Activity::kTaskEvaluate);
                Settle(launched);
            } else {
                ::ShowChoiceBoxes();
            }
            ChoiceBoxesView* box = Box();
            ASSERT_TRUE(Shown(box));
            ASSERT_FALSE(box->title().isEmpty());
            EXPECT_FALSE(box->geometry().intersects(Strip()->geometry())) << "the strip stays readable";
            // The box's place over the score, and what the score shows there.
            const QRect place = box->geometry().translated(-viewport->geometry().topLeft());
            const std::vector<int> rows = DarkRows(viewport, place.left(), place.right());
            ASSERT_FALSE(DarkRows(viewport, 0, viewport->width()).empty()) << "the staves are drawn";
            for (int row : rows)
                EXPECT_FALSE(row >= place.top() && row <= place.bottom()) << "the box covers a staff at row " << row;
        }
        ::EndSmallMessage();
    }
}

namespace {

// The rows above the top staff's top line where two looks at the score's
// visible part (without the overlays) differ.
std::vector<int> RowsChangedAboveTheStaves(const QImage& before, const QImage& after, int firstStaffRow)
{
    std::vector<int> rows;
    for (int y = 0; y < std::min({before.height(), after.height(), firstStaffRow}); ++y)
        for (int x = 0; x < std::min(before.width(), after.width()); ++x)
            if (before.pixel(x, y) != after.pixel(x, y)) {
                rows.push_back(y);
                break;
            }
    return rows;
}

// A widget's frame in the screen's coordinates.
QRect OnScreen(const QWidget* widget) { return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()); }

} // namespace

TEST_F(Messages, TheExportMessageLeavesTheChordRowClear)
{
    launched.window->resize(1600, 1000);
    QCoreApplication::processEvents();
    CantavoCore::Song* song = ::GetCurrentSong();
    ASSERT_NE(song, nullptr);
    QWidget* viewport = launched.view->notationScrollView()->viewport();
    const auto look = [&] { return viewport->grab().toImage().convertToFormat(QImage::Format_RGB32); };
    const QImage without = look();
    const std::vector<int> staffRows = DarkRows(viewport, 0, viewport->width());
    ASSERT_FALSE(staffRows.empty()) << "the staves are drawn";
    // A chord symbol on each beat of the first measure: the chord row is
    // where the score changed above the staves.
    for (int beat = 1; beat <= 4; ++beat) {
        auto* chord = new CantavoCore::ChordObject(1);
        song->chords.currentBeat = beat;
        song->AddChord(chord);
        chord->UpdateName();
    }
    song->RelayoutAll();
    ::NotationViewRequestRedraw();
    Settle(launched);
    const std::vector<int> chordRows = RowsChangedAboveTheStaves(without, look(), staffRows.front());
    ASSERT_FALSE(chordRows.empty()) << "the chord symbols are drawn above the staves";
    ::ShowMessage(L"Exporting sound file");
    ::ShowChoiceBoxes();
    Settle(launched);
    ChoiceBoxesView* box = Box();
    ASSERT_TRUE(Shown(box));
    const QRect place = OnScreen(box).translated(-viewport->mapToGlobal(QPoint(0, 0)));
    const QRect chordRow(0, chordRows.front(), viewport->width(), chordRows.back() - chordRows.front() + 1);
    EXPECT_FALSE(place.intersects(chordRow))
        << "the message (rows " << place.top() << " to " << place.bottom() << ") covers the chord row (rows "
        << chordRow.top() << " to " << chordRow.bottom() << ")";
    ::RemoveChoiceBoxes();
}

TEST_F(Messages, TheFirstSpeciesFeedbackLeavesItsErrorMarkersClear)
{
    launched.window->resize(1600, 1000);
    QCoreApplication::processEvents();
    Activity* exercise = OpenExercise(launched, "FirstSpecies");
    ASSERT_NE(exercise, nullptr);
    CantavoCore::Song* song = ::GetCurrentSong();
    ASSERT_TRUE(song && song->staves.size() >= 2);
    // The cantus again on the lower staff: unisons all through, which the
    // checking marks in the measures between the first and the last.
    song->staves[1]->CopyItems(*song->staves[0]);
    song->RelayoutAll();
    Settle(launched);
    exercise->DoTask(Activity::kTaskEvaluate);
    Settle(launched);
    ChoiceBoxesView* box = Box();
    ASSERT_TRUE(Shown(box));
    std::vector<QRect> markers;
    for (const QWidget* child : launched.window->findChildren<QWidget*>())
        if (const auto* marker = dynamic_cast<const ErrorView*>(child); marker && marker->isVisible())
            markers.push_back(OnScreen(marker));
    ASSERT_GE(markers.size(), 2u) << "the unisons are marked";
    const QRect place = OnScreen(box);
    for (const QRect& marker : markers)
        EXPECT_FALSE(place.intersects(marker)) << "the feedback covers the marker at " << marker.x() << ", " << marker.y();
}
