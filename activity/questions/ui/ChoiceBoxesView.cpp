/*
 * Shows a title over rows of four answer boxes and reports the chosen box to the current activity.
 * A left press marks a box and notes it in the panel; a release inside it emits clicked, and
 * choseBox turns the box's view tag into a number from 1 and passes it to the activity. A sticky
 * panel keeps the chosen box depressed and lets arrow keys move the choice. The panel's chosen
 * number, its depressed box and the activity's chosenBox describe one choice, and
 * unselectChosenBox clears them together. SmallMessageView turns the panel into a strip for a
 * message.
 */
#include "activity/questions/ui/ChoiceBoxesView.h"

#include "activity/engine/Activity.h"
#include "framework/bridge/BridgeForwards.h"
#include "ui/hub/Cantavo.h"
#include "ui/widgets/NSLabel.h"
#include "ui/widgets/OSXButton.h"
#include "ui/widgets/ViewTag.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

// ---- one box ------------------------------------------------------------------------------------

OSXChoiceButton::OSXChoiceButton(const QRect& frame, QWidget* parent) : QAbstractButton(parent)
{
    setGeometry(frame);
}

void OSXChoiceButton::setTitle(const QString& title)
{
    // The default of 13 points applies only while no font was set, so a caller that wants another
    // size sets the font before the title.
    if (!m_title_font_set) {
        QFont font = this->font();
        font.setPointSizeF(13);
        setTitleFont(font);
    }
    setText(title);
    fitTitle();
}

void OSXChoiceButton::setTitleFont(const QFont& font)
{
    setFont(font);
    m_title_font_set = true;
    fitTitle();
}

// Shrinks the font in half-point steps until the title fits on one line, but not below 9 points. A
// box 131 wide leaves 123 pixels for the text. It starts from the present font and never enlarges
// it, so a shorter title set later keeps the smaller size until setTitleFont is called.
void OSXChoiceButton::fitTitle()
{
    // The border's width each side and a little air.
    constexpr int kInset = 4;
    constexpr double kLeastPointSize = 9;
    QFont fitted = font();
    // A font sized in pixels reports -1 points, so the loop ends at once and leaves it alone.
    while (fitted.pointSizeF() > kLeastPointSize &&
           QFontMetrics(fitted).horizontalAdvance(text()) > width() - 2 * kInset)
        fitted.setPointSizeF(std::max(kLeastPointSize, fitted.pointSizeF() - 0.5));
    if (fitted != font())
        setFont(fitted);
}

void OSXChoiceButton::setChoiceState(int state)
{
    m_state = state;
    update();
}

void OSXChoiceButton::markAsDepressed(bool depressed)
{
    // Changes only the depressed bit, so the green or red of a marked answer stays. setChoiceState
    // replaces the whole state.
    const int state = depressed ? (m_state | kDepressed) : (m_state & ~kDepressed);
    if (state != m_state)
        setChoiceState(state);
}

void OSXChoiceButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF bounds = rect();
    // Green and red dark enough for the white title to read (at least 4.5:1).
    if (m_state & kCorrect)
        painter.fillRect(bounds, QColor(0, 128, 0));
    else if (m_state & kIncorrect)
        painter.fillRect(bounds, QColor(200, 0, 0));
    // The whole stroke lies inside the box.
    const double lineWidth = (m_state & kDepressed) ? 6 : 2;
    // A pen draws centred on its path, so the rectangle moves in by half the width: 3 pixels for
    // the depressed border of 6, and 1 for the normal border of 2.
    painter.setPen(QPen(Qt::white, lineWidth, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.drawRect(bounds.adjusted(lineWidth / 2, lineWidth / 2, -lineWidth / 2, -lineWidth / 2));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::white);
    painter.setFont(font());
    // Moves the text down by a third of the height left over: a box 30 high with a 14-point font
    // gives about 5 pixels.
    const double down = (bounds.height() - font().pointSizeF()) / 3;
    painter.drawText(bounds.translated(0, down), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text());
}

// Null when the parent is not a choice panel; the mouse handlers test for that before they use it.
ChoiceBoxesView* OSXChoiceButton::panel() const { return dynamic_cast<ChoiceBoxesView*>(parentWidget()); }

void OSXChoiceButton::mousePressEvent(QMouseEvent* event)
{
    // Accepted for every button, so that a press on a box isn't passed on to the panel behind it.
    // The base class handler is not called, so clicked comes only from the release handler below.
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    ChoiceBoxesView* boxes = panel();
    if (!boxes)
        return;
    OSXChoiceButton* depressed = boxes->getDepressedBox();
    if (!depressed) {
        markAsDepressed(true);
        boxes->setDepressedBox(this);
    } else if (depressed == this) {
        // A second press on the chosen box of a sticky panel takes the choice back.
        if (!boxes->isSticky())
            return;
        markAsDepressed(false);
        boxes->unselectChosenBox();
        // With no box noted as depressed, the release that follows returns early and doesn't
        // choose the same box again.
        boxes->setDepressedBox(nullptr);
        ::UnselectCurrentTool();
        if (CantavoCore::Activity* activity = ::GetCurrentActivity())
            activity->answerBoxes.chosenBox = 0;
    } else {
        depressed->markAsDepressed(false);
        // Has to run before setDepressedBox, because it clears the panel's depressed box and would
        // wipe out the new one.
        boxes->unselectChosenBox();
        markAsDepressed(true);
        boxes->setDepressedBox(this);
    }
}

void OSXChoiceButton::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    // Leaving the box means the release will not choose it.
    if (!rect().contains(event->position().toPoint()))
        if (ChoiceBoxesView* boxes = panel(); boxes && boxes->getDepressedBox() == this)
            boxes->setDepressedBox(nullptr);
    update();
}

void OSXChoiceButton::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    ChoiceBoxesView* boxes = panel();
    if (!boxes || boxes->getDepressedBox() != this)
        return;
    // A release outside the box ends a drag out of it, even one whose moves were not seen.
    if (!rect().contains(event->position().toPoint())) {
        boxes->setDepressedBox(nullptr);
        return;
    }
    // The signal runs choseBox, and with it the activity's code, before it returns. The QPointers
    // turn null if the box or the panel is deleted meanwhile, so no member may be used after the
    // signal until they are tested.
    QPointer<OSXChoiceButton> self(this);
    QPointer<ChoiceBoxesView> owner(boxes);
    emit clicked(false);
    // The choice may have removed the panel.
    if (!self || !owner || owner->isSticky())
        return;
    // Without stickiness a box comes up again after its click. A sticky panel returned above and
    // keeps it depressed to show the choice.
    markAsDepressed(false);
    // choseBox may have cleared the depressed box already, or another may have taken its place, so
    // only this box's own entry is removed.
    if (owner->getDepressedBox() == this)
        owner->setDepressedBox(nullptr);
}

// ---- the panel ----------------------------------------------------------------------------------

namespace {

OSXButton* MakeDismissButton(const QRect& frame, QWidget* parent)
{
    auto* button = new OSXButton(parent);
    button->setGeometry(frame);
    button->setTag(456);
    button->setButtonImage(Cantavo::getImageByName("whitexenabled.png"), 0);
    button->setButtonImage(Cantavo::getImageByName("whitexselected.png"), OSXButton::kStateAlternate);
    button->setCapInsets(QMargins(8, 8, 8, 8));
    return button;
}

NSLabel* MakeTitleLabel(const QRect& frame, double size, QWidget* parent)
{
    auto* label = new NSLabel(frame, parent);
    label->setFontSize(size);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    QPalette white = label->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(white);
    ViewTag::Set(label, 455);
    return label;
}

} // namespace

ChoiceBoxesView::ChoiceBoxesView(const QRect& frame, QWidget* parent) : DraggableView(frame, parent)
{
    setTag(2012);
    setBackgroundColor(QColor(30, 40, 70, 225));
    const int w = width();
    m_title_label = MakeTitleLabel(QRect(20, 25, w - 40, 80), 18, this);
    m_dismiss_button = MakeDismissButton(QRect(1, 1, 24, 24), this);
    m_dismiss_button->hide();
    connect(m_dismiss_button, &QAbstractButton::clicked, this, [this] { choseDismiss(); });
    m_change_practice_materials_button = new OSXChoiceButton(QRect(w - 253, 3, 250, 25), this);
    QFont font = this->font();
    // Set before the title, or setTitle would put its default font in.
    font.setPointSizeF(14);
    m_change_practice_materials_button->setTitleFont(font);
    m_change_practice_materials_button->setTitle(QStringLiteral("Change practice choices"));
    ViewTag::Set(m_change_practice_materials_button, 457);
    connect(m_change_practice_materials_button, &QAbstractButton::clicked, this, [this] { choseChangeMaterials(); });
    const CantavoCore::Activity* activity = ::GetCurrentActivity();
    // Stays last: it also places the title, so the label and the practice button must exist by
    // now. Without an activity the button is hidden.
    setPracticeMaterialsHidden(!activity || activity->exercise.practiceMode == 0);
}

void ChoiceBoxesView::layOutBoxes(int n)
{
    const int w = width();
    // Up to four boxes are centred as they are: three in a panel 600 wide take 413 pixels and
    // start at 93. With more, the first row is full, and 554 is its width, four boxes of 131 and
    // three gaps of 10.
    const int left = n <= 4 ? (w - (131 * n + 10 * (n - 1))) / 2 : (w - 554) / 2;
    QFont font = this->font();
    font.setPointSizeF(14);
    for (int i = 0; i < n; ++i) {
        // The box at index 5 lands in column 1 of row 1, at left + 141 and 160 down. `m_labels`
        // must hold at least n entries, which both callers make sure of.
        auto* button = new OSXChoiceButton(QRect(left + 141 * (i % 4), 120 + 40 * (i / 4), 131, 30), this);
        button->setTitleFont(font);
        button->setTitle(m_labels[i]);
        // The tag is the box's only record of its number. box, choseBox and placeTitleAndBoxes all
        // work the number or the row out from it.
        ViewTag::Set(button, kFirstBoxTag + i + 1);
        connect(button, &QAbstractButton::clicked, this, [this, button] { choseBox(button); });
        // Qt doesn't show a child by itself when it is added to a parent already on screen.
        button->show();
    }
}

void ChoiceBoxesView::initLabels(const QStringList& labels)
{
    // Empty labels stay and get a box, so box numbers match the places in the list.
    // initStandardLabels drops them instead.
    m_labels = labels;
    m_chosen_box = 0;
    layOutBoxes(static_cast<int>(std::min<qsizetype>(labels.size(), kMaxBoxes)));
}

void ChoiceBoxesView::initStandardLabels(const std::vector<std::wstring>& labels)
{
    m_labels.clear();
    for (const std::wstring& label : labels)
        if (!label.empty())
            m_labels << QString::fromStdWString(label);
    m_chosen_box = 0;
    const int n = static_cast<int>(std::min<qsizetype>(m_labels.size(), kMaxBoxes));
    if (n == 0)
        return;
    layOutBoxes(n);
    // The lower edge of the last row: 150 for four boxes, 190 for five. The panel only grows here;
    // one that is high enough keeps its height.
    const int bottom = 120 + 40 * ((n - 1) / 4) + 30;
    if (bottom > height())
        resize(width(), bottom + 10);
}

void ChoiceBoxesView::setTitle(const QString& title)
{
    m_title_label->setText(title);
    // In the compact form the rows follow the title's height, so a new text can move every box.
    if (m_compact)
        placeTitleAndBoxes();
    show();
}

void ChoiceBoxesView::setCompact(bool compact)
{
    // Without boxes the call is ignored and not remembered, so the labels have to be set first.
    if (compact == m_compact || answerBoxes().isEmpty())
        return;
    // Saved before the boxes are placed, because the compact layout shrinks the panel and the old
    // height would be lost.
    if (compact)
        m_full_height = height();
    m_compact = compact;
    placeTitleAndBoxes();
    if (!compact)
        resize(width(), m_full_height);
}

void ChoiceBoxesView::placeTitleAndBoxes()
{
    constexpr int kFirstRowTop = 120, kRowStep = 40, kGap = 10;
    const bool hidden = practiceMaterialsHidden();
    QRect title(20, hidden ? 30 : 40, width() - 40, 80);
    int firstRowTop = kFirstRowTop;
    if (m_compact) {
        // Below the practice button when it shows, else a gap from the top.
        title.moveTop(hidden ? kGap : 3 + 25 + kGap / 2);
        // An empty title takes no room. QRect's bottom is its last pixel, hence the + 1 below: a
        // title 22 high at top 10 ends at 31, and the first row starts at 42.
        title.setHeight(m_title_label->text().isEmpty() ? 0 : m_title_label->heightForWidth(title.width()));
        firstRowTop = title.bottom() + 1 + kGap;
    }
    m_title_label->setGeometry(title);
    int bottom = 0;
    for (OSXChoiceButton* box : answerBoxes()) {
        // The row comes from the tag, so it doesn't matter in what order the boxes are listed: box
        // 6 gives (6 - 1) / 4 = row 1.
        const int row = (ViewTag::Of(box) - kFirstBoxTag - 1) / 4;
        box->move(box->x(), firstRowTop + kRowStep * row);
        bottom = std::max(bottom, box->geometry().bottom() + 1);
    }
    if (m_compact)
        resize(width(), bottom + kGap);
}

QString ChoiceBoxesView::title() const { return m_title_label->text(); }

QList<OSXChoiceButton*> ChoiceBoxesView::answerBoxes() const
{
    // The practice button is a direct child of the same class, so the class alone doesn't pick out
    // the answer boxes; the range of tags does.
    QList<OSXChoiceButton*> boxes = findChildren<OSXChoiceButton*>(Qt::FindDirectChildrenOnly);
    boxes.removeIf([](const OSXChoiceButton* button) {
        const int tag = ViewTag::Of(button);
        return tag <= kFirstBoxTag || tag > kFirstBoxTag + kMaxBoxes;
    });
    return boxes;
}

OSXChoiceButton* ChoiceBoxesView::box(int32_t n) const
{
    if (n < 1)
        return nullptr;
    for (auto* button : answerBoxes())
        if (ViewTag::Of(button) == kFirstBoxTag + n)
            return button;
    return nullptr;
}

void ChoiceBoxesView::enableChoiceBoxes()
{
    for (auto* button : answerBoxes())
        button->markAsNormal();
}

// Marks a box as chosen without telling the activity. It doesn't release the box chosen before, so
// unselectChosenBox comes first, as in handleArrowKey. A number without a box changes nothing.
void ChoiceBoxesView::selectBox(int32_t n)
{
    if (OSXChoiceButton* chosen = box(n)) {
        chosen->setChoiceState(OSXChoiceButton::kDepressed);
        m_currently_depressed_box = chosen;
        m_chosen_box = n;
    }
}

void ChoiceBoxesView::unselectChosenBox()
{
    // With nothing chosen, the depressed box is left alone too. A fresh press relies on this: its
    // box is still noted while choseBox runs.
    if (m_chosen_box == 0)
        return;
    if (OSXChoiceButton* chosen = box(m_chosen_box))
        chosen->markAsNormal();
    m_chosen_box = 0;
    if (CantavoCore::Activity* activity = ::GetCurrentActivity())
        activity->answerBoxes.chosenBox = 0;
    m_currently_depressed_box = nullptr;
}

int32_t ChoiceBoxesView::getNumberOfMatchingBox(const std::wstring& text) const
{
    const QString wanted = QString::fromStdWString(text);
    // Gives the number of the first box whose title matches; 0 is free to mean none because boxes
    // count from 1.
    for (auto* button : answerBoxes())
        if (button->titleMatches(wanted))
            return ViewTag::Of(button) - kFirstBoxTag;
    return 0;
}

void ChoiceBoxesView::setPracticeMaterialsHidden(bool hidden)
{
    m_change_practice_materials_button->setVisible(!hidden);
    placeTitleAndBoxes();
}

// isHidden tells whether the button itself was hidden. isVisible would also be false while the
// whole panel is off screen, and the layout would then come out wrong.
bool ChoiceBoxesView::practiceMaterialsHidden() const { return m_change_practice_materials_button->isHidden(); }

void ChoiceBoxesView::choseDismiss()
{
    // While the activity waits for a click the panel stays, since a click on it is what lets the
    // activity go on.
    if (const CantavoCore::Activity* activity = ::GetCurrentActivity(); activity && activity->IsWaitingForClick())
        return;
    hide();
}

void ChoiceBoxesView::dismissMessage()
{
    if (const CantavoCore::Activity* activity = ::GetCurrentActivity(); activity && activity->IsWaitingForClick())
        return;
    m_title_label->clear();
    hide();
}

void ChoiceBoxesView::choseBox(OSXChoiceButton* sender)
{
    const int32_t number = ViewTag::Of(sender) - kFirstBoxTag;
    // Choosing the same box again in a sticky panel takes the choice back, and ChooseBox is not
    // called.
    if (m_sticky && number == m_chosen_box) {
        unselectChosenBox();
        return;
    }
    setDragging(false);
    // Runs while m_chosen_box still holds the old number, which it needs to find the box to
    // release.
    unselectChosenBox();
    // Stored before the activity is told. ChooseBox comes last because it may remove the panel, so
    // nothing here may use a member after it.
    m_chosen_box = number;
    if (CantavoCore::Activity* activity = ::GetCurrentActivity(); activity && number != 0)
        activity->ChooseBox(static_cast<uint32_t>(number));
}

// Moves the choice of a sticky panel by one box or by a row of four. It returns false and changes
// nothing when no box is chosen, when the key is another one, or when the move would leave the
// boxes.
bool ChoiceBoxesView::handleArrowKey(int32_t key)
{
    const int32_t c = m_chosen_box;
    const int32_t n = getBoxCount();
    if (!m_sticky || c == 0)
        return false;
    int32_t next = 0;
    switch (key) {
    case 28:
        // Follows the numbering and not the row: from box 5 this goes to box 4, at the end of the
        // row above.
        next = c > 1 ? c - 1 : 0;
        break;
    case 29:
        next = c < n ? c + 1 : 0;
        break;
    case 30:
        next = c >= 5 && c <= 12 ? c - 4 : 0;
        break;
    case 31:
        // The box below has to exist: with six boxes, 2 moves to 6, but 3 would need box 7 and
        // stays.
        next = c >= 1 && c <= 8 && c + 4 <= n ? c + 4 : 0;
        break;
    default:
        break;
    }
    if (next == 0)
        return false;
    // The old box is released first, because this call sets the chosen number to 0 and would undo
    // selectBox. The 2012 passed on below is the tag the constructor gives this panel.
    unselectChosenBox();
    selectBox(next);
    update();
    ::SetSelectedTool(next, 2012);
    return true;
}

void ChoiceBoxesView::mouseReleaseEvent(QMouseEvent* event)
{
    // Read before the base class handles the release, which may end the drag and reset it.
    const bool dragged = didDrag();
    DraggableView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || dragged)
        return;
    // The boxes accept their own releases, so this is a click on the panel's background. It drops
    // the choice, then either lets a waiting activity go on or closes a panel that only shows a
    // message.
    unselectChosenBox();
    ::SetSelectedTool(0, 0);
    ::SetAppropriateCursor();
    if (CantavoCore::Activity* activity = ::GetCurrentActivity(); activity && activity->IsWaitingForClick())
        activity->ContinueAfterClick();
    else if (isMessageOnly())
        dismissMessage();
}

void ChoiceBoxesView::choseChangeMaterials()
{
    // The mode is tested again at the click, because the button was shown or hidden earlier and
    // the current activity may have changed since.
    if (CantavoCore::Activity* activity = ::GetCurrentActivity(); activity && activity->exercise.practiceMode != 0)
        activity->ShowMaterialsChooser();
}

// ---- the message strip --------------------------------------------------------------------------

SmallMessageView::SmallMessageView(const QRect& frame, QWidget* parent) : ChoiceBoxesView(frame, parent)
{
    // In place of the panel's title line and hidden close button.
    delete m_title_label;
    delete m_dismiss_button;
    m_title_label = MakeTitleLabel(QRect(10, 10, width() - 20, height() - 20), 12, this);
    m_dismiss_button = MakeDismissButton(QRect(1, 1, 12, 12), this);
    // The connection made by the base constructor went with the deleted button, so the new one
    // needs its own.
    connect(m_dismiss_button, &QAbstractButton::clicked, this, [this] { choseDismiss(); });
    m_dismiss_button->show();
    // This also places the title where the large panel has it, so the strip's own geometry has to
    // be set again afterwards.
    setPracticeMaterialsHidden(true);
    m_title_label->setGeometry(10, 10, width() - 20, height() - 20);
}

void SmallMessageView::fitToTitle()
{
    constexpr int kOneLineHeight = 40, kMargin = 10;
    // The height of the wrapped text at the strip's fixed width. A text 15 high needs 35 with its
    // margins and gets the least height of 40; one 45 high gets 65.
    const int text = m_title_label->heightForWidth(width() - 2 * kMargin);
    resize(width(), std::max(kOneLineHeight, text + 2 * kMargin));
    m_title_label->setGeometry(kMargin, kMargin, width() - 2 * kMargin, height() - 2 * kMargin);
}
