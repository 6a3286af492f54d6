/*
 * Shows an activity's examples as a scrolling list of names, with scores where the activity keeps
 * them, and loads the chosen one. The content view is given its activity first and then one row
 * for each addExample. A click or a call by number or identifier marks a row, and the row reports
 * itself to the content view, which remembers it and enables Open. Open and Cancel act on the
 * activity only while it is the current one, and hide the panel in either case.
 */
#include "activity/questions/ui/ExampleListPanel.h"

#include "activity/engine/Activity.h"
#include "framework/bridge/BridgeForwards.h"
#include "ui/widgets/NSLabel.h"
#include "ui/widgets/ViewTag.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>

namespace {

constexpr int kRowHeight = 30;

NSLabel* MakeLabel(const QRect& frame, double size, QWidget* parent)
{
    auto* label = new NSLabel(frame, parent);
    label->setFontSize(size);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

QString ScoreText(uint32_t points, uint32_t possiblePoints)
{
    // Tested first, since 0 possible points means no attempt, whatever points holds; otherwise 7
    // and 10 give "7 of 10".
    if (possiblePoints == 0)
        return QStringLiteral("[Not attempted]");
    return QString::number(points) + QStringLiteral(" of ") + QString::number(possiblePoints);
}

QPushButton* MakeButton(const QRect& frame, const QString& title, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    button->setGeometry(frame);
    button->setAutoDefault(false);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

// ---- one row ------------------------------------------------------------------------------------

ExampleNameView::ExampleNameView(const QRect& frame, ExampleListPanelContentView* parentView, QWidget* parent)
    : QWidget(parent), m_parent_view(parentView)
{
    setGeometry(frame);
}

void ExampleNameView::setExampleNameData(uint32_t identifier, uint32_t points, uint32_t possiblePoints,
                                         const std::wstring& name)
{
    // The score label is made only for an activity that keeps a score. In a row 300 wide it takes
    // x 30 to 150 and the name starts at 170; without it the name starts at 30.
    const int r = width();
    int nameX = 30;
    if (m_parent_view && m_parent_view->activityKeepsScore()) {
        m_example_score_label = MakeLabel(QRect(30, 0, r / 2 - 30, 24), 14, this);
        m_example_score_label->setText(ScoreText(points, possiblePoints));
        nameX = r / 2 + 20;
    }
    m_example_identifier = identifier;
    m_example_name = name;
    m_example_label = MakeLabel(QRect(nameX, 0, r - nameX, 24), 14, this);
    m_example_label->setText(QString::fromStdWString(name));
}

void ExampleNameView::setScoreString(const QString& text)
{
    if (m_example_score_label)
        m_example_score_label->setText(text);
}

void ExampleNameView::setSelectedState(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
    // Only marking is reported. Unmarking leaves the content's chosen row as it is until another
    // row reports itself.
    if (selected && m_parent_view)
        m_parent_view->setCurrentExample(this);
}

void ExampleNameView::mousePressEvent(QMouseEvent* event)
{
    m_touching = true;
    event->accept();
}

void ExampleNameView::mouseReleaseEvent(QMouseEvent* event)
{
    // Qt sends the release to the row that took the press: a press begun
    // elsewhere never chooses this row.
    const bool touched = m_touching;
    m_touching = false;
    event->accept();
    if (!touched || !m_parent_view)
        return;
    // The old row is unmarked before this one reports itself: afterwards the chosen row would be
    // this one, and the call would take away the new mark. A click on the row already chosen turns
    // it off and on again.
    m_parent_view->unselectCurrentExample();
    setSelectedState(true);
}

void ExampleNameView::paintEvent(QPaintEvent*)
{
    if (!m_selected)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 255, 0));
    painter.drawEllipse(QRectF(14, height() / 2.0 - 12, 14, 14));
}

// ---- the list -----------------------------------------------------------------------------------

ExampleListScrollView::ExampleListScrollView(const QRect& frame, QWidget* parent) : QScrollArea(parent)
{
    setGeometry(frame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(false);
    // The viewport is laid out only once shown: its width is worked out here.
    const int listWidth = frame.width() - 2 * frameWidth() - verticalScrollBar()->sizeHint().width();
    // The document starts with no height and addExample makes it taller row by row; with
    // setWidgetResizable off, the scroll area leaves that size alone.
    auto* document = new QWidget;
    document->setGeometry(0, 0, listWidth, 0);
    setWidget(document);
}

std::vector<ExampleNameView*> ExampleListScrollView::rows() const
{
    // Child order is the order of adding, and so the order on screen. Calling raise() or lower()
    // on a row would change it, and with it the numbers setSelectedExampleNumber counts.
    std::vector<ExampleNameView*> rows;
    for (QObject* child : widget()->children())
        if (auto* row = dynamic_cast<ExampleNameView*>(child))
            rows.push_back(row);
    return rows;
}

// Only the first row with the identifier is changed; an unknown identifier changes nothing.
void ExampleListScrollView::updateExampleScore(uint32_t identifier, const QString& score)
{
    for (ExampleNameView* row : rows())
        if (row->getExampleIdentifier() == identifier) {
            row->setScoreString(score);
            return;
        }
}

ExampleNameView* ExampleListScrollView::setSelectedExampleNumber(int32_t number)
{
    // Numbers count from 1. The loop goes on after the match so that later rows are unmarked too;
    // a number with no row, such as 0, unmarks them all and returns null.
    ExampleNameView* chosen = nullptr;
    int32_t position = 1;
    for (ExampleNameView* row : rows()) {
        const bool selected = position++ == number;
        row->setSelectedState(selected);
        if (selected) {
            chosen = row;
            ensureWidgetVisible(row, 0, 0);
        }
    }
    return chosen;
}

// ---- the content --------------------------------------------------------------------------------

ExampleListPanelContentView::ExampleListPanelContentView(const QRect& frame, QWidget* parent) : QWidget(parent)
{
    setGeometry(frame);
}

// Has to run once, before the first addExample: it builds the list that the rows go into and
// settles whether the activity keeps a score.
void ExampleListPanelContentView::setParentActivity(CantavoCore::Activity* activity)
{
    m_parent_activity = activity ? activity->Token() : std::weak_ptr<CantavoCore::ActivityToken>();
    m_keeps_score = activity && activity->scoring.passThreshold != 0 && activity->identity.activityType != 1;
    const int w = width();
    auto* prompt = new NSLabel(QRect(15, 10, w - 30, 40), this);
    prompt->setText(QStringLiteral("Select a name, then click Open."));
    prompt->setFontSize(16);
    prompt->setAlignment(Qt::AlignCenter);
    prompt->setWordWrap(true);
    ViewTag::Set(prompt, 200);
    m_examples_scroll_view = new ExampleListScrollView(QRect(10, 42, w - 20, 250), this);
    m_cancel_button = MakeButton(QRect(5, 302, w / 2 - 10, 25), QStringLiteral("Cancel"), this);
    m_open_button = MakeButton(QRect(w / 2 + 5, 302, w / 2 - 10, 25), QStringLiteral("Open"), this);
    m_open_button->setEnabled(false);
    connect(m_cancel_button, &QPushButton::clicked, this, [this] { cancel(); });
    connect(m_open_button, &QPushButton::clicked, this, [this] { open(); });
}

CantavoCore::Activity* ExampleListPanelContentView::getActivity() const
{
    return CantavoCore::LiveActivity(m_parent_activity);
}

// An activity that is alive but no longer the current one counts as none, so a panel left over
// from it neither loads an example nor closes anything through it.
CantavoCore::Activity* ExampleListPanelContentView::runningActivity() const
{
    CantavoCore::Activity* activity = getActivity();
    return activity && activity == ::GetCurrentActivity() ? activity : nullptr;
}

void ExampleListPanelContentView::addExample(uint32_t identifier, uint32_t points, uint32_t possiblePoints,
                                             const std::wstring& name)
{
    if (!m_examples_scroll_view)
        return;
    QWidget* document = m_examples_scroll_view->documentView();
    const int listWidth = document->width();
    const int c = m_example_count;
    // For the third row c is 2: the row starts at y 65 and its labels, 24 high, end at 89, inside
    // the document's new height of 90.
    auto* row = new ExampleNameView(QRect(0, kRowHeight * c + 5, listWidth, kRowHeight), this, document);
    row->setExampleNameData(identifier, points, possiblePoints, name);
    // A child added to a parent already on screen stays hidden until it is shown.
    row->show();
    m_example_count = c + 1;
    document->setGeometry(0, 0, listWidth, kRowHeight * (c + 1));
}

void ExampleListPanelContentView::updateExampleScore(uint32_t identifier, uint32_t points, uint32_t possiblePoints)
{
    if (m_examples_scroll_view)
        m_examples_scroll_view->updateExampleScore(identifier, ScoreText(points, possiblePoints));
}

void ExampleListPanelContentView::setSelectedExampleNumber(int32_t number)
{
    if (m_examples_scroll_view)
        m_examples_scroll_view->setSelectedExampleNumber(number);
}

void ExampleListPanelContentView::enableOpenButton()
{
    if (m_open_button)
        m_open_button->setEnabled(true);
}

void ExampleListPanelContentView::setCurrentExample(ExampleNameView* row)
{
    m_chosen_name_view = row;
    if (row)
        enableOpenButton();
}

void ExampleListPanelContentView::unselectCurrentExample()
{
    if (m_chosen_name_view)
        m_chosen_name_view->setSelectedState(false);
}

// Records the row without marking it or enabling Open; those follow from the row's own
// setSelectedState.
void ExampleListPanelContentView::setChosenNameView(ExampleNameView* row)
{
    unselectCurrentExample();
    m_chosen_name_view = row;
}

void ExampleListPanelContentView::selectExample(uint32_t identifier)
{
    if (!m_examples_scroll_view)
        return;
    for (ExampleNameView* row : m_examples_scroll_view->rows()) {
        if (row->getExampleIdentifier() != identifier) {
            row->setSelectedState(false);
            continue;
        }
        row->setSelectedState(true);
        return;
    }
}

void ExampleListPanelContentView::open()
{
    // Read before loading, which may change the list. 0 stands for no choice: nothing is loaded,
    // yet the panel still closes.
    const uint32_t identifier = m_chosen_name_view ? m_chosen_name_view->getExampleIdentifier() : 0;
    // The calls below may delete the panel; the QPointer then turns null and the hide is skipped.
    QPointer<QWidget> panel(window());
    if (CantavoCore::Activity* activity = runningActivity()) {
        if (identifier != 0)
            activity->LoadExample(identifier);
        // Loading may have replaced the activity or released the panel.
        if (CantavoCore::Activity* still = runningActivity())
            still->CloseExampleListPanel();
    }
    if (panel)
        panel->hide();
}

void ExampleListPanelContentView::cancel()
{
    // As in open, an activity that is not running is left alone and the panel is merely hidden.
    QPointer<QWidget> panel(window());
    if (CantavoCore::Activity* activity = runningActivity())
        activity->CloseExampleListPanel();
    if (panel)
        panel->hide();
}

// ---- the panel ----------------------------------------------------------------------------------

ExampleListViewPanel::ExampleListViewPanel(QWidget* parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Examples"));
    setFixedSize(kWidth, kHeight);
    m_content = new ExampleListPanelContentView(QRect(0, 0, kWidth, kHeight), this);
}

void ExampleListViewPanel::addExample(uint32_t identifier, uint32_t points, uint32_t possiblePoints,
                                      const std::wstring& name)
{
    // Kept in the order of the rows, so index 2 in getIndexedExampleID is number 3 in
    // setSelectedExampleNumber.
    exampleIDs.push_back(identifier);
    m_content->addExample(identifier, points, possiblePoints, name);
}

uint32_t ExampleListViewPanel::getIndexedExampleID(int32_t index) const
{
    // An index out of range gives 0, the value that open takes as no example.
    if (index < 0 || static_cast<size_t>(index) >= exampleIDs.size())
        return 0;
    return exampleIDs[static_cast<size_t>(index)];
}
