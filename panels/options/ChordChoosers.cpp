/*
 * Builds a window for picking a chord type, a root or a play pattern from a list. LayoutOf and
 * Values supply the sizes and entries of a kind; the panel makes one ChordChoiceList, which makes
 * a ChordChoiceView for each value. A click goes from the choice to the list's select, which moves
 * the green dot and, depending on the kind and the earlier selection, calls onChosen.
 * scrollToCurrent marks the present value through the same select and then scrolls to it; for
 * types it belongs before the first click, as a first select only marks.
 */
#include "panels/options/ChordChoosers.h"

#include "framework/strings/LocalizedLists.h"
#include "ui/hub/Cantavo.h"
#include "ui/widgets/NSLabel.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <array>
#include <string>

namespace {

// Numbers of the localized string lists. A choice's value is also the index into its list, so the
// values below decide which text is shown.
constexpr int kChordQualityList = 800;
constexpr int kPitchNameList = 256;
constexpr int kPlayPatternList = 14000;
constexpr int kFirstPattern = 201;
constexpr int kLastPattern = 225;
// Row heights must agree with listHeight in LayoutOf: 19 types need 570 of 600, 7 rows of roots
// exactly 280, and 25 patterns 1875 of 1950. Rows beyond that height would be cut off.
constexpr int kTypeRowHeight = 30;
constexpr int kRootRowHeight = 40;
constexpr int kRootColumns = 3;
constexpr int kPatternRowHeight = 75;
constexpr int kScrollTop = 40;

// In display order, not sorted: 8 comes after 11, and 27 before 26. onChosen receives these
// numbers, so reordering them moves rows without changing what a row reports.
constexpr std::array<int32_t, 19> kTypes = {1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 8, 12, 13, 14, 15, 27, 26, 28, 29};
// Groups of flat, natural and sharp, from c to b. With three columns each row therefore shows one
// letter: 17, 18 and 19 make the c row.
constexpr std::array<int32_t, 21> kRoots = {17, 18, 19, 25, 26, 27, 33, 34, 35, 40, 41,
                                            42, 48, 49, 50, 2,  3,  4,  10, 11, 12};

struct KindLayout {
    QSize content;
    const char* heading;
    int bottomMargin; // the scroll view is the panel's height less this
    int listHeight;
};

KindLayout LayoutOf(ChordChooserKind kind)
{
    switch (kind) {
    case ChordChooserKind::Type: return {QSize(250, 320), "Please choose a chord type", 90, 600};
    case ChordChooserKind::Root: return {QSize(300, 340), "Please choose a root", 60, 280};
    case ChordChooserKind::Pattern: break;
    }
    return {QSize(400, 300), "Please choose a play pattern", 60, 1950};
}

// "cflatnote.png" for C flat: the letter, its accidental, "note.png".
std::string RootImageName(int32_t slot)
{
    // Slots of one letter lie together: flat, natural, sharp.
    static constexpr std::array<std::pair<int32_t, char>, 7> kNaturals = {
        {{3, 'a'}, {11, 'b'}, {18, 'c'}, {26, 'd'}, {34, 'e'}, {41, 'f'}, {49, 'g'}}};
    // The naturals lie at least 7 apart, so a slot fits one letter at most. Slot 17 is within 17
    // to 19 and below 18, which gives "cflatnote.png"; slot 20 fits none and gets an empty name.
    for (const auto& [natural, letter] : kNaturals) {
        if (slot < natural - 1 || slot > natural + 1)
            continue;
        const char* accidental = slot < natural ? "flat" : (slot > natural ? "sharp" : "");
        return std::string(1, letter) + accidental + "note.png";
    }
    return {};
}

NSLabel* MakeChoiceLabel(const QString& text, double pointSize, const QRect& frame, Qt::Alignment alignment,
                         QWidget* parent)
{
    auto* label = new NSLabel(parent);
    label->setGeometry(frame);
    label->setText(text);
    label->setFontSize(pointSize);
    label->setTextAlignment(alignment | Qt::AlignVCenter);
    // Lets clicks on the text through to the choice underneath, which handles them.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

// ---- a choice ----------------------------------------------------------------------------------

ChordChoiceView::ChordChoiceView(ChordChooserKind kind, int32_t value, const QRect& frame, ChordChoiceList* list)
    : QWidget(list), m_kind(kind), m_value(value), m_parent_list(list)
{
    setGeometry(frame);
    const int w = frame.width(), h = frame.height();
    switch (kind) {
    case ChordChooserKind::Type:
        m_label = MakeChoiceLabel(QString::fromStdWString(GetLocalizedListString(kChordQualityList, value)), 16,
                                  QRect(0, (h - 24) / 2, w, 24), Qt::AlignHCenter, this);
        break;
    case ChordChooserKind::Root: {
        const QPixmap image = Cantavo::getImageByName(RootImageName(value));
        m_has_image = !image.isNull();
        if (m_has_image) {
            auto* picture = new QLabel(this);
            picture->setGeometry(0, 0, w, h);
            picture->setPixmap(image.scaled(w, h, Qt::KeepAspectRatio, Qt::SmoothTransformation));
            picture->setAlignment(Qt::AlignCenter);
            picture->setAttribute(Qt::WA_TransparentForMouseEvents);
        } else {
            m_label = MakeChoiceLabel(QString::fromStdWString(GetLocalizedListString(kPitchNameList, value)), 16,
                                      QRect(0, 0, w, h), Qt::AlignHCenter, this);
        }
        break;
    }
    case ChordChooserKind::Pattern: {
        const QPixmap image = Cantavo::getImageByName("playpattern" + std::to_string(value) + ".png");
        m_has_image = !image.isNull();
        if (m_has_image) {
            auto* picture = new QLabel(this);
            picture->setGeometry(0, (h - 70) / 2, w / 2, 70);
            picture->setPixmap(image.scaled(w / 2, 70, Qt::KeepAspectRatio, Qt::SmoothTransformation));
            picture->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
        m_label = MakeChoiceLabel(QString::fromStdWString(GetLocalizedListString(kPlayPatternList, value)), 14,
                                  QRect(w / 2, (h - 20) / 2, w - w / 2, 20), Qt::AlignLeft, this);
        break;
    }
    }
}

QRect ChordChoiceView::dotRect() const
{
    // For a pattern the dot sits just left of the label, which begins at half the width; for the
    // other kinds it sits near the left edge.
    const int x = m_kind == ChordChooserKind::Pattern ? width() / 2 - 16 : 14;
    return QRect(x, (height() - kDotSize) / 2, kDotSize, kDotSize);
}

void ChordChoiceView::setSelectState(bool selected)
{
    // select calls this on each choice in the list, so the test limits repainting to those that
    // change.
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

void ChordChoiceView::paintEvent(QPaintEvent*)
{
    if (!m_selected)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 160, 0));
    painter.drawEllipse(dotRect());
}

void ChordChoiceView::mousePressEvent(QMouseEvent* event)
{
    m_touching = true;
    event->accept();
}

void ChordChoiceView::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (!m_touching)
        return;
    m_touching = false;
    m_parent_list->select(m_value);
}

// ---- the list ----------------------------------------------------------------------------------

std::vector<int32_t> ChordChoiceList::Values(ChordChooserKind kind)
{
    switch (kind) {
    case ChordChooserKind::Type: return {kTypes.begin(), kTypes.end()};
    case ChordChooserKind::Root: return {kRoots.begin(), kRoots.end()};
    case ChordChooserKind::Pattern: break;
    }
    std::vector<int32_t> patterns;
    for (int32_t p = kFirstPattern; p <= kLastPattern; ++p)
        patterns.push_back(p);
    return patterns;
}

ChordChoiceList::ChordChoiceList(ChordChooserKind kind, int width, QWidget* parent) : QWidget(parent), m_kind(kind)
{
    resize(width, LayoutOf(kind).listHeight);
    const std::vector<int32_t> values = Values(kind);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const int row = static_cast<int>(i);
        QRect frame;
        switch (kind) {
        case ChordChooserKind::Type: frame = QRect(0, row * kTypeRowHeight, width, kTypeRowHeight); break;
        case ChordChooserKind::Root: {
            // Index 4 at a width of 285 has cells of 285 / 3 = 95 and lands in column 1, row 1, at
            // (95, 40).
            const int cell = width / kRootColumns;
            frame = QRect((row % kRootColumns) * cell, (row / kRootColumns) * kRootRowHeight, cell, kRootRowHeight);
            break;
        }
        case ChordChooserKind::Pattern: frame = QRect(0, row * kPatternRowHeight, width, kPatternRowHeight); break;
        }
        m_choices.push_back(new ChordChoiceView(kind, values[i], frame, this));
    }
}

ChordChoiceView* ChordChoiceList::choiceFor(int32_t value) const
{
    for (ChordChoiceView* choice : m_choices)
        if (choice->value() == value)
            return choice;
    return nullptr;
}

int ChordChoiceList::rowTop(int32_t value) const
{
    const ChordChoiceView* choice = choiceFor(value);
    // A real row starts at 0 or more, so -1 tells scrollToCurrent that the value is not in the
    // list.
    return choice ? choice->y() : -1;
}

void ChordChoiceList::select(int32_t value)
{
    const int32_t previous = m_currently_selected;
    for (ChordChoiceView* choice : m_choices)
        choice->setSelectState(choice->value() == value);
    m_currently_selected = value;
    // The type chooser's opening only marks the chord's type; a type chosen
    // again changes nothing.
    if (m_kind == ChordChooserKind::Type && (previous == 0 || previous == value))
        return;
    // With type 5 marked at opening, clicking 5 returns above, while clicking 7 gets here. Roots
    // and patterns get here on each select, including the one from scrollToCurrent.
    if (onChosen)
        onChosen(value);
}

// ---- the panel ---------------------------------------------------------------------------------

QSize ChordChooserPanel::ContentSize(ChordChooserKind kind) { return LayoutOf(kind).content; }

ChordChooserPanel::ChordChooserPanel(ChordChooserKind kind, std::function<void(int32_t)> onChosen) : m_kind(kind)
{
    // Qt deletes the panel once it closes, so it has to be made with new, and a plain pointer to
    // it must not be used afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    const KindLayout layout = LayoutOf(kind);
    const int w = layout.content.width(), h = layout.content.height();
    setFixedSize(layout.content);
    setWindowTitle(QString::fromLatin1(layout.heading));

    NSLabel* heading = MakeChoiceLabel(QString::fromLatin1(layout.heading), 16, QRect(0, 8, w, 24), Qt::AlignHCenter, this);
    // A heading wider than the narrow type chooser is set smaller rather than cut.
    QFont headingFont = heading->font();
    // Goes down a point at a time until the text fits with 8 pixels to spare or the size is 10 or
    // less. A font sized in pixels reports -1 and is left as it is.
    while (headingFont.pointSizeF() > 10 && QFontMetrics(headingFont).horizontalAdvance(heading->text()) > w - 8)
        headingFont.setPointSizeF(headingFont.pointSizeF() - 1);
    heading->setFont(headingFont);
    m_scroll_view = new QScrollArea(this);
    m_scroll_view->setGeometry(0, kScrollTop, w, h - layout.bottomMargin);
    m_scroll_view->setFrameShape(QFrame::NoFrame);
    m_scroll_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The bar is always shown, so its width is taken off the list; otherwise the right edge of the
    // choices would be out of sight.
    const int listWidth = w - m_scroll_view->verticalScrollBar()->sizeHint().width();
    m_list = new ChordChoiceList(kind, listWidth, m_scroll_view);
    m_list->onChosen = std::move(onChosen);
    m_scroll_view->setWidget(m_list);

    // Lower edge of the scroll view. For types it is 40 + 320 - 90 = 270, and the button takes 282
    // to 307 of 320; for roots it is 320, and the note takes 322 to 338 of 340.
    const int below = kScrollTop + h - layout.bottomMargin;
    if (kind == ChordChooserKind::Type) {
        auto* finished = new QPushButton(QStringLiteral("Finished"), this);
        finished->setGeometry(10, below + 12, w - 20, 25);
        finished->setAutoDefault(false);
        connect(finished, &QPushButton::clicked, this, [this] { choseFinished(); });
    } else {
        MakeChoiceLabel(QStringLiteral("esc closes this window"), 12, QRect(0, below + 2, w, 16), Qt::AlignHCenter,
                        this);
    }
}

void ChordChooserPanel::scrollToCurrent(int32_t value)
{
    m_list->select(value);
    // The root list is 280 high, as is its scroll view (340 - 60), so there is nothing to scroll.
    if (m_kind == ChordChooserKind::Root)
        return;
    const int top = m_list->rowTop(value);
    if (top < 0)
        return;
    QScrollBar* bar = m_scroll_view->verticalScrollBar();
    // The farthest the list can scroll: 600 - 230 = 370 for types. Type 12 has index 11 and so a
    // top of 330, which is reached exactly; type 28 with a top of 510 stops at 370.
    const int bottom = std::max(0, m_list->height() - m_scroll_view->viewport()->height());
    m_scroll_target = std::clamp(top, 0, bottom);
    // The bar may not know the list's height before the panel is first laid out.
    bar->setRange(0, std::max(bar->maximum(), bottom));
    // Two animations at once would pull the bar to different places. Stopping one also deletes it,
    // because it was started with DeleteWhenStopped.
    if (m_animation)
        m_animation->stop();
    m_animation = new QPropertyAnimation(bar, "value", this);
    m_animation->setDuration(500);
    m_animation->setStartValue(bar->value());
    m_animation->setEndValue(m_scroll_target);
    m_animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void ChordChooserPanel::hideTitleBarButtons()
{
    // setWindowFlags hides a visible window, so its state is read first and show brings it back.
    const bool shown = isVisible();
    setWindowFlags((windowFlags() & ~(Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint)) |
                   Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    if (shown)
        show();
}

void ChordChooserPanel::keyPressEvent(QKeyEvent* event)
{
    // Works for types as well, though only the other two kinds show the note about it. Closing
    // leads to the panel's deletion, so nothing more is done with it here.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}
