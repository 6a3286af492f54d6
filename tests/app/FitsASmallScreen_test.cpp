// On a 1024x700 screen every panel the window opens shows whole: the tool
// palettes, the floating option panels, the answer boxes of an exercise and
// the strip of song tabs lie inside the screen, and no text of theirs is
// wider than the room its widget gives it.
//
// The offscreen screen is 800x600 unless told: the test runs where the
// screen is 1024x700 (the FitsASmallScreen test run gives it one) and is
// skipped elsewhere.

#include "tests/app/LaunchedView.h"
#include "tests/app/ScriptedPanels.h"

#include "activity/engine/Activity.h"
#include "activity/questions/ui/ChoiceBoxesView.h"
#include "app/OptionPanelMakers.h"
#include "app/panes/HeaderView.h"
#include "app/panes/PanelView.h"
#include "app/panes/RightPanel.h"
#include "app/panes/TitleTabScrollView.h"
#include "app/panes/TopHeaderView.h"
#include "core/music/ToolID.h"
#include "core/song/Song.h"
#include "framework/bridge/BridgeForwards.h"
#include "notation/ui/tools/ToolPaletteView.h"
#include "ui/hub/Cantavo.h"
#include "ui/widgets/OSXButton.h"
#include "ui/widgets/PanelAnimator.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QLineEdit>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <functional>

#include <string>
#include <vector>

namespace small_screen {

// Opens each kind of panel in a launched window and compares, in global pixels, the room a widget
// really has with the room its text needs. ShownPart finds what is left of a widget after
// clipping, CutTexts uses it to list the texts that do not fit, and the fixture's ExpectShownWhole
// adds the checks of the frame and of what lies on top. Each test changes the window, calls
// Settle, and only then measures, since positions and sizes read earlier could be out of date. The
// measurements mean something only at this exact screen size, which the fixture checks first.
constexpr QSize kSmallScreen(1024, 700);

// The part of the widget that shows: its rectangle cut by every widget it
// lies in and by the screen, in global coordinates. What a scroll view
// holds shows once scrolled to: only the views inside the scroll view cut it.
QRect ShownPart(const QWidget* widget)
{
    QRect shown(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    // Each ancestor cuts the rectangle further: a widget 300 wide starting at x 900 in a window
    // that spans 0 to 1023 keeps 124 pixels.
    for (const QWidget* outer = widget->parentWidget(); outer; outer = outer->parentWidget()) {
        // The walk ends on reaching a scroll area's viewport, before cutting by it, so neither the
        // viewport, nor the views around it, nor the screen shorten a widget that can be scrolled
        // to.
        if (const auto* area = qobject_cast<const QAbstractScrollArea*>(outer->parentWidget());
            area && area->viewport() == outer)
            return shown;
        shown &= QRect(outer->mapToGlobal(QPoint(0, 0)), outer->size());
    }
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        shown &= screen->geometry();
    return shown;
}

// The width the part of the contents rectangle that shows gives a text.
int Room(const QWidget* widget)
{
    // The contents rectangle is in the widget's own coordinates, so its corner is mapped to global
    // ones before it can be cut by ShownPart.
    const QRect contents(widget->mapToGlobal(widget->contentsRect().topLeft()), widget->contentsRect().size());
    return (contents & ShownPart(widget)).width();
}

int Widest(const QFontMetrics& metrics, const QString& text)
{
    // Lines are measured one by one because a label draws them below each other; an empty text
    // gives 0.
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
}

std::string Describe(const QWidget* widget, const QString& text, int needed, int room)
{
    return std::string(widget->metaObject()->className()) + " \"" + text.toStdString() + "\" needs " +
           std::to_string(needed) + " px, has " + std::to_string(room);
}

// A control that draws over what lies beneath it (a plain view may not).
bool IsControl(const QWidget* widget)
{
    // An empty label is left out: it has no text that could hide what is beneath it.
    return qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget) ||
           qobject_cast<const QAbstractSlider*>(widget) || qobject_cast<const QLineEdit*>(widget) ||
           qobject_cast<const QComboBox*>(widget) ||
           (qobject_cast<const QLabel*>(widget) && !qobject_cast<const QLabel*>(widget)->text().isEmpty());
}

// The texts in the panel that do not show whole: each as its widget's
// class, the text, the width it needs and the width it has.
std::vector<std::string> CutTexts(const QWidget* panel)
{
    std::vector<std::string> cut;
    // A text exactly as wide as its room fits; only a wider one is listed.
    const auto check = [&](const QWidget* widget, const QString& text, int needed, int room) {
        if (needed > room)
            cut.push_back(Describe(widget, text, needed, room));
    };
    for (const QWidget* widget : panel->findChildren<QWidget*>()) {
        // Asks whether the widget would show with the panel, so the widgets on a hidden page are
        // not measured.
        if (!widget->isVisibleTo(panel))
            continue;
        const QStyle* style = widget->style();
        if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            const QString text = label->text();
            // Rich text is passed over, as the font metrics would count its tags as visible
            // letters. With AutoText the label itself decides by mightBeRichText, so the same
            // question is asked here.
            if (text.trimmed().isEmpty() || label->textFormat() == Qt::RichText ||
                (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text)))
                continue;
            // The margin is on both sides, the indent on one. An indent that is not set is -1 and
            // must not shrink the sum: margin 2 and indent -1 give 4.
            const int margins = 2 * label->margin() + std::max(0, label->indent());
            // Wrapping cannot help a single word wider than the label, so each word is measured
            // alone, and then the height of the wrapped text is compared with the height that
            // shows.
            if (label->wordWrap()) {
                // Every word on its line, the lines within the height.
                for (const QString& word : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
                    check(label, word, label->fontMetrics().horizontalAdvance(word) + margins, Room(label));
                // Height needed by the text once wrapped at the label's present width; two pixels
                // over are tolerated.
                const int height = label->heightForWidth(label->width());
                if (height > ShownPart(label).height() + 2)
                    cut.push_back(Describe(label, text, height, ShownPart(label).height()) + " (height)");
            } else {
                const int widest = Widest(label->fontMetrics(), text);
                check(label, text, widest + margins, Room(label));
                // Nor does a view drawn above it stand over the text.
                QRect span = label->contentsRect();
                // From here the span is narrowed from the whole contents rectangle to the part the
                // letters occupy, so that a control over the label's blank part is not reported.
                const int lines = static_cast<int>(text.count(QLatin1Char('\n'))) + 1;
                const int tall = std::min(span.height(), lines * label->fontMetrics().height());
                // Centred example: a span of 40 rows from 0 with 30 rows of text has its centre at
                // 19, so the text takes rows 4 to 33.
                if (label->alignment() & Qt::AlignVCenter)
                    span = QRect(span.x(), span.center().y() - tall / 2, span.width(), tall);
                else if (label->alignment() & Qt::AlignBottom)
                    span.setTop(span.bottom() + 1 - tall);
                else
                    span.setHeight(tall);
                // QRect's right() is the last pixel inside, hence the + 1: in a span from 0 to 99
                // a right-aligned text 60 wide starts at 40.
                if (label->alignment() & Qt::AlignRight)
                    span.setLeft(span.right() + 1 - widest);
                else if (label->alignment() & Qt::AlignHCenter)
                    span = QRect(span.center().x() - widest / 2, span.y(), widest, span.height());
                else
                    span.setWidth(widest);
                if (const QWidget* outer = label->parentWidget()) {
                    // Moved into the parent's coordinates, the ones in which the siblings'
                    // geometry() is given.
                    const QRect inOuter = span.translated(label->pos());
                    const QObjectList& siblings = outer->children();
                    // Qt draws later children over earlier ones, so only the siblings after the
                    // label can cover it. Plain views among them are ignored, as they may draw
                    // nothing there.
                    for (qsizetype i = siblings.indexOf(const_cast<QLabel*>(label)) + 1; i < siblings.size(); ++i)
                        if (const auto* above = qobject_cast<const QWidget*>(siblings[i]);
                            above && IsControl(above) && above->isVisible() && !above->isWindow() &&
                            above->geometry().intersects(inOuter))
                            cut.push_back(Describe(label, text, widest, Room(label)) + ", under a " +
                                          above->metaObject()->className());
                }
            }
        } else if (const auto* box = qobject_cast<const QComboBox*>(widget)) {
            QStyleOptionComboBox option;
            option.initFrom(box);
            // initFrom fills in only what all widgets share, so the combo box's own editable state
            // is set by hand before the style is asked for the text field's rectangle.
            option.editable = box->isEditable();
            const QRect field = style->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
            // What the outer views cut from the box is taken off its text field: a box 120 wide
            // with 100 showing and a field of 95 leaves 75 for the text.
            const int hidden = box->width() - ShownPart(box).width();
            check(box, box->currentText(), box->fontMetrics().horizontalAdvance(box->currentText()),
                  field.width() - hidden);
        } else if (const auto* bar = qobject_cast<const QTabBar*>(widget)) {
            // Tabs that neither elide nor scroll must all fit, so their size hint is the need.
            // Otherwise long titles are shortened or scrolled by design, and only the strip itself
            // has to show whole.
            if (bar->elideMode() == Qt::ElideNone && !bar->usesScrollButtons())
                check(bar, QStringLiteral("(its tabs)"), bar->sizeHint().width(), ShownPart(bar).width());
            else
                check(bar, QStringLiteral("(the strip)"), bar->width(), ShownPart(bar).width());
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
            const QString text = button->text();
            if (text.trimmed().isEmpty())
                continue;
            // Starts from the bare text and adds what the kind of button draws around it. For
            // check boxes and radio buttons the size hint replaces the sum, because it includes
            // the indicator and its gap.
            int needed = button->fontMetrics().horizontalAdvance(text);
            if (qobject_cast<const QCheckBox*>(button) || qobject_cast<const QRadioButton*>(button))
                needed = button->sizeHint().width();
            else if (qobject_cast<const QPushButton*>(button))
                needed += style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button) +
                          2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
            else
                needed += 4; // a drawn box's border and a little air
            // Compared with the whole visible button and not with Room, since the borders are
            // already counted in the need.
            check(button, text, needed, ShownPart(button).width());
        }
    }
    return cut;
}

} // namespace small_screen

namespace small_screen {

// Launches the program for each test at the small size and holds the helpers that measure it. The
// handler is declared last and so destroyed first, while the launched program still exists;
// TearDown therefore unhooks it from the hub.
struct FitsASmallScreen : ::testing::Test {
    std::string folder = TestSupport::FreshTempFolder("small-screen");
    LaunchedView launched{TestSupport::BuiltResourceDir()};
    TestSupport::ScriptedPanels handler;

    void SetUp() override
    {
        const QScreen* screen = QGuiApplication::primaryScreen();
        // Skipping here returns from SetUp and leaves out the test's body, but TearDown still
        // runs, so whatever it undoes must bear being undone without having been set.
        if (!screen || screen->geometry().size() != kSmallScreen)
            GTEST_SKIP() << "needs a 1024x700 screen (QT_QPA_PLATFORM=offscreen:configfile=...)";
        launched.headless.hub().setFileHandler(&handler);
        RegisterOptionPanels();
        // The whole window, its frame too, fills the screen.
        launched.window->show();
        // setGeometry places the inside of a window without its frame, so the frame's thickness on
        // each side is taken off the free area. With a title bar of 20 pixels the inside starts 20
        // lower. The window is shown first because its frame is not known before.
        const QRect frame = launched.window->frameGeometry(), inner = launched.window->geometry();
        launched.window->setGeometry(screen->availableGeometry().marginsRemoved(
            QMargins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                     frame.bottom() - inner.bottom())));
        // The start screen has slid away: the score shows.
        PanelAnimator::setInstant(true);
        // The instant setting is turned on before this call, so that it already applies to the
        // closing of the start screen.
        launched.view->rightPanel()->closeWithAnimation();
        launched.view->notationScrollView()->show();
        Settle(launched);
    }
    void TearDown() override
    {
        // The setting belongs to the class and not to a view, so it would carry over into later
        // tests if it were not put back.
        PanelAnimator::setInstant(false);
        ::CloseAllInfoPanels();
        launched.headless.hub().setFileHandler(nullptr);
    }
    CantavoView* view() const { return launched.view; }

    // The floating panels open now, besides the main window.
    std::vector<QWidget*> FloatingPanels() const
    {
        // Qt lists all top-level widgets, the hidden ones and the main window too, so both are
        // filtered out, as are open menus.
        std::vector<QWidget*> panels;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top != launched.window.get() && !top->inherits("QMenu"))
                panels.push_back(top);
        return panels;
    }

    // The panel lies inside the screen's free area and inside every view
    // it is in, and its texts show whole.
    static void ExpectShownWhole(const QWidget* panel, const std::string& name)
    {
        SCOPED_TRACE(name);
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // A window is judged with its title bar and borders; a view inside another has no frame,
        // so its own rectangle is mapped to the screen.
        const QRect frame = panel->isWindow() ? panel->frameGeometry()
                                              : QRect(panel->mapToGlobal(QPoint(0, 0)), panel->size());
        EXPECT_TRUE(screen.contains(frame)) << "frame " << frame.x() << "," << frame.y() << " " << frame.width()
                                            << "x" << frame.height();
        // ShownPart can only shrink the rectangle, so an equal size means that nothing was cut.
        EXPECT_EQ(ShownPart(panel).size(), panel->size()) << "cut by the view it lies in";
        // Nothing of the view it lies in stands over it (its scroll bars, a header).
        if (const QWidget* outer = panel->parentWidget(); outer && !panel->isWindow()) {
            const QObjectList& siblings = outer->children();
            // Later siblings are drawn on top. Unlike in CutTexts, every visible one that overlaps
            // counts here, a plain view too.
            for (qsizetype i = siblings.indexOf(const_cast<QWidget*>(panel)) + 1; i < siblings.size(); ++i)
                if (const auto* above = qobject_cast<const QWidget*>(siblings[i]);
                    above && above->isVisible() && !above->isWindow() && above->geometry().intersects(panel->geometry()))
                    ADD_FAILURE() << "covered by a " << above->metaObject()->className();
        }
        // These failures do not end the test, so one run lists all the cut texts of a panel.
        for (const std::string& text : CutTexts(panel))
            ADD_FAILURE() << text;
    }

    void OpenSong(const std::string& title)
    {
        // The file's name becomes the title on the song's tab, which is what the tab strip test
        // compares. The task queued below carries no path, so the path is handed over before it.
        const std::string path = folder + title + ".mv4";
        TestSupport::WriteSongFile(path, TestSupport::kFourQuarters);
        ::SetSongToOpen(path);
        ::GetCurrentActivity()->QueueTask(CantavoCore::Activity::kTaskOpenFromFinder);
        Settle(launched);
    }
};

TEST_F(FitsASmallScreen, EveryToolPaletteShowsWholeWithTheBottomPanelOpenOrClosed)
{
    PanelView* bottom = view()->bottomPanel();
    ASSERT_NE(bottom, nullptr);
    // The open state has to come first: the click that closes the panel is not undone within this
    // test.
    for (const char* state : {"open", "closed"}) {
    SCOPED_TRACE(std::string("the bottom panel ") + state);
    if (std::string(state) == "closed") {
        // Its up and down button slides the keyboard away: the score is taller.
        const int before = view()->notationScrollView()->height();
        bottom->upDownButton()->click();
        Settle(launched);
        // Proves that the panel really slid away; otherwise the second round would only repeat the
        // first.
        ASSERT_GT(view()->notationScrollView()->height(), before);
    }
    // Tool sets without a button, or whose button is hidden, are passed over, so the range may
    // hold numbers the bottom panel does not offer.
    for (int32_t toolSet = kToolSetClef; toolSet <= kToolSetText; ++toolSet) {
        OSXButton* button = bottom->toolButton(toolSet);
        if (!button || !button->isVisible())
            continue;
        button->click();
        Settle(launched);
        ToolPaletteView* palette = view()->getToolsPalette(toolSet);
        if (!palette) {
            // The text button arms its tool: no palette.
            button->click();
            continue;
        }
        ExpectShownWhole(palette, "palette " + std::to_string(toolSet));
        // The second click puts the palette away, so the next one is measured alone; palettes open
        // side by side are the next test's matter.
        button->click();
        Settle(launched);
    }
    }
}

TEST_F(FitsASmallScreen, PalettesOpenedTogetherAreEachWholeAndReachable)
{
    PanelView* bottom = view()->bottomPanel();
    ASSERT_NE(bottom, nullptr);
    // The note palette, then the chord palette, the bottom panel open.
    const int32_t sets[] = {kToolSetNoteRest, kToolSetChord};
    // Both palettes are opened before either is measured, since the second one could cover or
    // displace the first.
    for (int32_t toolSet : sets) {
        OSXButton* button = bottom->toolButton(toolSet);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isVisible());
        button->click();
        Settle(launched);
    }
    for (int32_t toolSet : sets) {
        SCOPED_TRACE("palette " + std::to_string(toolSet));
        ToolPaletteView* palette = view()->getToolsPalette(toolSet);
        ASSERT_NE(palette, nullptr);
        ExpectShownWhole(palette, "together");
        // The widget under each button's centre is that button.
        const QList<QAbstractButton*> buttons = palette->findChildren<QAbstractButton*>();
        // Without a button the loop below would pass without checking anything.
        ASSERT_FALSE(buttons.isEmpty());
        for (QAbstractButton* button : buttons) {
            if (!button->isVisible())
                continue;
            // childAt expects a point in the window's coordinates, so the button's centre is
            // mapped there first.
            const QPoint centre = button->mapTo(launched.window.get(), button->rect().center());
            // childAt returns the innermost visible child at the point, the one a click there
            // would reach. Anything lying over the button is returned in its place and fails the
            // comparison.
            QWidget* under = launched.window->childAt(centre);
            EXPECT_EQ(under, button) << "\"" << button->text().toStdString() << "\" under "
                                     << (under ? under->metaObject()->className() : "nothing");
        }
    }
    for (int32_t toolSet : sets)
        bottom->toolButton(toolSet)->click();
    Settle(launched);
}

TEST_F(FitsASmallScreen, EveryFloatingPanelShowsWholeInTheEditorAndInTheCantusExercise)
{
    // Gives null when the header is of another class; the openers below then do nothing, which
    // fails only for the panels marked as offered everywhere.
    const auto header = [] { return dynamic_cast<HeaderView*>(Cantavo::cantavo()->headerView()); };
    // Looked up again at each call, because the current song changes when the exercise opens; null
    // without a song or without staves.
    const auto firstStaff = [] {
        CantavoCore::Song* song = ::GetCurrentSong();
        return song && !song->staves.empty() ? song->staves.front() : nullptr;
    };
    struct Case {
        const char* name;
        std::function<void()> open;
        bool always; // every activity offers it
    };
    // The openers capture the two lambdas above by reference, so this table must not outlive the
    // function. One table serves both places, as nothing in it is bound to a particular song or
    // staff.
    const Case panels[] = {
        {"score options", [] { ::ShowInfoForScore(); }, true},
        {"staff options",
         [&] {
             if (HeaderView* h = header())
                 h->showStaffInfoPanel(firstStaff());
         },
         true},
        {"lyric options",
         [&] {
             if (HeaderView* h = header())
                 h->showLyricInfoPanel(firstStaff());
         },
         false},
        {"chord options",
         [&] {
             if (HeaderView* h = header())
                 h->showChordInfoPanel();
         },
         false},
        {"keyboard options", [this] { view()->bottomPanel()->settingsButton()->click(); }, true},
        {"ideas", [] { ::ShowIdeasPanel(); }, false},
    };
    // The editor comes first, since opening the exercise replaces the current activity for the
    // rest of the test.
    for (const char* where : {"the editor", "the first species"}) {
        SCOPED_TRACE(where);
        if (std::string(where) == "the first species") {
            ASSERT_NE(OpenExercise(launched, "FirstSpecies"), nullptr);
        }
        Settle(launched);
        for (const Case& c : panels) {
            SCOPED_TRACE(c.name);
            // With no floating panel left from the case before, whatever shows after the opener
            // belongs to this case.
            ASSERT_TRUE(FloatingPanels().empty());
            c.open();
            Settle(launched);
            const std::vector<QWidget*> shown = FloatingPanels();
            // An exercise may offer no such panel.
            if (c.always) {
                // Exactly one, so an opener that brings up two panels fails as well. For the other
                // panels none is accepted, but those that do appear are still measured.
                EXPECT_EQ(shown.size(), 1u);
            }
            for (QWidget* panel : shown)
                ExpectShownWhole(panel, panel->windowTitle().toStdString());
            // Closed only after all were measured. Settling afterwards lets the closing finish
            // before the next case asks for an empty list.
            for (QWidget* panel : shown)
                panel->close();
            ::CloseAllInfoPanels();
            Settle(launched);
        }
    }
}

TEST_F(FitsASmallScreen, AnswerBoxesShowTheirWholeNames)
{
    // The longest names the interval and scale exercises give their boxes.
    const std::vector<QStringList> answers = {
        {QStringLiteral("perfect unison"), QStringLiteral("perfect octave"), QStringLiteral("diminished 5th"),
         QStringLiteral("augmented 4th")},
        {QStringLiteral("diminished 10th"), QStringLiteral("augmented 9th"), QStringLiteral("minor 2nd"),
         QStringLiteral("perfect 5th"), QStringLiteral("major 7th")},
        {QStringLiteral("C# harmonic minor"), QStringLiteral("C# melodic minor"), QStringLiteral("C# natural minor"),
         QStringLiteral("C# Minor")},
    };
    for (const QStringList& labels : answers) {
        // A fresh set is made for each group and removed at the end of the round, so the width of
        // one group's names cannot influence the next.
        ChoiceBoxesView* boxes = view()->createChoiceBoxes(labels);
        ASSERT_NE(boxes, nullptr);
        boxes->setTitle(QStringLiteral("Which interval do you hear? Choose its name."));
        ::ShowChoiceBoxes();
        Settle(launched);
        // The joined names label the failure, telling which group did not fit.
        ExpectShownWhole(boxes, labels.join(QStringLiteral(", ")).toStdString());
        view()->removeChoiceBoxes();
    }
}

// The rows of the score's visible part, seen without the overlays, where a
// staff line or a note darkens a good part of the row.
std::vector<int> StaffRows(QWidget* viewport)
{
    // grab() draws the viewport and its children only, so a question box lying over it from
    // outside is not in the picture. The rows are image pixels, which equal the viewport's own
    // rows at a device pixel ratio of 1.
    const QImage image = viewport->grab().toImage().convertToFormat(QImage::Format_RGB32);
    std::vector<int> rows;
    for (int y = 0; y < image.height(); ++y) {
        int dark = 0;
        for (int x = 0; x < image.width(); ++x)
            dark += qGray(image.pixel(x, y)) < 170 ? 1 : 0;
        if (dark >= 40)
            rows.push_back(y);
    }
    return rows;
}

TEST_F(FitsASmallScreen, AnExercisesQuestionStandsClearOfItsStaffAndItsTitleShowsWhole)
{
    // One exercise with intervals and one with chords, opened one after the other in the same
    // window.
    for (const char* file : {"NameTheInterval", "NameTheChord"}) {
        SCOPED_TRACE(file);
        ASSERT_NE(OpenExercise(launched, file), nullptr);
        ::ShowChoiceBoxes();
        Settle(launched);
        ChoiceBoxesView* box = view()->getChoiceBoxesView();
        ASSERT_TRUE(box && box->isVisible());
        // A question without answer boxes would be smaller and easier to place, so the boxes must
        // be there before it is measured.
        ASSERT_GT(box->getBoxCount(), 0);
        ExpectShownWhole(box, "the question");
        // The exercise's title above the score, left of its buttons.
        for (const std::string& text : CutTexts(view()->topHeaderView()))
            ADD_FAILURE() << text;
        QWidget* viewport = view()->notationScrollView()->viewport();
        // Taking off the viewport's origin puts the box into the rows of the grabbed image: at
        // global y 500, 60 high, with the viewport starting at 120, it covers rows 380 to 439.
        const QRect place = QRect(box->mapToGlobal(QPoint(0, 0)), box->size())
                                .translated(-viewport->mapToGlobal(QPoint(0, 0)));
        const std::vector<int> rows = StaffRows(viewport);
        // An undrawn score would leave no rows to compare, and the loop below would pass by
        // itself.
        ASSERT_FALSE(rows.empty()) << "the staff is drawn";
        // Only rows are compared, so a box beside the staff at the same height fails too.
        for (int row : rows)
            EXPECT_FALSE(row >= place.top() && row <= place.bottom())
                << "the question (rows " << place.top() << " to " << place.bottom() << ") covers the staff at row "
                << row;
    }
}

TEST_F(FitsASmallScreen, TheTabStripScrollsAndItsTabsShowTheirTitlesOrElideThem)
{
    const std::string titles[] = {"Variations on a theme for the long evening", "Second sonata movement in three parts",
                                  "A third piece with an even longer title than the others", "Four", "Fifth song",
                                  "Sixth and last of the long-named songs"};
    for (const std::string& title : titles)
        OpenSong(title);
    const std::vector<TitleTabView*> tabs = TestSupport::Tabs();
    // One tab more than the songs opened here: the first was there from the start, which is why
    // song i is looked up at i + 1 below.
    ASSERT_EQ(tabs.size(), std::size(titles) + 1);
    TitleTabScrollView* strip = view()->bottomPanel()->getTitleTabBar();
    ASSERT_NE(strip, nullptr);
    // The strip lies inside the window, and its content reaches past every tab.
    ExpectShownWhole(strip, "tab strip");
    // A tab ending past the content's width could not be scrolled to, however the strip is moved.
    for (TitleTabView* tab : tabs)
        EXPECT_LE(tab->geometry().right(), strip->contentView()->width()) << tab->title().toStdString();
    // Each tab keeps its song's whole title, shown or in its tip.
    for (size_t i = 0; i < std::size(titles); ++i) {
        TitleTabView* tab = tabs[i + 1];
        // The tab's title keeps the file's extension and is never shortened itself; only the label
        // inside may be.
        EXPECT_EQ(tab->title().toStdString(), titles[i] + ".mv4");
        const QLabel* label = tab->findChild<QLabel*>();
        ASSERT_NE(label, nullptr);
        // Either the label has room for the whole title, or it shows a shortened one and the tip
        // must hold the full text.
        EXPECT_TRUE(label->text() == tab->title() || tab->toolTip() == tab->title()) << titles[i];
    }
}

} // namespace small_screen
