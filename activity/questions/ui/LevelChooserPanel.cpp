/*
 * Lets the user pick a level of an activity and moves the activity there on OK. setActivity makes
 * one entry per level start; the number an entry carries is the subactivity's index, not its place
 * in the list. A click goes from the entry to the list, which moves the dot, and through the panel
 * to the content, whose m_selected_level is what OK acts on. setActivity has to run before
 * scrollToCurrentLevel, which looks for the level among the entries made there. The activity is
 * held through a weak token, since it may end while the panel is open.
 */
#include "activity/questions/ui/LevelChooserPanel.h"

#include "activity/engine/Activity.h"
#include "activity/engine/SubactivityList.h"
#include "framework/bridge/BridgeForwards.h"
#include "ui/widgets/NSLabel.h"
#include "ui/widgets/ViewTag.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

namespace {
// In pixels: entry k (from 0) lies at 20 + 30 * k, so the third one starts at 80.
constexpr int kEntryHeight = 30;
constexpr int kFirstEntryY = 20;
} // namespace

// ---- one entry ----------------------------------------------------------------------------------

LevelView::LevelView(const QRect& frame, LevelListView* parentList, QWidget* parent)
    : QWidget(parent), m_parent_list(parentList)
{
    setGeometry(frame);
}

// Places the label by the entry's height, so the frame must be set before. Each call makes another
// label: an entry gets its level once. The text starts at 35 to stay clear of the dot, which spans
// 14 to 28.
void LevelView::setLevel(int32_t level, const std::wstring& name)
{
    m_level = level;
    m_level_label = new NSLabel(QRect(35, height() / 2 - 12, width() - 35, 24), this);
    m_level_label->setFontSize(16);
    m_level_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_level_label->setText(QString::fromStdWString(name));
}

void LevelView::setSelectState(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

void LevelView::mousePressEvent(QMouseEvent* event)
{
    m_touching = true;
    event->accept();
}

void LevelView::mouseReleaseEvent(QMouseEvent* event)
{
    // Qt sends the release to the entry that took the press: a press begun
    // elsewhere never chooses this entry.
    const bool touched = m_touching;
    m_touching = false;
    event->accept();
    if (touched && m_parent_list)
        m_parent_list->selectLevel(m_level);
}

void LevelView::paintEvent(QPaintEvent*)
{
    if (!m_selected)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 255, 0));
    painter.drawEllipse(QRectF(14, height() / 2.0 - 7, 14, 14));
}

// ---- the list -----------------------------------------------------------------------------------

LevelListView::LevelListView(LevelChooserPanel* panel) : m_parent_panel(panel) {}

// Clears the old dot before setting the new one on each entry, so choosing the level already
// chosen leaves its dot on. A level without an entry shows no dot, yet still reaches the panel.
void LevelListView::selectLevel(int32_t level)
{
    for (QObject* child : children())
        if (auto* entry = dynamic_cast<LevelView*>(child)) {
            if (entry->getLevel() == m_currently_selected_level)
                entry->setSelectState(false);
            if (entry->getLevel() == level)
                entry->setSelectState(true);
        }
    if (m_parent_panel)
        m_parent_panel->setSelectedLevel(level);
    // Stored last, because the loop above finds the dot to clear by the old value.
    m_currently_selected_level = level;
}

LevelChooserScrollView::LevelChooserScrollView(const QRect& frame, LevelChooserPanel* panel, QWidget* parent)
    : QScrollArea(parent), m_parent_panel(panel)
{
    setGeometry(frame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(false);
}

void LevelChooserScrollView::setActivity(CantavoCore::Activity* activity)
{
    // These point into the previous list, which setWidget deletes at the end.
    m_level_views.clear();
    m_current_level = activity ? activity->GetCurrentLevelStart() : 0;
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    const int listWidth = width() - 2 * frameWidth() - verticalScrollBar()->sizeHint().width();
    CantavoCore::SubactivityList* list = activity ? activity->GetSubactivityList() : nullptr;
    int32_t entries = 0;
    // Counted ahead to size the list: three levels give 30 * 3 + 20 = 110 pixels.
    if (list)
        for (int32_t i = 0; i < list->GetCount(); ++i)
            entries += list->IsLevelStart(i) ? 1 : 0;
    // As high as its entries: a fixed height would hide those beyond it.
    m_list = new LevelListView(m_parent_panel);
    m_list->setGeometry(0, 0, listWidth, kEntryHeight * entries + kFirstEntryY);
    // The running subactivity may lie in the middle of a level; the loop below then puts the
    // level's start in its place, as only starts have entries.
    if (activity)
        m_list->setSelectedLevel(activity->exercise.currentSubactivity);
    int y = kFirstEntryY;
    if (list)
        for (int32_t i = 0; i < list->GetCount(); ++i) {
            if (!list->IsLevelStart(i))
                continue;
            auto* entry = new LevelView(QRect(0, y, listWidth, kEntryHeight), m_list, m_list);
            entry->setLevel(i, activity->GetLevelName(i));
            if (i == m_current_level) {
                entry->setSelectState(true);
                m_list->setSelectedLevel(i);
            }
            m_level_views.push_back(entry);
            y += kEntryHeight;
        }
    // The scroll area takes over the list, and with it the entries that are its children.
    setWidget(m_list);
}

void LevelChooserScrollView::scrollToCurrentLevel(int32_t level)
{
    if (m_list)
        m_list->selectLevel(level);
    m_current_level = level;
    // Finds the entry's place, since levels are subactivity indexes: with starts at 0, 4 and 9,
    // level 9 has k = 2 and scrolls to 60. An unknown level gives k = the number of entries, and
    // the scroll bar holds the value to its range.
    size_t k = 0;
    while (k < m_level_views.size() && m_level_views[k]->getLevel() != level)
        ++k;
    if (!m_animation) {
        m_animation = new QPropertyAnimation(verticalScrollBar(), "value", this);
        m_animation->setDuration(500);
    }
    // A scroll still under way is stopped, and the new one starts from wherever the bar stands.
    m_animation->stop();
    m_animation->setStartValue(verticalScrollBar()->value());
    m_animation->setEndValue(static_cast<int>(kEntryHeight * k));
    m_animation->start();
}

// ---- the content --------------------------------------------------------------------------------

LevelContentView::LevelContentView(const QRect& frame, LevelChooserPanel* panel, QWidget* parent)
    : QWidget(parent), m_parent_panel(panel)
{
    setGeometry(frame);
    // At 350 by 250 the list spans y 40 to 200 and the buttons start at 210, Cancel from x 10 to
    // 170 and OK from 180 to 340.
    const int w = frame.width();
    const int h = frame.height();
    auto* prompt = new NSLabel(QRect(0, 10, w, 30), this);
    prompt->setText(QStringLiteral("Please choose a level"));
    prompt->setFontSize(16);
    prompt->setAlignment(Qt::AlignCenter);
    prompt->setWordWrap(true);
    ViewTag::Set(prompt, 200);
    m_level_scroll_view = new LevelChooserScrollView(QRect(frame.x(), 40, w, h - 90), panel, this);
    const int buttonY = (h - 90 + 40) + 10;
    m_cancel_button = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel_button->setGeometry(10, buttonY, w / 2 - 15, 25);
    m_ok_button = new QPushButton(QStringLiteral("OK"), this);
    m_ok_button->setGeometry(w / 2 + 5, buttonY, w / 2 - 15, 25);
    for (QPushButton* button : {m_cancel_button, m_ok_button}) {
        button->setAutoDefault(false);
        button->setFocusPolicy(Qt::NoFocus);
    }
    connect(m_cancel_button, &QPushButton::clicked, this, [this] { cancelLevelChange(); });
    connect(m_ok_button, &QPushButton::clicked, this, [this] { doLevelChange(); });
}

void LevelContentView::setActivity(CantavoCore::Activity* activity)
{
    m_activity = activity ? activity->Token() : std::weak_ptr<CantavoCore::ActivityToken>();
    // Starts at the running subactivity, so OK without a choice changes nothing. When part 6 of a
    // level starting at 4 is running, clicking that level's entry gives 4, and OK goes back to its
    // start.
    m_selected_level = activity ? activity->exercise.currentSubactivity : 0;
    m_level_scroll_view->setActivity(activity);
}

void LevelContentView::scrollToCurrentLevel(int32_t level)
{
    m_selected_level = level;
    m_level_scroll_view->scrollToCurrentLevel(level);
}

void LevelContentView::cancelLevelChange()
{
    window()->close();
}

void LevelContentView::doLevelChange()
{
    // The level changes once the button's click is over: the change may set
    // up the play bar again, which takes the panel away.
    CantavoCore::Activity* activity = CantavoCore::LiveActivity(m_activity);
    if (activity && activity == ::GetCurrentActivity() && m_selected_level != activity->exercise.currentSubactivity) {
        // Copies of the token and level, with the application as context, keep the call
        // independent of the panel, which deletes itself on closing.
        const std::weak_ptr<CantavoCore::ActivityToken> token = m_activity;
        const auto level = static_cast<int16_t>(m_selected_level);
        QTimer::singleShot(0, QCoreApplication::instance(), [token, level] {
            // Checked again, as the activity may have ended or been replaced since the click.
            CantavoCore::Activity* still = CantavoCore::LiveActivity(token);
            if (still && still == ::GetCurrentActivity())
                still->GoToLevel(static_cast<uint32_t>(level));
        });
    }
    window()->close();
}

// ---- the panel ----------------------------------------------------------------------------------

LevelChooserPanel::LevelChooserPanel(QWidget* parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Levels"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(kWidth, kHeight);
    m_content = new LevelContentView(QRect(0, 0, kWidth, kHeight), this, this);
}
