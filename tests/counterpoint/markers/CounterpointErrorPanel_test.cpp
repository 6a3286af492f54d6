// The error marker's list of codes, the error panel's layout, and the texts
// of the error codes that the rule checks report.

#include "counterpoint/markers/CounterpointErrorPanel.h"
#include "counterpoint/markers/ErrorView.h"

#include "platform/strings/StringsTable.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// Builds the error panel straight from a list of codes, without a marker or a score, and hands it
// to the caller, whose ownership keeps the labels read from it alive. The layout tests compare the
// rectangles of the list's parts for a panel of 400 by 400. The text tests hold a table of codes
// by family against the strings table in both directions, then lay out all the texts in one panel
// to see that they fit. The marker tests build a marker without a parent and check its code list
// and its rendered pixels.
std::unique_ptr<CounterpointErrorPanel> PanelListing(std::vector<int32_t> codes)
{
    auto panel = std::make_unique<CounterpointErrorPanel>(QSize(400, 400));
    panel->setErrorList(std::move(codes));
    return panel;
}

// The lines a label's text takes when laid out in its width.
int LinesOf(const QLabel* label)
{
    // The rectangle is as wide as the label but 10000 high, so long text wraps as it does in the
    // label and is not limited by the label's own height.
    const QFontMetricsF metrics(label->font());
    const QRectF laid = metrics.boundingRect(QRectF(0, 0, label->width(), 10000),
                                             static_cast<int>(label->alignment()) | Qt::TextWordWrap, label->text());
    // Text laid three line spacings high gives 3; rounding absorbs small differences between the
    // laid height and a whole number of spacings.
    return static_cast<int>(std::lround(laid.height() / metrics.lineSpacing()));
}

// The codes that the rule checks report, by family, with the letter of the
// family in the list's legend.
const std::map<char, std::vector<int32_t>>& RuleCodes()
{
    // Built at the first call and kept, so the returned reference stays valid. The families hold
    // 24, 37, 29, 32 and 24 codes in the order written here, 146 together; a code added or dropped
    // also changes the count in the text test.
    static const std::map<char, std::vector<int32_t>> codes = {
        // Melodic.
        {'P', {1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 15, 16, 17, 18, 19, 20, 21, 22, 23, 35, 36, 137, 153, 159}},
        // Dissonance.
        {'D', {64, 65, 66, 68, 70, 71, 73, 74, 75, 76, 77, 78, 79, 81, 82, 83, 84, 86, 88, 89, 90, 91, 92, 93, 94,
               131, 138, 139, 142, 144, 147, 155, 156, 164, 167, 168, 172}},
        // Independence.
        {'I', {37, 38, 39, 40, 41, 42, 43, 45, 48, 49, 50, 51, 52, 53, 54, 55, 56, 60, 61, 62, 63, 133, 134, 135, 161,
               162, 163, 173, 174}},
        // Harmonic, with the relation and mode rules.
        {'H', {95, 96, 97, 98, 100, 101, 102, 103, 105, 108, 109, 110, 111, 112, 165, 166, 170, 171, 113, 114, 115,
               117, 119, 132, 145, 146, 148, 149, 150, 151, 152, 169}},
        // Rhythmic, with the species.
        {'R', {24, 25, 26, 27, 28, 30, 32, 33, 34, 128, 129, 130, 120, 121, 122, 123, 124, 125, 126, 127, 136, 140,
               141, 154}},
    };
    return codes;
}

} // namespace

TEST(ErrorViewCodes, EachCodeOnceInTheOrderOfItsFirstReport)
{
    ErrorView marker(nullptr, {{0, 0}, {40, 40}});
    EXPECT_EQ(marker.getMessageCount(), 0);
    // Both codes come twice; the repeats must neither lengthen the list nor move 20 from its first
    // place.
    for (int32_t code : {20, 1, 20, 1})
        marker.addMessage(code);
    EXPECT_EQ(marker.getMessageCount(), 2);
    EXPECT_TRUE(marker.hasMessage(1));
    EXPECT_FALSE(marker.hasMessage(7));
    EXPECT_EQ(marker.getIndexedMessageNumber(0), 20);
    EXPECT_EQ(marker.getIndexedMessageNumber(1), 1);
    // With two codes held, index 2 is the first one past the end. Outside the list the answer is
    // 0, which is not among the rules' codes.
    for (int32_t outside : {2, -1, 1000})
        EXPECT_EQ(marker.getIndexedMessageNumber(outside), 0) << outside;
}

TEST(ErrorViewCodes, TheMarkerIsARedStarInTheMiddleOfAHalfTransparentFrame)
{
    ErrorView marker(nullptr, {{100, 50}, {40, 40}});
    marker.setBeatNumber(7);
    EXPECT_EQ(marker.getBeatNumber(), 7);
    EXPECT_EQ(marker.geometry(), QRect(100, 50, 40, 40));
    EXPECT_FALSE(marker.testAttribute(Qt::WA_TransparentForMouseEvents)) << "it takes its clicks";
    EXPECT_EQ(marker.errorMark()->text(), "*");
    EXPECT_LT(marker.errorMark()->y(), 0) << "the star's label stands higher than the marker";
    marker.setPosition(60, 70);
    EXPECT_EQ(marker.geometry(), QRect(60, 70, 40, 40));

    // Set before the grab, so that the marker can be rendered without appearing on the screen.
    marker.setAttribute(Qt::WA_DontShowOnScreen);
    const QImage image = marker.grab().toImage();
    // The loops below address pixels from 0 to 39, which needs an image with one pixel to each
    // point of the widget.
    ASSERT_EQ(image.size(), QSize(40, 40));
    // Opaque red has almost no green. Half-transparent red over white leaves green near 127, which
    // falls between the limits of the second test, so star and frame can be told apart.
    auto red = [](QRgb p) { return qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60; };
    auto pink = [](QRgb p) { return qRed(p) > 200 && qGreen(p) > 80 && qGreen(p) < 200; };
    // The frame: half-transparent red all round the edge.
    int frame = 0;
    for (int i = 0; i < 40; ++i)
        frame += pink(image.pixel(i, 0)) + pink(image.pixel(i, 39)) + pink(image.pixel(0, i)) + pink(image.pixel(39, i));
    // Four edges of 40 pixels give 160 samples, with each corner counted twice; up to ten may miss
    // the colour.
    EXPECT_GE(frame, 150);
    // The star: whole inside the frame, its ink about the middle.
    QRect ink;
    // Starts two pixels in, to keep the frame out. The union grows into the smallest rectangle
    // that holds the star's red pixels.
    for (int y = 2; y < 38; ++y)
        for (int x = 2; x < 38; ++x)
            if (red(image.pixel(x, y)))
                ink |= QRect(x, y, 1, 1);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_GT(ink.height(), 10) << "the whole glyph, not a clipped part";
    // Ink in row 2 or row 37, the first and last rows scanned, would mean that the star reaches
    // the border or is cut there.
    EXPECT_GT(ink.top(), 2);
    EXPECT_LT(ink.bottom(), 37);
    EXPECT_NEAR(ink.center().x(), 20, 2.5);
    EXPECT_NEAR(ink.center().y(), 20, 2.5);
}

TEST(CounterpointErrorList, TheRectanglesOfAFourHundredPointPanel)
{
    auto panel = PanelListing({1, 20});
    CounterpointErrorListView* list = panel->listView();
    EXPECT_EQ(list->geometry(), QRect(0, 0, 400, 400));

    // The parts stack inside a margin of 10, which leaves 380 of the 400 in width: the heading
    // ends at 40, the legend runs from 50 to 100, and the scroll area from 100 to 390.
    EXPECT_EQ(list->heading()->geometry(), QRect(10, 10, 380, 30));
    EXPECT_EQ(list->heading()->text(), "Style");
    EXPECT_EQ(list->heading()->property("tag").toInt(), 200);
    EXPECT_TRUE(list->heading()->font().bold());
    EXPECT_TRUE(list->heading()->alignment() & Qt::AlignHCenter);

    EXPECT_EQ(list->legend()->geometry(), QRect(10, 50, 380, 50));
    EXPECT_EQ(LinesOf(list->legend()), 3) << "the legend's three lines break where they are separated";
    EXPECT_TRUE(list->legend()->text().startsWith("P = melodic pitch R = melodic rhythm"));

    QScrollArea* scroll = list->messagesScroll();
    EXPECT_EQ(scroll->geometry(), QRect(10, 100, 380, 290));
    EXPECT_EQ(scroll->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(scroll->widget(), list->messageView());
    EXPECT_EQ(list->messageView()->pos(), QPoint(0, 0)) << "the document at the scroll area's top";
    // 20 above the first label, 90 for each message and 100 below make 300, a little more than the
    // 290 that the scroll area shows.
    EXPECT_EQ(list->messageView()->size(), QSize(380, 20 + 2 * 90 + 100));

    const std::vector<QLabel*> labels = list->messageLabels();
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[0]->geometry(), QRect(20, 20, 340, 80));
    // Each label is 80 high with a gap of 10, so the second starts at 20 plus 90. The width of 340
    // leaves 20 on both sides of the 380.
    EXPECT_EQ(labels[1]->geometry(), QRect(20, 110, 340, 80));
    EXPECT_TRUE(labels[0]->wordWrap());
    EXPECT_EQ(labels[0]->text(), CounterpointErrorListView::TextOfCode(1));
    EXPECT_EQ(labels[1]->text(), CounterpointErrorListView::TextOfCode(20));
}

TEST(CounterpointErrorList, AnEmptyListKeepsHeadingLegendAndAShortDocument)
{
    auto panel = PanelListing({});
    CounterpointErrorListView* list = panel->listView();
    EXPECT_EQ(list->heading()->text(), "Style");
    EXPECT_FALSE(list->legend()->text().isEmpty());
    EXPECT_TRUE(list->messageLabels().empty());
    // The same sum with no messages: 20 plus 100.
    EXPECT_EQ(list->messageView()->height(), 120);
}

TEST(CounterpointErrorList, ACodeWithoutAnEntryShowsItsKey)
{
    // Neither number is in the table of rule codes. The text falls back to the key itself, without
    // a family letter, so an unknown code still gets a readable label.
    EXPECT_EQ(CounterpointErrorListView::TextOfCode(8), "CPError8");
    EXPECT_EQ(CounterpointErrorListView::TextOfCode(199), "CPError199");
    auto panel = PanelListing({8});
    ASSERT_EQ(panel->listView()->messageLabels().size(), 1u);
    EXPECT_EQ(panel->listView()->messageLabels()[0]->text(), "CPError8");
}

TEST(CounterpointErrorTexts, EveryCodeOfTheRulesHasATextThatFitsItsLabel)
{
    std::set<int32_t> named;
    std::vector<int32_t> all;
    size_t count = 0;
    for (const auto& [letter, codes] : RuleCodes()) {
        count += codes.size();
        for (int32_t code : codes) {
            named.insert(code);
            all.push_back(code);
            const std::string key = "CPError" + std::to_string(code);
            // Checked before the text, because a missing entry would come back as its key and the
            // failure would then look like a wrong letter.
            ASSERT_TRUE(Platform::StringsTable::Main().Contains(key)) << key;
            EXPECT_TRUE(CounterpointErrorListView::TextOfCode(code).startsWith(QString("%1: ").arg(letter)))
                << key << " is led by its family's letter";
        }
    }
    EXPECT_EQ(count, 146u);
    EXPECT_EQ(named.size(), count) << "no code is named by two families";
    // The reverse check: of the 201 numbers from 0 to 200, the 146 named ones must have an entry
    // and the other 55 must not, so a leftover text is found as well.
    for (int32_t code = 0; code <= 200; ++code)
        EXPECT_EQ(Platform::StringsTable::Main().Contains("CPError" + std::to_string(code)), named.count(code) == 1)
            << "code " << code << ": an entry exactly for the codes the rules report";

    // Measured as the list lays them out: each fits the four lines of its label.
    auto panel = PanelListing(all);
    const std::vector<QLabel*> labels = panel->listView()->messageLabels();
    ASSERT_EQ(labels.size(), all.size());
    for (QLabel* label : labels) {
        // Two measures of the same fit: the lines counted from the font, and the height that the
        // label itself asks for at its width, against the 80 it has.
        EXPECT_LE(LinesOf(label), 4) << label->text().toStdString();
        EXPECT_LE(label->heightForWidth(label->width()), label->height()) << label->text().toStdString();
    }
}
