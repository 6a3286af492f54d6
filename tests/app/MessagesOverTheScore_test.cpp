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
            // The place it took is the score's again.
            QWidget* under = launched.view->notationScrollView()->childAt(boxPlace.center());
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
