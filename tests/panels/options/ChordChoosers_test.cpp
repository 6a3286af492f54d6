// The chord type, root and play-pattern choosers: marking, handing on,
// scrolling to the present value, the green dot and the closing.

#include "panels/options/ChordChoosers.h"

#include "framework/resources/ResourceManager.h"
#include "hub/HeadlessSetUp.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/TestPaths.h"
#include "ui/widgets/NSLabel.h"

#include <QCoreApplication>
#include <QImage>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Opens chord chooser panels without a visible desktop, clicks their cells with simulated mouse
// events and reads back what they mark, draw and hand on. Open builds a panel, shows it and gives
// it the present value, which marks the matching cell and scrolls to it. Values handed on by any
// panel opened through Open land in the one shared list, in order, so a test with several panels
// has to clear it or count across them. Panels stay open side by side until the fixture is
// destroyed, unless one closes itself first.
struct ChoosersFixture : ::testing::Test {
    TestSupport::RecordingHub bridge;
    // Members are built in the order they are declared and destroyed in reverse, so the hub must
    // stand above the set-up that takes it.
    HeadlessSetUp headless{bridge, TestSupport::BuiltResourceDir()};
    std::vector<int32_t> chosen;
    // A QPointer turns null when its panel is destroyed, so a panel that has deleted itself on
    // closing is not deleted a second time.
    std::vector<QPointer<ChordChooserPanel>> panels;

    // The body runs before the members are destroyed, so the panels go while the hub, the set-up
    // and the list their callbacks write to still exist.
    ~ChoosersFixture() override
    {
        for (const QPointer<ChordChooserPanel>& panel : panels)
            delete panel.data();
    }
    ChordChooserPanel* Open(ChordChooserKind kind, int32_t present)
    {
        // The callback is in place before the present value is given, so a chooser that applies
        // that value on opening is already recorded.
        auto* panel = new ChordChooserPanel(kind, [this](int32_t value) { chosen.push_back(value); });
        panels.emplace_back(panel);
        panel->show();
        panel->scrollToCurrent(present);
        return panel;
    }
    // ASSERT_NE needs a function that returns void, and a failure leaves just this helper: the
    // calling test goes on after it.
    static void Click(ChordChooserPanel* panel, int32_t value)
    {
        ChordChoiceView* choice = panel->list()->choiceFor(value);
        ASSERT_NE(choice, nullptr) << value;
        QTest::mouseClick(choice, Qt::LeftButton, {}, choice->rect().center());
    }
    // Collects the marked values in the list's display order. An empty result means that no cell
    // is marked, and two entries would reveal a mark that was not taken back.
    static std::vector<int32_t> Marked(ChordChooserPanel* panel)
    {
        std::vector<int32_t> marked;
        for (ChordChoiceView* choice : panel->list()->choices())
            if (choice->isSelected())
                marked.push_back(choice->value());
        return marked;
    }
};

} // namespace

TEST_F(ChoosersFixture, TheTypeChooserMarksThePresentTypeAndHandsOnOnlyAChange)
{
    ChordChooserPanel* panel = Open(ChordChooserKind::Type, 4);
    EXPECT_EQ(Marked(panel), std::vector<int32_t>{4});
    EXPECT_TRUE(chosen.empty());
    Click(panel, 9);
    EXPECT_EQ(chosen, std::vector<int32_t>{9});
    EXPECT_EQ(Marked(panel), std::vector<int32_t>{9});
    // Clicking the type that is already marked hands on nothing, so the record still holds the
    // single 9 from the first click.
    Click(panel, 9);
    EXPECT_EQ(chosen, std::vector<int32_t>{9});
}

TEST_F(ChoosersFixture, ATypeOutsideTheListMarksNothingButTheNextClickApplies)
{
    // The type values end at 29, so 40 matches no cell. With no mark to compare against, any click
    // is a change.
    ChordChooserPanel* panel = Open(ChordChooserKind::Type, 40);
    EXPECT_TRUE(Marked(panel).empty());
    Click(panel, 2);
    EXPECT_EQ(chosen, std::vector<int32_t>{2});
}

TEST_F(ChoosersFixture, TheRootAndPatternChoosersApplyThePresentValueAtOnce)
{
    Open(ChordChooserKind::Root, 33);
    EXPECT_EQ(chosen, std::vector<int32_t>{33});
    // Both panels report into the same list, so the root's 33 is removed before the pattern
    // chooser opens.
    chosen.clear();
    ChordChooserPanel* patterns = Open(ChordChooserKind::Pattern, 212);
    EXPECT_EQ(chosen, std::vector<int32_t>{212});
    // Unlike a type, a pattern that is clicked again is handed on again, which gives 212 twice:
    // once from opening and once from the click.
    Click(patterns, 212);
    EXPECT_EQ(chosen, (std::vector<int32_t>{212, 212}));
}

TEST_F(ChoosersFixture, OpeningScrollsToTheChosenRowWithinTheList)
{
    struct Case {
        ChordChooserKind kind;
        int32_t value;
    };
    // The cases cover early and late rows. Type 27 is the sixteenth row and starts at 15 * 30 =
    // 450 of 19 * 30 = 570, so in a view taller than the 120 left below that point, the scroll
    // must stop short of the row's top.
    for (const Case& c : {Case{ChordChooserKind::Type, 9}, Case{ChordChooserKind::Type, 27},
                          Case{ChordChooserKind::Type, 8}, Case{ChordChooserKind::Pattern, 212},
                          Case{ChordChooserKind::Pattern, 225}}) {
        ChordChooserPanel* panel = Open(c.kind, c.value);
        const int top = panel->list()->rowTop(c.value);
        const int viewport = panel->scrollView()->viewport()->height();
        const int target = panel->scrollTarget();
        // The row is in sight, and the list fills the view.
        EXPECT_LE(target, top) << c.value;
        EXPECT_LE(top + panel->list()->choiceFor(c.value)->height(), target + viewport) << c.value;
        EXPECT_LE(target + viewport, panel->list()->height()) << c.value;
    }
    ChordChooserPanel* patterns = Open(ChordChooserKind::Pattern, 212);
    EXPECT_EQ(patterns->scrollTarget(), 825);
    ChordChooserPanel* types = Open(ChordChooserKind::Type, 9);
    // Type 9 stands eighth in the list because 8 comes later, so seven rows of 30 lie above it and
    // its row is scrolled to the very top.
    EXPECT_EQ(types->scrollTarget(), 7 * 30);
}

TEST_F(ChoosersFixture, AClickedCellShowsTheGreenDotAndTakesItFromThePrevious)
{
    struct Case {
        ChordChooserKind kind;
        int32_t first, second;
        int dotX; // of a row 200 wide; the pattern's is half the row less 16
    };
    // The -1 stands for a position that depends on the row's width and is worked out below, since
    // pattern rows carry the dot near their middle.
    for (const Case& c : {Case{ChordChooserKind::Type, 1, 5, 14}, Case{ChordChooserKind::Root, 18, 49, 14},
                          Case{ChordChooserKind::Pattern, 201, 202, -1}}) {
        ChordChooserPanel* panel = Open(c.kind, c.first);
        Click(panel, c.second);
        ChordChoiceView* now = panel->list()->choiceFor(c.second);
        ChordChoiceView* before = panel->list()->choiceFor(c.first);
        const int x = c.dotX >= 0 ? c.dotX : now->width() / 2 - 16;
        // The dot is 14 square and centred in the height with whole-number division: in a row 30
        // high it starts at (30 - 14) / 2 = 8.
        EXPECT_EQ(now->dotRect(), QRect(x, (now->height() - 14) / 2, 14, 14));
        const QImage shown = now->grab().toImage();
        const QImage left = before->grab().toImage();
        // The same point is read in both images, since the cells of one chooser place the dot
        // alike. Green in the first and not in the second shows that the dot has moved and was not
        // just added.
        const QPoint centre = now->dotRect().center();
        EXPECT_EQ(QColor(shown.pixel(centre)), QColor(0, 160, 0));
        EXPECT_NE(QColor(left.pixel(centre)), QColor(0, 160, 0));
    }
}

TEST_F(ChoosersFixture, TheChoicesComeInTheirOrderAndSizes)
{
    // The order is the one on screen and not the numeric one: 8 follows 11, and 27 comes before
    // 26. Code that needs a row must look the value up and not compute it from the number.
    EXPECT_EQ(ChordChoiceList::Values(ChordChooserKind::Type),
              (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 8, 12, 13, 14, 15, 27, 26, 28, 29}));
    EXPECT_EQ(ChordChoiceList::Values(ChordChooserKind::Root).size(), 21u);
    EXPECT_EQ(ChordChoiceList::Values(ChordChooserKind::Pattern).front(), 201);
    EXPECT_EQ(ChordChoiceList::Values(ChordChooserKind::Pattern).back(), 225);
    ChordChooserPanel* roots = Open(ChordChooserKind::Root, 18);
    // Three columns of seven rows: A flat begins the sixth row.
    EXPECT_EQ(roots->list()->choiceFor(2)->pos(), QPoint(0, 5 * 40));
    // The width is divided before it is doubled, so the column start is a multiple of the
    // whole-number column width. Doubling first could differ by one when the width isn't divisible
    // by three.
    EXPECT_EQ(roots->list()->choiceFor(19)->x(), 2 * (roots->list()->width() / 3));
    EXPECT_EQ(ChordChooserPanel::ContentSize(ChordChooserKind::Type), QSize(250, 320));
    EXPECT_EQ(ChordChooserPanel::ContentSize(ChordChooserKind::Root), QSize(300, 340));
    EXPECT_EQ(ChordChooserPanel::ContentSize(ChordChooserKind::Pattern), QSize(400, 300));
}

TEST_F(ChoosersFixture, TheTypeChooserHasNoTitleBarButtonsAndEscapeClosesIt)
{
    ChordChooserPanel* panel = Open(ChordChooserKind::Type, 1);
    panel->hideTitleBarButtons();
    // In Qt this hint turns off the default title bar set, so buttons that are not asked for by
    // their own flags stay away.
    EXPECT_TRUE(panel->windowFlags().testFlag(Qt::CustomizeWindowHint));
    EXPECT_FALSE(panel->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    QPointer<ChordChooserPanel> watched(panel);
    QTest::keyClick(panel, Qt::Key_Escape);
    // No event loop runs here, so a deletion that was posted by the closing has to be delivered by
    // hand before the pointer can turn null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watched.isNull());
}

TEST_F(ChoosersFixture, RootCellsShowTheirLetterImages)
{
    ChordChooserPanel* panel = Open(ChordChooserKind::Root, 18);
    for (int32_t slot : {50, 17, 18, 12})
        EXPECT_TRUE(panel->list()->choiceFor(slot)->hasImage()) << slot;
}

// Each pattern row shows its picture at the left and its name from the
// middle; the pictures are the patterns' own music, so no two rows look
// alike.
TEST_F(ChoosersFixture, PatternRowsShowTheirOwnPictureAndName)
{
    ChordChooserPanel* patterns = Open(ChordChooserKind::Pattern, 201);
    std::vector<QImage> pictures;
    for (ChordChoiceView* choice : patterns->list()->choices()) {
        SCOPED_TRACE(choice->value());
        EXPECT_TRUE(choice->hasImage());
        ASSERT_NE(choice->nameLabel(), nullptr);
        EXPECT_EQ(choice->nameLabel()->text(), QStringLiteral("PlayPattern%1").arg(choice->value()));
        EXPECT_EQ(choice->nameLabel()->x(), choice->width() / 2);
        // The left half, the green dot's corner left out.
        const QImage half = choice->grab(QRect(0, 0, choice->width() / 2 - 20, choice->height())).toImage();
        // Counts the pixels darker than middle grey. The limit of 100 tells a drawn picture from
        // an empty or nearly empty cell without depending on its exact look.
        int ink = 0;
        for (int y = 0; y < half.height(); ++y)
            for (int x = 0; x < half.width(); ++x)
                if (qGray(half.pixel(x, y)) < 128)
                    ++ink;
        EXPECT_GT(ink, 100);
        pictures.push_back(half);
    }
    // Each pair is compared once. The images stop 20 short of the middle while the dot begins 16
    // short of it, so the mark on the present row 201 can't make two equal pictures seem
    // different. Adding 201 turns an index into its pattern number for the message.
    for (size_t a = 0; a < pictures.size(); ++a)
        for (size_t b = a + 1; b < pictures.size(); ++b)
            EXPECT_NE(pictures[a], pictures[b]) << 201 + a << " and " << 201 + b;
}

TEST(ChordChooserWithoutImages, ARowShowsItsNameAlone)
{
    TestSupport::RecordingHub bridge;
    HeadlessSetUp headless{bridge};
    // A resource folder without the images.
    AppEngine::ResourceManager empty(TestSupport::BinaryDir() + "/no-such-folder");
    // The installed manager refers to empty, so it is declared after it and goes before it. The
    // panels come later still and are destroyed while it is in place.
    AppEngine::ScopedResourceManager installed(&empty);
    ChordChooserPanel patterns(ChordChooserKind::Pattern, [](int32_t) {});
    ChordChooserPanel roots(ChordChooserKind::Root, [](int32_t) {});
    // Both kinds are checked because pattern rows normally have a name beside the picture, while a
    // root cell must fall back to a name when its letter image can't be loaded.
    for (ChordChooserPanel* panel : {&patterns, &roots})
        for (ChordChoiceView* choice : panel->list()->choices()) {
            EXPECT_FALSE(choice->hasImage()) << choice->value();
            ASSERT_NE(choice->nameLabel(), nullptr) << choice->value();
            EXPECT_FALSE(choice->nameLabel()->text().isEmpty()) << choice->value();
        }
}
